#include "foundation/slab.hpp"

#include <algorithm>
#include <cmath>

namespace suite {
namespace {

constexpr float kOneThird = 0.3333333f;       // lattice repeat of R on hexagonal axes
constexpr float kNoTurnOver = 99.0f;          // slab base while no operator turns z over
constexpr float kLatticeRepeatTolerance = 0.05f;
constexpr float kLargestBaseCount = 1073741824.0f;  // 2^30 z sections at most

// Distance of t from the nearest whole number; the offset makes AINT a floor above -99.5.
float dist(float t) {
  const float s = t + 99.5f;
  return std::fabs((s - std::trunc(s)) - 0.5f);
}

// Smallest z component of a centring translation of the lattice (1 without one).
float latticeRepeat(Lattice lattice) {
  switch (lattice) {
    case Lattice::bodyCentred:
    case Lattice::faceCentred:
    case Lattice::aCentred:
    case Lattice::bCentred: return 0.5f;
    case Lattice::rhombohedralOnHexagonalAxes: return kOneThird;
    default: return 1.0f;  // P, R on rhombohedral axes, C and an unnamed code
  }
}

// First grid count reached by doubling from 1 that is at least the target (at least 2).
int32_t doubledCount(int32_t target) {
  int32_t n = 1;
  do {
    n *= 2;
  } while (n < target && n < kLargestSlabCount);
  return n;
}

// Whole number nearest a base count, kept within the range of a 32-bit count.
int32_t roundedBaseCount(float value) {
  if (!(value > 0.0f)) return 0;
  return static_cast<int32_t>(std::lround(std::min(value, kLargestBaseCount)));
}

// The equal-axes rule: with equal x and y counts, the first operator whose y depends on z
// sets the base count from J = NINT(24 extent) when J is a multiple of 3.
int32_t equalAxesBaseCount(const SpaceGroup& group, const SlabGrid& g, float extent,
                           int32_t base) {
  if (g.xCount != g.yCount) return base;
  for (const SymOp& op : group.ops) {
    if (std::lround(op.r(2, 3)) == 0) continue;
    const int64_t J = std::lround(24.0f * extent);
    if (J % 3 == 0) return static_cast<int32_t>((J * g.xCount) / 24);
    return base;
  }
  return base;
}

}  // namespace

SlabGrid mkslab(const SpaceGroup& group, int32_t xTarget, int32_t yTarget, float zDensity,
                float extentFactor) {
  const float q0 = latticeRepeat(group.lattice);
  float q = q0;
  float w = kNoTurnOver;
  for (size_t i = 1; i < group.ops.size(); ++i) {
    const SymOp& op = group.ops[i];
    const float R31 = op.r(3, 1), R32 = op.r(3, 2), R33 = op.r(3, 3), t = op.T[2];
    if (std::fabs(R31) + std::fabs(R32) > 0.1f) continue;  // z depends on x or y
    if (R33 > 0.0f) {
      const float u = std::min({dist(t), dist(-t), dist(t - q0), dist(-t - q0)});
      if (u >= kLatticeRepeatTolerance) q = std::min(q, u);
    } else {
      w = std::min({w, dist(t) / 2.0f, dist(t - q0) / 2.0f});
    }
  }

  SlabGrid g;
  if (w < 98.0f) {
    g.lower = w;
    g.upper = w + q / 2.0f;
  } else {
    g.lower = 0.0f;
    g.upper = q;
  }
  const float extent = g.upper - g.lower;
  g.xCount = doubledCount(xTarget);
  g.yCount = doubledCount(yTarget);
  int32_t base = roundedBaseCount((extentFactor * extent) * zDensity);
  base = equalAxesBaseCount(group, g, extent, base);
  g.zCount = base + 1;
  return g;
}

}  // namespace suite
