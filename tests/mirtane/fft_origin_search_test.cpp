#include "mirtane/fft_origin_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/parallel.hpp"
#include "foundation/slab.hpp"
#include "foundation/space_group.hpp"
#include "mirtane/origin_search_data.hpp"

namespace mirtane {
namespace {

using Shift = std::array<double, 3>;

// A space group decoded as mirtane decodes it: operators, lattice code, LY and class code MO.
struct Group {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;
  suite::OriginClass MO = static_cast<suite::OriginClass>(-1);  // none until decoded
  int32_t nsym() const { return suite::symOpCount(LY); }
  suite::Lattice lattice() const { return suite::latticeOfCode(std::lround(std::fabs(A(20)))); }
};

Group decode(const std::string& symbol) {
  Group g;
  const bool rhombohedral = symbol[0] == 'R';
  g.A(5) = rhombohedral ? 80.0f : 90.0f;
  g.A(6) = rhombohedral ? 80.0f : 90.0f;
  g.A(7) = rhombohedral ? 80.0f : 120.0f;
  std::string KR = symbol;
  KR.resize(80, ' ');
  suite::spagnm(KR, g.LY, 0, g.A, g.MO);
  return g;
}

struct Index {
  int32_t h, k, l;
  bool operator==(const Index&) const = default;
};

// The image (h, k, l) R of a reflection under operator i, in exact integer arithmetic.
Index image(const Group& g, int32_t i, const Index& r) {
  const suite::SymOp op = g.A.symOp(i);
  const auto R = [&](int row, int col) { return static_cast<int32_t>(std::lround(op.r(row, col))); };
  return {r.h * R(1, 1) + r.k * R(2, 1) + r.l * R(3, 1), r.h * R(1, 2) + r.k * R(2, 2) + r.l * R(3, 2),
          r.h * R(1, 3) + r.k * R(2, 3) + r.l * R(3, 3)};
}

Index upperHalf(Index r) {
  const int32_t lead = r.l != 0 ? r.l : r.k != 0 ? r.k : r.h;
  return lead < 0 ? Index{-r.h, -r.k, -r.l} : r;
}

// Ordering of the standard equivalent: by l, then k, then h.
bool before(const Index& a, const Index& b) {
  if (a.l != b.l) return a.l < b.l;
  if (a.k != b.k) return a.k < b.k;
  return a.h < b.h;
}

// Reflections that the lattice centring does not extinguish.
bool allowedByLattice(suite::Lattice lattice, const Index& r) {
  using enum suite::Lattice;
  switch (lattice) {
    case bodyCentred: return (r.h + r.k + r.l) % 2 == 0;
    case rhombohedralOnHexagonalAxes: return ((-r.h + r.k + r.l) % 3 + 3) % 3 == 0;
    case faceCentred: return (r.h % 2 == 0) == (r.k % 2 == 0) && (r.k % 2 == 0) == (r.l % 2 == 0);
    case aCentred: return (r.k + r.l) % 2 == 0;
    case bCentred: return (r.h + r.l) % 2 == 0;
    case cCentred: return (r.h + r.k) % 2 == 0;
    default: return true;
  }
}

// A reference list and a phase set on it.
struct Data {
  std::vector<int32_t> IH, IK, IL;
  std::vector<float> ET, PT, PA, FA;
  int32_t NREF() const { return static_cast<int32_t>(IH.size()); }
  SetOnReference set() const {
    return {.count = NREF(), .h = IH, .k = IK, .l = IL, .referencePhase = PT, .setPhase = PA,
            .weight = FA, .e = ET};
  }
};

// Every reflection with |h|, |k|, |l| <= box and h^2 + k^2 + l^2 <= radius2 that is its own
// standard equivalent (the largest upper-half image by l, k, h) and not extinguished by the
// lattice, with random reference phases, E values and weights.
Data reflections(const Group& g, int32_t box, int32_t radius2, uint32_t seed, int32_t lbox = -1) {
  if (lbox < 0) lbox = box;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> phase(0.0f, 360.0f), e(0.5f, 2.5f), fom(0.4f, 1.0f);
  Data d;
  for (int32_t l = 0; l <= lbox; ++l)
    for (int32_t k = -box; k <= box; ++k)
      for (int32_t h = -box; h <= box; ++h) {
        const Index r{h, k, l};
        if (h * h + k * k + l * l > radius2 || r == Index{0, 0, 0}) continue;
        if (!allowedByLattice(g.lattice(), r)) continue;
        Index best = r;
        for (int32_t i = 1; i <= g.nsym(); ++i) {
          const Index im = upperHalf(image(g, i, r));
          if (before(best, im)) best = im;
        }
        if (!(best == r)) continue;
        d.IH.push_back(h);
        d.IK.push_back(k);
        d.IL.push_back(l);
        d.PT.push_back(phase(rng));
        d.ET.push_back(e(rng));
        d.FA.push_back(fom(rng));
      }
  d.PA = d.PT;
  return d;
}

double twoPi() { return 2.0 * std::acos(-1.0); }

// Reference phases of a few point atoms placed by every operator of the group, with E values
// from the amplitudes (the atoms' positions seeded).
void phasesFromAtoms(const Group& g, Data& d, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0.0, 1.0);
  std::vector<std::array<double, 3>> atoms;
  for (int a = 0; a < 7; ++a) {
    std::array<double, 3> x{pos(rng), pos(rng), pos(rng)};
    for (int32_t i = 1; i <= g.nsym(); ++i) {
      const suite::SymOp op = g.A.symOp(i);
      std::array<double, 3> y{};
      for (int row = 1; row <= 3; ++row)
        y[row - 1] = op.r(row, 1) * x[0] + op.r(row, 2) * x[1] + op.r(row, 3) * x[2] + op.T[row - 1];
      atoms.push_back(y);
    }
  }
  double sum2 = 0.0;
  std::vector<double> amplitude(d.IH.size());
  for (size_t i = 0; i < d.IH.size(); ++i) {
    std::complex<double> F = 0.0;
    for (const auto& x : atoms)
      F += std::polar(1.0, twoPi() * (d.IH[i] * x[0] + d.IK[i] * x[1] + d.IL[i] * x[2]));
    d.PT[i] = static_cast<float>(std::fmod(std::arg(F) * 180.0 / std::acos(-1.0) + 360.0, 360.0));
    amplitude[i] = std::abs(F);
    sum2 += std::norm(F);
  }
  const double rms = std::sqrt(sum2 / static_cast<double>(d.IH.size()));
  for (size_t i = 0; i < d.IH.size(); ++i) d.ET[i] = static_cast<float>(amplitude[i] / rms);
}

// The set: the reference with its origin moved, PA = PT - 360 (h . s).
void shiftSet(Data& d, const Shift& s) {
  for (size_t i = 0; i < d.IH.size(); ++i) {
    const double p = d.PT[i] - 360.0 * (d.IH[i] * s[0] + d.IK[i] * s[1] + d.IL[i] * s[2]);
    d.PA[i] = static_cast<float>(p - 360.0 * std::floor(p / 360.0));
  }
}

// Largest distance, in cycles, of h . (t - s) from a whole number over the list: zero when the
// shifts t and s move every phase alike, i.e. differ by a shift the data cannot tell apart.
double largestResidual(const Data& d, const Shift& t, const Shift& s) {
  double worst = 0.0;
  for (size_t i = 0; i < d.IH.size(); ++i) {
    const double c = d.IH[i] * (t[0] - s[0]) + d.IK[i] * (t[1] - s[1]) + d.IL[i] * (t[2] - s[2]);
    worst = std::max(worst, std::fabs(c - std::round(c)));
  }
  return worst;
}

// Weighted mean phase difference in degrees after adding 360 (h . t) to the set's phases.
double meanDifference(const Data& d, const Shift& t) {
  double W = 0.0, S = 0.0;
  for (size_t i = 0; i < d.IH.size(); ++i) {
    if (d.PA[i] < -998.0f || d.PT[i] < -998.0f || d.ET[i] < -998.0f) continue;
    const double p = d.PA[i] + 360.0 * (d.IH[i] * t[0] + d.IK[i] * t[1] + d.IL[i] * t[2]) - d.PT[i];
    const double wrapped = std::fabs(p - 360.0 * std::round(p / 360.0));
    W += d.FA[i];
    S += d.FA[i] * wrapped;
  }
  return S / W;
}

Shift returnedShift(const OriginShift& D) { return {D.shift[0], D.shift[1], D.shift[2]}; }

FftGrid gridFor(const Group& g, const Data& d) {
  return setfft(decodedGroup(g), d.NREF(), d.IH, d.IK, d.IL);
}

FftSearchStatus runSearch(FftSearchKind kind, FftSearchState& state, const FftGrid& grid,
                          const Group& g, suite::OriginClass MO, const Data& d, OriginShift& D) {
  const FftSearchOutcome outcome =
      (kind == FftSearchKind::plain ? sxosfft : sxosfftcc)(state, grid, decodedGroup(g), MO, d.set());
  D = outcome.result;
  return outcome.status;
}

// ---- setfft ----

TEST(Setfft, LargestIndicesRunOverEverySymmetryImage) {
  const std::vector<int32_t> IH = {3, 0}, IK = {0, 0}, IL = {1, 2};
  const Group p1 = decode("P 1"), p3 = decode("P 3"), r3 = decode("R 3");
  const FftIndexLimits a = fftIndexLimits(decodedGroup(p1), 2, IH, IK, IL);
  EXPECT_EQ(a.hmax, 3);
  EXPECT_EQ(a.kmax, 1);  // never below 1
  EXPECT_EQ(a.lmax, 2);
  // The threefold turns (3, 0, 1) into (0, -3, 1) and (-3, 3, 1).
  const FftIndexLimits b = fftIndexLimits(decodedGroup(p3), 2, IH, IK, IL);
  EXPECT_EQ(b.hmax, 3);
  EXPECT_EQ(b.kmax, 3);
  EXPECT_EQ(b.lmax, 2);
  // On rhombohedral axes the threefold permutes the indices: (0, 0, 2) reaches h and k.
  const FftIndexLimits c = fftIndexLimits(decodedGroup(r3), 2, IH, IK, IL);
  EXPECT_EQ(c.hmax, 3);
  EXPECT_EQ(c.kmax, 3);
  EXPECT_EQ(c.lmax, 3);
  // Only the first NREF reflections count; none leaves 1, 1, 1.
  const FftIndexLimits none = fftIndexLimits(decodedGroup(p3), 0, IH, IK, IL);
  EXPECT_EQ(none.hmax, 1);
  EXPECT_EQ(none.kmax, 1);
  EXPECT_EQ(none.lmax, 1);
}

int32_t powerOfTwoAtLeast(int32_t target) {
  int32_t n = 2;
  while (n < target) n *= 2;
  return n;
}

TEST(Setfft, GridFollowsTheSlabOfTheGroupAndThreePointsPerIndex) {
  struct Case {
    std::string symbol;
    float zlo, zhi;  // the slab of the group
    int32_t box, lbox;
  };
  const std::vector<Case> cases = {
      {"P 1", 0.0f, 1.0f, 7, 5},        {"I 1", 0.0f, 0.5f, 7, 5},
      {"P 21 21 21", 0.0f, 0.25f, 6, 10}, {"P 61", 0.0f, 1.0f / 6.0f, 5, 8},
      {"P 1 21 1", 0.0f, 0.5f, 9, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Group g = decode(c.symbol);
    const Data d = reflections(g, c.box, 400, 1, c.lbox);
    int32_t hmax = 1, kmax = 1, lmax = 1;
    for (int32_t i = 0; i < d.NREF(); ++i)
      for (int32_t s = 1; s <= g.nsym(); ++s) {
        const Index im = image(g, s, {d.IH[i], d.IK[i], d.IL[i]});
        hmax = std::max(hmax, std::abs(im.h));
        kmax = std::max(kmax, std::abs(im.k));
        lmax = std::max(lmax, std::abs(im.l));
      }
    const FftGrid grid = gridFor(g, d);
    EXPECT_EQ(grid.NX, powerOfTwoAtLeast(3 * hmax));
    EXPECT_EQ(grid.NY, powerOfTwoAtLeast(3 * kmax));
    EXPECT_NEAR(grid.ZLO, c.zlo, 1e-5);  // the slab rule's offset sums round in 32 bits
    EXPECT_NEAR(grid.ZHI, c.zhi, 1e-5);
    EXPECT_EQ(grid.NZ, std::lround(3.0 * (c.zhi - c.zlo) * lmax) + 1);
    EXPECT_EQ(grid.NXY2, 2 * grid.NX * grid.NY);
  }
}

TEST(Setfft, CubicGroupTakesTheEqualAxesRuleOfTheSlab) {
  const Group g = decode("P 21 3");
  const Data d = reflections(g, 8, 64, 2);
  const FftIndexLimits m = fftIndexLimits(decodedGroup(g), d.NREF(), d.IH, d.IK, d.IL);
  EXPECT_EQ(m.hmax, 8);
  EXPECT_EQ(m.kmax, 8);
  EXPECT_EQ(m.lmax, 8);
  const suite::SlabGrid slab = suite::mkslab(decodedGroup(g), 24, 24, 8.0f, 3.0f);
  const FftGrid grid = gridFor(g, d);
  EXPECT_EQ(grid.NX, 32);
  EXPECT_EQ(grid.NY, 32);
  EXPECT_EQ(grid.NZ, slab.zCount);
  EXPECT_EQ(grid.ZLO, slab.lower);
  EXPECT_EQ(grid.ZHI, slab.upper);
}

// ---- Recovery of a permitted shift in every class of the dispatch table ----

using C = suite::OriginClass;

struct RecoveryCase {
  std::string symbol;
  C MO;            // the class the symbol decodes to
  Shift shift;     // a permitted origin shift applied to the set
  bool map;        // the class searches a map (the shift is then found to grid precision)
  bool atoms;      // reference phases from point atoms instead of random ones
};

const std::vector<RecoveryCase> kRecoveryCases = {
    {"P 1", C::triclinic, {0.23, 0.61, 0.37}, true, false},
    {"P 1", C::triclinic, {0.81, 0.07, 0.55}, true, true},
    {"I 1", C::triclinic, {0.3, 0.15, 0.8}, true, false},
    {"P 1 21 1", C::monoclinicPrimitive, {0.5, 0.37, 0.5}, true, false},
    {"P 1 21 1", C::monoclinicPrimitive, {0.0, 0.71, 0.5}, true, true},
    {"C 1 2 1", C::monoclinicCentred, {0.5, 0.21, 0.5}, true, false},
    {"P 41", C::tetragonalPrimitive, {0.5, 0.5, 0.29}, true, false},
    {"P 4", C::tetragonalPrimitive, {0.0, 0.0, 0.64}, true, true},
    {"P 61", C::polarAlongC, {0.0, 0.0, 0.41}, true, false},
    {"I 41", C::polarAlongC, {0.5, 0.5, 0.1}, true, false},
    {"H 3", C::polarAlongC, {2.0 / 3.0, 1.0 / 3.0, 0.4}, true, false},
    {"P 31", C::trigonalPrimitive, {1.0 / 3.0, 2.0 / 3.0, 0.15}, true, false},
    {"P 3", C::trigonalPrimitive, {2.0 / 3.0, 1.0 / 3.0, 0.83}, true, true},
    {"R 3", C::rhombohedral, {0.27, 0.27, 0.27}, true, false},
    {"R 3", C::rhombohedral, {0.61, 0.61, 0.61}, true, true},
    {"I 2 3", C::originFixed, {0.5, 0.5, 0.5}, false, false},
    {"P 3 2 1", C::halfAlongC, {0.0, 0.0, 0.5}, false, false},
    {"I 2 2 2", C::orthorhombicBodyCentred, {0.5, 0.0, 0.0}, false, false},
    {"P 43 21 2", C::tetragonalPrimitiveDihedral, {0.5, 0.5, 0.5}, false, false},
    {"C 2 2 21", C::orthorhombicAOrCCentred, {0.5, 0.0, 0.5}, false, false},
    {"P 21 21 21", C::orthorhombicPrimitive, {0.5, 0.5, 0.0}, false, true},
    {"P 21 3", C::halfAlongDiagonal, {0.5, 0.5, 0.5}, false, false},
    {"F 2 2 2", C::faceCentredQuarterShifts, {0.75, 0.75, 0.75}, false, false},
    {"P 31 1 2", C::trigonalPrimitiveDihedral, {2.0 / 3.0, 1.0 / 3.0, 0.5}, false, false},
};

TEST(FftOriginSearch, RecoversAPermittedShiftInEveryClass) {
  uint32_t seed = 10;
  for (const RecoveryCase& c : kRecoveryCases) {
    SCOPED_TRACE(c.symbol + (c.atoms ? " (point atoms)" : " (random phases)"));
    const Group g = decode(c.symbol);
    ASSERT_EQ(g.MO, c.MO);
    Data d = reflections(g, 10, 100, ++seed);
    if (c.atoms) phasesFromAtoms(g, d, seed);
    shiftSet(d, c.shift);
    const FftGrid grid = gridFor(g, d);
    for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
      FftSearchState state;
      OriginShift D;
      ASSERT_EQ(runSearch(kind, state, grid, g, g.MO, d, D), FftSearchStatus::searched);
      const Shift t = returnedShift(D);
      for (double component : t) {
        EXPECT_GE(component, -0.499);
        EXPECT_LT(component, 0.501);
      }
      // The returned shift moves every phase as the applied one does.
      EXPECT_LT(largestResidual(d, t, c.shift), c.map ? 0.04 : 1e-4)
          << t[0] << " " << t[1] << " " << t[2];
      EXPECT_LT(D.meanDifference, c.map ? 4.0f : 0.01f);
      EXPECT_NEAR(D.meanDifference, meanDifference(d, t), 0.01);
      EXPECT_EQ(D.shift[0], state.TS(1));
      EXPECT_EQ(D.shift[1], state.TS(2));
      EXPECT_EQ(D.shift[2], state.TS(3));
      if (kind == FftSearchKind::plain)
        EXPECT_EQ(D.mapCorrelation, -1.0f);
      else
        EXPECT_GT(D.mapCorrelation, c.map ? 99.5f : 99.99f);
      // The next best candidate lies well above, except in I 1, whose map repeats at
      // (1/2, 1/2, 1/2) with an equivalent peak.
      if (c.symbol != "I 1") {
        EXPECT_GT(D.margin, 20.0f);
      }
    }
  }
}

TEST(FftOriginSearch, ReturnedComponentsAreReducedToTheHalfOpenUnitRange) {
  struct Case {
    float s, expected;
  };
  const std::vector<Case> cases = {{0.75f, -0.25f}, {0.6666667f, -0.3333333f}, {0.5f, 0.5f},
                                   {0.25f, 0.25f},  {-0.8f, 0.2f},           {0.0f, 0.0f},
                                   {0.501f, -0.499f}, {-0.499f, -0.499f},    {1.3f, 0.3f}};
  for (const Case& c : cases) EXPECT_NEAR(reducedShift(c.s), c.expected, 1e-5) << c.s;

  // Through a whole search: the third pass of P 3 lies at (0.6666666, 0.3333334).
  const Group g = decode("P 3");
  Data d = reflections(g, 8, 64, 3);
  shiftSet(d, {2.0 / 3.0, 1.0 / 3.0, 0.2});
  FftSearchState state;
  OriginShift D;
  D = sxosfft(state, gridFor(g, d), decodedGroup(g), g.MO, d.set()).result;
  EXPECT_EQ(D.shift[0], reducedShift(0.6666666f));
  EXPECT_EQ(D.shift[1], reducedShift(0.3333334f));
  EXPECT_NEAR(D.shift[2], 0.2, 0.01);
}

TEST(FftOriginSearch, IdenticalSetsGiveAMapCorrelationOf100) {
  for (const std::string symbol : {"P 21 21 21", "I 2 3", "P 1", "P 1 21 1", "R 3"}) {
    SCOPED_TRACE(symbol);
    const Group g = decode(symbol);
    const Data d = reflections(g, 8, 64, 4);
    FftSearchState state;
    OriginShift D;
    D = sxosfftcc(state, gridFor(g, d), decodedGroup(g), g.MO, d.set()).result;
    EXPECT_NEAR(D.mapCorrelation, 100.0f, 1e-3);
    EXPECT_NEAR(D.meanDifference, 0.0f, 1e-3);
    EXPECT_LT(largestResidual(d, returnedShift(D), {0, 0, 0}), 1e-4);
  }
}

// ---- The kept shift ----

TEST(FftOriginSearch, KeptShiftReturnsWhenNoCandidateQualifies) {
  const Group g = decode("P 21 21 21");
  Data d = reflections(g, 8, 64, 5);
  const FftGrid grid = gridFor(g, d);
  for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
    FftSearchState state;
    OriginShift D;
    // First call of a run, nothing qualifies: the shift is (0, 0, 0).
    Data opposite = d;
    for (float& p : opposite.PA) p = std::fmod(p + 180.0f, 360.0f);
    runSearch(kind, state, grid, g, C::originFixed, opposite, D);
    EXPECT_EQ(returnedShift(D), (Shift{0, 0, 0}));
    EXPECT_NEAR(D.meanDifference, 180.0f, 1e-3);
    EXPECT_NEAR(D.margin, 90.0f, 1e-3);  // second = 180, best stays 90
    EXPECT_EQ(D.mapCorrelation, kind == FftSearchKind::plain ? -1.0f : 0.0f);

    // A set at (0.5, 0, 0.5) sets the kept shift.
    Data shifted = d;
    shiftSet(shifted, {0.5, 0.0, 0.5});
    runSearch(kind, state, grid, g, g.MO, shifted, D);
    EXPECT_EQ(returnedShift(D), (Shift{0.5, 0.0, 0.5}));

    // With originFixed only (0, 0, 0) is scored; it lies at 180, so the kept shift returns, with
    // the mean difference at that shift.
    runSearch(kind, state, grid, g, C::originFixed, opposite, D);
    EXPECT_EQ(returnedShift(D), (Shift{0.5, 0.0, 0.5}));
    EXPECT_NEAR(D.meanDifference, meanDifference(opposite, {0.5, 0.0, 0.5}), 0.01);
    EXPECT_EQ(D.mapCorrelation, kind == FftSearchKind::plain ? -1.0f : 0.0f);
    EXPECT_EQ(state.TS(1), 0.5f);
    EXPECT_EQ(state.TS(3), 0.5f);
  }
}

