// The result vector D that every origin search of mirtane fills.
#pragma once

#include "foundation/words.hpp"

namespace mirtane {

// D(1) weighted mean phase difference in degrees (9.0e9 when the direct search found no
// shift), D(2..4) the origin shift along a, b, c in cell fractions (not reduced), D(5) map
// correlation in percent or -1.0, D(6) second-best minus best phase difference, D(7..11)
// working sums of the FFT searches.
using OriginSearchResult = suite::Words<11>;

inline constexpr float kNoShift = 9.0e9f;  // D(1) of a search that found no admissible shift

// What the cluster cycles put into D before every search, so that a search which records no
// shift leaves a zero shift, no map correlation and no margin.
inline void clearForSearch(OriginSearchResult& D) {
  D(2) = 0.0f;
  D(3) = 0.0f;
  D(4) = 0.0f;
  D(5) = -1.0f;
  D(6) = 0.0f;
}

}  // namespace mirtane
