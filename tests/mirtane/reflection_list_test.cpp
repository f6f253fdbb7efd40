#include "mirtane/reflection_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "tests/mirtane/integer_groups.hpp"

namespace mirtane {
namespace {

using testing::decoded;
using testing::DecodedCrystal;
using testing::Index;
using testing::TestGroup;

const TestGroup& groupOf(const std::string& symbol) {
  for (const TestGroup& g : testing::testGroups())
    if (g.symbol == symbol) return g;
  throw std::runtime_error("no test group " + symbol);
}

// One reflection before and after stanin.
struct Standardised {
  Index hkl;
  float phase;
};

Standardised standardOf(const DecodedCrystal& c, Index hkl, float phase) {
  std::vector<int32_t> H{hkl[0]}, K{hkl[1]}, L{hkl[2]};
  std::vector<float> P{phase};
  stanin(1, decodedGroup(c), H, K, L, P);
  return {{H[0], K[0], L[0]}, P[0]};
}

bool upperHalf(const Index& h) {
  return h[2] > 0 || (h[2] == 0 && (h[1] > 0 || (h[1] == 0 && h[0] >= 0)));
}

// (l, k, h) for comparing in the list order.
std::tuple<int, int, int> lkh(const Index& h) { return {h[2], h[1], h[0]}; }

struct StaninCase {
  const char* what;
  const char* symbol;
  Index in;
  float phase;
  Index out;
  float outPhase;
};

TEST(Stanin, EdgeCasesOfTheStandardEquivalentAndPhase) {
  const StaninCase cases[] = {
      {"lower half: Friedel mate, negated phase", "P 1", {1, 2, -3}, 30.0f, {-1, -2, 3}, 330.0f},
      {"upper half stays; 0 folds to 360", "P 1", {1, 2, 3}, 0.0f, {1, 2, 3}, 360.0f},
      {"0.4 folds to 360.4", "P 1", {1, 2, 3}, 0.4f, {1, 2, 3}, 360.4f},
      {"0.5 stays", "P 1", {1, 2, 3}, 0.5f, {1, 2, 3}, 0.5f},
      {"origin reflection folded with s = +1", "P 1", {0, 0, 0}, 30.0f, {0, 0, 0}, 30.0f},
      {"(-2,0,0) to (2,0,0)", "P 1", {-2, 0, 0}, 30.0f, {2, 0, 0}, 330.0f},
      {"(0,-1,0) to (0,1,0)", "P 1", {0, -1, 0}, 100.0f, {0, 1, 0}, 260.0f},
      {"-90 is the angle 270: its Friedel mate has 90", "P 1", {1, 2, -3}, -90.0f, {-1, -2, 3},
       90.0f},
      {"an absent phase is never changed", "P 1", {1, 2, -3}, -999.0f, {-1, -2, 3}, -999.0f},
      {"-0.0001 still counts as a phase", "P 1", {1, 2, 3}, -0.0001f, {1, 2, 3},
       std::fmod(-0.0001f + 719.5f, 360.0f) + 0.5f},
      {"centric zone: the last operator negates", "P 1 21 1", {1, 0, 1}, 30.0f, {1, 0, 1},
       330.0f},
      {"screw axis image, no translation shift", "P 1 21 1", {-1, 3, -2}, 30.0f, {1, 3, 2},
       30.0f},
      {"largest l, then k, then h", "P 43 21 2", {3, -1, 2}, 45.0f, {1, 3, 2}, 45.0f},
      {"by a rotation and a Friedel mate", "P 43 21 2", {3, -1, -2}, 45.0f, {1, 3, 2}, 315.0f},
      {"absent in a group", "P 43 21 2", {3, -1, -2}, -998.5f, {1, 3, 2}, -998.5f},
  };
  for (const StaninCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Standardised s = standardOf(decoded(groupOf(c.symbol)), c.in, c.phase);
    EXPECT_EQ(s.hkl, c.out);
    EXPECT_FLOAT_EQ(s.phase, c.outPhase);
  }
}

// A phase written below zero (as -180..180 lists and fcf files hold them) is the same angle as
// written from zero up: the same standard phase, bit for bit, for a rotation image and for a
// Friedel mate. Phases below the absent marker -998 stay as they are.
TEST(Stanin, PhasesWrittenBelowZeroFoldAsTheSameAngleFromZeroUp) {
  struct Angle {
    float belowZero, fromZeroUp;
  };
  const Angle angles[] = {
      {-0.0001f, 359.9999f}, {-0.00011f, 359.99989f}, {-47.15f, 312.85f}, {-180.0f, 180.0f},
      {-359.9f, 0.1f},       {-720.5f, 359.5f},       {-997.9f, 82.1f},   {-998.0f, 82.0f},
  };
  for (const char* symbol : {"P 1", "P 43 21 2", "P 1 21 1"}) {
    const DecodedCrystal c = decoded(groupOf(symbol));
    for (const Index& hkl : {Index{1, 2, 3}, Index{1, 2, -3}, Index{3, -1, -2}, Index{-2, 0, 0}})
      for (const Angle& a : angles) {
        SCOPED_TRACE(::testing::Message() << symbol << " " << hkl[0] << " " << hkl[1] << " "
                                        << hkl[2] << " phase " << a.belowZero);
        const Standardised below = standardOf(c, hkl, a.belowZero);
        const Standardised above = standardOf(c, hkl, a.fromZeroUp);
        EXPECT_EQ(below.hkl, above.hkl);
        EXPECT_EQ(std::bit_cast<uint32_t>(below.phase), std::bit_cast<uint32_t>(above.phase));
        EXPECT_GE(below.phase, 0.5f);
        EXPECT_LT(below.phase, 360.5f);
      }
    for (const float absent : {-998.5f, -999.0f, -1.0e30f}) {
      const Standardised s = standardOf(c, {1, 2, -3}, absent);
      EXPECT_EQ(s.hkl, standardOf(c, {1, 2, -3}, 10.0f).hkl);
      EXPECT_EQ(s.phase, absent);
    }
  }
}

TEST(Stanin, NoReflectionsAndNoOperatorsChangeNothing) {
  const DecodedCrystal c = decoded(groupOf("P 21 21 21"));
  std::vector<int32_t> H{-1}, K{-2}, L{-3};
  std::vector<float> P{10.0f};
  stanin(0, decodedGroup(c), H, K, L, P);
  EXPECT_EQ(H[0], -1);
  EXPECT_EQ(L[0], -3);
  EXPECT_EQ(P[0], 10.0f);
  stanin(1, suite::spaceGroupOf(c.A, -1), H, K, L, P);  // no decoded operators: not even the identity is applied
  EXPECT_EQ(H[0], -1);
  EXPECT_EQ(P[0], 10.0f);
}

// Two reflections get the same standard indices exactly when a rotation of the group or
// Friedel symmetry relates them; the standard one is the upper-half member of the orbit with
// the largest l, k, h; the phase is kept for a rotation image and negated for a Friedel one.
TEST(Stanin, StandardIndicesNameTheOrbitsOfTheGroupWithFriedelSymmetry) {
  constexpr int kMax = 6;
  for (const TestGroup& g : testing::testGroups()) {
    SCOPED_TRACE(g.symbol);
    const DecodedCrystal c = decoded(g);
    ASSERT_GE(c.LY, 21);
    const std::vector<testing::IntMatrix> group = testing::closure(g.generators);
    ASSERT_EQ(suite::symOpCount(c.LY), static_cast<int32_t>(group.size()));

    std::map<Index, std::set<Index>> orbitOf;  // reflection -> its orbit (with Friedel mates)
    std::map<Index, Index> standardOfOrbitMember;
    for (int h = -kMax; h <= kMax; ++h)
      for (int k = -kMax; k <= kMax; ++k)
        for (int l = -kMax; l <= kMax; ++l) {
          const Index hkl{h, k, l};
          std::set<Index> rotated, orbit;
          for (const auto& M : group) rotated.insert(testing::image(hkl, M));
          for (const Index& r : rotated) {
            orbit.insert(r);
            orbit.insert({-r[0], -r[1], -r[2]});
          }
          Index best{};
          bool any = false;
          for (const Index& r : orbit)
            if (upperHalf(r) && (!any || lkh(r) > lkh(best))) best = r, any = true;
          ASSERT_TRUE(any);

          const float phase = 37.0f;
          const Standardised s = standardOf(c, hkl, phase);
          ASSERT_EQ(s.hkl, best) << h << " " << k << " " << l;
          const Index mate{-best[0], -best[1], -best[2]};
          const bool centric = rotated.count(mate) > 0;
          const bool byRotation = rotated.count(best) > 0;
          if (centric)
            EXPECT_TRUE(s.phase == 37.0f || s.phase == 323.0f);
          else
            EXPECT_EQ(s.phase, byRotation ? 37.0f : 323.0f) << h << " " << k << " " << l;
          orbitOf[hkl] = orbit;
          standardOfOrbitMember[hkl] = s.hkl;
        }
    // Same standard indices exactly when in the same orbit.
    std::map<Index, std::set<Index>> byStandard;
    for (const auto& [hkl, standard] : standardOfOrbitMember) byStandard[standard].insert(hkl);
    for (const auto& [standard, members] : byStandard)
      for (const Index& m : members) {
        std::set<Index> inRange;
        for (const Index& o : orbitOf[m])
          if (std::abs(o[0]) <= kMax && std::abs(o[1]) <= kMax && std::abs(o[2]) <= kMax)
            inRange.insert(o);
        ASSERT_EQ(members, inRange);
      }
  }
}

// Phases from zero up are folded exactly as MOD(s phi + 719.5, 360) + 0.5 with the C library's
// remainder, for a rotation image (s = +1) and a Friedel mate (s = -1), near every fold and far out.
TEST(Stanin, PhasesFoldExactlyAsTheRemainderFormula) {
  const DecodedCrystal c = decoded(groupOf("P 1"));
  std::vector<float> phases = {0.0f, 0.4f, 0.5f, 359.5f, 360.0f, 360.5f, 719.5f, 1079.5f,
                               1.0e6f, 3.0e7f, 1.0e30f,
                               std::numeric_limits<float>::infinity()};
  for (int turn = -3; turn <= 6; ++turn) {  // around the phases whose fold lands on 0
    float x = static_cast<float>(360 * turn) - 719.5f;
    for (int step = 0; step < 8; ++step) x = std::nextafter(x, -1.0e9f);
    for (int step = 0; step < 16; ++step, x = std::nextafter(x, 1.0e9f))
      for (const float phi : {x, -x})
        if (phi >= 0.0f) phases.push_back(phi);
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> any(0.0f, 4000.0f);
  for (int i = 0; i < 100000; ++i) phases.push_back(any(rng));
  for (const float phi : phases) {
    for (const float s : {1.0f, -1.0f}) {
      const Standardised r = standardOf(c, {1, 2, s > 0 ? 3 : -3}, phi);
      const float expected = std::fmod(s * phi + 719.5f, 360.0f) + 0.5f;
      if (std::isnan(expected))
        ASSERT_TRUE(std::isnan(r.phase)) << phi;
      else
        ASSERT_EQ(std::bit_cast<uint32_t>(r.phase), std::bit_cast<uint32_t>(expected))
            << phi << " " << s;
    }
  }
  const Standardised flagged = standardOf(c, {1, 2, -3}, std::nanf(""));
  EXPECT_TRUE(std::isnan(flagged.phase));
}

// Indices far beyond those of any crystal still give the upper-half orbit member with the
// largest l, k, h (the images are exact in float arithmetic below 2^22).
TEST(Stanin, LargeIndicesGiveTheSameStandardEquivalents) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> large(-(1 << 22) + 1, (1 << 22) - 1);
  std::uniform_int_distribution<int> edge(-3, 3);
  for (const char* symbol : {"P 61 2 2", "F 4 3 2", "P 1 21 1"}) {
    SCOPED_TRACE(symbol);
    const TestGroup& g = groupOf(symbol);
    const DecodedCrystal c = decoded(g);
    const std::vector<testing::IntMatrix> group = testing::closure(g.generators);
    for (int i = 0; i < 3000; ++i) {
      // Some around 2^18, where the arithmetic of the standardising changes, others anywhere.
      const int base = i % 2 == 0 ? (1 << 18) : 0;
      const Index hkl = i % 2 == 0
                            ? Index{base + edge(rng), edge(rng) * base / 2 + edge(rng), -base + edge(rng)}
                            : Index{large(rng), large(rng), large(rng)};
      std::array<int64_t, 3> best{};
      bool any = false;
      for (const auto& M : group) {
        std::array<int64_t, 3> r{};
        for (int j = 0; j < 3; ++j)
          r[j] = int64_t{hkl[0]} * M[0][j] + int64_t{hkl[1]} * M[1][j] + int64_t{hkl[2]} * M[2][j];
        if (!upperHalf({static_cast<int>(r[0] > 0) - static_cast<int>(r[0] < 0),
                        static_cast<int>(r[1] > 0) - static_cast<int>(r[1] < 0),
                        static_cast<int>(r[2] > 0) - static_cast<int>(r[2] < 0)}))
          r = {-r[0], -r[1], -r[2]};
        if (!any || std::tie(r[2], r[1], r[0]) > std::tie(best[2], best[1], best[0])) best = r;
        any = true;
      }
      const Standardised s = standardOf(c, hkl, 10.0f);
      ASSERT_EQ((std::array<int64_t, 3>{s.hkl[0], s.hkl[1], s.hkl[2]}), best)
          << hkl[0] << " " << hkl[1] << " " << hkl[2];
    }
  }
}

// A list of the seven parallel arrays that sxis moves together.
struct List {
  std::vector<int32_t> h, k, l;
  std::vector<float> a, b, p;
  explicit List(size_t n) : h(n), k(n), l(n), a(n), b(n), p(n) {}
};

// The order the three passes must give: by l, k, h, ties in input order (the entry number
// travels in `a`).
std::vector<size_t> expectedOrder(const List& in) {
  std::vector<size_t> order(in.h.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return std::tie(in.l[x], in.k[x], in.h[x]) < std::tie(in.l[y], in.k[y], in.h[y]);
  });
  return order;
}

void sortThreePasses(List& s, int32_t n) {
  sxis(n, s.h, s.k, s.l, s.a, s.b, s.p);
  sxis(n, s.k, s.l, s.h, s.a, s.b, s.p);
  sxis(n, s.l, s.h, s.k, s.a, s.b, s.p);
}

void expectSortedAs(const List& sorted, const List& in, const std::vector<size_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t from = order[i];
    ASSERT_EQ(sorted.h[i], in.h[from]) << i;
    ASSERT_EQ(sorted.k[i], in.k[from]) << i;
    ASSERT_EQ(sorted.l[i], in.l[from]) << i;
    ASSERT_EQ(sorted.a[i], in.a[from]) << i;
    ASSERT_EQ(sorted.b[i], in.b[from]) << i;
    ASSERT_EQ(sorted.p[i], in.p[from]) << i;
  }
}

