// The cluster cycles: every phase set is brought onto the reference origin, the sets are
// ranked by weighted mean phase difference, the close ones merged into figure-of-merit-weighted
// cluster phases, which become the next cycle's reference.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/words.hpp"
#include "mirtane/run.hpp"

namespace mirtane {

// Comb sort of the positions LO..NF of IN; outOfOrder(a, b) tells whether set a may not stand
// before set b. Equal keys are never exchanged.
void combSort(suite::Column<int32_t>& IN, int32_t LO, int32_t NF,
              const std::function<bool(int32_t, int32_t)>& outOfOrder);

// What the cycles advance: the seed position, moved down the order when a cycle clusters
// nothing, and the class code of the FFT searches, originFixed (the zero shift alone) from the
// first cycle on under -q without a seed.
struct CycleState {
  int32_t seedPosition = 0;
  suite::OriginClass classCode = suite::OriginClass::originFixed;
};

// pkseed: with a seed position, orders the sets by correlation, best first, and takes the
// seed set's phases as the first reference. Gives the state the cycles start from.
CycleState pkseed(Run& run);

// Adds the origin shift (x, y, z) to the phases of one set on the reference list.
void shiftPhases(const ReferenceList& ref, float x, float y, float z, float* phases);

// clustr: the cycles, until the last cycle, a cycle with fewer than two members and no seed
// left, or the sets run out. Leaves the cluster phases and figures of merit of the last cycle in
// run.cluster, and gives the seed position it ended on.
int32_t clustr(Run& run, CycleState state);

}  // namespace mirtane