TEST(FftOriginSearch, SingleCandidateAndTiesSetTheMargin) {
  const Group g = decode("P 3 2 1");
  Data d = reflections(g, 8, 64, 6);
  for (float& p : d.PT) p = std::round(p);  // whole degrees keep every difference exact
  d.PA = d.PT;
  const FftGrid grid = gridFor(g, d);
  FftSearchState state;
  OriginShift D;
  // originFixed, every phase 30 degrees off: D.margin = 90 - 30.
  for (float& p : d.PA) p = std::fmod(p + 30.0f, 360.0f);
  D = sxosfft(state, grid, decodedGroup(g), C::originFixed, d.set()).result;
  EXPECT_FLOAT_EQ(D.meanDifference, 30.0f);
  EXPECT_FLOAT_EQ(D.margin, 60.0f);

  // Only reflections with even l: (0, 0, 0) and (0, 0, 0.5) score alike and the later wins.
  Data even;
  for (int32_t i = 0; i < d.NREF(); ++i) {
    if (d.IL[i] % 2 != 0) continue;
    even.IH.push_back(d.IH[i]);
    even.IK.push_back(d.IK[i]);
    even.IL.push_back(d.IL[i]);
    even.ET.push_back(d.ET[i]);
    even.PT.push_back(d.PT[i]);
    even.FA.push_back(d.FA[i]);
  }
  even.PA = even.PT;
  D = sxosfft(state, grid, decodedGroup(g), g.MO, even.set()).result;
  EXPECT_EQ(returnedShift(D), (Shift{0.0, 0.0, 0.5}));
  EXPECT_EQ(D.margin, 0.0f);
}

