#include "foundation/cell_metric.hpp"

#include <cmath>
#include <limits>

#include "foundation/angle_constants.hpp"

namespace suite {
namespace {

float volumeTerm(float ca, float cb, float cg) {
  return 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
}

// The edges leave the metric finite in 32 bits: each squared edge and twice the product of the
// three edges (the largest words) stay below the float range. Edges of astronomical size fail
// like edges below the minimum, before any word is computed, so that no overflow occurs.
bool metricFits(const CrystalArray& A) {
  constexpr double kFloatLimit = std::numeric_limits<float>::max();
  const double a = std::fabs(A(2)), b = std::fabs(A(3)), c = std::fabs(A(4));
  return a * a < kFloatLimit && b * b < kFloatLimit && c * c < kFloatLimit &&
         2.0 * a * b * c < kFloatLimit;
}

// rdcell's formula: each edge with its angle is checked in turn, the words of its pair written
// before the next check.
bool rdcellMetric(CrystalArray& A, CellTrig& D) {
  if (!metricFits(A)) return false;
  const float abc = A(2) * A(3) * A(4);
  for (int i = 0; i < 3; ++i) {
    const float edge = A(2 + i);
    const float angle = A(5 + i);
    if (edge < kEdgeMinimum || angle < kAngleMinimum) return false;
    const float t = kDegToRad * angle;
    D(2 + i) = std::cos(t);
    D(5 + i) = std::sin(t);
    A(11 + i) = (abc + abc) * D(2 + i) / edge;
    A(8 + i) = edge * edge;
  }
  const float ca = D(2), cb = D(3), cg = D(4);
  if (!(volumeTerm(ca, cb, cg) > 0.0f)) return false;
  const float Q = inverseVolumeTerm(D);
  const float a = A(2), b = A(3), c = A(4);
  const float sa = D(5) / a, sb = D(6) / b, sg = D(7) / c;
  A(14) = Q * (sa * sa);
  A(15) = Q * (sb * sb);
  A(16) = Q * (sg * sg);
  const float W = (Q + Q) / abc;
  A(17) = W * a * (cb * cg - ca);
  A(18) = W * b * (ca * cg - cb);
  A(19) = W * c * (ca * cb - cg);
  return true;
}

// rdcrys's formula: every edge and angle checked first, the finiteness of the words last. It
// forms a quarter of each reciprocal word (mirtane's s² is (sin θ / λ)² = 1 / (4 d²)); four
// times that quarter is exact, so the stored word and mirtane's s² keep their bits.
bool rdcrysMetric(CrystalArray& A, CellTrig& D) {
  for (int i = 0; i < 3; ++i) {
    const float edge = A(2 + i), angle = A(5 + i);
    if (edge < kEdgeMinimum || angle < kAngleMinimum) return false;
    D(2 + i) = std::cos(angle * kDegToRad);
    D(5 + i) = std::sin(angle * kDegToRad);
    A(8 + i) = edge * edge;
  }
  const float a = A(2), b = A(3), c = A(4);
  const float ca = D(2), cb = D(3), cg = D(4);
  A(11) = 2.0f * b * c * ca;
  A(12) = 2.0f * a * c * cb;
  A(13) = 2.0f * a * b * cg;
  const float abc = a * b * c;
  const float vt = volumeTerm(ca, cb, cg);
  if (!(vt > 0.0f)) return false;
  const float V = abc * std::sqrt(vt);
  const float aStar = b * c * D(5) / V;
  const float bStar = a * c * D(6) / V;
  const float cStar = a * b * D(7) / V;
  const float Q = 0.5f * abc / (V * V);
  const float quarter[6] = {aStar * aStar / 4.0f,   bStar * bStar / 4.0f,
                            cStar * cStar / 4.0f,   Q * a * (cb * cg - ca),
                            Q * b * (ca * cg - cb), Q * c * (ca * cb - cg)};
  for (int i = 0; i < 6; ++i) A(14 + i) = 4.0f * quarter[i];
  for (int32_t i = 8; i <= 19; ++i)
    if (!std::isfinite(A(i))) return false;
  return true;
}

}  // namespace

float inverseVolumeTerm(const CellTrig& D) { return 1.0f / volumeTerm(D(2), D(3), D(4)); }

bool cellMetric(MetricFormula formula, CrystalArray& A, CellTrig& D) {
  switch (formula) {
    case MetricFormula::rdcell: return rdcellMetric(A, D);
    case MetricFormula::rdcrys: return rdcrysMetric(A, D);
  }
  return false;
}

}  // namespace suite
