/*
 * Tests for the cluster-cycle steps: combSort orders a 1-based column of set numbers through a
 * caller's comparator, pkseed orders the phase sets and returns the CycleState that clustr starts
 * from, and shiftPhases moves phases back to the reference origin. fillSets and runWith build a
 * small Run in P 21 21 21 with every figure of merit 0.5 and every phase 0. Each test overwrites
 * the correlations or phases it needs before calling pkseed, so the seed ordering sees them.
 */
#include "mirtane/cluster_cycles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "foundation/fixed_text.hpp"
#include "foundation/space_group.hpp"

namespace mirtane {
namespace {

// Copies the column's storage as a vector, so a whole order can be compared at once; the tests
// below get back exactly n values from a column of n.
std::vector<int32_t> values(const suite::Column<int32_t>& c) { return {c.v.begin(), c.v.end()}; }

// Columns are indexed from 1, so position p holds p; n = 0 gives an empty column.
suite::Column<int32_t> identityOrder(int32_t n) {
  suite::Column<int32_t> IN(n);
  for (int32_t p = 1; p <= n; ++p) IN(p) = p;
  return IN;
}

TEST(MirtaneClusterCycles, CombSortOrdersAnyKeysAndNeverExchangesEqualOnes) {
  std::mt19937 random(3);
  // Sizes 0 to 3 cover the trivial cases and 9 to 12 sit around small gap sizes; keys drawn from
  // only 7 values force many ties.
  for (int32_t n : {0, 1, 2, 3, 9, 10, 11, 12, 57, 200}) {
    // One key more than n because set numbers run from 1; key[0] is never read.
    std::vector<float> key(static_cast<size_t>(n) + 1);
    for (auto& k : key) k = static_cast<float>(random() % 7);
    suite::Column<int32_t> IN = identityOrder(n);
    // The comparator is true when a's key exceeds b's, so only pairs out of ascending order count
    // as out of place.
    combSort(IN, 1, n, [&key](int32_t a, int32_t b) { return key[static_cast<size_t>(b)] < key[static_cast<size_t>(a)]; });
    for (int32_t p = 1; p < n; ++p) EXPECT_LE(key[static_cast<size_t>(IN(p))], key[static_cast<size_t>(IN(p + 1))]);
    std::vector<int32_t> sorted = values(IN);
    std::sort(sorted.begin(), sorted.end());
    // Sorting the result back must give 1..n, so the sort only permuted the set numbers.
    for (int32_t p = 1; p <= n; ++p) EXPECT_EQ(sorted[static_cast<size_t>(p - 1)], p);
    suite::Column<int32_t> same = identityOrder(n);
    // A comparator that is never true must leave the order as it was: equal keys are never
    // exchanged.
    combSort(same, 1, n, [](int32_t, int32_t) { return false; });
    EXPECT_EQ(values(same), values(identityOrder(n)));
  }
}

TEST(MirtaneClusterCycles, CombSortLeavesPositionsBeforeTheFirstAlone) {
  suite::Column<int32_t> IN = identityOrder(5);
  const float key[] = {0, 5, 4, 3, 2, 1};
  // Only positions 3..5 are sorted: their keys 3, 2, 1 put set 5 first, while sets 1 and 2 keep
  // their places.
  combSort(IN, 3, 5, [&key](int32_t a, int32_t b) { return key[b] < key[a]; });
  EXPECT_EQ(values(IN), (std::vector<int32_t>{1, 2, 5, 4, 3}));
}

// The start of a run with the seed position and number of cycles given.
RunStart runWith(int32_t seedPosition, int32_t cycles) {
  RunStart start;
  start.settings.seedPosition = seedPosition;
  start.settings.cycles = cycles;
  return start;
}

// A cluster run (sets from a listfile) with NF sets of n reflections in P 21 21 21, figures of
// merit 0.5, phases 0.
void fillSets(mirtane::Run& run, int32_t NF, int32_t n) {
  run.haveListfile = true;
  std::string symbolField = suite::padded("P 21 21 21", 80);
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
  // spagnm fills A, LY and MO from the 80-column padded symbol before spaceGroupOf decodes them.
  suite::spagnm(symbolField, LY, 0, A, MO);
  run.group = suite::spaceGroupOf(A, LY, 0, MO);
  run.NF = NF;
  run.phaseSets = PhaseSets(NF);
  for (int32_t J = 1; J <= NF; ++J) {
    run.phaseSets.order(J) = J;
    run.phaseSets.set(J).fileLine = "set" + std::to_string(J) + ".phs";
  }
  for (int32_t i = 0; i < n; ++i) {
    // h cycles through 1..7, k through 2..6 and l rises by one every 35 reflections.
    run.ref.h.push_back(1 + i % 7);
    run.ref.k.push_back(2 + i % 5);
    run.ref.l.push_back(1 + i / 35);
  }
  run.ref.resize(n);
  std::fill(run.ref.normalisedE.begin(), run.ref.normalisedE.end(), 1.0f);
  run.setsOnReference.NREF = n;
  // NF blocks of n values; phases(J) reads block J as set J's phases.
  run.setsOnReference.figureOfMerit.assign(static_cast<size_t>(n * NF), 0.5f);
  run.setsOnReference.phase.assign(static_cast<size_t>(n * NF), 0.0f);
}

TEST(MirtaneClusterCycles, SeedOrderByCorrelation) {
  mirtane::Run run(runWith(2, 3));
  fillSets(run, 3, 4);
  run.phaseSets.set(1).listingCorrelation = 10.0f;
  run.phaseSets.set(2).listingCorrelation = 30.0f;
  run.phaseSets.set(3).listingCorrelation = 20.0f;
  for (int32_t i = 0; i < 4; ++i) run.setsOnReference.phases(3)[i] = 33.0f + static_cast<float>(i);
  pkseed(run);
  // Correlations 10, 30, 20 order the sets as 2, 3, 1; seed position 2 is the second in that
  // order, set 3, whose phases 33..36 become the reference.
  EXPECT_EQ(values(run.phaseSets.order), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(run.ref.phase, (std::vector<float>{33.0f, 34.0f, 35.0f, 36.0f}));
}

TEST(MirtaneClusterCycles, ShiftRestoresPhasesMovedToAnotherOrigin) {
  mirtane::Run run(runWith(0, 3));
  fillSets(run, 1, 100);
  std::mt19937 random(5);
  const float x = 0.25f, y = -1.5f, z = 0.125f;
  std::vector<float> reference(100), moved(100);
  for (size_t i = 0; i < 100; ++i) {
    reference[i] = static_cast<float>(random() % 360);
    const float hx = static_cast<float>(run.ref.h[i]) * x + static_cast<float>(run.ref.k[i]) * y +
                     static_cast<float>(run.ref.l[i]) * z;
    // Subtracting 360 (hx + ky + lz) moves each reference phase to the origin shifted by (x, y,
    // z), which shiftPhases must add back.
    moved[i] = reference[i] - 360.0f * hx;
  }
  shiftPhases(run.ref, x, y, z, moved.data());
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_GE(moved[i], 0.0f);
    EXPECT_LT(moved[i], 360.0f);
    // The restored phase must lie in [0, 360) and agree with the reference modulo 360.
    EXPECT_NEAR(std::remainder(moved[i] - reference[i], 360.0f), 0.0f, 1e-3f) << i;
  }
}

// Cycles over identical sets: every set is a member, and the cluster figure of merit of a
// reflection whose members agree is MIN(1, sum of FOMs x SQRT(1/p)) at the last position p.
TEST(MirtaneClusterCycles, ClusterFigureOfMeritByPosition) {
  struct Case {
    int32_t NF, NSEED;
    float fom;
  };
  // For NF = 2 with no seed: 2 × 0.5 × sqrt(1/2) = sqrt(0.5); for one set: 0.5 × 1 = 0.5.
  const Case cases[] = {{2, 0, std::sqrt(0.5f)}, {4, 3, 0.5f}, {1, 0, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NF);
    mirtane::Run run(runWith(c.NSEED, 1));
    fillSets(run, c.NF, 40);
    std::string printed;
    run.out = suite::Printer(&printed);
    auto& phase = run.setsOnReference.phase;
    // Reflection i gets phase 7i + 1 in every set, so all members agree and the cluster phase must
    // equal it.
    for (size_t i = 0; i < phase.size(); ++i) phase[i] = static_cast<float>((i % 40) * 7 + 1);
    const CycleState start = pkseed(run);
    // With seed position 0 the reference phases are loaded here from set 1 before clustr runs.
    if (c.NSEED == 0) std::copy_n(run.setsOnReference.phases(1), 40, run.ref.phase.begin());
    clustr(run, start);
    for (size_t i = 0; i < 40; ++i) {
      EXPECT_NEAR(run.cluster.figureOfMerit[i], c.fom, 1e-5f);
      EXPECT_NEAR(run.cluster.phase[i], static_cast<float>(i * 7 + 1), 1e-3f);
      EXPECT_EQ(run.ref.phase[i], run.cluster.phase[i]);
    }
    // The printed cycle header and column heading are checked as whole lines.
    EXPECT_NE(printed.find("\n\n Cluster analysis cycle   1\n"), std::string::npos);
    EXPECT_NE(printed.find("      N   CC(PDB)  wMPD    \u2206MPD   CCMAP  ShiftX ShiftY' ShiftZ  File\n"),
              std::string::npos);
    EXPECT_NE(printed.find("   0.00      0.0"), std::string::npos);
  }
}

}  // namespace
}  // namespace mirtane
