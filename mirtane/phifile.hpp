// The output phase file name_N.phi: the merged cluster phases and figures of merit of the last
// cycle on the reference list, for SHELXE.
#pragma once

#include <string>

#include "mirtane/run.hpp"

namespace mirtane {

// The phifile name: the stem, "_", the final seed position, ".phi".
std::string phifileName(const std::string& stem, int32_t seedPosition);

// One 37-column record: h, k, l (I4), F (F9.2), figure of merit (F8.4), phase (F8.1).
std::string phiRecord(int32_t h, int32_t k, int32_t l, float F, float fom, float phase);

enum class Phifile { written, noneInCompareMode };

// wrphi: an empty line; compare mode writes nothing more. Otherwise writes the phifile named by
// the seed position the cycles ended on, replacing an existing one only when complete, and
// reports it; a file that cannot be written ends the run.
Phifile wrphi(Run& run, int32_t seedPosition);

}  // namespace mirtane
