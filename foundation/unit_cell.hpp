// The unit cell as the routines read it: edges and angles, direct and reciprocal metric, the
// fractional-to-orthogonal matrix and its inverse with their products, and s^2 of a reflection
// index.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/crystal.hpp"

namespace suite {

// Three coordinates: orthogonal Å or cell fractions, as the product that made them says.
struct Coordinates {
  float x, y, z;
};

// Six metric words summed over a reflection index (h, k, l) in this order: h², k², l², kl, hl,
// hk, the products of indices in 64 bits. Formed once, used for many indices.
struct IndexMetric {
  std::array<float, 6> words;
  float operator()(int32_t h, int32_t k, int32_t l) const {
    const int64_t H = h, K = k, L = l;
    const std::array<float, 6>& w = words;
    return w[0] * static_cast<float>(H * H) + w[1] * static_cast<float>(K * K) +
           w[2] * static_cast<float>(L * L) + w[3] * static_cast<float>(K * L) +
           w[4] * static_cast<float>(H * L) + w[5] * static_cast<float>(H * K);
  }
};

struct UnitCell {
  std::array<float, 6> cell{};          // a, b, c in Å, alpha, beta, gamma in degrees: A(2..7)
  std::array<float, 6> direct{};        // direct metric A(8..13)
  std::array<float, 6> reciprocal{};    // reciprocal metric A(14..19): h², k², l², kl, hl, hk
  // Fractional to orthogonal Å, upper triangular by rows (x: 0 1 2, y: 3 4, z: 5): a along X,
  // b in the XY plane. setupf fills both matrices.
  std::array<float, 6> toOrthogonal{};
  std::array<float, 6> toFractional{};  // its inverse, laid out alike

  // Orthogonal Å of the fractions (u, v, w), each row's products summed left to right.
  Coordinates orthogonal(float u, float v, float w) const {
    const std::array<float, 6>& m = toOrthogonal;
    return {m[0] * u + m[1] * v + m[2] * w, m[3] * v + m[4] * w, m[5] * w};
  }

  // Cell fractions of the orthogonal vector (x, y, z), each row's products summed left to right.
  Coordinates fractional(float x, float y, float z) const {
    const std::array<float, 6>& m = toFractional;
    return {m[0] * x + m[1] * y + m[2] * z, m[3] * y + m[4] * z, m[5] * z};
  }

  // 1/d² of a reflection index.
  IndexMetric inverseDSquared() const { return {reciprocal}; }

  // mirtane's s² = (sin θ / λ)² = 1 / (4 d²) of a reflection index. The quarter is taken of each
  // word before the products: of rdcrys's words (four times the quarter words it forms) that
  // gives back its quarter words exactly, and so its sums bit for bit, also for words below the
  // normal float range, where a quarter of the whole sum could round otherwise.
  IndexMetric sinThetaOverLambdaSquared() const {
    IndexMetric quarter{reciprocal};
    for (float& w : quarter.words) w = 0.25f * w;
    return quarter;
  }
};

// The cell of the crystal array once a reader (rdcell, rdcrys) has filled A(2..19), with the
// matrices that setupf builds from it.
UnitCell unitCellOf(const CrystalArray& A);

}  // namespace suite
