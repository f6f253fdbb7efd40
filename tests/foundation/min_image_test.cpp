#include "foundation/min_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "foundation/fixed_text.hpp"
#include "foundation/space_group.hpp"

namespace suite {
namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

struct Cell {
  float a, b, c, alpha, beta, gamma;
};

// A crystal: cell, direct metric, the operators of a symbol and the centring vectors behind them.
struct Crystal {
  CrystalArray A{kCrystalWordsModel};
  int32_t LY = -1;
  int32_t LV = 0;
};

Crystal crystal(std::string_view symbol, const Cell& cell) {
  Crystal x;
  CrystalArray& A = x.A;
  A(2) = cell.a;
  A(3) = cell.b;
  A(4) = cell.c;
  A(5) = cell.alpha;
  A(6) = cell.beta;
  A(7) = cell.gamma;
  A(8) = cell.a * cell.a;
  A(9) = cell.b * cell.b;
  A(10) = cell.c * cell.c;
  A(11) = static_cast<float>(2.0 * cell.b * cell.c * std::cos(cell.alpha * kRad));
  A(12) = static_cast<float>(2.0 * cell.a * cell.c * std::cos(cell.beta * kRad));
  A(13) = static_cast<float>(2.0 * cell.a * cell.b * std::cos(cell.gamma * kRad));
  std::string KR = padded(symbol, kSymbolFieldWidth);
  suite::OriginClass MO = suite::kClassNoMatch;
  spagnm(KR, x.LY, 0, A, MO);
  EXPECT_GT(x.LY, 0) << symbol;
  Words<12> EP;
  EXPECT_TRUE(mkcent(A, x.LY, x.LV, EP)) << symbol;
  return x;
}

// An atom table holding the given fractional positions as entries 1, 2, ...
AtomTable atoms(std::initializer_list<std::array<float, 3>> positions) {
  AtomTable t(static_cast<int32_t>(positions.size()));
  int32_t i = 0;
  for (const auto& p : positions) {
    ++i;
    t.XA(i) = p[0];
    t.YA(i) = p[1];
    t.ZA(i) = p[2];
  }
  t.NA = i;
  return t;
}

constexpr Cell kOrthorhombic{31.7f, 47.3f, 58.9f, 90.0f, 90.0f, 90.0f};
constexpr Cell kTetragonal{61.2f, 61.2f, 43.8f, 90.0f, 90.0f, 90.0f};
constexpr Cell kCubic{97.1f, 97.1f, 97.1f, 90.0f, 90.0f, 90.0f};
constexpr Cell kSmallCube{10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
constexpr int32_t kUntouched = -77;
constexpr double kTolerance = 5e-3;  // A: rounding of 32-bit fractions near 100 in cells up to 100 A

// --- Brute force in double precision: every operator, every centring vector, every cell
// translation n in -4..4 along each axis.

using Vec = std::array<double, 3>;

double squaredLength(const CrystalArray& A, const Vec& e) {
  return A(8) * e[0] * e[0] + A(9) * e[1] * e[1] + A(10) * e[2] * e[2] + A(11) * e[1] * e[2] +
         A(12) * e[0] * e[2] + A(13) * e[0] * e[1];
}

// Difference image - first atom for the operator block at `block` and the vector at `vector`,
// before any cell translation.
Vec rawDifference(const CrystalArray& A, int32_t block, int32_t vector, const Vec& x1,
                  const Vec& x2) {
  Vec d;
  for (int r = 0; r < 3; ++r) {
    double p = A(block + 9 + r);
    for (int c = 0; c < 3; ++c) p += static_cast<double>(A(block + 3 * r + c)) * x2[c];
    d[r] = p + (static_cast<double>(A(vector + r)) - 99.5) - x1[r];
  }
  return d;
}

struct Nearest {
  double d2 = std::numeric_limits<double>::infinity();
  Vec e{};  // the difference of the nearest image
};

// The nearest cell image for one operator and one vector.
Nearest nearestImage(const CrystalArray& A, int32_t block, int32_t vector, const Vec& x1,
                     const Vec& x2) {
  const Vec d = rawDifference(A, block, vector, x1, x2);
  for (int r = 0; r < 3; ++r) EXPECT_LT(std::fabs(d[r]), 3.5) << "outside the searched cells";
  Nearest best;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      for (int k = -4; k <= 4; ++k) {
        const Vec e{d[0] + i, d[1] + j, d[2] + k};
        const double d2 = squaredLength(A, e);
        if (d2 < best.d2) best = {d2, e};
      }
  return best;
}

// The nearest image over all operators from firstBlock and all centring vectors.
Nearest nearestOverAll(const Crystal& x, int32_t firstBlock, const Vec& x1, const Vec& x2) {
  Nearest best;
  for (int32_t b = firstBlock; b <= x.LY; b += 12)
    for (int32_t v = x.LY + 12; v <= x.LV; v += 3) {
      const Nearest n = nearestImage(x.A, b, v, x1, x2);
      if (n.d2 < best.d2) best = n;
    }
  return best;
}

Vec position(const AtomTable& t, int32_t i) { return {t.XA(i), t.YA(i), t.ZA(i)}; }

struct GroupCase {
  const char* symbol;
  Cell cell;
};

// --- mindis

TEST(mindis, SameAtomIsAtZeroThroughIdentityAndZeroVector) {
  const Crystal x = crystal("C 2 2 21", kOrthorhombic);
  const AtomTable t = atoms({{0.137f, 0.612f, 0.902f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  EXPECT_TRUE(mindis(1, 1, t, x.A, x.LY, x.LV, JOP, JCN, DIS));
  EXPECT_EQ(DIS, 0.0f);
  EXPECT_EQ(JOP, 21);
  EXPECT_EQ(JCN, x.LY + 12);
}

// Through the identity of P 1 in a 10 A cube, differences across a cell face are measured to
// the nearer image: 0.9 of an edge apart is 0.1 of an edge, in each direction and both ways.
TEST(mindis, ReducesEachComponentToTheNearestImage) {
  const Crystal x = crystal("P 1", kSmallCube);
  struct Pair {
    std::array<float, 3> first, second;
    float expected;
  };
  const Pair pairs[] = {
      {{0.05f, 0.5f, 0.5f}, {0.95f, 0.5f, 0.5f}, 1.0f},
      {{0.95f, 0.5f, 0.5f}, {0.05f, 0.5f, 0.5f}, 1.0f},
      {{0.5f, 0.02f, 0.5f}, {0.5f, 0.92f, 0.5f}, 1.0f},
      {{0.5f, 0.5f, 0.9f}, {0.5f, 0.5f, 0.3f}, 4.0f},
      {{0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, std::sqrt(12.0f)},
      {{0.2f, 0.5f, 0.5f}, {0.4f, 0.5f, 0.5f}, 2.0f},
  };
  for (const Pair& p : pairs) {
    AtomTable t = atoms({p.first, p.second});
    int32_t JOP = kUntouched, JCN = kUntouched;
    float DIS = -1.0f;
    mindis(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS);
    EXPECT_NEAR(DIS, p.expected, 1e-4f) << p.first[0] << " " << p.second[0];
    EXPECT_EQ(JOP, 21);
    EXPECT_EQ(JCN, 33);
  }
}

// In a body-centred cube an atom a quarter diagonal away from another is as near through the
// zero vector as through (1/2,1/2,1/2): the first pair in loop order keeps the tie.
TEST(mindis, FirstPairKeepsATie) {
  const Crystal x = crystal("I 2 3", kSmallCube);
  const AtomTable t = atoms({{0.0f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.25f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  mindis(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS);
  EXPECT_NEAR(DIS, std::sqrt(18.75f), 1e-5f);
  EXPECT_EQ(JOP, 21);
  EXPECT_EQ(JCN, x.LY + 12);
}

TEST(mindis, IdentityAloneLooksAtTheAtomItself) {
  Crystal x = crystal("P 1 21 1", kSmallCube);
  const AtomTable t = atoms({{0.1f, 0.1f, 0.1f}, {0.9f, 0.6f, 0.9f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  // With the screw axis the image (-x, y+1/2, -z) = (0.1, 0.1, 0.1) sits on the first atom.
  mindis(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS);
  EXPECT_NEAR(DIS, 0.0f, 1e-3f);
  EXPECT_EQ(JOP, 33);
  // With only the identity block, the vector moved to its place right behind it.
  const int32_t LY = 21;
  Words<12> EP;
  int32_t LV = 0;
  ASSERT_TRUE(mkcent(x.A, LY, LV, EP));
  mindis(1, 2, t, x.A, LY, LV, JOP, JCN, DIS);
  EXPECT_NEAR(DIS, std::sqrt(4.0f + 25.0f + 4.0f), 1e-3f);
  EXPECT_EQ(JOP, 21);
  EXPECT_EQ(JCN, 33);
}

TEST(mindis, WithoutCentringVectorsMeasuresNothing) {
  const Crystal x = crystal("P 21 21 21", kOrthorhombic);
  const AtomTable t = atoms({{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  EXPECT_TRUE(mindis(1, 2, t, x.A, x.LY, x.LY + 9, JOP, JCN, DIS));
  EXPECT_EQ(DIS, std::sqrt(9.0e9f));
  EXPECT_EQ(JOP, kUntouched);
  EXPECT_EQ(JCN, kUntouched);
}

// Atom numbers outside the table and layouts that run past the end of A read nothing outside.
TEST(mindis, StaysInsideItsArrays) {
  const Crystal x = crystal("P 21 21 21", kOrthorhombic);
  const AtomTable t = atoms({{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  for (const auto& [I, J] : {std::pair{0, 1}, {1, 3}, {-5, 2}, {2, 1000000}}) {
    EXPECT_FALSE(mindis(I, J, t, x.A, x.LY, x.LV, JOP, JCN, DIS));
    EXPECT_EQ(DIS, std::sqrt(9.0e9f));
    EXPECT_EQ(JOP, kUntouched);
  }
  // A short A holds the identity block and one vector; blocks and vectors that would run past
  // its end are not read.
  CrystalArray shortA(37);
  for (int32_t i = 1; i <= 32; ++i) shortA(i) = x.A(i);
  shortA(33) = 99.5f;
  shortA(34) = 99.5f;
  shortA(35) = 99.5f;
  EXPECT_TRUE(mindis(1, 2, t, shortA, 21, 45, JOP, JCN, DIS));
  EXPECT_EQ(JOP, 21);
  EXPECT_EQ(JCN, 33);
  EXPECT_TRUE(mindis(1, 2, t, shortA, 57, std::numeric_limits<int32_t>::max(), JOP, JCN, DIS));
  EXPECT_TRUE(mindis(1, 2, t, x.A, std::numeric_limits<int32_t>::max(),
                     std::numeric_limits<int32_t>::max(), JOP, JCN, DIS));
}

// Two atoms at random fractional positions in the cell.
AtomTable randomPair(std::mt19937& random) {
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  return atoms({{fraction(random), fraction(random), fraction(random)},
                {fraction(random), fraction(random), fraction(random)}});
}

// Random pairs in orthogonal cells, where reducing each fractional component is the true
// minimum image: mindis equals the nearest image over all operators, vectors and cells, and
// the block and vector it names give an image at that distance.
TEST(mindis, MatchesBruteForceInOrthogonalCells) {
  const GroupCase groups[] = {
      {"P 21 21 21", kOrthorhombic}, {"C 2 2 21", kOrthorhombic},   {"F 2 2 2", kOrthorhombic},
      {"A 21 2 2", kOrthorhombic},   {"B 2 21 2", kOrthorhombic},   {"I 41 2 2", kTetragonal},
      {"P 43 21 2", kTetragonal},    {"I 21 3", kCubic},            {"F 41 3 2", kCubic},
      {"C 1 2 1", kOrthorhombic},
  };
  std::mt19937 random(1207);
  for (const GroupCase& g : groups) {
    const Crystal x = crystal(g.symbol, g.cell);
    for (int pair = 0; pair < 60; ++pair) {
      const AtomTable t = randomPair(random);
      int32_t JOP = kUntouched, JCN = kUntouched;
      float DIS = -1.0f;
      mindis(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS);
      const Nearest truth = nearestOverAll(x, 21, position(t, 1), position(t, 2));
      ASSERT_NEAR(DIS, std::sqrt(truth.d2), kTolerance) << g.symbol << " pair " << pair;
      const Nearest named = nearestImage(x.A, JOP, JCN, position(t, 1), position(t, 2));
      EXPECT_NEAR(DIS, std::sqrt(named.d2), kTolerance) << g.symbol << " pair " << pair;
    }
  }
}

// In oblique cells the reduced difference need not be the nearest image: mindis is never
// below the true nearest image, and equals it whenever the nearest image's fractional
// difference lies within half a cell in every component.
TEST(mindis, NeverBelowTheNearestImageInObliqueCells) {
  const GroupCase groups[] = {
      {"P 1 21 1", {40.3f, 52.6f, 61.1f, 90.0f, 104.7f, 90.0f}},
      {"H 3 2", {88.4f, 88.4f, 120.6f, 90.0f, 90.0f, 120.0f}},
      {"P 61 2 2", {51.9f, 51.9f, 140.2f, 90.0f, 90.0f, 120.0f}},
      {"R 3", {70.5f, 70.5f, 70.5f, 78.0f, 78.0f, 78.0f}},
      {"P 1", {30.0f, 35.0f, 40.0f, 70.0f, 80.0f, 110.0f}},
  };
  std::mt19937 random(4411);
  int attained = 0;
  for (const GroupCase& g : groups) {
    const Crystal x = crystal(g.symbol, g.cell);
    for (int pair = 0; pair < 60; ++pair) {
      const AtomTable t = randomPair(random);
      int32_t JOP = kUntouched, JCN = kUntouched;
      float DIS = -1.0f;
      mindis(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS);
      const Nearest truth = nearestOverAll(x, 21, position(t, 1), position(t, 2));
      ASSERT_GE(DIS, std::sqrt(truth.d2) - kTolerance) << g.symbol << " pair " << pair;
      const bool reducedIsNearest = std::all_of(truth.e.begin(), truth.e.end(), [](double e) {
        return e > -0.5 + 1e-4 && e < 0.5 - 1e-4;
      });
      if (!reducedIsNearest) continue;
      ++attained;
      EXPECT_NEAR(DIS, std::sqrt(truth.d2), kTolerance) << g.symbol << " pair " << pair;
    }
  }
  EXPECT_GT(attained, 100);  // the equality is seen often, not by chance alone
}

// --- spands

TEST(spands, KeepsTheNearestImageBetweenFourAndTheLimit) {
  const GroupCase groups[] = {
      {"P 21 21 21", {21.0f, 24.0f, 27.0f, 90.0f, 90.0f, 90.0f}},
      {"C 2 2 21", {22.0f, 26.0f, 30.0f, 90.0f, 90.0f, 90.0f}},
      {"I 41 2 2", {25.0f, 25.0f, 30.0f, 90.0f, 90.0f, 90.0f}},
      {"F 41 3 2", {60.0f, 60.0f, 60.0f, 90.0f, 90.0f, 90.0f}},
  };
  std::mt19937 random(905);
  int accepted = 0;
  for (const GroupCase& g : groups) {
    const Crystal x = crystal(g.symbol, g.cell);
    for (int pair = 0; pair < 60; ++pair) {
      const AtomTable t = randomPair(random);
      const float limit = 9.0f;
      // The expected answer: the nearest cell image of each non-identity operator and vector,
      // kept when at least 4 A and below the limit.
      double best = limit * limit;
      bool nearBoundary = false;
      for (int32_t b = 33; b <= x.LY; b += 12)
        for (int32_t v = x.LY + 12; v <= x.LV; v += 3) {
          const double d2 = nearestImage(x.A, b, v, position(t, 1), position(t, 2)).d2;
          nearBoundary |= std::fabs(d2 - 16.0) < 1e-3 || std::fabs(d2 - limit * limit) < 1e-3;
          if (d2 >= 16.0 && d2 < best) best = d2;
        }
      if (nearBoundary) continue;
      int32_t JOP = kUntouched, JCN = kUntouched;
      float DIS = -1.0f;
      float DMAX = limit;
      spands(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX);
      EXPECT_NEAR(DIS, std::sqrt(best), kTolerance) << g.symbol << " pair " << pair;
      EXPECT_NEAR(DMAX, best, 0.1) << g.symbol << " pair " << pair;
      if (best < limit * limit) {
        ++accepted;
        EXPECT_GE(JOP, 33);
        EXPECT_NEAR(DIS, std::sqrt(nearestImage(x.A, JOP, JCN, position(t, 1), position(t, 2)).d2),
                    kTolerance);
      } else {
        EXPECT_EQ(JOP, kUntouched);
        EXPECT_EQ(JCN, kUntouched);
      }
    }
  }
  EXPECT_GT(accepted, 20);
}

// The atom's own position and its pure centring images are never measured: in a C-centred
// cell of 6 x 6 A the atom's own centring image lies 4.24 A away, between the floor and the
// limit, and is still not taken; the twofold image 15.05 A away is taken once the limit allows.
TEST(spands, LeavesOutTheIdentity) {
  const Crystal x = crystal("C 1 2 1", {6.0f, 6.0f, 30.0f, 90.0f, 90.0f, 90.0f});
  const AtomTable t = atoms({{0.1f, 0.3f, 0.25f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  float DMAX = 10.0f;
  spands(1, 1, t, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX);
  EXPECT_EQ(DIS, 10.0f);
  EXPECT_EQ(DMAX, 100.0f);
  EXPECT_EQ(JOP, kUntouched);
  EXPECT_EQ(JCN, kUntouched);
  DMAX = 16.0f;
  spands(1, 1, t, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX);
  EXPECT_NEAR(DIS, std::sqrt(1.44f + 225.0f), 1e-4f);
  EXPECT_NEAR(DMAX, 1.44f + 225.0f, 1e-3f);
  EXPECT_EQ(JOP, 33);
  EXPECT_EQ(JCN, x.LY + 12);
}

// An image closer than 4 A is never accepted, even when it is the only one below the limit:
// in P 1 21 1 the screw image of the second atom lies 1 A from the first.
TEST(spands, NeverAcceptsAnImageCloserThanFour) {
  const Crystal x = crystal("P 1 21 1", kSmallCube);
  const AtomTable t = atoms({{0.1f, 0.1f, 0.1f}, {0.8f, 0.6f, 0.9f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  float DMAX = 3.0f;
  spands(1, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX);
  EXPECT_EQ(DIS, 3.0f);
  EXPECT_EQ(DMAX, 9.0f);
  EXPECT_EQ(JOP, kUntouched);
  // Moved 4.5 A along x the same image is accepted.
  const AtomTable far = atoms({{0.1f, 0.1f, 0.1f}, {0.45f, 0.6f, 0.9f}});
  DMAX = 6.0f;
  spands(1, 2, far, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX);
  EXPECT_NEAR(DIS, 4.5f, 1e-3f);
  EXPECT_EQ(JOP, 33);
  EXPECT_EQ(JCN, 45);
}

TEST(spands, AcceptsNothingWithTheIdentityAloneOrNoVectors) {
  Crystal x = crystal("P 1 21 1", kSmallCube);
  const AtomTable t = atoms({{0.1f, 0.1f, 0.1f}, {0.45f, 0.6f, 0.9f}});
  int32_t JOP = kUntouched, JCN = kUntouched;
  float DIS = -1.0f;
  float DMAX = 6.0f;
  spands(1, 2, t, x.A, x.LY, x.LY + 9, JOP, JCN, DIS, DMAX);  // no vector
  EXPECT_EQ(DIS, 6.0f);
  EXPECT_EQ(DMAX, 36.0f);
  EXPECT_EQ(JOP, kUntouched);
  Words<12> EP;
  int32_t LV = 0;
  ASSERT_TRUE(mkcent(x.A, 21, LV, EP));
  DMAX = 6.0f;
  spands(1, 2, t, x.A, 21, LV, JOP, JCN, DIS, DMAX);  // identity alone
  EXPECT_EQ(DIS, 6.0f);
  EXPECT_EQ(JOP, kUntouched);
  EXPECT_EQ(JCN, kUntouched);
  DMAX = 6.0f;
  EXPECT_FALSE(spands(0, 2, t, x.A, x.LY, x.LV, JOP, JCN, DIS, DMAX));  // no such atom
  EXPECT_EQ(DIS, 6.0f);
  EXPECT_EQ(DMAX, 36.0f);
}

}  // namespace
}  // namespace suite
