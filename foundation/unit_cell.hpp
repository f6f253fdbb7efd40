// The unit cell as the routines read it: edges and angles, direct and reciprocal metric, the
// fractional-to-orthogonal matrix and its inverse, and s^2 of a reflection index.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/crystal.hpp"

namespace suite {

struct UnitCell {
  std::array<float, 6> cell{};          // a, b, c in Å, alpha, beta, gamma in degrees: A(2..7)
  std::array<float, 6> direct{};        // direct metric A(8..13)
  std::array<float, 6> reciprocal{};    // reciprocal metric A(14..19): h², k², l², kl, hl, hk
  std::array<float, 6> toOrthogonal{};  // F(16..21): a along X, b in the XY plane
  std::array<float, 6> toFractional{};  // F(1..6), its inverse

  // The reciprocal metric summed over (h, k, l) in this order: h², k², l², kl, hl, hk. With the
  // quarter metric that mirtane's rdcrys stores this is s² = (sin θ / λ)².
  float sSquared(int32_t h, int32_t k, int32_t l) const {
    const int64_t H = h, K = k, L = l;
    return reciprocal[0] * static_cast<float>(H * H) + reciprocal[1] * static_cast<float>(K * K) +
           reciprocal[2] * static_cast<float>(L * L) + reciprocal[3] * static_cast<float>(K * L) +
           reciprocal[4] * static_cast<float>(H * L) + reciprocal[5] * static_cast<float>(H * K);
  }
};

// The cell of the crystal array once a reader (rdcell, rdcrys) has filled A(2..19); the
// matrices as setupf builds them.
UnitCell unitCellOf(const CrystalArray& A);

}  // namespace suite