TEST(FftOriginSearch, AbsentPhasesAndEValuesTakeNoPart) {
  for (const std::string symbol : {"P 21 21 21", "P 1 21 1", "P 1"}) {
    SCOPED_TRACE(symbol);
    const Group g = decode(symbol);
    Data d = reflections(g, 8, 64, 7);
    const Shift s{0.5, 0.0, 0.5};
    shiftSet(d, s);
    // Every third reflection is spoilt, with one of its three values marked absent.
    for (int32_t i = 0; i < d.NREF(); i += 3) {
      d.PA[i] = std::fmod(d.PA[i] + 150.0f, 360.0f);
      if (i % 9 == 0) d.PA[i] = -999.0f;
      if (i % 9 == 3) d.PT[i] = -999.0f;
      if (i % 9 == 6) d.ET[i] = -999.0f;
    }
    FftSearchState state;
    OriginShift D;
    D = sxosfft(state, gridFor(g, d), decodedGroup(g), g.MO, d.set()).result;
    EXPECT_LT(largestResidual(d, returnedShift(D), s), 0.15);
    EXPECT_LT(D.meanDifference, 12.0f);
  }
}

TEST(FftOriginSearch, NoWeightGivesTheNoShiftValueAndNeverNaN) {
  for (const std::string symbol : {"P 21 21 21", "P 1 21 1", "P 41", "P 1", "R 3"}) {
    SCOPED_TRACE(symbol);
    const Group g = decode(symbol);
    const Data base = reflections(g, 6, 36, 8);
    const FftGrid grid = gridFor(g, base);
    Data zeroWeights = base, allAbsent = base, empty;
    for (float& w : zeroWeights.FA) w = 0.0f;
    for (float& p : allAbsent.PA) p = -999.0f;
    for (const Data* d : {&zeroWeights, &allAbsent, &empty}) {
      for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
        FftSearchState state;
        state.TS(1) = 0.25f;
        OriginShift D;
        EXPECT_EQ(runSearch(kind, state, grid, g, g.MO, *d, D), FftSearchStatus::searched);
        EXPECT_EQ(D.meanDifference, kNoShift);
        EXPECT_EQ(returnedShift(D), (Shift{0.25, 0.0, 0.0}));
        for (float field : testdata::fieldsOf(D)) EXPECT_FALSE(std::isnan(field));
        EXPECT_EQ(D.margin, 110.0f);  // no candidate: second 200 - best 90
      }
    }
    // A weight that is not a number spoils every sum it enters, yet yields no shift and no
    // NaN in the result.
    Data spoilt = base;
    spoilt.FA[0] = std::nanf("");
    FftSearchState state;
    OriginShift D;
    D = sxosfftcc(state, grid, decodedGroup(g), g.MO, spoilt.set()).result;
    EXPECT_EQ(D.meanDifference, kNoShift);
    for (size_t i = 1; i < 6; ++i) EXPECT_FALSE(std::isnan(testdata::fieldsOf(D)[i])) << i;
  }
}

