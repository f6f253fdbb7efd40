/*
 * Checks that nint rounds a float to the nearest integer, halves away from zero, by comparing it
 * with std::lroundf on hand-picked edge values and on random bit patterns.
 */
#include "foundation/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace suite {
namespace {

TEST(Nint, HalvesAwayFromZeroLikeLroundf) {
  // 0.49999997f is the float just below 0.5, and 8388607.5f is the largest float with a half.
  const float cases[] = {0.0f,  -0.0f, 0.5f,       -0.5f,      1.5f,        -1.5f,       2.5f,
                         0.49999997f, -0.49999997f, 8388607.5f, -8388607.5f, 16777217.0f, 1e15f,
                         -1e15f, 0.7f, -0.7f,       1e-30f,     -1e-30f};
  for (float x : cases) EXPECT_EQ(nint(x), std::lroundf(x)) << x;
}

TEST(Nint, AgreesWithLroundfOnRandomBitPatterns) {
  std::mt19937 random(12345);
  for (int i = 0; i < 2000000; ++i) {
    const uint32_t bits = random();
    float x;
    std::memcpy(&x, &bits, sizeof x);
    // Infinities, NaNs and huge magnitudes are skipped.
    if (!std::isfinite(x) || std::fabs(x) > 1e18f) continue;
    ASSERT_EQ(nint(x), std::lroundf(x)) << x;
  }
}

}  // namespace
}  // namespace suite
