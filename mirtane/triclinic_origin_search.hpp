// The origin search of a triclinic crystal, where the shift is free along a, b and c: least
// squares from many starting points, first in the zone h = 0, then over all reflections.
#pragma once

#include <cstdint>

#include "mirtane/origin_shift.hpp"
#include "mirtane/set_on_reference.hpp"

namespace mirtane {

// Starting shifts (y, z) of the trials: two integer congruential generators, both from 0 in
// every search, so every search runs the same sequence.
struct TrialStarts {
  int32_t s1 = 0, s2 = 0;
  // Advances both generators and gives the next starting shift along b and c.
  void next(float& y, float& z);
};

// INT(20 Kmax Lmax + 1.1), at least 1: the trials of a search whose zone h = 0 reaches the
// indices Kmax and Lmax.
int64_t triclinicTrialCount(int32_t Kmax, int32_t Lmax);

// What one triclinic search did: trials run and reflection terms evaluated (every reflection
// visited by every pass of every trial).
struct TriclinicWork {
  int64_t trials = 0;
  int64_t terms = 0;
};

// The triclinic branch of sxos (and with mapCorrelation of sxoscc): the best weighted mean
// phase difference over all trials with its shift and map correlation (-1 without); kNoShift
// and nothing else written when the weight sum is below 0.1 or the normal matrices are
// singular. The margin is never written. Returns false only when its work storage
// cannot be had; `work`, when given, receives the counts. The trials run in blocks of `lanes`
// (8, or 16 where the processor has 512-bit vectors, the default); the result is the same.
bool triclinicSearch(const SetOnReference& in, bool mapCorrelation, OriginShift& D,
                     TriclinicWork* work = nullptr, int32_t lanes = 16);

}  // namespace mirtane
