// The test-data generator that the origin-search and cluster tests rely on: its structure
// factors obey the space-group symmetry, its unique list covers the reflections once each, its
// trial sets carry the shift and noise asked for, and its files read back in their layouts.
#include "tools/phase_family.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "foundation/record_io.hpp"
#include "scratch_folder.hpp"

namespace phase_family {
namespace {

using Hkl = std::array<int32_t, 3>;

// Cells list a, b, c and then alpha, beta, gamma in degrees; the cell test converts its angles
// with pi/180, and only kMonoclinic has a non-right angle, beta = 105.
const Cell kOrthorhombic{40, 50, 60, 90, 90, 90};
const Cell kMonoclinic{40, 50, 60, 90, 105, 90};
const Cell kTetragonal{50, 50, 70, 90, 90, 90};
const Cell kHexagonal{60, 60, 80, 90, 90, 120};
const Cell kCubic{70, 70, 70, 90, 90, 90};

// Groups of several classes with the reflection conditions of their lattice and screw axes.
struct GroupCase {
  // Written with spaces between the parts; makeCrystal rejects the run-together form "P212121".
  const char* symbol;
  Cell cell;
  // True where the lattice centring or a screw axis forbids the reflection. Tests compare it with
  // isAbsent over an index box and use it to leave such reflections out of the coverage count.
  std::function<bool(int32_t, int32_t, int32_t)> absent;
};

// The remainder of a negative odd number is -1, so negative indices are handled too: odd(-3) is
// true.
bool odd(int32_t n) { return n % 2 != 0; }
// Holds for negative n as well: notMultiple(-2, 3) gives -2 % 3 = -2, which is non-zero.
bool notMultiple(int32_t n, int32_t m) { return n % m != 0; }

// Built once on first call. Tests index this list by position: entry 0 must stay P 1 and entry 3
// must stay P 21 21 21.
const std::vector<GroupCase>& groups() {
  static const std::vector<GroupCase> cases = {
      {"P 1", kOrthorhombic, [](int32_t, int32_t, int32_t) { return false; }},
      {"P 1 21 1", kMonoclinic, [](int32_t h, int32_t k, int32_t l) {
         // For the 21 along b, only the 0 k 0 axis with odd k is absent.
         return h == 0 && l == 0 && odd(k);
       }},
      {"C 1 2 1", kMonoclinic, [](int32_t h, int32_t k, int32_t) { return odd(h + k); }},
      {"P 21 21 21", kOrthorhombic, [](int32_t h, int32_t k, int32_t l) {
         return (k == 0 && l == 0 && odd(h)) || (h == 0 && l == 0 && odd(k)) ||
                (h == 0 && k == 0 && odd(l));
       }},
      {"F 2 2 2", kOrthorhombic, [](int32_t h, int32_t k, int32_t l) {
         // F centring alone. Even h+k and even k+l also force even h+l, so two tests cover all
         // three pairs.
         return odd(h + k) || odd(k + l);
       }},
      {"I 41", kTetragonal, [](int32_t h, int32_t k, int32_t l) {
         // Body centring, plus the 41 screw on 0 0 l. For (0, 0, 2), h+k+l = 2 passes the centring
         // test, but 2 is not a multiple of 4, so it is absent.
         return odd(h + k + l) || (h == 0 && k == 0 && notMultiple(l, 4));
       }},
      {"P 43 21 2", kTetragonal, [](int32_t h, int32_t k, int32_t l) {
         return (h == 0 && k == 0 && notMultiple(l, 4)) || (k == 0 && l == 0 && odd(h)) ||
                (h == 0 && l == 0 && odd(k));
       }},
      {"P 31 2 1", kHexagonal, [](int32_t h, int32_t k, int32_t l) {
         // A 31 screw leaves only 0 0 l with l = 3n; the twofold axes add no condition.
         return h == 0 && k == 0 && notMultiple(l, 3);
       }},
      {"P 61", kHexagonal, [](int32_t h, int32_t k, int32_t l) {
         return h == 0 && k == 0 && notMultiple(l, 6);
       }},
      {"H 3", kHexagonal, [](int32_t h, int32_t k, int32_t l) { return notMultiple(-h + k + l, 3); }},
      {"P 21 3", kCubic, [](int32_t h, int32_t k, int32_t l) {
         // Same axial conditions as P 21 21 21; the cubic threefold adds none.
         return (k == 0 && l == 0 && odd(h)) || (h == 0 && l == 0 && odd(k)) ||
                (h == 0 && k == 0 && odd(l));
       }},
  };
  return cases;
}

// Failure is recorded, but a default Crystal is returned so that the calling test goes on and
// fails its own checks rather than stopping here.
Crystal crystalOf(const GroupCase& g) {
  const auto c = makeCrystal(g.cell, g.symbol);
  EXPECT_TRUE(c.has_value()) << g.symbol;
  return c.value_or(Crystal{});
}

// The same seed gives the same atoms, so each test's model is reproducible.
std::vector<Atom> someAtoms(uint32_t seed, int32_t n = 7) {
  Random random(seed);
  return randomAtoms(n, 1.0, random);
}

// Every reflection with indices up to `m` in size, (0, 0, 0) included.
void forBox(int32_t m, const std::function<void(const Hkl&)>& body) {
  // l is outermost and h innermost; the box holds (2m+1)^3 reflections, for example 343 for m = 3.
  for (int32_t l = -m; l <= m; ++l)
    for (int32_t k = -m; k <= m; ++k)
      for (int32_t h = -m; h <= m; ++h) body({h, k, l});
}

// The orbit of a reflection: its images under every rotation and their Friedel mates.
std::set<Hkl> orbit(const Crystal& c, const Hkl& m) {
  // Uses the crystal's rotations rather than its full operations, so centring copies add no
  // images. The set removes repeats such as a centric reflection equal to its own mate.
  std::set<Hkl> images;
  for (const auto& R : c.rotations) {
    const auto r = rotate(R, m);
    images.insert(r);
    images.insert({-r[0], -r[1], -r[2]});
  }
  return images;
}

// std::remainder maps a difference into [-180, 180], so 359.9 against 0.1 compares as -0.2 and not
// 359.8.
double wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// Counts include centring copies: C 1 2 1 has 2 rotations × 2 centring vectors = 4, F 2 2 2 has 4
// × 4 = 16, I 41 has 4 × 2 = 8 and H 3 has 3 × 3 = 9. R 3 on rhombohedral axes (all angles 80) has
// no centring and keeps 3.
TEST(PhaseFamilyCrystal, OperationsFormTheGroupWithItsCentring) {
  struct Case {
    const char* symbol;
    Cell cell;
    size_t operations;
  };
  const Case cases[] = {{"P 1", kOrthorhombic, 1},   {"C 1 2 1", kMonoclinic, 4},
                        {"F 2 2 2", kOrthorhombic, 16}, {"I 41", kTetragonal, 8},
                        {"H 3", kHexagonal, 9},       {"R 3", {50, 50, 50, 80, 80, 80}, 3},
                        {"P 61", kHexagonal, 6}};
  for (const auto& c : cases) {
    const auto crystal = makeCrystal(c.cell, c.symbol);
    ASSERT_TRUE(crystal.has_value()) << c.symbol;
    EXPECT_EQ(crystal->ops.size(), c.operations) << c.symbol;
  }
  // A symbol without spaces and an unknown lattice letter must both be refused, not guessed at.
  EXPECT_FALSE(makeCrystal(kOrthorhombic, "P212121").has_value());
  EXPECT_FALSE(makeCrystal(kOrthorhombic, "X 1").has_value());
}

TEST(PhaseFamilyStructureFactors, ObeyTheSymmetryAndFriedelsLaw) {
  for (const auto& g : groups()) {
    const Crystal c = crystalOf(g);
    const auto atoms = someAtoms(11);
    // Rounding grows with the number of terms summed: 7 atoms and 16 operations give 1.12e-7.
    const double tolerance = 1e-9 * static_cast<double>(atoms.size() * c.ops.size());
    forBox(3, [&](const Hkl& m) {
      const auto F = structureFactor(c, atoms, m[0], m[1], m[2]);
      const auto mate = structureFactor(c, atoms, -m[0], -m[1], -m[2]);
      // Friedel's law: F(-h) must equal the complex conjugate of F(h).
      EXPECT_NEAR(std::abs(mate - std::conj(F)), 0.0, tolerance) << g.symbol;
      // F(h R) = F(h) exp(-2 pi i h.t): equal amplitude, phase less 360 h.t.
      for (const auto& op : c.ops) {
        const auto r = rotate(op.R, m);
        const double ht = m[0] * op.t[0] + m[1] * op.t[1] + m[2] * op.t[2];
        // std::polar(1, -2 pi h.t) gives the phase factor of the translation; for h.t = 0.5 it
        // multiplies F by -1.
        const auto expected = F * std::polar(1.0, -2.0 * std::numbers::pi * ht);
        const auto image = structureFactor(c, atoms, r[0], r[1], r[2]);
        ASSERT_NEAR(std::abs(image - expected), 0.0, tolerance)
            << g.symbol << " " << m[0] << " " << m[1] << " " << m[2];
      }
    });
  }
}

TEST(PhaseFamilyStructureFactors, SystematicAbsencesFollowTheReflectionConditions) {
  for (const auto& g : groups()) {
    const Crystal c = crystalOf(g);
    const auto atoms = someAtoms(5);
    int32_t absences = 0;
    forBox(6, [&](const Hkl& m) {
      const bool absent = g.absent(m[0], m[1], m[2]);
      EXPECT_EQ(isAbsent(c, m[0], m[1], m[2]), absent)
          << g.symbol << " " << m[0] << " " << m[1] << " " << m[2];
      if (absent) {
        ++absences;
        // A forbidden reflection must also vanish in the computed structure factor, not merely be
        // flagged by isAbsent.
        EXPECT_LT(std::abs(structureFactor(c, atoms, m[0], m[1], m[2])), 1e-9) << g.symbol;
      }
    });
    // P 1 has no reflection conditions. Every other group must show at least one absence in the
    // box, or the comparison above would prove nothing.
    if (std::string(g.symbol) != "P 1") {
      EXPECT_GT(absences, 0) << g.symbol;
    }
  }
}

TEST(PhaseFamilyReflections, StandardEquivalentsOfTheTriclinicAndAxialCases) {
  const Crystal p1 = crystalOf(groups()[0]);
  const std::pair<Hkl, Hkl> cases[] = {{{1, 2, -3}, {-1, -2, 3}}, {{1, 2, 3}, {1, 2, 3}},
                                       {{0, 0, 0}, {0, 0, 0}},    {{-2, 0, 0}, {2, 0, 0}},
                                       {{0, -1, 0}, {0, 1, 0}}};
  // In P 1 the standard member of h and -h has the larger l, then k, then h: (1, 2, -3) becomes
  // (-1, -2, 3), and (0, 0, 0) maps to itself.
  for (const auto& [in, out] : cases) EXPECT_EQ(standardEquivalent(p1, in), out);
  // P 21 21 21: (h, k, l), (-h, -k, l), (-h, k, -l), (h, -k, -l) and mates; l, then k largest.
  const Crystal p212121 = crystalOf(groups()[3]);
  EXPECT_EQ(standardEquivalent(p212121, {-1, -2, -3}), (Hkl{1, 2, 3}));
  EXPECT_EQ(standardEquivalent(p212121, {-1, 0, 0}), (Hkl{1, 0, 0}));
}

TEST(PhaseFamilyReflections, UniqueListCoversEveryReflectionOnceInListOrder) {
  // If a reflection lay exactly on the limit, rounding could put it on either side in the two
  // tests below.
  const double resolution = 5.7;  // no reflection of these cells lies on the limit
  for (const auto& g : groups()) {
    const Crystal c = crystalOf(g);
    const auto unique = uniqueReflections(c, resolution);
    ASSERT_FALSE(unique.empty()) << g.symbol;
    // If two unique reflections lay in one orbit, the second emplace would find the first owner
    // and the check below would fail.
    std::map<Hkl, size_t> owner;  // every orbit member to the unique reflection of its orbit
    for (size_t i = 0; i < unique.size(); ++i) {
      const auto& m = unique[i];
      if (i > 0) {
        const auto& p = unique[i - 1];
        // Comparing (l, k, h) tuples strictly requires the list to be sorted by l, then k, then h,
        // with no repeats.
        EXPECT_LT(std::tie(p[2], p[1], p[0]), std::tie(m[2], m[1], m[0])) << g.symbol;
      }
      for (const auto& image : orbit(c, m)) {
        const auto [at, inserted] = owner.emplace(image, i);
        EXPECT_TRUE(inserted || at->second == i) << g.symbol << ": two unique members related";
      }
    }
    // s^2 = 1/(4 d^2), so d >= 5.7 means s^2 <= 0.25 / 32.49, about 0.0077.
    const double limit = 0.25 / (resolution * resolution);
    // The largest index reachable at this resolution is about edge/d. The +2 is a margin: for the
    // cubic 70 cell, 70/5.7 = 12.3 truncates to 12, giving a box of ±14.
    const int32_t reach = static_cast<int32_t>(std::max({c.cell.a, c.cell.b, c.cell.c}) / resolution) + 2;
    size_t covered = 0;
    forBox(reach, [&](const Hkl& m) {
      // The origin, reflections past the limit and absent reflections are not expected in any
      // orbit.
      if (m == Hkl{0, 0, 0} || sSquared(c.cell, m[0], m[1], m[2]) > limit ||
          g.absent(m[0], m[1], m[2]))
        return;
      ++covered;
      EXPECT_TRUE(owner.count(m)) << g.symbol << " " << m[0] << " " << m[1] << " " << m[2];
    });
    // Every counted box reflection is owned. Equal sizes then mean the orbits hold nothing beyond
    // the limit or absent, so coverage is exact both ways.
    EXPECT_EQ(covered, owner.size()) << g.symbol;
  }
}

TEST(PhaseFamilyCell, SSquaredAndFractionsFollowTheCellGeometry) {
  // 1/d^2 by the textbook formulae of each system; s^2 = 1/(4 d^2).
  struct Case {
    Cell cell;
    Hkl m;
    double inverseD2;
  };
  const double sb = std::sin(105.0 * std::numbers::pi / 180.0);
  const double cb = std::cos(105.0 * std::numbers::pi / 180.0);
  // The hexagonal case uses 1/d^2 = 4/3 (h^2 + hk + k^2)/a^2 + l^2/c^2; for (2, 1, 3), h^2 + hk +
  // k^2 = 7.
  const Case cases[] = {
      {{50, 60, 70, 90, 90, 90}, {1, 0, 0}, 1.0 / 2500.0},
      {{50, 60, 70, 90, 90, 90}, {2, 3, 4}, 4.0 / 2500 + 9.0 / 3600 + 16.0 / 4900},
      {kHexagonal, {2, 1, 3}, 4.0 / 3.0 * (4 + 2 + 1) / 3600.0 + 9.0 / 6400.0},
      {kMonoclinic, {3, 2, -4},
       (9.0 / 1600 + 4.0 * sb * sb / 2500 + 16.0 / 3600 + 2.0 * 3 * 4 * cb / (40.0 * 60)) /
           (sb * sb)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(sSquared(c.cell, c.m[0], c.m[1], c.m[2]), 0.25 * c.inverseD2, 1e-12);

  // Distances between orthogonal points equal those of their fractions through the metric.
  const Cell triclinic{31, 42, 53, 71, 98, 113};
  const double ca = std::cos(triclinic.alpha * std::numbers::pi / 180.0);
  const double cbt = std::cos(triclinic.beta * std::numbers::pi / 180.0);
  const double cg = std::cos(triclinic.gamma * std::numbers::pi / 180.0);
  const std::array<double, 3> p{3.0, -7.0, 12.5}, q{-20.0, 14.0, 2.0};
  const auto u = fractional(triclinic, p[0], p[1], p[2]);
  const auto v = fractional(triclinic, q[0], q[1], q[2]);
  const double dx = (u[0] - v[0]) * triclinic.a, dy = (u[1] - v[1]) * triclinic.b,
               dz = (u[2] - v[2]) * triclinic.c;
  // The squared distance from fractional differences through the cell metric. Matching the
  // Cartesian distance checks fractional() without assuming how its axes are set.
  const double metric = dx * dx + dy * dy + dz * dz + 2 * dx * dy * cg + 2 * dx * dz * cbt +
                        2 * dy * dz * ca;
  const double direct = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                        (p[2] - q[2]) * (p[2] - q[2]);
  EXPECT_NEAR(metric, direct, 1e-9);
  // The orthogonal point (a, 0, 0) maps to fractional (1, 0, 0), so the a axis lies along x.
  const auto a = fractional(triclinic, triclinic.a, 0, 0);
  EXPECT_NEAR(a[0], 1.0, 1e-12);
  EXPECT_NEAR(a[1], 0.0, 1e-12);
  EXPECT_NEAR(a[2], 0.0, 1e-12);
}

TEST(PhaseFamilyRandom, IsDeterministicAndGaussIsStandardNormal) {
  Random a(42), b(42), c(43);
  const double first = a.uniform();
  EXPECT_EQ(first, b.uniform());
  EXPECT_NE(first, c.uniform());
  Random g(7);
  const int n = 20000;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const double x = g.gauss();
    sum += x;
    squares += x * x;
  }
  // With 20000 draws, the standard error of the mean is about 0.007 and that of the mean square is
  // sqrt(2/20000) = 0.01, so both tolerances are about 4 standard errors.
  EXPECT_NEAR(sum / n, 0.0, 0.03);
  EXPECT_NEAR(squares / n, 1.0, 0.04);
  for (int i = 0; i < 1000; ++i) {
    // index(n) must stay within [0, n).
    const int32_t k = g.index(3);
    EXPECT_TRUE(k >= 0 && k < 3);
  }
}

// A model and its reflections in P 21 21 21 for the phase-set tests.
struct Model {
  // Members initialise in declaration order, so crystal and atoms exist before computeReflections
  // uses them. value() throws if the symbol is refused.
  Crystal crystal = makeCrystal(kOrthorhombic, "P 21 21 21").value();
  std::vector<Atom> atoms = someAtoms(3, 30);
  std::vector<Reflection> reflections = computeReflections(crystal, atoms, 3.0);
};

TEST(PhaseFamilySets, AShiftedSetHasThePhasesOfTheModelMovedBackByTheShift) {
  struct Case {
    const char* symbol;
    Cell cell;
    // The shifts 0.5 along a and c, and a free y shift in P 1 21 1, keep the group's symmetry
    // elements in place.
    std::array<double, 3> shift;  // a permitted origin shift of the group
  };
  const Case cases[] = {{"P 21 21 21", kOrthorhombic, {0.5, 0.0, 0.5}},
                        {"P 1 21 1", kMonoclinic, {0.5, 0.37, 0.0}},
                        {"P 1", kOrthorhombic, {0.13, 0.71, 0.29}}};
  for (const auto& c : cases) {
    const Crystal crystal = makeCrystal(c.cell, c.symbol).value();
    const auto atoms = someAtoms(9, 12);
    // Moving the atoms by -shift gives the structure whose phases a set made with recipe.shift
    // must carry.
    auto moved = atoms;
    for (auto& a : moved) {
      a.x -= c.shift[0];
      a.y -= c.shift[1];
      a.z -= c.shift[2];
    }
    const auto reflections = computeReflections(crystal, atoms, 4.0);
    Random random(1);
    PhaseSetRecipe recipe;
    recipe.shift = c.shift;
    const PhaseSet set = makeSet(reflections, recipe, random);
    ASSERT_EQ(set.h.size(), reflections.size());
    for (size_t i = 0; i < set.h.size(); ++i) {
      const auto F = structureFactor(crystal, moved, set.h[i], set.k[i], set.l[i]);
      // Below this amplitude the phase is numerically meaningless, so it is not compared.
      if (std::abs(F) < 1e-3) continue;  // phase undefined
      const double expected = std::arg(F) * 180.0 / std::numbers::pi;
      EXPECT_NEAR(wrapped(set.phase[i] - expected), 0.0, 1e-3) << c.symbol;
      EXPECT_NEAR(set.F[i], std::abs(F), 1e-3 * std::abs(F));
      // Stored phases are wrapped into [0, 360).
      EXPECT_GE(set.phase[i], 0.0f);
      EXPECT_LT(set.phase[i], 360.0f);
    }
  }
}

TEST(PhaseFamilySets, NoiseFigureOfMeritAndMissingReflectionsAreAsAsked) {
  const Model model;
  const size_t n = model.reflections.size();
  // The statistical tolerances below need well over a thousand reflections.
  ASSERT_GT(n, 1500u);
  struct Case {
    double noise;
    double missing;
    bool random;
  };
  const Case cases[] = {{0, 0, false}, {20, 0, false}, {45, 0.25, false}, {0, 0.1, true}};
  for (const auto& c : cases) {
    PhaseSetRecipe recipe;
    recipe.noise = c.noise;
    recipe.missing = c.missing;
    recipe.random = c.random;
    Random random(99);
    const PhaseSet set = makeSet(model.reflections, recipe, random);
    // The kept fraction must match 1 - missing within 0.03; for missing = 0.25, between 0.72 and
    // 0.78.
    EXPECT_NEAR(static_cast<double>(set.h.size()) / static_cast<double>(n), 1.0 - c.missing, 0.03);
    EXPECT_FLOAT_EQ(set.fom.front(), static_cast<float>(defaultFom(recipe)));
    // Errors against the true phases over the reflections present.
    double squares = 0, absolute = 0;
    // j only moves forward, which relies on the set keeping the model's reflection order and only
    // dropping entries.
    for (size_t i = 0, j = 0; i < set.h.size(); ++i) {
      while (model.reflections[j].h != set.h[i] || model.reflections[j].k != set.k[i] ||
             model.reflections[j].l != set.l[i])
        ++j;
      const double e = wrapped(set.phase[i] - model.reflections[j].phase);
      squares += e * e;
      absolute += std::fabs(e);
    }
    const double m = static_cast<double>(set.h.size());
    if (c.random) {
      // Errors of a random phase are uniform on [-180, 180], and their mean absolute value is 90.
      EXPECT_NEAR(absolute / m, 90.0, 5.0);
      EXPECT_LT(set.cc, 15.0);
    } else {
      // The rms error must match the requested sigma; for noise 20 the tolerance is 0.06·20 + 0.05
      // = 1.25 degrees.
      EXPECT_NEAR(std::sqrt(squares / m), c.noise, 0.06 * c.noise + 0.05);
      // Without a chosen correlation, a non-random set reports 10 + 40 × the default figure of
      // merit.
      EXPECT_NEAR(set.cc, 10.0 + 40.0 * defaultFom(recipe), 1e-9);
    }
  }
  PhaseSetRecipe chosen;
  chosen.fom = 0.3;
  chosen.cc = 27.5;
  Random random(1);
  const PhaseSet set = makeSet(model.reflections, chosen, random);
  // Chosen values replace the defaults: the figure of merit reaches every reflection, and cc is
  // stored exactly.
  EXPECT_FLOAT_EQ(set.fom.back(), 0.3f);
  EXPECT_EQ(set.cc, 27.5);
}

TEST(PhaseFamilySets, ASeedGivesTheSameSetAndTheSameMissingReflectionsWhateverTheNoise) {
  const Model model;
  PhaseSetRecipe quiet, noisy;
  quiet.missing = noisy.missing = 0.3;
  noisy.noise = 60;
  Random r1(5), r2(5), r3(5), r4(6);
  const PhaseSet a = makeSet(model.reflections, noisy, r1);
  const PhaseSet b = makeSet(model.reflections, noisy, r2);
  const PhaseSet c = makeSet(model.reflections, quiet, r3);
  const PhaseSet d = makeSet(model.reflections, noisy, r4);
  EXPECT_EQ(a.phase, b.phase);
  EXPECT_EQ(a.h, b.h);
  // Noise must not consume draws that decide which reflections go missing. The same seed therefore
  // drops the same reflections at noise 0 and 60, while seed 6 drops others.
  EXPECT_EQ(a.l, c.l);
  EXPECT_EQ(a.h, c.h);
  EXPECT_NE(a.h, d.h);
}

// ---- files -----------------------------------------------------------------------------------

using testing_support::linesOfFile;

// The correlation the listing rule takes: columns 1-8 " Overall", the first "%" in column 7 or
// later, the six columns before it a number with two implied decimals.
std::optional<float> overallCorrelation(const std::string& line) {
  if (line.compare(0, 8, " Overall") != 0) return std::nullopt;
  const size_t percent = line.find('%');
  // percent is 0-based, so its 1-based column is percent+1; a '%' before column 7 leaves no room
  // for the six-column number.
  if (percent == std::string::npos || percent + 1 < 7) return std::nullopt;
  // The start column is 1-based: '%' at index 14 (column 15) reads columns 9-14, so " 12345%"
  // gives 123.45.
  return suite::readFixedReal(line, static_cast<int>(percent) - 5, 6, 2);
}

class WrittenFamily : public ::testing::Test {
protected:
  void SetUp() override {
    family_.crystal = model_.crystal;
    family_.reflections = model_.reflections;
    family_.sites = 30;
    Random random(17);
    // The second recipe asks for random phases; the third asks for a correlation of 7.5, which the
    // listing test checks.
    const PhaseSetRecipe recipes[] = {{{0.5, 0, 0}, 15, false, -1, 0.1, -1},
                                      {{0, 0, 0}, 0, true, -1, 0, -1},
                                      {{0, 0.5, 0.5}, 30, false, 0.25, 0, 7.5}};
    // One generator is shared, so each set draws fresh numbers after the previous one.
    for (const auto& s : recipes) family_.sets.push_back(makeSet(family_.reflections, s, random));
    std::string error;
    // Writes every file under the base path "fam": cell, list, phase, listing and reflection
    // files.
    ASSERT_TRUE(writeFamily((folder_ / "fam").string(), family_, error)) << error;
  }

  Model model_;
  Family family_;
  testing_support::ScratchFolder folder_;
};

TEST_F(WrittenFamily, CellFileAndListFileReadBack) {
  const auto pda = linesOfFile(folder_ / "fam.pda");
  ASSERT_EQ(pda.size(), 1u);
  EXPECT_EQ(pda[0].substr(0, 6), "CRYST1");
  const float expected[] = {40, 50, 60, 90, 90, 90};
  const int widths[] = {9, 9, 9, 7, 7, 7};
  // CRYST1 fields start at column 7: three lengths of width 9 and three angles of width 7, all
  // with 3 decimals, ending at column 54.
  for (int i = 0, col = 7; i < 6; col += widths[i], ++i)
    EXPECT_EQ(suite::readFixedReal(pda[0], col, widths[i], 3).value_or(-1), expected[i]) << i;
  EXPECT_EQ(suite::columns(pda[0], 56, 11), "P 21 21 21 ");
  // Reading 25 columns, with the trailing blanks, must still give a symbol that makeCrystal
  // accepts.
  const auto crystal = makeCrystal(family_.crystal.cell, suite::columns(pda[0], 56, 25));
  EXPECT_TRUE(crystal.has_value());

  const auto names = linesOfFile(folder_ / "fam.ls");
  ASSERT_EQ(names.size(), 3u);
  for (size_t i = 0; i < names.size(); ++i) {
    // Phase files are numbered from 1 in set order.
    EXPECT_EQ(names[i], phaseFileName((folder_ / "fam").string(), static_cast<int32_t>(i + 1)));
    EXPECT_TRUE(std::filesystem::exists(names[i]));
  }
}

TEST_F(WrittenFamily, PhaseFilesHoldTheSetsInTheirColumns) {
  for (size_t n = 0; n < family_.sets.size(); ++n) {
    const auto& set = family_.sets[n];
    const auto records =
        linesOfFile(phaseFileName((folder_ / "fam").string(), static_cast<int32_t>(n + 1)));
    ASSERT_EQ(records.size(), set.h.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      // Record layout: h, k and l in 4 columns each, F in 9 with 2 decimals, fom in 8 with 4,
      // phase in 8 with 1, making 37. Tolerances are just over half the last printed digit.
      ASSERT_EQ(r.size(), 37u) << r;
      EXPECT_EQ(suite::readFixedInt(r, 1, 4).value_or(-9999), set.h[i]);
      EXPECT_EQ(suite::readFixedInt(r, 5, 4).value_or(-9999), set.k[i]);
      EXPECT_EQ(suite::readFixedInt(r, 9, 4).value_or(-9999), set.l[i]);
      EXPECT_NEAR(*suite::readFixedReal(r, 13, 9, 2), set.F[i], 0.0051);
      EXPECT_NEAR(*suite::readFixedReal(r, 22, 8, 4), set.fom[i], 0.00006);
      EXPECT_NEAR(wrapped(*suite::readFixedReal(r, 30, 8, 1) - set.phase[i]), 0.0, 0.051);
    }
  }
}

TEST_F(WrittenFamily, EachListingHasOneOverallLineWithTheSetsCorrelation) {
  for (size_t n = 0; n < family_.sets.size(); ++n) {
    const std::string phs = phaseFileName((folder_ / "fam").string(), static_cast<int32_t>(n + 1));
    // The listing shares the phase file's name with its last three characters replaced by "lst".
    const auto lines = linesOfFile(phs.substr(0, phs.size() - 3) + "lst");
    int32_t qualifying = 0, others = 0;
    for (const auto& line : lines) {
      if (const auto cc = overallCorrelation(line)) {
        ++qualifying;
        EXPECT_NEAR(*cc, family_.sets[n].cc, 0.0051);
      } else if (line.find("Overall") != std::string::npos || line.find('%') != std::string::npos) {
        // Such lines must exist, or passing over them is never tested.
        ++others;  // lines the rule must pass over
      }
    }
    EXPECT_EQ(qualifying, 1);
    EXPECT_GT(others, 0);
  }
  EXPECT_EQ(family_.sets[2].cc, 7.5);
}

TEST_F(WrittenFamily, ReflectionFileHoldsTheTruePhasesAfterItsLoopHeader) {
  const auto lines = linesOfFile(folder_ / "fam.fcf");
  size_t i = 0;
  while (i < lines.size() && lines[i].find("_refln_phase_calc") == std::string::npos) ++i;
  ASSERT_LT(i, lines.size());
  std::vector<std::array<float, 7>> records;
  for (++i; i < lines.size(); ++i) {
    // Blank lines between records are skipped rather than read as records.
    if (lines[i].find_first_not_of(' ') == std::string::npos) continue;
    std::array<float, 7> v{};
    std::array<int32_t, 3> m{};
    suite::FreeFormatRead read(lines[i]);
    read.integer(m[0]).integer(m[1]).integer(m[2]);
    // Four reals follow the indices; the test checks the first as F squared, the third as F and
    // the fourth as the phase.
    for (size_t j = 3; j < 7; ++j) read.real(v[j]);
    ASSERT_TRUE(read.ok()) << lines[i];
    for (size_t j = 0; j < 3; ++j) v[j] = static_cast<float>(m[j]);
    records.push_back(v);
  }
  ASSERT_EQ(records.size(), family_.reflections.size());
  for (size_t j = 0; j < records.size(); ++j) {
    const auto& r = family_.reflections[j];
    const auto& v = records[j];
    EXPECT_EQ(v[0], static_cast<float>(r.h));
    EXPECT_EQ(v[2], static_cast<float>(r.l));
    // The squared amplitude carries a relative tolerance as well, since large F^2 lose absolute
    // precision in print.
    EXPECT_NEAR(v[3], r.F * r.F, 0.0051 + 1e-6 * r.F * r.F);
    EXPECT_NEAR(v[5], r.F, 0.0051);
    EXPECT_NEAR(wrapped(v[6] - r.phase), 0.0, 0.051);
  }
}

}  // namespace
}  // namespace phase_family
