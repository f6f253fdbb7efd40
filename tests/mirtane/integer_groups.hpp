// Point groups of the test crystals, built here from integer generators and nothing of the
// suite, so that the symmetry the programs derive can be checked against them.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "foundation/crystal.hpp"
#include "foundation/space_group.hpp"
#include "tests/crystal_types.hpp"

namespace mirtane::testing {

// A rotation acting on fractional coordinates, x' = M x.
using IntMatrix = std::array<std::array<int, 3>, 3>;
using Index = std::array<int, 3>;  // (h, k, l)

inline constexpr IntMatrix kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr IntMatrix kTwoX{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
inline constexpr IntMatrix kTwoY{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
inline constexpr IntMatrix kTwoZ{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
inline constexpr IntMatrix kFourZ{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
inline constexpr IntMatrix kThreeZHex{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};  // (-y, x-y, z)
inline constexpr IntMatrix kSixZHex{{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}};     // (x-y, x, z)
inline constexpr IntMatrix kTwoXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};       // (y, x, -z)
inline constexpr IntMatrix kTwoXMinusY{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}};  // (-y, -x, -z)
inline constexpr IntMatrix kThreeDiagonal{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};  // (z, x, y)

inline IntMatrix product(const IntMatrix& a, const IntMatrix& b) {
  IntMatrix c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int m = 0; m < 3; ++m) c[i][j] += a[i][m] * b[m][j];
  return c;
}

// All products of the generators (the closure), identity included.
inline std::vector<IntMatrix> closure(const std::vector<IntMatrix>& generators) {
  std::set<IntMatrix> group{kIdentity};
  bool grown = true;
  while (grown) {
    grown = false;
    const std::vector<IntMatrix> now(group.begin(), group.end());
    for (const IntMatrix& a : now)
      for (const IntMatrix& g : generators) grown |= group.insert(product(a, g)).second;
  }
  return {group.begin(), group.end()};
}

// The indices of the reflection related to (h, k, l) by the rotation: the row vector times M.
inline Index image(const Index& h, const IntMatrix& M) {
  Index r{};
  for (int j = 0; j < 3; ++j) r[j] = h[0] * M[0][j] + h[1] * M[1][j] + h[2] * M[2][j];
  return r;
}

// A crystal of the suite's space-group table with its point group built independently.
struct TestGroup {
  std::string symbol;
  float beta = 90.0f, gamma = 90.0f;  // the angles that tell hexagonal from rhombohedral axes
  std::vector<IntMatrix> generators;
};

inline const std::vector<TestGroup>& testGroups() {
  static const std::vector<TestGroup> groups = {
      {"P 1", 90, 90, {}},
      {"P 1 21 1", 90, 90, {kTwoY}},
      {"C 1 2 1", 90, 90, {kTwoY}},
      {"P 21 21 21", 90, 90, {kTwoZ, kTwoY}},
      {"I 41", 90, 90, {kFourZ}},
      {"P 43 21 2", 90, 90, {kFourZ, kTwoX}},
      {"P 31 2 1", 90, 120, {kThreeZHex, kTwoXY}},
      {"P 32 1 2", 90, 120, {kThreeZHex, kTwoXMinusY}},
      {"H 3 2", 90, 120, {kThreeZHex, kTwoXY}},
      {"R 3", 80, 80, {kThreeDiagonal}},
      {"P 61 2 2", 90, 120, {kSixZHex, kTwoXY}},
      {"P 21 3", 90, 90, {kTwoZ, kTwoY, kThreeDiagonal}},
      {"F 4 3 2", 90, 90, {kFourZ, kThreeDiagonal}},
  };
  return groups;
}

// A mirtane crystal array with the operators of the symbol; LY as spagnm leaves it.
struct DecodedCrystal {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
};

inline DecodedCrystal decoded(const TestGroup& g) {
  DecodedCrystal c;
  c.A(6) = g.beta;
  c.A(7) = g.gamma;
  std::string symbolField = g.symbol;
  symbolField.resize(suite::kSymbolFieldWidth, ' ');
  suite::spagnm(symbolField, c.LY, 0, c.A, c.MO);
  return c;
}

}  // namespace mirtane::testing
