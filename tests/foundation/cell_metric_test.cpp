#include "foundation/cell_metric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry.hpp"

namespace suite {
namespace {

using Cell = std::array<double, 6>;  // a, b, c in Å, alpha, beta, gamma in degrees
using Matrix = testing_support::Matrix3;
using testing_support::inverse;

// A crystal array holding the cell in A(2..7).
CrystalArray crystalOf(const Cell& p) {
  CrystalArray A;
  for (int i = 0; i < 6; ++i) A(2 + i) = static_cast<float>(p[static_cast<size_t>(i)]);
  return A;
}

// The direct metric G of a cell, in double precision.
Matrix directMetric(const Cell& p) {
  const double r = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(p[3] * r), cb = std::cos(p[4] * r), cg = std::cos(p[5] * r);
  return {{{p[0] * p[0], p[0] * p[1] * cg, p[0] * p[2] * cb},
           {p[0] * p[1] * cg, p[1] * p[1], p[1] * p[2] * ca},
           {p[0] * p[2] * cb, p[1] * p[2] * ca, p[2] * p[2]}}};
}

// Both formulas give the direct and reciprocal metric of the cell (the reciprocal one as the
// inverse of the direct metric G: h², k², l² words G^-1 diagonal, cross words twice the
// off-diagonal) and the cosines and sines of its angles.
TEST(CellMetric, BothFormulasGiveTheMetricsOfTheCell) {
  const Cell cells[] = {{50, 60, 70, 90, 90, 90},         {40.1, 55.2, 61.7, 90, 103.5, 90},
                        {80, 80, 100, 90, 90, 120},        {31.2, 42.5, 55.7, 78.3, 101.4, 95.6},
                        {60, 60, 60, 80, 80, 80},          {20, 30, 40, 170, 90, 90}};
  for (const MetricFormula formula : {MetricFormula::rdcell, MetricFormula::rdcrys}) {
    for (const Cell& p : cells) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(formula) << " " << p[0] << " " << p[3]);
      CrystalArray A = crystalOf(p);
      CellTrig D;
      ASSERT_TRUE(cellMetric(formula, A, D));
      const Matrix G = directMetric(p);
      const Matrix R = inverse(G);
      const double direct[6] = {G[0][0], G[1][1], G[2][2], 2 * G[1][2], 2 * G[0][2], 2 * G[0][1]};
      const double reciprocal[6] = {R[0][0],     R[1][1],     R[2][2],
                                    2 * R[1][2], 2 * R[0][2], 2 * R[0][1]};
      const double largestReciprocal = std::max({R[0][0], R[1][1], R[2][2]});
      for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(A(8 + i), direct[i], 2e-5 * G[2][2]) << i;
        EXPECT_NEAR(A(14 + i), reciprocal[i], 1e-4 * largestReciprocal) << i;
      }
      const double r = 3.14159265358979323846 / 180.0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(D(2 + i), std::cos(p[static_cast<size_t>(3 + i)] * r), 5e-6) << i;
        EXPECT_NEAR(D(5 + i), std::sin(p[static_cast<size_t>(3 + i)] * r), 5e-6) << i;
      }
    }
  }
}

// The limits of a cell hold for both formulas: an edge below 0.1 Å, an angle below 10 degrees
// or angles that enclose no volume give no metric.
TEST(CellMetric, CellsWithoutAMetricFailInBothFormulas) {
  const Cell cells[] = {{0.09, 20, 30, 90, 90, 90},
                        {10, 20, 30, 90, 9.9, 90},
                        {10, 20, 30, 60, 60, 130}};  // gamma beyond alpha + beta: no volume
  for (const MetricFormula formula : {MetricFormula::rdcell, MetricFormula::rdcrys}) {
    for (const Cell& p : cells) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(formula) << " " << p[0] << " " << p[5]);
      CrystalArray A = crystalOf(p);
      CellTrig D;
      EXPECT_FALSE(cellMetric(formula, A, D));
    }
  }
}

// Q is 1 / (volume term): the volume a b c / sqrt(Q) of an orthorhombic and a hexagonal cell.
TEST(CellMetric, InverseVolumeTermGivesTheVolume) {
  struct Case {
    Cell cell;
    double volume;
  };
  const Case cases[] = {{{10, 20, 30, 90, 90, 90}, 6000.0},
                        {{80, 80, 100, 90, 90, 120}, 80.0 * 80.0 * 100.0 * std::sqrt(3.0) / 2}};
  for (const Case& c : cases) {
    CrystalArray A;
    for (int i = 0; i < 6; ++i) A(2 + i) = static_cast<float>(c.cell[static_cast<size_t>(i)]);
    CellTrig D;
    ASSERT_TRUE(cellMetric(MetricFormula::rdcell, A, D));
    const double abc = c.cell[0] * c.cell[1] * c.cell[2];
    EXPECT_NEAR(abc / std::sqrt(inverseVolumeTerm(D)), c.volume, 1e-5 * c.volume);
  }
}

}  // namespace
}  // namespace suite
