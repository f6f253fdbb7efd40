/*
 * Checks the one-axis kernel sxft1 and the two-axis kernel sxft against a double-precision
 * transform computed straight from its definition, over power-of-two sizes and both signs. Data
 * are interleaved real and imaginary floats, transformed in place, so each test keeps its input or
 * expected values before the call. Further cases cover a single point, an impulse, a plane wave
 * and the point-count scaling of a forward then backward pass. They also check that bad counts,
 * signs or span lengths are refused and the data left unchanged.
 */
#include "mirtane/fft_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace mirtane {
namespace {

using Complex = std::complex<double>;

// Gives 2 * points floats, drawn uniformly from [-1, 1), with real and imaginary parts
// interleaved; the seed makes each case repeat exactly.
std::vector<float> randomData(int64_t points, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(2 * points));
  for (float& f : v) f = u(rng);
  return v;
}

// Point j keeps its real part at float 2j and its imaginary part at 2j + 1.
Complex at(const std::vector<float>& v, int64_t j) {
  return {v[static_cast<size_t>(2 * j)], v[static_cast<size_t>(2 * j + 1)]};
}

// The discrete Fourier transform by its definition, in double precision:
// X(k1, k2) = sum x(j1, j2) exp(2 pi i sign (j1 k1 / nx + j2 k2 / ny)).
std::vector<Complex> directTransform(const std::vector<float>& x, int64_t nx, int64_t ny,
                                     int sign) {
  // acos(-1) yields pi to double precision, so the unit roots below carry no float rounding.
  const double twoPi = 2.0 * std::acos(-1.0);
  // Exact unit roots of each axis, indexed by the reduced product of index and frequency.
  std::vector<Complex> rx(static_cast<size_t>(nx)), ry(static_cast<size_t>(ny));
  for (int64_t j = 0; j < nx; ++j)
    rx[static_cast<size_t>(j)] = std::polar(1.0, sign * twoPi * static_cast<double>(j) / nx);
  for (int64_t j = 0; j < ny; ++j)
    ry[static_cast<size_t>(j)] = std::polar(1.0, sign * twoPi * static_cast<double>(j) / ny);
  std::vector<Complex> X(static_cast<size_t>(nx * ny));
  for (int64_t k2 = 0; k2 < ny; ++k2) {
    for (int64_t k1 = 0; k1 < nx; ++k1) {
      Complex sum = 0.0;
      for (int64_t j2 = 0; j2 < ny; ++j2) {
        // Reducing j2 * k2 modulo ny picks an exact table root instead of a large angle; with ny =
        // 4, j2 = 3 and k2 = 3, 9 % 4 = 1 selects the root at angle sign * 2 pi / 4.
        const Complex ty = ry[static_cast<size_t>((j2 * k2) % ny)];
        for (int64_t j1 = 0; j1 < nx; ++j1)
          sum += at(x, j1 + nx * j2) * (rx[static_cast<size_t>((j1 * k1) % nx)] * ty);
      }
      // Results use the input's layout, with the first axis running fastest at k1 + nx * k2.
      X[static_cast<size_t>(k1 + nx * k2)] = sum;
    }
  }
  return X;
}

// Largest deviation between the kernel's result and the direct transform.
double largestDeviation(const std::vector<float>& result, const std::vector<Complex>& expected) {
  double worst = 0.0;
  for (size_t k = 0; k < expected.size(); ++k)
    worst = std::max(worst, std::abs(at(result, static_cast<int64_t>(k)) - expected[k]));
  return worst;
}

// Float rounding of a radix-2 transform of values below 1 grows like log2(N) sqrt(N).
double tolerance(int64_t points) {
  // Worked numbers: N = 1024 gives 2e-6 * (1 + 10) * 32, about 7.0e-4, while N = 1 gives 2e-6.
  return 2.0e-6 * (1.0 + std::log2(static_cast<double>(points))) *
         std::sqrt(static_cast<double>(points));
}

TEST(Sxft1, MatchesTheDirectTransformForEveryPowerOfTwoUpTo1024BothSigns) {
  // N takes eleven sizes, 1, 2, 4 and so on up to 1024.
  for (int32_t N = 1; N <= 1024; N *= 2) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE("N = " + std::to_string(N) + ", sign " + std::to_string(sign));
      // The seed differs with both size and sign, so each run draws its own data.
      std::vector<float> data = randomData(N, static_cast<uint32_t>(N * 7 + sign + 3));
      const std::vector<Complex> expected = directTransform(data, N, 1, sign);
      // ASSERT ends the case on refusal, since the data would then still be untransformed.
      ASSERT_TRUE(sxft1(data, N, sign));
      EXPECT_LT(largestDeviation(data, expected), tolerance(N));
    }
  }
}

TEST(Sxft, MatchesTheDirectTransformForSeveralShapesBothSigns) {
  const std::vector<std::pair<int32_t, int32_t>> shapes = {
      {1, 1}, {2, 1}, {1, 2}, {4, 8}, {16, 4}, {1, 32}, {32, 1}, {8, 64}, {64, 64}};
  for (const auto& [nx, ny] : shapes) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny) + ", sign " +
                   std::to_string(sign));
      // The point count is formed in 64 bits before the product is taken.
      std::vector<float> data = randomData(int64_t{nx} * ny, static_cast<uint32_t>(nx * 131 + ny));
      const std::vector<Complex> expected = directTransform(data, nx, ny, sign);
      ASSERT_TRUE(sxft(data, nx, ny, sign));
      EXPECT_LT(largestDeviation(data, expected), tolerance(int64_t{nx} * ny));
    }
  }
}

