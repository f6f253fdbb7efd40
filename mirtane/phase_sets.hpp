// The phase sets of a run: per-set statistics and the table of every set's figures of merit
// and phases on the reference list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/page_advice.hpp"
#include "foundation/words.hpp"

namespace mirtane {

// PhaseSetStats: per set (1..NF) its place in the order, the results of its last origin
// search, its correlation from the listing file and its listfile line.
struct PhaseSetStats {
  suite::Column<int32_t> IN;  // position -> set number
  suite::Column<float> PE;    // weighted mean phase difference (D(1))
  suite::Column<float> PC;    // map correlation (D(5))
  suite::Column<float> PX, PY, PZ;  // origin shift along a, b, c (D(2..4))
  suite::Column<float> PD;    // second-best minus best phase difference (D(6))
  suite::Column<float> CC;    // correlation in percent from the set's lstfile, 0 when absent
  std::vector<std::string> KP;  // the set's listfile line (its file name)

  explicit PhaseSetStats(int32_t NF = 0)
      : IN(NF), PE(NF), PC(NF), PX(NF), PY(NF), PZ(NF), PD(NF), CC(NF),
        KP(static_cast<size_t>(NF)) {}
  int32_t capacity() const { return IN.size(); }
  std::string& kp(int32_t J) { return KP[static_cast<size_t>(J - 1)]; }
  const std::string& kp(int32_t J) const { return KP[static_cast<size_t>(J - 1)]; }
};

// PhaseSetTable: E (figure of merit) and F (phase in degrees) of every reference reflection i
// (1..NREF) in every set J (1..NF); a reflection a set lacks holds 0.0 and 0.0. Allocated once,
// on storage that comes zeroed from the system, on large pages: a column per set is written
// into fresh memory, which small pages would fault in 4 KiB at a time.
struct PhaseSetTable {
  using Values = std::vector<float, suite::LargePageAllocator<float>>;
  int32_t NREF = 0;
  Values E, F;

  float* columnE(int32_t J) { return E.data() + static_cast<size_t>(J - 1) * static_cast<size_t>(NREF); }
  float* columnF(int32_t J) { return F.data() + static_cast<size_t>(J - 1) * static_cast<size_t>(NREF); }
  const float* columnE(int32_t J) const { return E.data() + static_cast<size_t>(J - 1) * static_cast<size_t>(NREF); }
  const float* columnF(int32_t J) const { return F.data() + static_cast<size_t>(J - 1) * static_cast<size_t>(NREF); }
};

}  // namespace mirtane