TEST(FftOriginSearch, StorageThatCannotBeHadGivesTheResultAtTheKeptShift) {
  const Group p1 = decode("P 1"), p21 = decode("P 1 21 1");
  for (const Group* g : {&p1, &p21}) {
    Data d = reflections(*g, 6, 36, 9);
    shiftSet(d, {0.5, 0.3, 0.0});
    FftGrid huge = gridFor(*g, d);
    huge.NX = huge.NY = 1 << 30;
    FftGrid uneven = gridFor(*g, d);
    uneven.NX = uneven.NY = 12;
    for (const FftGrid* grid : {&huge, &uneven}) {
      for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
        FftSearchState state;
        state.TS(1) = 0.5f;
        OriginShift D;
        EXPECT_EQ(runSearch(kind, state, *grid, *g, g->MO, d, D),
                  FftSearchStatus::noWorkStorage);
        EXPECT_EQ(returnedShift(D), (Shift{0.5, 0.0, 0.0}));
        EXPECT_NEAR(D.meanDifference, meanDifference(d, {0.5, 0.0, 0.0}), 0.01);
        EXPECT_EQ(D.mapCorrelation, kind == FftSearchKind::plain ? -1.0f : 0.0f);
        EXPECT_EQ(D.margin, 0.0f);
      }
    }
  }
  EXPECT_STREQ(kNoWorkStorageMessage, " ** Cannot allocate enough memory for origin shift check");
}

