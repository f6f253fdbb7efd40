// The origin search of every phase set of a cycle against the reference phases, the sets
// searched at once on all cores, the results taken in set order.
#pragma once

#include <vector>

#include "mirtane/origin_shift.hpp"
#include "mirtane/run.hpp"

namespace mirtane {

// Searches sets 1..NF with the search the settings select, the FFT searches with the class
// code `classCode`; element J-1 is set J's result. Work storage that the direct search cannot
// have ends the run.
std::vector<OriginShift> searchEverySet(Run& run, suite::OriginClass classCode);

}  // namespace mirtane
