#include "mirtane/fft_kernels.hpp"

#include <cmath>
#include <utility>

#include "foundation/angle_constants.hpp"

namespace mirtane {
namespace {

constexpr int32_t kLongestTransform = 1 << 30;

bool signUsable(int32_t sign) { return sign == 1 || sign == -1; }

// Swaps the complex pairs that start at floats i and j (counted from 1).
void swapPairs(float* x, int64_t i, int64_t j) {
  std::swap(x[i - 1], x[j - 1]);
  std::swap(x[i], x[j]);
}

}  // namespace

bool isTransformLength(int32_t n) {
  return n >= 1 && n <= kLongestTransform && (n & (n - 1)) == 0;
}

bool sxft1(std::span<float> data, int32_t N, int32_t sign) {
  if (!isTransformLength(N) || !signUsable(sign)) return false;
  const int64_t n = 2 * static_cast<int64_t>(N);
  if (static_cast<int64_t>(data.size()) < n) return false;
  float* x = data.data();

  // Bit reversal of the complex positions (real parts at odd floats counted from 1).
  int64_t j = 1;
  for (int64_t i = 1; i < n; i += 2) {
    if (j > i) swapPairs(x, i, j);
    int64_t m = n / 2;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }

  // Danielson-Lanczos butterflies; the twiddle factor advances by a recurrence in 64 bits.
  int64_t mmax = 2;
  while (n > mmax) {
    const int64_t step = 2 * mmax;
    const float angle = suite::kTwoPiNearest / static_cast<float>(sign * mmax);
    const double theta = angle;
    const double half = std::sin(0.5 * theta);
    const double wpr = -2.0 * (half * half);
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (int64_t m = 1; m < mmax; m += 2) {
      for (int64_t i = m; i <= n; i += step) {
        const int64_t k = i + mmax;
        const float tempr = static_cast<float>(wr * x[k - 1] - wi * x[k]);
        const float tempi = static_cast<float>(wr * x[k] + wi * x[k - 1]);
        x[k - 1] = x[i - 1] - tempr;
        x[k] = x[i] - tempi;
        x[i - 1] = x[i - 1] + tempr;
        x[i] = x[i] + tempi;
      }
      const double wold = wr;
      wr = wr + (wr * wpr - wi * wpi);
      wi = wi + (wi * wpr + wold * wpi);
    }
    mmax = step;
  }
  return true;
}

namespace {

// Butterflies of the complex pairs a[o], b[o] (o = 0, 2, .., n - 2) with the factor (wr, wi):
// b becomes a - w b and a becomes a + w b. The two runs do not overlap.
inline void butterflyRun(float* __restrict a, float* __restrict b, int64_t n, float wr, float wi) {
  for (int64_t o = 0; o < n; o += 2) {
    const float tempr = wr * b[o] - wi * b[o + 1];
    const float tempi = wr * b[o + 1] + wi * b[o];
    b[o] = a[o] - tempr;
    b[o + 1] = a[o + 1] - tempi;
    a[o] = a[o] + tempr;
    a[o + 1] = a[o + 1] + tempi;
  }
}

// One pass of the two-dimensional transform along a dimension of `count` points whose
// consecutive points lie `p` floats apart, over all `total` floats.
void transformDimension(float* x, int64_t p, int64_t count, int64_t total, int32_t sign) {
  const int64_t s = p * count;  // floats of one line of the pass

  // Bit reversal of the line positions, every line at once.
  int64_t r = 1;
  for (int64_t i2 = 1; i2 <= s; i2 += p) {
    if (i2 < r) {
      for (int64_t i1 = i2; i1 <= i2 + p - 2; i1 += 2)
        for (int64_t i3 = i1; i3 <= total; i3 += s) swapPairs(x, i3, i3 + r - i2);
    }
    int64_t b = s / 2;
    while (b >= p && r > b) {
      r -= b;
      b /= 2;
    }
    r += b;
  }

  // Butterflies of doubling span f, twiddle recurrence in 32 bits.
  int64_t f = p;
  while (f < s) {
    const int64_t step = 2 * f;
    const float theta = suite::kTwoPiNearest / static_cast<float>(sign * (step / p));
    const float half = std::sin(0.5f * theta);
    const float wpr = -2.0f * (half * half);
    const float wpi = std::sin(theta);
    float wr = 1.0f;
    float wi = 0.0f;
    for (int64_t i = 1; i <= f; i += p) {
      // The butterflies of this factor: in every block of `step` floats, the p floats from i
      // with the p floats f further on. Each touches only its own pair, so they are taken
      // block by block along contiguous runs.
      for (int64_t k1 = i; k1 <= total; k1 += step)
        butterflyRun(x + (k1 - 1), x + (k1 - 1 + f), p, wr, wi);
      const float wold = wr;
      wr = wr + (wr * wpr - wi * wpi);
      wi = wi + (wi * wpr + wold * wpi);
    }
    f = step;
  }
}

}  // namespace

bool sxft(std::span<float> data, int32_t NX, int32_t NY, int32_t sign) {
  if (!isTransformLength(NX) || !isTransformLength(NY) || !signUsable(sign)) return false;
  const int64_t points = static_cast<int64_t>(NX) * NY;
  if (points > kLongestTransform) return false;
  const int64_t total = 2 * points;
  if (static_cast<int64_t>(data.size()) < total) return false;
  transformDimension(data.data(), 2, NX, total, sign);
  transformDimension(data.data(), 2 * static_cast<int64_t>(NX), NY, total, sign);
  return true;
}

}  // namespace mirtane