TEST(FftOriginSearch, HostileInputsEndWithoutFault) {
  const Group p1 = decode("P 1"), p41 = decode("P 41"), p212121 = decode("P 21 21 21");
  Data d = reflections(p1, 4, 16, 14);
  d.IH[0] = std::numeric_limits<int32_t>::max();
  d.IK[1] = std::numeric_limits<int32_t>::min();
  d.IL[2] = std::numeric_limits<int32_t>::min();
  d.PT[3] = 1.0e30f;
  const FftGrid grid = gridFor(p1, d);
  std::vector<FftGrid> grids(6, grid);
  grids[1].NZ = std::numeric_limits<int32_t>::min();
  grids[2].ZLO = -1.0e9f;
  grids[3].ZHI = std::nanf("");
  grids[4].NZ = 1;
  grids[5] = FftGrid{};
  for (const Group* g : {&p1, &p41, &p212121}) {
    for (const FftGrid& gr : grids) {
      for (int32_t LY : {g->LY, -1, 0, 100000}) {
        FftSearchState state;
        OriginShift D;
        SetOnReference longer = d.set();
        longer.count += 5;
        const FftSearchOutcome outcome =
            sxosfftcc(state, gr, suite::spaceGroupOf(g->A, LY, 0, g->MO), g->MO, longer);
        const FftSearchStatus status = outcome.status;
        D = outcome.result;
        EXPECT_TRUE(status == FftSearchStatus::searched ||
                    status == FftSearchStatus::noWorkStorage);
        for (float field : testdata::fieldsOf(D)) EXPECT_FALSE(std::isnan(field));
      }
    }
  }
}

