// NINT of the crystal routines (rounding to the nearest whole number, halves away from zero) and
// the fractional part of a coordinate.
#pragma once

#include <cmath>
#include <cstdint>

namespace suite {

// NINT: the same result as lroundf for every float whose rounded value fits 64 bits, computed
// inline (x + 0.5 is exact in double for any float below 2^52), so grid loops need no call.
inline int64_t nint(float x) {
  const double d = x;
  return d >= 0.0 ? static_cast<int64_t>(d + 0.5) : -static_cast<int64_t>(0.5 - d);
}

// s - AINT(s), brought into [0, 1) also for s below zero: the offsets in the callers' sums keep
// s positive for the coordinates in use, and a point far below the cell still gets a fraction
// in [0, 1) rather than a negative one.
inline float fractional(float s) {
  const float f = s - std::trunc(s);
  return f < 0.0f ? f + 1.0f : f;
}

}  // namespace suite
