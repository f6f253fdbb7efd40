/*
 * Tests of the origin search between a phase set PA and reference phases PT: permittedShifts
 * decides from the group's operators whether a search is usable, its polar code and the discrete
 * shifts allowed, and runSxos, given a crystal and phase data, returns an OriginShift. Each case
 * is built from test data: reflections draw a set, shiftSet moves it by a known shift with
 * optional Gaussian noise, and the result is checked against that shift modulo the lattice.
 * groupCases gives one group for each branch and shift list, and several tests loop over all of
 * them. Failures must match sentinelResult field by field, with kNoShift as the mean difference.
 */
#include "mirtane/direct_origin_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mirtane/origin_search_data.hpp"

namespace mirtane {
namespace {

using namespace testdata;

// Quarter, half and three-quarter fractions of a cell edge.
constexpr double q = 0.25, hf = 0.5, tq = 0.75;

// One space group of every branch and shift list: the operators' verdict and the shifts.
struct GroupCase {
  const char* symbol;
  float beta, gamma;  // cell angles that choose hexagonal or rhombohedral axes
  char lattice;       // centring of the reflections and of the equivalence test
  PolarCode P;
  std::vector<Shift> shifts;
};

// Built once on first use, and the tests share the same list by reference.
const std::vector<GroupCase>& groupCases() {
  static const std::vector<GroupCase> cases = {
      {"P 21 21 21", 90, 90, 'P', PolarCode::none,
       {{0, 0, 0}, {0, 0, hf}, {0, hf, 0}, {0, hf, hf}, {hf, 0, 0}, {hf, 0, hf}, {hf, hf, 0},
        {hf, hf, hf}}},
      {"C 2 2 21", 90, 90, 'C', PolarCode::none, {{0, 0, 0}, {0, 0, hf}, {0, hf, 0}, {0, hf, hf}}},
      {"A 2 2 2", 90, 90, 'A', PolarCode::none, {{0, 0, 0}, {0, 0, hf}, {hf, 0, 0}, {hf, 0, hf}}},
      {"P 43 21 2", 90, 90, 'P', PolarCode::none,
       {{0, 0, 0}, {0, 0, hf}, {hf, hf, 0}, {hf, hf, hf}}},
      {"P 31 2 1", 90, 120, 'P', PolarCode::none, {{0, 0, 0}, {0, 0, hf}}},
      {"P 61 2 2", 90, 120, 'P', PolarCode::none, {{0, 0, 0}, {0, 0, hf}}},
      {"P 6 2 2", 90, 120, 'P', PolarCode::none, {{0, 0, 0}, {0, 0, hf}}},
      {"P 3 2 1", 90, 120, 'P', PolarCode::none, {{0, 0, 0}, {0, 0, hf}}},
      {"F 2 2 2", 90, 90, 'F', PolarCode::none, {{0, 0, 0}, {0, 0, hf}, {q, q, q}, {q, q, tq}}},
      {"F 2 3", 90, 90, 'F', PolarCode::none, {{0, 0, 0}, {hf, hf, hf}, {q, q, q}, {tq, tq, tq}}},
      {"F 4 3 2", 90, 90, 'F', PolarCode::none, {{0, 0, 0}, {hf, hf, hf}}},
      {"P 21 3", 90, 90, 'P', PolarCode::none, {{0, 0, 0}, {hf, hf, hf}}},
      {"I 21 3", 90, 90, 'I', PolarCode::none, {{0, 0, 0}}},
      {"R 3 2", 80, 80, 'P', PolarCode::none, {{0, 0, 0}, {hf, hf, hf}}},
      {"P 1 21 1", 90, 90, 'P', PolarCode::alongB,
       {{0, 0, 0}, {0, 0, hf}, {hf, 0, 0}, {hf, 0, hf}}},
      {"C 1 2 1", 90, 90, 'C', PolarCode::alongB, {{0, 0, 0}, {0, 0, hf}}},
      {"P 41", 90, 90, 'P', PolarCode::alongC, {{0, 0, 0}, {hf, hf, 0}}},
      {"P 31", 90, 120, 'P', PolarCode::alongC, {{0, 0, 0}}},
      {"P 61", 90, 120, 'P', PolarCode::alongC, {{0, 0, 0}}},
      {"P 3", 90, 120, 'P', PolarCode::alongC, {{0, 0, 0}}},
      {"H 3", 90, 120, 'H', PolarCode::alongC, {{0, 0, 0}}},
      {"R 3", 90, 120, 'H', PolarCode::alongC, {{0, 0, 0}}},
      {"R 3", 80, 80, 'P', PolarCode::alongDiagonal, {{0, 0, 0}}},
      {"P 1", 90, 90, 'P', PolarCode::triclinic, {{0, 0, 0}}},
  };
  return cases;
}

// The continuous part of an applied shift along the free direction of polar code P.
Shift polarPart(PolarCode P, double t) {
  // Each polar code frees one line of shifts; t is placed along it, or along the body diagonal for
  // the rhombohedral case.
  switch (P) {
    case PolarCode::alongA: return {t, 0, 0};
    case PolarCode::alongB: return {0, t, 0};
    case PolarCode::alongC: return {0, 0, t};
    case PolarCode::alongDiagonal: return {t, t, t};
    // Triclinic groups have no fixed origin, so a fixed general shift is returned and t is not
    // used.
    case PolarCode::triclinic: return {0.31, 0.77, 0.13};
    // Non-polar groups add nothing to the discrete shift.
    default: return {0, 0, 0};
  }
}

Shift plus(const Shift& a, const Shift& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Formats a shift for SCOPED_TRACE and failure messages.
std::string text(const Shift& s) {
  std::ostringstream out;
  out << "(" << s[0] << ", " << s[1] << ", " << s[2] << ")";
  return out.str();
}

TEST(PermittedShifts, EveryBranchAndShiftList) {
  for (const GroupCase& g : groupCases()) {
    SCOPED_TRACE(g.symbol);
    const Crystal c = crystal(g.symbol, g.beta, g.gamma);
    ASSERT_GT(c.LY, 0);
    // The group is read in both the crystal array and decoded form, as a run would build it.
    const PermittedShifts s = permittedShifts(decodedGroup(c));
    EXPECT_TRUE(s.usable);
    EXPECT_EQ(s.P, g.P);
    ASSERT_EQ(s.n, static_cast<int32_t>(g.shifts.size()));
    // DX, DY, DZ are 1-based and must equal the listed shifts exactly and in order.
    for (int32_t j = 1; j <= s.n; ++j) {
      const Shift& e = g.shifts[static_cast<size_t>(j - 1)];
      EXPECT_EQ(s.DX(j), static_cast<float>(e[0])) << "shift " << j;
      EXPECT_EQ(s.DY(j), static_cast<float>(e[1])) << "shift " << j;
      EXPECT_EQ(s.DZ(j), static_cast<float>(e[2])) << "shift " << j;
    }
  }
}

TEST(PermittedShifts, ImproperOperatorOrUnreadableOperatorsGiveNoShift) {
  Crystal c;
  // A hand-built group of the identity and a centre of symmetry; an improper operator makes the
  // search unusable.
  c.A(20) = -1.0f;
  c.A(21) = c.A(25) = c.A(29) = 1.0f;   // identity
  c.A(33) = c.A(37) = c.A(41) = -1.0f;  // centre of symmetry
  c.LY = 33;
  EXPECT_FALSE(permittedShifts(decodedGroup(c)).usable);
  std::mt19937 rng(5);
  const PhaseData d = reflections('P', 3, 3, rng);
  const OriginShift D = runSxos(c, d);
  const OriginShift S = sentinelResult();
  EXPECT_EQ(D.meanDifference, kNoShift);
  // Fields 1 to 5 must all equal the sentinel, not only the mean difference.
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;

  // LY values that do not fit a P 1 array also make the operators unreadable.
  for (int32_t LY : {-1, 0, 20, 34, 597}) {
    SCOPED_TRACE(LY);
    Crystal p1 = crystal("P 1");
    p1.LY = LY;
    EXPECT_FALSE(permittedShifts(decodedGroup(p1)).usable);
    EXPECT_EQ(runSxos(p1, d).meanDifference, kNoShift);
  }
}

// Every permitted shift (plus a free shift along a polar direction) applied to a set of random
// reference phases is found again: mean difference near 0 and a shift equal to the applied one
// modulo the lattice. With Gaussian phase noise of 15 degrees the weighted mean difference is
// near the mean absolute noise, 15 sqrt(2/pi).
TEST(DirectOriginSearch, RecoversEveryPermittedShiftInEveryBranch) {
  const double sigma = 15.0;
  // 15 × sqrt(2/π) ≈ 11.97 degrees.
  const double meanNoise = sigma * std::sqrt(2.0 / std::numbers::pi);
  for (const GroupCase& g : groupCases()) {
    SCOPED_TRACE(g.symbol);
    const Crystal c = crystal(g.symbol, g.beta, g.gamma);
    std::mt19937 rng(17);
    // A smaller box for triclinic sets keeps the reflection count down.
    const int box = g.P == PolarCode::triclinic ? 5 : 8;
    PhaseData d = reflections(g.lattice, box, box, rng);
    for (const Shift& permitted : g.shifts) {
      // 0.2371 along the free direction is added to each discrete shift, so polar groups must also
      // recover a continuous part.
      const Shift applied = plus(permitted, polarPart(g.P, 0.2371));
      SCOPED_TRACE("applied " + text(applied));
      shiftSet(d, applied, 0.0, rng);
      OriginShift D = runSxos(c, d);
      EXPECT_LT(D.meanDifference, 0.05f);
      // runSxos gives −1 for the map correlation when it is not asked for.
      EXPECT_EQ(D.mapCorrelation, -1.0f);
      // Exact data must give the applied shift within 1e-3 modulo the lattice; with 15 degrees of
      // noise, within 0.01.
      EXPECT_TRUE(equivalent(shiftOf(D), applied, g.lattice, 1e-3)) << text(shiftOf(D));

      shiftSet(d, applied, sigma, rng);
      D = runSxos(c, d);
      EXPECT_NEAR(D.meanDifference, meanNoise, 1.5);
      EXPECT_TRUE(equivalent(shiftOf(D), applied, g.lattice, 0.01)) << text(shiftOf(D));
    }
  }
}

// A quarter shift is scored in the sense in which it is applied: adding it restores the reference.
TEST(DirectOriginSearch, QuarterShiftRestoresTheReference) {
  const Crystal c = crystal("F 2 3");
  std::mt19937 rng(3);
  PhaseData d = reflections('F', 7, 7, rng);
  for (size_t i = 0; i < d.PA.size(); ++i)
    d.PA[i] = wrapDegrees(d.PT[i] + 90.0 * (d.IH[i] + d.IK[i] + d.IL[i]));
  const OriginShift D = runSxos(c, d);
  EXPECT_LT(D.meanDifference, 1e-3f);
  EXPECT_EQ(D.shift[0], 0.75f);
  EXPECT_EQ(D.shift[1], 0.75f);
  EXPECT_EQ(D.shift[2], 0.75f);
  for (size_t i = 0; i < d.PA.size(); ++i) {
    // Applies the found shift in the sense the search reports it and checks each phase against PT.
    const double restored = d.PA[i] + 360.0 * (d.IH[i] * D.shift[0] + d.IK[i] * D.shift[1] + d.IL[i] * D.shift[2]);
    const double off = std::remainder(restored - d.PT[i], 360.0);
    EXPECT_NEAR(off, 0.0, 1e-3) << d.IH[i] << " " << d.IK[i] << " " << d.IL[i];
  }
}

// --- selection among the discrete shifts ---------------------------------------------------------

TEST(DirectOriginSearch, IdenticalSetsGiveZeroAtTheOrigin) {
  const Crystal c = crystal("P 21 21 21");
  std::mt19937 rng(1);
  const PhaseData d = reflections('P', 6, 6, rng);
  const OriginShift D = runSxos(c, d);
  // Identical sets score exactly 0 at the first shift (0, 0, 0).
  EXPECT_EQ(D.meanDifference, 0.0f);
  EXPECT_EQ(D.shift[0], 0.0f);
  EXPECT_EQ(D.shift[1], 0.0f);
  EXPECT_EQ(D.shift[2], 0.0f);
  EXPECT_EQ(D.mapCorrelation, -1.0f);
}

TEST(DirectOriginSearch, TieKeepsTheEarlierShiftWithZeroMargin) {
  // With only even l the shifts (0,0,0) and (0,0,1/2) score alike.
  const Crystal c = crystal("P 21 21 21");
  std::mt19937 rng(2);
  PhaseData all = reflections('P', 6, 6, rng), d;
  for (int32_t i = 0; i < all.NREF(); ++i)
    if (all.IL[static_cast<size_t>(i)] % 2 == 0)
      d.add(all.IH[i], all.IK[i], all.IL[i], all.ET[i], all.PA[i], all.PT[i], all.FA[i]);
  shiftSet(d, {0, 0, hf}, 0.0, rng);
  const OriginShift D = runSxos(c, d);
  EXPECT_LT(D.meanDifference, 1e-3f);
  // A tie is resolved in favour of the earlier shift, and the margin to the second-best is 0.
  EXPECT_EQ(D.shift[2], 0.0f);
  EXPECT_EQ(D.margin, 0.0f);
}

TEST(DirectOriginSearch, NinetyDegreesOrMoreIsNoShift) {
  // All indices even: every shift scores alike, 180 or exactly 90 degrees.
  const Crystal c = crystal("P 21 21 21");
  struct Case {
    bool allFlipped;
    float margin;  // D.margin = second - 90
  };
  // All flipped: every difference is 180 and the margin is 180 − 90 = 90. Half flipped: the
  // weighted mean is exactly 90 and the margin 0. Both give no shift.
  for (const Case& k : {Case{true, 90.0f}, Case{false, 0.0f}}) {
    SCOPED_TRACE(k.allFlipped);
    PhaseData d;
    // All indices are even, so every half shift changes the phases by multiples of 360 and scores
    // alike.
    for (int l = 0; l <= 8; l += 2)
      for (int h = -8; h <= 8; h += 2) {
        d.add(h, 2, l, 1.0f, 200.0f, 20.0f, 1.0f);
        d.add(h, 4, l, 1.0f, k.allFlipped ? 200.0f : 20.0f, 20.0f, 1.0f);
      }
    const OriginShift D = runSxos(c, d);
    const OriginShift S = sentinelResult();
    EXPECT_EQ(D.meanDifference, kNoShift);
    EXPECT_EQ(D.margin, k.margin);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;
  }
}

TEST(DirectOriginSearch, SecondBestIsTheNearestWrongShift) {
  // A wrong shift flips by 180 degrees exactly the reflections for which h (s - s_true) is half
  // odd, so its mean difference is 180 times their weighted share.
  const Crystal c = crystal("P 21 21 21");
  std::mt19937 rng(4);
  PhaseData d = reflections('P', 4, 4, rng);
  const Shift truth = {hf, 0, hf};
  shiftSet(d, truth, 0.0, rng);
  double weightSum = 0;
  for (float f : d.FA) weightSum += f;
  double second = 1e9;
  for (const Shift& s : groupCases()[0].shifts) {
    if (s == truth) continue;
    double flipped = 0;
    for (size_t i = 0; i < d.IH.size(); ++i) {
      // Components of the permitted shifts are 0 or 1/2, so a differing one moves the phase by 180
      // times its index; an odd sum of those indices flips the reflection by 180.
      const int parity = (d.IH[i] * (s[0] != truth[0]) + d.IK[i] * (s[1] != truth[1]) +
                          d.IL[i] * (s[2] != truth[2]));
      if (parity % 2 != 0) flipped += d.FA[i];
    }
    // The smallest such flipped share over the wrong shifts is the expected margin.
    second = std::min(second, 180.0 * flipped / weightSum);
  }
  const OriginShift D = runSxos(c, d);
  EXPECT_LT(D.meanDifference, 1e-3f);
  EXPECT_NEAR(D.margin, second, 0.01);
}

// --- polar least squares ---------------------------------------------------------------------------

TEST(DirectOriginSearch, PolarLeastSquaresRefinesBeyondTheStartValue) {
  // The reflections of polar index +-1 carry large errors, so the start value is off; the
  // passes over higher indices bring t onto the shift of the exact reflections.
  const Crystal c = crystal("P 1 21 1");
  std::mt19937 rng(6);
  PhaseData d = reflections('P', 7, 7, rng);
  const Shift applied = {hf, 0.1234, 0};
  shiftSet(d, applied, 0.0, rng);
  for (size_t i = 0; i < d.IK.size(); ++i)
    if (std::abs(d.IK[i]) == 1) d.PA[i] = wrapDegrees(d.PA[i] + 25.0);
  const OriginShift D = runSxos(c, d);
  // The discrete parts along a and c must come out exactly.
  EXPECT_EQ(D.shift[0], 0.5f);
  EXPECT_NEAR(D.shift[1], 0.1234, 2e-4);
  EXPECT_EQ(D.shift[2], 0.0f);
  // The other three shifts fit random phases: the margin is written and large.
  EXPECT_GT(D.margin, 30.0f);
  EXPECT_LT(D.margin, 120.0f);
}

TEST(DirectOriginSearch, PolarBranchEndsEarlyWhenTheShiftCannotBeFixed) {
  const Crystal c = crystal("P 1 21 1");
  std::mt19937 rng(7);
  const PhaseData full = reflections('P', 4, 4, rng);
  PhaseData noUnit, weak;
  for (int32_t i = 0; i < full.NREF(); ++i) {
    const size_t u = static_cast<size_t>(i);
    const int k = std::abs(full.IK[u]);
    // Unit ET and weight for every reflection except |k| = 1; noUnit leaves out |k| = 1
    // completely.
    if (k != 1) noUnit.add(full.IH[u], full.IK[u], full.IL[u], 1, full.PA[u], full.PT[u], 1);
    // The first pass sums over |k| <= 1: one reflection of weight 0.3 gives 0.09, below 0.1.
    const bool firstUnit = k == 1 && full.IK[u] == 1 && full.IH[u] == 0 && full.IL[u] == 1;
    if (k != 1 || firstUnit)
      weak.add(full.IH[u], full.IK[u], full.IL[u], 1, full.PA[u], full.PT[u], k == 1 ? 0.3f : 1);
  }
  int unitCount = 0;
  for (int32_t k : weak.IK) unitCount += std::abs(k) == 1;
  // Guards the case: weak must keep exactly one reflection of |k| = 1.
  ASSERT_EQ(unitCount, 1);
  for (const PhaseData* d : {&noUnit, &weak}) {
    const OriginShift D = runSxos(c, *d);
    const OriginShift S = sentinelResult();
    EXPECT_EQ(D.meanDifference, kNoShift);
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;
  }
}

// --- reflections that take no part --------------------------------------------------------------

TEST(DirectOriginSearch, AbsentPhasesTakeNoPart) {
  for (const char* symbol : {"P 21 21 21", "P 1 21 1", "R 3", "P 1"}) {
    SCOPED_TRACE(symbol);
    const Crystal c = crystal(symbol, 80, 80);
    std::mt19937 rng(8);
    PhaseData d = reflections('P', 5, 5, rng);
    shiftSet(d, {0.5, 0.3, 0.2}, 10.0, rng);
    PhaseData kept;
    std::uniform_int_distribution<int> pick(0, 9);
    for (int32_t i = 0; i < d.NREF(); ++i) {
      const size_t u = static_cast<size_t>(i);
      const int p = pick(rng);
      // About three in ten reflections get an absent marker in PA or PT, or a NaN phase; p > 2
      // keeps the rest in a list without them.
      if (p == 0) d.PA[u] = -999.0f;
      if (p == 1) d.PT[u] = -1000.0f;
      if (p == 2) d.PA[u] = std::nanf("");
      if (p > 2) kept.add(d.IH[u], d.IK[u], d.IL[u], d.ET[u], d.PA[u], d.PT[u], d.FA[u]);
    }
    for (bool cc : {false, true}) {
      const OriginShift D = runSxos(c, d, cc), K = runSxos(c, kept, cc);
      // With and without the map correlation, every field must equal the result from the list
      // without those reflections.
      EXPECT_EQ(fieldsOf(D), fieldsOf(K)) << (cc ? " cc" : "");
    }
  }
}

TEST(DirectOriginSearch, ZeroWeightsGiveNoShift) {
  for (const char* symbol : {"P 21 21 21", "P 1 21 1", "R 3", "P 1"}) {
    SCOPED_TRACE(symbol);
    const Crystal c = crystal(symbol, 80, 80);
    std::mt19937 rng(9);
    PhaseData d = reflections('P', 4, 4, rng);
    // All weights zero leave nothing to average, so the result must be the sentinel in both modes.
    for (float& f : d.FA) f = 0.0f;
    for (bool cc : {false, true}) {
      const OriginShift D = runSxos(c, d, cc);
      const OriginShift S = sentinelResult();
      EXPECT_EQ(D.meanDifference, kNoShift);
      for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;
    }
  }
}

TEST(DirectOriginSearch, EmptyListGivesNoShift) {
  for (const char* symbol : {"P 21 21 21", "P 41", "P 1"}) {
    const Crystal c = crystal(symbol);
    // An empty list must give no shift in non-polar, polar and triclinic groups.
    EXPECT_EQ(runSxos(c, PhaseData{}).meanDifference, kNoShift) << symbol;
  }
}

// --- map correlation --------------------------------------------------------------------------------

TEST(DirectOriginSearchWithMapCorrelation, IdenticalSetsCorrelateFully) {
  for (const GroupCase& g : groupCases()) {
    SCOPED_TRACE(g.symbol);
    const Crystal c = crystal(g.symbol, g.beta, g.gamma);
    std::mt19937 rng(10);
    const PhaseData d = reflections(g.lattice, 5, 5, rng);
    const OriginShift D = runSxos(c, d, true);
    // The triclinic search, with a continuous shift, reaches 100 only within rounding; the others
    // exactly.
    if (g.P == PolarCode::triclinic) {
      EXPECT_NEAR(D.mapCorrelation, 100.0f, 1e-2f);
    } else {
      EXPECT_EQ(D.mapCorrelation, 100.0f);
    }
    // Everything but the map correlation is what sxos gives.
    const OriginShift S = runSxos(c, d, false);
    // Every field except entry 4, the map correlation, must match the run without it.
    for (size_t i : {0, 1, 2, 3, 5}) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;
  }
}

TEST(DirectOriginSearchWithMapCorrelation, NoiseLowersTheCorrelationByItsCosine) {
  // E^2-weighted mean of cos(noise): exp(-sigma^2 / 2) for Gaussian noise of sigma radians.
  const double sigma = 20.0;
  // 20 degrees is 0.349 radians, so 100 × exp(−0.0609) ≈ 94.1.
  const double expected = 100.0 * std::exp(-0.5 * std::pow(sigma * std::numbers::pi / 180, 2));
  struct Case {
    const char* symbol;
    Shift applied;
  };
  for (const Case& k : {Case{"P 21 21 21", {hf, 0, hf}}, Case{"P 1 21 1", {hf, 0.3, hf}},
                        Case{"P 1", {0.1, 0.3, 0.6}}}) {
    SCOPED_TRACE(k.symbol);
    const Crystal c = crystal(k.symbol);
    std::mt19937 rng(11);
    PhaseData d = reflections('P', 6, 6, rng);
    // Noise is applied together with a shift, so the correlation is checked after the search has
    // found it.
    shiftSet(d, k.applied, sigma, rng);
    EXPECT_NEAR(runSxos(c, d, true).mapCorrelation, expected, 1.5);
  }
}

}  // namespace
}  // namespace mirtane
