// The result of an origin search of one phase set against the reference phases.
#pragma once

#include <array>

namespace mirtane {

inline constexpr float kNoShift = 9.0e9f;  // mean difference of a search that found no shift

// The fields hold, before a search, what a search that records no shift leaves: a zero shift,
// no map correlation and no margin.
struct OriginShift {
  float meanDifference = 0.0f;          // weighted mean phase difference, degrees (or kNoShift)
  std::array<float, 3> shift{};         // along a, b, c in cell fractions (not reduced)
  float mapCorrelation = -1.0f;         // percent, -1 when not computed
  float margin = 0.0f;                  // second-best minus best mean phase difference
};

}  // namespace mirtane
