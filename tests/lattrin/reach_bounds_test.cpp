#include "lattrin/reach_bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lattrin {
namespace {

struct Cell {
  float a, b, c, alpha, beta, gamma;
};

// The direct metric A(8..13) of a cell, in single precision as the program forms it.
suite::CrystalArray metricOf(const Cell& c) {
  suite::CrystalArray A{suite::kCrystalWordsModel};
  constexpr float kDegree = 0.0174533f;
  A(8) = c.a * c.a;
  A(9) = c.b * c.b;
  A(10) = c.c * c.c;
  A(11) = 2.0f * c.b * c.c * std::cos(c.alpha * kDegree);
  A(12) = 2.0f * c.a * c.c * std::cos(c.beta * kDegree);
  A(13) = 2.0f * c.a * c.b * std::cos(c.gamma * kDegree);
  return A;
}

// The squared distance as a box scan forms it, term by term in single precision.
float scanDistance(const suite::CrystalArray& A, float ex, float ey, float ez) {
  const float exy = A(8) * (ex * ex) + A(9) * (ey * ey);
  const float cy = A(11) * ey, cx = A(12) * ex, cxy = A(13) * ex * ey;
  return exy + A(10) * (ez * ez) + cy * ez + cx * ez + cxy;
}

TEST(ReachBounds, PassOverOnlyWhatLiesBeyondTheReachAndMostOfIt) {
  // Rectangular, monoclinic, hexagonal, triclinic and strongly oblique cells; the radii of the
  // clash search, of a chain-contact search at 8 Å and one in between.
  const Cell cells[] = {{32, 32, 32, 90, 90, 90},   {40, 30, 44, 90, 110, 90},
                        {40, 40, 90, 90, 90, 120},  {30, 34, 40, 80, 95, 105},
                        {50, 60, 30, 90, 90, 150}};
  const float reaches[] = {3.501f, 12.0f, 64.001f};
  std::mt19937 random(14122026u);
  std::uniform_real_distribution<float> offset(-0.3f, 0.3f);
  for (const Cell& cell : cells) {
    const suite::CrystalArray A = metricOf(cell);
    for (const float reach2 : reaches) {
      SCOPED_TRACE(testing::Message() << cell.a << " " << cell.gamma << " reach " << reach2);
      const float eyMax = 0.3f, ezMax = 0.3f;
      const ReachBounds bounds(suite::unitCellOf(A), reach2, eyMax, ezMax);
      int planesPassed = 0, linesPassed = 0, farLines = 0, farPlanes = 0;
      for (int n = 0; n < 600; ++n) {
        const float ex = offset(random), ey = offset(random);
        const bool plane = bounds.planeBeyond(ex), line = bounds.lineBeyond(ex, ey);
        float nearestOnLine = std::numeric_limits<float>::infinity();
        for (int k = 0; k <= 400; ++k) {
          const float ez = -ezMax + 2.0f * ezMax * static_cast<float>(k) / 400.0f;
          nearestOnLine = std::min(nearestOnLine, scanDistance(A, ex, ey, ez));
          if (plane) {
            const float eyk = -eyMax + 2.0f * eyMax * static_cast<float>(n % 50) / 50.0f;
            ASSERT_GT(scanDistance(A, ex, eyk, ez), reach2) << "plane at " << ex;
          }
        }
        if (line) {
          ASSERT_GT(nearestOnLine, reach2) << "line at " << ex << ", " << ey;
        }
        if (nearestOnLine > 2.0f * reach2 + 1.0f) ++farLines;
        if (n < 100) {
          float nearestOnPlane = std::numeric_limits<float>::infinity();
          for (int j = 0; j <= 60; ++j)
            for (int k = 0; k <= 60; ++k)
              nearestOnPlane = std::min(
                  nearestOnPlane, scanDistance(A, ex, -eyMax + eyMax * static_cast<float>(j) / 30.0f,
                                               -ezMax + ezMax * static_cast<float>(k) / 30.0f));
          if (nearestOnPlane > 2.0f * reach2 + 1.0f && !plane) ADD_FAILURE() << "far plane " << ex;
          farPlanes += nearestOnPlane > 2.0f * reach2 + 1.0f ? 1 : 0;
        }
        planesPassed += plane ? 1 : 0;
        linesPassed += line ? 1 : 0;
      }
      // The bounds are of use: most lines far beyond the reach are passed over, and every plane
      // (checked above).
      EXPECT_GE(linesPassed, farLines * 9 / 10);
      EXPECT_GE(planesPassed, farPlanes);
    }
  }
}

TEST(ReachBounds, NothingIsPassedOverWithoutAReachOrAMetric) {
  const suite::CrystalArray A = metricOf({32, 32, 32, 90, 90, 90});
  const ReachBounds none(suite::unitCellOf(A), std::numeric_limits<float>::infinity(), 0.3f, 0.3f);
  EXPECT_FALSE(none.planeBeyond(0.3f));
  EXPECT_FALSE(none.lineBeyond(0.3f, 0.3f));
  suite::CrystalArray flat = A;
  flat(13) = 2.0f * 32.0f * 32.0f;  // gamma = 0: a and b coincide
  const ReachBounds degenerate(suite::unitCellOf(flat), 3.501f, 0.3f, 0.3f);
  EXPECT_FALSE(degenerate.planeBeyond(0.3f));
  EXPECT_FALSE(degenerate.lineBeyond(0.3f, -0.3f));
}

}  // namespace
}  // namespace lattrin
