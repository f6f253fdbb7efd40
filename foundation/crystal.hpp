// The crystal array A: cell, metric, lattice code, symmetry operators and centring vectors.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/words.hpp"

namespace suite {

inline constexpr int32_t kCrystalWordsModel = 100000;  // A in lattrin and bourvel
inline constexpr int32_t kCrystalWordsPhases = 600;    // A in mirtane
inline constexpr float kCentringOffset = 99.5f;        // added to each stored centring component

// One symmetry operator: rotation row by row, then the translation in cell fractions
// (not reduced modulo 1); x' = R x + T on fractional coordinates.
struct SymOp {
  std::array<float, 9> R{};
  std::array<float, 3> T{};
  float r(int row, int col) const { return R[static_cast<size_t>(3 * (row - 1) + col - 1)]; }
};

// The image of a reflection index under an operator: the row vector (h, k, l) times the
// rotation, unrounded (each caller rounds as its routine does).
struct IndexImage {
  float h, k, l;
};
inline IndexImage imageOf(const SymOp& op, float h, float k, float l) {
  return {h * op.R[0] + k * op.R[3] + l * op.R[6], h * op.R[1] + k * op.R[4] + l * op.R[7],
          h * op.R[2] + k * op.R[5] + l * op.R[8]};
}

// The upper half of reciprocal space, where the standard equivalent of a reflection lies:
// l > 0; or l = 0 and k > 0; or l = k = 0 and h >= 0.
template <typename Index>
bool inUpperHalf(Index h, Index k, Index l) {
  return l > 0 || (l == 0 && (k > 0 || (k == 0 && h >= 0)));
}

// Number of operators whose last block starts at LY (LY = 12 NSYM + 9): the one formula.
inline int32_t symOpCount(int32_t LY) { return (LY - 9) / 12; }

// A(1..n) of 32-bit floats. A(2..7) cell, A(8..13) direct and A(14..19) reciprocal metric,
// A(20) lattice code, SymOp blocks from A(21) (the i-th at A(12i+9)), centring vectors behind.
struct CrystalArray {
  std::vector<float, ZeroedAllocator<float>> w;
  explicit CrystalArray(int32_t words = kCrystalWordsModel) : w(static_cast<size_t>(words)) {}
  float& operator()(int32_t i) { return w[static_cast<size_t>(i - 1)]; }
  float operator()(int32_t i) const { return w[static_cast<size_t>(i - 1)]; }
  int32_t size() const { return static_cast<int32_t>(w.size()); }

  // The i-th symmetry operator (i = 1 is the identity), words 12i+9 .. 12i+20.
  SymOp symOp(int32_t i) const {
    SymOp op;
    const int32_t base = 12 * i + 9;
    for (int k = 0; k < 9; ++k) op.R[static_cast<size_t>(k)] = (*this)(base + k);
    for (int k = 0; k < 3; ++k) op.T[static_cast<size_t>(k)] = (*this)(base + 9 + k);
    return op;
  }
  // The first n symmetry operators, identity first.
  std::vector<SymOp> symOps(int32_t n) const {
    std::vector<SymOp> ops;
    ops.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 1; i <= n; ++i) ops.push_back(symOp(i));
    return ops;
  }
  // LY names whole SymOp blocks from A(21) on, the last at A(LY..LY+11), all inside A.
  bool holdsOperators(int32_t LY) const {
    return LY >= 21 && (LY - 9) % 12 == 0 && int64_t{LY} + 11 <= size();
  }
  // The operators up to LY whose blocks lie wholly inside A, for any LY.
  int32_t operatorsInside(int32_t LY) const {
    const int32_t byLY = LY >= 21 ? symOpCount(LY) : 0;
    const int32_t byCapacity = size() >= 32 ? (size() - 20) / 12 : 0;
    return std::min(byLY, byCapacity);
  }
  // The centring vectors up to LV behind the operators up to LY that lie wholly inside A.
  int32_t centringsInside(int32_t LY, int32_t LV) const {
    if (LY < 21 || LV < LY + 12) return 0;
    const int32_t fitting = (size() - 2 - LY - 9) / 3;
    return std::max(0, std::min((LV - LY - 9) / 3, fitting));
  }
  // Centring vector k behind the operators up to LY, as stored (each component plus 99.5).
  std::array<float, 3> centring(int32_t LY, int32_t k) const {
    const int32_t base = LY + 9 + 3 * k;
    return {(*this)(base), (*this)(base + 1), (*this)(base + 2)};
  }
  void setSymOp(int32_t i, const SymOp& op) {
    const int32_t base = 12 * i + 9;
    for (int k = 0; k < 9; ++k) (*this)(base + k) = op.R[static_cast<size_t>(k)];
    for (int k = 0; k < 3; ++k) (*this)(base + 9 + k) = op.T[static_cast<size_t>(k)];
  }
};

}  // namespace suite
