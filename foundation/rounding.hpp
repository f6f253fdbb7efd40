// NINT of the crystal routines: rounding to the nearest whole number with halves away from zero.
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

}  // namespace suite