List randomList(size_t n, int spread, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> index(-spread, spread);
  List s(n);
  for (size_t i = 0; i < n; ++i) {
    s.h[i] = index(rng);
    s.k[i] = index(rng);
    s.l[i] = index(rng);
    s.a[i] = static_cast<float>(i);
    s.b[i] = static_cast<float>(rng() % 1000);
    s.p[i] = static_cast<float>(rng() % 360);
  }
  return s;
}

TEST(Sxis, ThreePassesOrderByLThenKThenHAndKeepTiesInInputOrder) {
  List s(5);
  s.h = {0, -3, 5, 2, 2};
  s.k = {0, 1, 0, 1, 1};
  s.l = {2, 1, 1, 1, 1};
  s.a = {1, 2, 3, 4, 5};
  const List in = s;
  sortThreePasses(s, 5);
  EXPECT_EQ(s.h, (std::vector<int32_t>{5, -3, 2, 2, 0}));
  EXPECT_EQ(s.k, (std::vector<int32_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(s.l, (std::vector<int32_t>{1, 1, 1, 1, 2}));
  EXPECT_EQ(s.a, (std::vector<float>{3, 2, 4, 5, 1}));  // the two (2, 1, 1) in input order
  expectSortedAs(s, in, expectedOrder(in));
}

TEST(Sxis, MovesAllSevenArraysTogether) {
  for (const int spread : {0, 3, 40}) {
    SCOPED_TRACE(spread);
    List s = randomList(20000, spread, 7u + static_cast<unsigned>(spread));
    const List in = s;
    sortThreePasses(s, 20000);
    expectSortedAs(s, in, expectedOrder(in));
  }
}

TEST(Sxis, KeysSpreadOverTheWholeIntegerRangeSortTheSame) {
  List s = randomList(3000, 30, 11u);
  s.h[5] = INT32_MAX;
  s.k[6] = INT32_MIN;
  s.l[7] = 2000000000;
  s.l[8] = -2000000000;
  s.l[9] = INT32_MIN;
  const List in = s;
  sortThreePasses(s, 3000);
  expectSortedAs(s, in, expectedOrder(in));
}

TEST(Sxis, OnlyTheFirstNEntriesTakePartAndNoneIsNothing) {
  List s(4);
  s.h = {3, 2, 1, 0};
  s.a = {1, 2, 3, 4};
  sxis(0, s.h, s.k, s.l, s.a, s.b, s.p);
  EXPECT_EQ(s.h, (std::vector<int32_t>{3, 2, 1, 0}));
  sxis(2, s.h, s.k, s.l, s.a, s.b, s.p);
  EXPECT_EQ(s.h, (std::vector<int32_t>{2, 3, 1, 0}));
  EXPECT_EQ(s.a, (std::vector<float>{2, 1, 3, 4}));
  List empty(0);
  sxis(5, empty.h, empty.k, empty.l, empty.a, empty.b, empty.p);  // N beyond the arrays
  SUCCEED();
}

// A whole list through canonicalise: every entry standard, the list in order, the floats
// travelling with their reflection, at the full capacity of a list.
TEST(Canonicalise, AFullListEndsStandardAndOrdered) {
  const DecodedCrystal c = decoded(groupOf("P 61 2 2"));
  const size_t n = static_cast<size_t>(LD);
  List s = randomList(n, 40, 3u);
  SetList set;
  set.resize(LD);
  set.h = s.h;
  set.k = s.k;
  set.l = s.l;
  set.amplitude = s.a;
  set.figureOfMerit = s.b;
  set.phase = s.p;
  canonicalise(set.NCUR, decodedGroup(c), set.h, set.k, set.l, set.amplitude, set.figureOfMerit,
               set.phase);

  // The same reflections one by one.
  std::vector<int32_t> H = s.h, K = s.k, L = s.l;
  std::vector<float> P = s.p;
  stanin(LD, decodedGroup(c), H, K, L, P);
  List standard(n);
  standard.h = H;
  standard.k = K;
  standard.l = L;
  standard.a = s.a;
  standard.b = s.b;
  standard.p = P;
  List sorted(n);
  sorted.h = set.h;
  sorted.k = set.k;
  sorted.l = set.l;
  sorted.a = set.amplitude;
  sorted.b = set.figureOfMerit;
  sorted.p = set.phase;
  expectSortedAs(sorted, standard, expectedOrder(standard));
  for (size_t i = 1; i < n; ++i)
    ASSERT_LE(std::tie(sorted.l[i - 1], sorted.k[i - 1], sorted.h[i - 1]),
              std::tie(sorted.l[i], sorted.k[i], sorted.h[i]));
}

// canonicalise gives the list exactly as stanin and the three sxis passes would, whether the
// indices span few values (one joined pass), more (h and k joined) or very many (three passes,
// by comparison where they cannot be counted).
TEST(Canonicalise, EqualsStaninAndTheThreeSortPasses) {
  const DecodedCrystal c = decoded(groupOf("P 21 21 21"));
  struct Case {
    const char* what;
    size_t n;
    int spread;
    int wideH;  // h spread over this many values more
  };
  const Case cases[] = {{"all joined", 20000, 20, 0},
                        {"h and k joined", 3000, 40, 0},
                        {"three passes", 3000, 40, 1000000},
                        {"one entry", 1, 5, 0},
                        {"all equal", 500, 0, 0}};
  SortWork work;  // kept over the lists, as a reader keeps it
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    List s = randomList(k.n, k.spread, 23u);
    std::mt19937 rng(29);
    for (size_t i = 0; i < k.n && k.wideH > 0; i += 3)
      s.h[i] += static_cast<int32_t>(rng() % static_cast<unsigned>(k.wideH)) - k.wideH / 2;
    List one = s;
    canonicalise(static_cast<int32_t>(k.n), decodedGroup(c), one.h, one.k, one.l, one.a, one.b,
                 one.p, work);
    List other = s;
    stanin(static_cast<int32_t>(k.n), decodedGroup(c), other.h, other.k, other.l, other.p);
    sortThreePasses(other, static_cast<int32_t>(k.n));
    EXPECT_EQ(one.h, other.h);
    EXPECT_EQ(one.k, other.k);
    EXPECT_EQ(one.l, other.l);
    EXPECT_EQ(one.a, other.a);
    EXPECT_EQ(one.b, other.b);
    EXPECT_EQ(one.p, other.p);
  }
}

TEST(ReflectionLists, ResizeGivesZeroEntriesAndTheCount) {
  ReferenceList ref;
  ref.resize(3);
  EXPECT_EQ(ref.NREF, 3);
  for (const auto* v : {&ref.amplitude, &ref.amplitudeSigma, &ref.phase, &ref.sqrtEpsilon,
                        &ref.stolSquared, &ref.normalisedE})
    EXPECT_EQ(*v, std::vector<float>(3, 0.0f));
  EXPECT_EQ(ref.l, std::vector<int32_t>(3, 0));
  SetList set;
  set.resize(2);
  EXPECT_EQ(set.NCUR, 2);
  EXPECT_EQ(set.phase.size(), 2u);
  set.resize(-1);
  EXPECT_EQ(set.NCUR, 0);
}

}  // namespace
}  // namespace mirtane