// ---- Candidate list of a map ----

std::vector<float> heights(const MapCandidates& list) {
  std::vector<float> h;
  for (int32_t r = 1; r <= list.n; ++r) h.push_back(list.BT(r));
  return h;
}

TEST(MapCandidates, ThresholdIsHalfTheHighestAndLowerEntriesLeave) {
  MapCandidates list;
  list.offer(0.1f, 0.0f, 0.0f, -0.5f);  // below the first threshold of 0
  EXPECT_EQ(list.n, 0);
  list.offer(0.1f, 0.0f, 0.0f, 0.0f);   // a first peak of height 0 is taken
  EXPECT_EQ(heights(list), (std::vector<float>{0.0f}));
  list.offer(0.2f, 0.0f, 0.0f, 10.0f);  // threshold 5: the 0 leaves
  EXPECT_EQ(heights(list), (std::vector<float>{10.0f}));
  list.offer(0.3f, 0.0f, 0.0f, 4.0f);   // below 5: dropped
  list.offer(0.4f, 0.0f, 0.0f, 6.0f);
  list.offer(0.5f, 0.0f, 0.0f, 8.0f);
  EXPECT_EQ(heights(list), (std::vector<float>{10.0f, 6.0f, 8.0f}));
  list.offer(0.6f, 0.0f, 0.0f, 14.0f);  // threshold 7: the 6 leaves, the rest keep their order
  EXPECT_EQ(heights(list), (std::vector<float>{10.0f, 8.0f, 14.0f}));
  EXPECT_EQ(list.BX(1), 0.2f);
  EXPECT_EQ(list.BX(2), 0.5f);
  EXPECT_EQ(list.BX(3), 0.6f);
  EXPECT_EQ(list.next, 4);
  EXPECT_EQ(list.threshold, 7.0f);
}

