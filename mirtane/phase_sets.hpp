// The phase sets of a run: per-set records and the table of every set's figures of merit
// and phases on the reference list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/page_advice.hpp"
#include "foundation/words.hpp"
#include "mirtane/origin_shift.hpp"

namespace mirtane {

// What the run keeps of one phase set: the correlation from its listing file, the result of its
// last origin search and its listfile line.
struct PhaseSetRecord {
  float listingCorrelation = 0.0f;  // percent from the set's lstfile, 0 when absent
  OriginShift lastSearch;
  std::string fileLine;             // the set's listfile line (its file name)
};

// PhaseSets: the record of every set J (1..NF) and the order of the sets, position p -> set J.
struct PhaseSets {
  suite::Column<int32_t> order;
  std::vector<PhaseSetRecord> records;

  explicit PhaseSets(int32_t NF = 0) : order(NF), records(static_cast<size_t>(NF)) {}
  int32_t capacity() const { return order.size(); }
  PhaseSetRecord& set(int32_t J) { return records[static_cast<size_t>(J - 1)]; }
  const PhaseSetRecord& set(int32_t J) const { return records[static_cast<size_t>(J - 1)]; }
  // The set at position p.
  const PhaseSetRecord& at(int32_t p) const { return set(order(p)); }
};

// One set's column of the table: its figure of merit and phase of every reference reflection.
struct SetColumn {
  std::span<float> figureOfMerit;
  std::span<float> phase;  // degrees
};

// PhaseSetTable: the figure of merit and phase in degrees of every reference reflection i
// (1..NREF) in every set J (1..NF); a reflection a set lacks holds 0.0 and 0.0. Allocated once,
// on storage that comes zeroed from the system, on large pages: a column per set is written
// into fresh memory, which small pages would fault in 4 KiB at a time.
struct PhaseSetTable {
  using Values = std::vector<float, suite::LargePageAllocator<float>>;
  int32_t NREF = 0;
  Values figureOfMerit, phase;

  float* figuresOfMerit(int32_t J) { return figureOfMerit.data() + offset(J); }
  float* phases(int32_t J) { return phase.data() + offset(J); }
  const float* figuresOfMerit(int32_t J) const { return figureOfMerit.data() + offset(J); }
  const float* phases(int32_t J) const { return phase.data() + offset(J); }
  SetColumn column(int32_t J) {
    const size_t n = static_cast<size_t>(NREF);
    return {.figureOfMerit = {figuresOfMerit(J), n}, .phase = {phases(J), n}};
  }

private:
  size_t offset(int32_t J) const { return static_cast<size_t>(J - 1) * static_cast<size_t>(NREF); }
};

}  // namespace mirtane