TEST(Sxft1, SinglePointIsLeftAsItIs) {
  std::vector<float> data = {0.3f, -1.7f};
  ASSERT_TRUE(sxft1(data, 1, 1));
  EXPECT_EQ(data, (std::vector<float>{0.3f, -1.7f}));
  ASSERT_TRUE(sxft(data, 1, 1, -1));
  EXPECT_EQ(data, (std::vector<float>{0.3f, -1.7f}));
}

// Only the term at j = 0 is nonzero, so every X(k) equals 1 with zero imaginary part, whatever the
// sign.
TEST(Sxft1, ImpulseAtZeroBecomesOneEverywhere) {
  for (int32_t N : {2, 16, 512}) {
    std::vector<float> data(static_cast<size_t>(2 * N), 0.0f);
    data[0] = 1.0f;
    ASSERT_TRUE(sxft1(data, N, 1));
    for (int32_t k = 0; k < N; ++k) {
      EXPECT_FLOAT_EQ(data[static_cast<size_t>(2 * k)], 1.0f);
      EXPECT_FLOAT_EQ(data[static_cast<size_t>(2 * k + 1)], 0.0f);
    }
  }
}

TEST(Sxft1, PlaneWaveConcentratesOnItsFrequency) {
  const int32_t N = 64, k0 = 11;
  const double twoPi = 2.0 * std::acos(-1.0);
  std::vector<float> data(2 * N);
  for (int32_t j = 0; j < N; ++j) {
    // This wave exp(-2 pi i j k0 / N) cancels the sign +1 kernel only at k = k0, where the N terms
    // add to 64; at every other k they sum to zero.
    data[static_cast<size_t>(2 * j)] = static_cast<float>(std::cos(-twoPi * j * k0 / N));
    data[static_cast<size_t>(2 * j + 1)] = static_cast<float>(std::sin(-twoPi * j * k0 / N));
  }
  ASSERT_TRUE(sxft1(data, N, 1));
  for (int32_t k = 0; k < N; ++k) {
    EXPECT_NEAR(data[static_cast<size_t>(2 * k)], k == k0 ? N : 0.0, 1e-4) << k;
    EXPECT_NEAR(data[static_cast<size_t>(2 * k + 1)], 0.0, 1e-4) << k;
  }
}

TEST(Sxft, ImpulseAtOneZeroBecomesTheFirstAxisPhaseFactor) {
  const int32_t NX = 8, NY = 4;
  const double twoPi = 2.0 * std::acos(-1.0);
  for (int sign : {1, -1}) {
    std::vector<float> data(2 * NX * NY, 0.0f);
    data[2] = 1.0f;  // (j1, j2) = (1, 0)
    ASSERT_TRUE(sxft(data, NX, NY, sign));
    for (int32_t k2 = 0; k2 < NY; ++k2) {
      for (int32_t k1 = 0; k1 < NX; ++k1) {
        // Only j1 = 1 contributes, so X(k1, k2) = exp(sign 2 pi i k1 / NX) on every row k2.
        const Complex expected = std::polar(1.0, sign * twoPi * k1 / NX);
        const Complex got = at(data, k1 + NX * k2);
        EXPECT_NEAR(got.real(), expected.real(), 1e-6) << k1 << "," << k2;
        EXPECT_NEAR(got.imag(), expected.imag(), 1e-6) << k1 << "," << k2;
      }
    }
  }
}

TEST(Sxft, ForwardThenBackwardGivesThePointCountTimesTheInput) {
  for (const auto& [nx, ny] : std::vector<std::pair<int32_t, int32_t>>{{1, 1024}, {1024, 1},
                                                                     {16, 32}, {128, 64}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    const std::vector<float> input = randomData(int64_t{nx} * ny, 99);
    std::vector<float> data = input;
    ASSERT_TRUE(sxft(data, nx, ny, 1));
    ASSERT_TRUE(sxft(data, nx, ny, -1));
    // Sign +1 followed by sign -1 multiplies each value by nx * ny, for example 16 * 32 = 512, so
    // dividing by that count should give back the input.
    const float scale = static_cast<float>(nx * ny);
    for (size_t i = 0; i < input.size(); ++i)
      ASSERT_NEAR(data[i] / scale, input[i], 2e-5) << i;
    // With a single row, sxft1 must agree with the same round trip on its own.
    if (ny == 1) {
      std::vector<float> line = input;
      ASSERT_TRUE(sxft1(line, nx, 1));
      ASSERT_TRUE(sxft1(line, nx, -1));
      for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(line[i] / scale, input[i], 2e-5) << i;
    }
  }
}

TEST(Sxft1, RefusesCountsThatAreNotPowersOfTwoAndLeavesTheData) {
  const std::vector<float> input = randomData(12, 5);
  // 0 and -4 are not positive, and 3, 6 and 12 are not powers of two; the input holds 12 points,
  // or 24 floats.
  for (int32_t N : {0, -4, 3, 6, 12}) {
    std::vector<float> data = input;
    EXPECT_FALSE(sxft1(data, N, 1)) << N;
    EXPECT_EQ(data, input);
  }
  std::vector<float> data = input;
  EXPECT_FALSE(sxft1(data, 8, 0));                                  // no sign
  EXPECT_FALSE(sxft1(std::span<float>(data).first(15), 8, 1));      // span one float short
  EXPECT_FALSE(sxft(data, 3, 4, 1));
  EXPECT_FALSE(sxft(data, 4, 6, 1));
  EXPECT_FALSE(sxft(data, 4, 4, 2));
  // 4 x 4 points need 32 floats, so a span of 31 is one short.
  EXPECT_FALSE(sxft(std::span<float>(data).first(31), 4, 4, 1));
  EXPECT_FALSE(sxft(data, 1 << 16, 1 << 16, 1));                   // beyond 2^30 points
  EXPECT_EQ(data, input);
}

}  // namespace
}  // namespace mirtane