TEST(MapCandidates, AtTwentyEntriesTheLowestIsReplacedEvenByALowerPeak) {
  MapCandidates list;
  for (int i = 0; i < 20; ++i) list.offer(static_cast<float>(i), 0.0f, 0.0f, 100.0f - i);
  ASSERT_EQ(list.n, 20);
  EXPECT_EQ(list.next, 20);  // the lowest, 81
  list.offer(0.5f, 0.0f, 0.0f, 90.5f);
  EXPECT_EQ(list.n, 20);
  EXPECT_EQ(list.BT(20), 90.5f);
  EXPECT_EQ(list.BX(20), 0.5f);
  EXPECT_EQ(list.next, 19);  // now 82 is the lowest
  list.offer(0.7f, 0.0f, 0.0f, 60.0f);  // lower than every entry, above the threshold 50
  EXPECT_EQ(list.BT(19), 60.0f);
  EXPECT_EQ(list.next, 19);
  list.offer(0.8f, 0.0f, 0.0f, 49.0f);  // below the threshold: dropped
  EXPECT_EQ(list.BT(19), 60.0f);

  // Equal lowest entries: the last of them is the next slot.
  MapCandidates equal;
  for (int i = 0; i < 20; ++i) equal.offer(0.0f, 0.0f, 0.0f, i % 2 == 0 ? 7.0f : 9.0f);
  EXPECT_EQ(equal.next, 19);
  EXPECT_EQ(equal.slotsWritten, 20);
}

TEST(MapCandidates, ManyMapPeaksLeaveAtMostTwentyCandidates) {
  // Random phases against random phases: a map full of noise peaks.
  const Group g = decode("P 1");
  Data d = reflections(g, 8, 64, 12);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> phase(0.0f, 360.0f);
  for (float& p : d.PA) p = phase(rng);
  const FftScan scan = scanOriginShifts(FftSearchKind::plain, gridFor(g, d), decodedGroup(g), g.MO, d.set());
  EXPECT_EQ(scan.n, 20);
  EXPECT_GT(scan.slotsWritten, 0);
  EXPECT_LE(scan.slotsWritten, 20);
}

TEST(FftOriginSearch, LayeredMapSearchesMiddleLayersFromZloBelowOne) {
  // ZLO = 0 and ZSTEP = 0.25: the middle layers lie at 0, 0.25, 0.5 and 0.75. Indices l of
  // 0 and 1 keep the map smooth along c, so the coarse layers still carry the peak.
  const Group g = decode("P 1");
  Data d = reflections(g, 6, 40, 13, 1);
  FftGrid grid = gridFor(g, d);
  grid.ZLO = 0.0f;
  grid.ZHI = 1.0f;
  grid.NZ = 5;
  struct Case {
    double z, expected;
  };
  for (const Case c : {Case{0.75, -0.25}, Case{0.5, 0.5}, Case{0.9, -0.1}, Case{0.1, 0.1}}) {
    SCOPED_TRACE(c.z);
    Data set = d;
    shiftSet(set, {0.1, 0.3, c.z});
    FftSearchState state;
    OriginShift D;
    D = sxosfft(state, grid, decodedGroup(g), g.MO, set.set()).result;
    EXPECT_NEAR(D.shift[0], 0.1f, 0.02);
    EXPECT_NEAR(D.shift[1], 0.3f, 0.02);
    EXPECT_NEAR(D.shift[2], c.expected, 0.03);
  }
}

// ---- Repeated images ----

