#include "foundation/min_image.hpp"

#include <algorithm>
#include <cmath>

namespace suite {
namespace {

constexpr int32_t kFirstBlock = 21;   // the identity
constexpr int32_t kSecondBlock = 33;  // the first operator after the identity
constexpr int32_t kBlockWords = 12;
constexpr int32_t kVectorWords = 3;

struct Fractional {
  float x, y, z;
};

bool isEntry(const AtomTable& XYZ, int32_t i) { return i >= 1 && i <= XYZ.capacity(); }

Fractional atom(const AtomTable& XYZ, int32_t i) { return {XYZ.XA(i), XYZ.YA(i), XYZ.ZA(i)}; }

// frac(p + stored - x1) - 0.5: the stored centring component carries 99.5, so AINT acts as a
// floor on every difference above -99.5 and the result is the difference reduced to [-0.5, 0.5).
float reduced(float p, float stored, float x1) {
  const float s = p + stored - x1;
  return (s - std::trunc(s)) - 0.5f;
}

// Squared length in A^2 of a fractional difference under the direct metric A(8..13).
float metricSquare(const CrystalArray& A, float e1, float e2, float e3) {
  return A(8) * (e1 * e1) + A(9) * (e2 * e2) + A(10) * (e3 * e3) + A(11) * e2 * e3 +
         A(12) * e1 * e3 + A(13) * e1 * e2;
}

// Calls visit(d2, block, vector) for every block from firstBlock to LY (outer loop) and every
// centring vector from LY+12 to LV (inner loop) that lies wholly inside A.
template <typename Visit>
void forEachImage(const CrystalArray& A, int32_t firstBlock, int32_t LY, int32_t LV,
                  Fractional x1, Fractional x2, Visit visit) {
  const int64_t size = A.size();
  const int64_t lastBlock = std::min<int64_t>(LY, size - (kBlockWords - 1));
  const int64_t firstVector = static_cast<int64_t>(LY) + 12;
  const int64_t lastVector = std::min<int64_t>(LV, size - (kVectorWords - 1));
  for (int64_t b = firstBlock; b <= lastBlock; b += kBlockWords) {
    const auto j = static_cast<int32_t>(b);
    const float p1 = A(j) * x2.x + A(j + 1) * x2.y + A(j + 2) * x2.z + A(j + 9);
    const float p2 = A(j + 3) * x2.x + A(j + 4) * x2.y + A(j + 5) * x2.z + A(j + 10);
    const float p3 = A(j + 6) * x2.x + A(j + 7) * x2.y + A(j + 8) * x2.z + A(j + 11);
    for (int64_t v = firstVector; v <= lastVector; v += kVectorWords) {
      const auto k = static_cast<int32_t>(v);
      const float e1 = reduced(p1, A(k), x1.x);
      const float e2 = reduced(p2, A(k + 1), x1.y);
      const float e3 = reduced(p3, A(k + 2), x1.z);
      visit(metricSquare(A, e1, e2, e3), j, k);
    }
  }
}

}  // namespace

bool mindis(int32_t I, int32_t J, const AtomTable& XYZ, const CrystalArray& A, int32_t LY,
            int32_t LV, int32_t& JOP, int32_t& JCN, float& DIS) {
  float smallest = kNoImage;
  const bool valid = isEntry(XYZ, I) && isEntry(XYZ, J);
  if (valid) {
    forEachImage(A, kFirstBlock, LY, LV, atom(XYZ, I), atom(XYZ, J),
                 [&](float d2, int32_t block, int32_t vector) {
                   if (d2 < smallest) {
                     smallest = d2;
                     JOP = block;
                     JCN = vector;
                   }
                 });
  }
  DIS = std::sqrt(smallest);
  return valid;
}

bool spands(int32_t I, int32_t J, const AtomTable& XYZ, const CrystalArray& A, int32_t LY,
            int32_t LV, int32_t& JOP, int32_t& JCN, float& DIS, float& DMAX) {
  DMAX = DMAX * DMAX;
  const bool valid = isEntry(XYZ, I) && isEntry(XYZ, J);
  if (valid) {
    forEachImage(A, kSecondBlock, LY, LV, atom(XYZ, I), atom(XYZ, J),
                 [&](float d2, int32_t block, int32_t vector) {
                   if (d2 < DMAX && d2 >= kSpandsFloor) {
                     DMAX = d2;
                     JOP = block;
                     JCN = vector;
                   }
                 });
  }
  DIS = std::sqrt(DMAX);
  return valid;
}

}  // namespace suite
