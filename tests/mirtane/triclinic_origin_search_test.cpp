#include "mirtane/triclinic_origin_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mirtane/origin_search_data.hpp"
#include "mirtane/triclinic_reference.hpp"

namespace mirtane {
namespace {

using namespace testdata;

OriginShift runTriclinic(const PhaseData& d, bool cc = false,
                                TriclinicWork* work = nullptr, int32_t lanes = 16) {
  OriginShift D = sentinelResult();
  EXPECT_TRUE(triclinicSearch(d.input(), cc, D, work, lanes));
  return D;
}

OriginShift runReference(const PhaseData& d, bool cc) {
  OriginShift D = sentinelResult();
  reference::triclinicSearch(d.input(), cc, D);
  return D;
}

bool sameBits(const OriginShift& a, const OriginShift& b) {
  return std::memcmp(&a, &b, sizeof(OriginShift)) == 0;
}

TEST(TriclinicTrials, StartsFromTheSameSequenceInEveryCall) {
  TrialStarts starts;
  float y = 0, z = 0;
  starts.next(y, z);
  EXPECT_EQ(y, 45289 * 2.9316023e-05f);
  EXPECT_EQ(z, 150889 * 8.799671e-06f);
  starts.next(y, z);
  EXPECT_EQ(y, static_cast<float>((3613LL * 45289 + 45289) % 214326) * 2.9316023e-05f);
  EXPECT_EQ(z, static_cast<float>((1366LL * 150889 + 150889) % 714025) * 8.799671e-06f);
  // Every state stays below its modulus, so the shifts stay between 0 and 6.3.
  for (int i = 0; i < 100000; ++i) {
    starts.next(y, z);
    ASSERT_TRUE(y >= 0.0f && y < 6.3f && z >= 0.0f && z < 6.3f);
  }
}

TEST(TriclinicTrials, CountGrowsWithTheZoneIndices) {
  EXPECT_EQ(triclinicTrialCount(10, 15), 3001);
  EXPECT_EQ(triclinicTrialCount(0, 7), 1);
  EXPECT_EQ(triclinicTrialCount(1, 1), 21);
  EXPECT_EQ(triclinicTrialCount(21, 44), 18481);
}

// A zone h = 0 reaching k = 10 and l = 15 runs 3001 trials, and two calls agree bit for bit.
TEST(TriclinicOriginSearch, TrialCountAndRepeatability) {
  PhaseData d;
  std::mt19937 rng(20);
  std::uniform_real_distribution<float> phase(0.0f, 360.0f);
  for (int l = 0; l <= 15; l += 3)
    for (int k = -10; k <= 10; k += 2)
      for (int h = -2; h <= 2; ++h) {
        const float p = phase(rng);
        d.add(h, k, l, 1.0f, p, p, 0.8f);
      }
  shiftSet(d, {0.2, 0.45, 0.7}, 20.0, rng);
  TriclinicWork first, second;
  const OriginShift D1 = runTriclinic(d, false, &first);
  const OriginShift D2 = runTriclinic(d, false, &second);
  EXPECT_EQ(first.trials, 3001);
  EXPECT_EQ(second.trials, 3001);
  EXPECT_TRUE(sameBits(D1, D2));
  EXPECT_EQ(first.terms, second.terms);
  // Five passes over all reflections and one over h = +-1 per trial, plus stage one.
  const int64_t perTrial = 5 * d.NREF() + 2 * 66;
  EXPECT_GT(first.terms, 3001 * perTrial);
}

// The fast search gives exactly the bits of the plain one on varied data: noise, absent phases,
// zero and unequal weights, negative indices, few and many trials, with and without map
// correlation.
TEST(TriclinicOriginSearch, BitIdenticalToThePlainSearch) {
  struct Case {
    int box, lmax;
    double sigma;
    double absent;   // share of absent phases
    double zeroed;   // share of zero weights
  };
  const Case cases[] = {{3, 3, 0.0, 0.0, 0.0},   {4, 5, 30.0, 0.1, 0.0},
                        {5, 3, 60.0, 0.0, 0.2},  {2, 7, 90.0, 0.3, 0.3},
                        {6, 2, 10.0, 0.05, 0.0}, {3, 4, 120.0, 0.0, 0.0}};
  int seed = 30;
  for (const Case& c : cases) {
    std::mt19937 rng(seed++);
    PhaseData d = reflections('P', c.box, c.lmax, rng);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    shiftSet(d, {u(rng) * 3 - 1, u(rng), u(rng) * 2}, c.sigma, rng);
    for (size_t i = 0; i < d.PA.size(); ++i) {
      if (u(rng) < c.absent) (u(rng) < 0.5 ? d.PA[i] : d.PT[i]) = -999.0f;
      if (u(rng) < c.zeroed) d.FA[i] = 0.0f;
      if (u(rng) < 0.3) d.FA[i] *= d.ET[i];
    }
    for (bool cc : {false, true}) {
      const OriginShift plain = runReference(d, cc);
      for (int32_t lanes : {8, 16}) {
        SCOPED_TRACE(::testing::Message() << "case " << seed - 31 << (cc ? " cc" : "") << " lanes "
                                          << lanes);
        TriclinicWork work;
        const OriginShift fast = runTriclinic(d, cc, &work, lanes);
        EXPECT_NE(work.trials % 8, 0);  // a last block only partly filled is covered too
        EXPECT_TRUE(sameBits(fast, plain))
            << ::testing::PrintToString(fieldsOf(fast)) << " vs "
            << ::testing::PrintToString(fieldsOf(plain));
      }
    }
  }
}

TEST(TriclinicOriginSearch, IdenticalSetsGiveAWholeNumberShift) {
  std::mt19937 rng(40);
  const PhaseData d = reflections('P', 4, 4, rng);
  const OriginShift D = runTriclinic(d);
  EXPECT_LT(D.meanDifference, 0.01f);
  for (float s : D.shift) EXPECT_NEAR(s, std::round(s), 1e-4);
  EXPECT_EQ(D.mapCorrelation, -1.0f);
  EXPECT_EQ(D.margin, sentinelResult().margin);  // never written by this branch
}

// The start value of x takes a reflection with h = -1 with the sign of its index: a set with
// no h = +1 reflections is found as well as one with both.
TEST(TriclinicOriginSearch, ReflectionsWithMinusOneFixTheStartOfX) {
  std::mt19937 rng(41);
  const PhaseData all = reflections('P', 4, 4, rng);
  PhaseData d;
  for (int32_t i = 0; i < all.NREF(); ++i)
    if (all.IH[i] <= 0) d.add(all.IH[i], all.IK[i], all.IL[i], 1, all.PA[i], all.PT[i], 1);
  const Shift applied = {0.37, 0.81, 0.22};
  shiftSet(d, applied, 0.0, rng);
  const OriginShift D = runTriclinic(d);
  EXPECT_LT(D.meanDifference, 0.01f);
  EXPECT_TRUE(equivalent(shiftOf(D), applied, 'P', 1e-3));
}

// No zone h = 0, a zone along one line only, or all reflections in one plane: the normal
// matrices are singular and no shift is found, without a value that is not a number.
TEST(TriclinicOriginSearch, SingularNormalMatricesGiveNoShift) {
  std::mt19937 rng(42);
  const PhaseData all = reflections('P', 4, 4, rng);
  const auto subset = [&](auto keep) {
    PhaseData d;
    for (int32_t i = 0; i < all.NREF(); ++i)
      if (keep(all.IH[i], all.IK[i], all.IL[i]))
        d.add(all.IH[i], all.IK[i], all.IL[i], 1, all.PA[i], all.PT[i], 1);
    return d;
  };
  const PhaseData cases[] = {
      subset([](int h, int, int) { return h != 0; }),
      subset([](int h, int, int l) { return h != 0 || l == 0; }),
      subset([](int h, int k, int l) { return h != 0 || l == 2 * k; }),
      subset([](int h, int, int) { return h == 0; }),
      subset([](int h, int k, int) { return h == k; }),
  };
  int n = 0;
  for (const PhaseData& d : cases) {
    SCOPED_TRACE(n++);
    ASSERT_GT(d.NREF(), 10);
    for (bool cc : {false, true}) {
      const OriginShift D = runTriclinic(d, cc);
      const OriginShift S = sentinelResult();
      EXPECT_EQ(D.meanDifference, kNoShift);
      for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fieldsOf(D)[i], fieldsOf(S)[i]) << i;
      EXPECT_TRUE(sameBits(D, runReference(d, cc)));
    }
  }
}

TEST(TriclinicOriginSearch, WeightSumBelowATenthGivesNoShift) {
  std::mt19937 rng(43);
  PhaseData d = reflections('P', 3, 3, rng);
  for (float& f : d.FA) f = 0.099f / static_cast<float>(d.NREF());
  EXPECT_EQ(runTriclinic(d).meanDifference, kNoShift);
  for (float& f : d.FA) f = 0.11f / static_cast<float>(d.NREF());
  EXPECT_LT(runTriclinic(d).meanDifference, 0.01f);
}

TEST(TriclinicOriginSearch, WeightsThatAreNoNumbersGiveNoShift) {
  std::mt19937 rng(44);
  PhaseData d = reflections('P', 3, 3, rng);
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    d.FA[5] = bad;
    EXPECT_EQ(runTriclinic(d).meanDifference, kNoShift) << bad;
  }
}

}  // namespace
}  // namespace mirtane
