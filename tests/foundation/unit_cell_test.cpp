#include "foundation/unit_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace suite {
namespace {

// A crystal array holding a monoclinic cell (beta 110 degrees) and its reciprocal metric, whose
// sum over an index gives 1 / d².
CrystalArray monoclinic(float a, float b, float c, float betaDegrees) {
  CrystalArray A(600);
  A(2) = a, A(3) = b, A(4) = c, A(5) = 90.0f, A(6) = betaDegrees, A(7) = 90.0f;
  const double beta = betaDegrees * 3.14159265358979323846 / 180.0;
  const double s2 = std::sin(beta) * std::sin(beta);
  A(14) = static_cast<float>(1.0 / (a * a * s2));
  A(15) = static_cast<float>(1.0 / (b * b));
  A(16) = static_cast<float>(1.0 / (c * c * s2));
  A(18) = static_cast<float>(-2.0 * std::cos(beta) / (a * c * s2));
  return A;
}

// 1/d² and s² = (sin θ / λ)² against 1/d² from the monoclinic spacing formula, and the
// matrices against the cell:
// the orthogonal frame has a along X, and the two matrices are inverses.
TEST(UnitCellType, SpacingsAndMatricesAgreeWithTheCellGeometry) {
  const float a = 30.0f, b = 40.0f, c = 50.0f, betaDeg = 110.0f;
  const UnitCell u = unitCellOf(monoclinic(a, b, c, betaDeg));
  EXPECT_EQ(u.cell[0], a);
  EXPECT_EQ(u.cell[4], betaDeg);
  const double beta = betaDeg * 3.14159265358979323846 / 180.0;
  struct Index {
    int32_t h, k, l;
  };
  for (const Index& i : {Index{1, 0, 0}, Index{0, 3, 0}, Index{2, -1, 4}, Index{-3, 2, 5}}) {
    const double inverseD2 =
        (i.h * i.h / (a * a) + i.l * i.l / (c * c) - 2.0 * i.h * i.l * std::cos(beta) / (a * c)) /
            (std::sin(beta) * std::sin(beta)) +
        i.k * i.k / (b * b);
    EXPECT_NEAR(u.inverseDSquared()(i.h, i.k, i.l), inverseD2, 4e-5 * inverseD2);
    EXPECT_NEAR(u.sinThetaOverLambdaSquared()(i.h, i.k, i.l), inverseD2 / 4.0, 1e-5 * inverseD2);
  }
  EXPECT_FLOAT_EQ(u.toOrthogonal[0], a);  // a along X
  // toOrthogonal is upper triangular by rows (F16 F17 F18 / F19 F20 / F21), toFractional too.
  const auto& O = u.toOrthogonal;
  const auto& Fr = u.toFractional;
  const double product[3][3] = {
      {O[0] * Fr[0], O[0] * Fr[1] + O[1] * Fr[3], O[0] * Fr[2] + O[1] * Fr[4] + O[2] * Fr[5]},
      {0.0, O[3] * Fr[3], O[3] * Fr[4] + O[4] * Fr[5]},
      {0.0, 0.0, O[5] * Fr[5]}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(product[r][col], r == col ? 1.0 : 0.0, 1e-5);
  // The cell volume is the determinant of the orthogonal frame.
  EXPECT_NEAR(O[0] * O[3] * O[5], a * b * c * std::sin(beta), 1e-4 * a * b * c);
}

// Indices whose squares pass 2^31 are squared in 64 bits before the float product.
TEST(UnitCellType, LargeIndicesAreSquaredWithoutOverflow) {
  UnitCell u;
  u.reciprocal = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(u.inverseDSquared()(65536, 0, 0), 4294967296.0f);
  EXPECT_EQ(u.sinThetaOverLambdaSquared()(65536, 0, 0), 1073741824.0f);
}

}  // namespace
}  // namespace suite