TEST(ExpandImages, RepeatedImagesAreDroppedOnlyWithinTheLeadingRunOfTheReflection) {
  const MapLayout layout{MapAxis::layer, 16, 16, 1};
  const std::vector<float> one = {1.0f}, pt = {10.0f}, pa = {40.0f};
  const auto entries = [&](const Group& g, Index r) {
    const std::vector<int32_t> h = {r.h}, k = {r.k}, l = {r.l};
    return expandImages(decodedGroup(g),
                        {.count = 1, .h = h, .k = k, .l = l, .referencePhase = pt, .setPhase = pa,
                         .weight = one, .e = one},
                        layout);
  };
  // P 1 21 1: the twofold maps (2, 0, 3) onto its own Friedel mate, right after the identity.
  const Group p21 = decode("P 1 21 1");
  EXPECT_EQ(entries(p21, {2, 1, 3}).count(), 2);
  const ExpandedList special = entries(p21, {2, 0, 3});
  ASSERT_EQ(special.count(), 1);
  EXPECT_FLOAT_EQ(special.A[0], std::cos(30.0f * 0.0174533f));
  EXPECT_FLOAT_EQ(special.B[0], std::sin(30.0f * 0.0174533f));
  EXPECT_EQ(special.P[0], 2 * (2 + 16 * 0));

  // P 4: (2, 1, 0) has four images in two pairs; the pair member that follows a different
  // image is kept, so (h, k) = (-1, 2) carries two entries of opposite sigma.
  const Group p4 = decode("P 4");
  const ExpandedList hk0 = entries(p4, {2, 1, 0});
  int32_t ofFirst = 0, ofOther = 0;
  float sigmaSum = 0.0f;
  for (int32_t j = 0; j < hk0.count(); ++j) {
    EXPECT_EQ(hk0.L[j], 0);
    if (hk0.H[j] == 2 && hk0.K[j] == 1) ++ofFirst;
    if (hk0.H[j] == -1 && hk0.K[j] == 2) {
      ++ofOther;
      sigmaSum += hk0.B[j];
    }
  }
  EXPECT_EQ(ofFirst, 1);
  EXPECT_EQ(ofOther, 2);
  EXPECT_FLOAT_EQ(sigmaSum, 0.0f);
  EXPECT_EQ(entries(p4, {2, 1, 3}).count(), 4);
}

// ---- The split form ----

// A run of sets: some shifted by permitted shifts, some opposite to the reference, and some
// without weight, which nothing fits, so that they return the shift kept from the set before.
std::vector<Data> setsOfACycle(const Group& g, uint32_t seed) {
  const Data base = reflections(g, 7, 49, seed);
  enum Kind { shifted0, shifted1, shifted2, opposite, noWeight };
  const std::vector<Shift> shifts = {{0.5, 0.37, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.91, 0.5}};
  std::vector<Data> sets;
  for (Kind kind : {shifted0, opposite, noWeight, shifted1, noWeight, shifted2, opposite,
                    noWeight, shifted0}) {
    Data d = base;
    if (kind == opposite) {
      for (float& p : d.PA) p = std::fmod(p + 180.0f, 360.0f);
    } else if (kind == noWeight) {
      for (float& w : d.FA) w = 0.0f;
    } else {
      shiftSet(d, shifts[static_cast<size_t>(kind)]);
    }
    sets.push_back(d);
  }
  return sets;
}

TEST(FftOriginSearch, SplitFormMatchesSerialCallsBitForBit) {
  for (const std::string symbol : {"P 1 21 1", "P 21 21 21", "P 1"}) {
    for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
      SCOPED_TRACE(symbol);
      const Group g = decode(symbol);
      const std::vector<Data> sets = setsOfACycle(g, 21);
      const FftGrid grid = gridFor(g, sets[0]);
      // originFixed: the zero shift alone.
      const suite::OriginClass MO = symbol == "P 21 21 21" ? suite::OriginClass::originFixed : g.MO;

      FftSearchState serial;
      std::vector<OriginShift> serialD(sets.size());
      std::vector<FftSearchState> serialStates;
      for (size_t i = 0; i < sets.size(); ++i) {
        runSearch(kind, serial, grid, g, MO, sets[i], serialD[i]);
        serialStates.push_back(serial);
      }

      std::vector<FftScan> scans(sets.size());
      suite::parallelFor(static_cast<int32_t>(sets.size()), [&](int32_t i) {
        const Data& d = sets[static_cast<size_t>(i)];
        scans[static_cast<size_t>(i)] = scanOriginShifts(kind, grid, decodedGroup(g), MO, d.set());
      });
      FftSearchState split;
      int kept = 0;
      for (size_t i = 0; i < sets.size(); ++i) {
        const Data& d = sets[i];
        const OriginShift D = settleOriginShift(split, scans[i], d.set());
        if (!scans[i].shiftChosen) ++kept;
        EXPECT_EQ(std::memcmp(&D, &serialD[i], sizeof D), 0) << "set " << i;
        EXPECT_EQ(std::memcmp(&split, &serialStates[i], sizeof split), 0) << "set " << i;
      }
      EXPECT_GE(kept, 3);
    }
  }
}

}  // namespace
}  // namespace mirtane
