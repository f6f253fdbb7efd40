#include "mirtane/triclinic_origin_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/angle_constants.hpp"
#include "foundation/lanes.hpp"
#include "foundation/words.hpp"

namespace mirtane {
namespace {

constexpr float kLeastWeight = 0.1f;       // weight sum below which the search gives up
constexpr float kLeastDecrease = 0.0001f;  // stage one goes on while its sum falls by more
constexpr int kRefinements = 4;            // stage-two iterations over all reflections
// A normal matrix whose determinant is this small against the product of its diagonal has
// fewer independent directions than unknowns.
constexpr float kSingular = 1.0e-6f;

// The trials run side by side, W at a time, one per lane of a vector, so that every lane keeps
// its own sums in reflection order and gives the bits of a trial run alone, whatever W is.
constexpr int kMostLanes = 16;
template <int W>
using TrialLanes = typename suite::LaneTypes<W>::Float;  // one value of each of W trials
template <int W>
using TrialMask = typename suite::LaneTypes<W>::Int;  // per trial: all bits set or none

// Every lane zero plus s (a -0 enters as +0).
template <int W>
SUITE_LANES_INLINE void splat(float s, TrialLanes<W>& out) {
  out = TrialLanes<W>{} + s;
}

// The valid reflections as the passes read them, in reflection order: indices as floats,
// 999 + d and 999.5 + d (d the phase difference in cycles), the weight and weight times index.
struct Terms {
  std::vector<float> h, k, l, c999, c9995, f, fh, fk, fl, diff, e2;
  size_t size() const { return f.size(); }
  void reserve(size_t n) {
    for (auto* v : {&h, &k, &l, &c999, &c9995, &f, &fh, &fk, &fl, &diff, &e2}) v->reserve(n);
  }
  void add(int32_t hi, int32_t ki, int32_t li, float referencePhase, float setPhase, float weight,
           float e) {
    const float d = (referencePhase - setPhase) * suite::kDegToCycles;
    h.push_back(static_cast<float>(hi)), k.push_back(static_cast<float>(ki));
    l.push_back(static_cast<float>(li)), c999.push_back(999.0f + d), c9995.push_back(999.5f + d);
    f.push_back(weight), fh.push_back(weight * static_cast<float>(hi));
    fk.push_back(weight * static_cast<float>(ki)), fl.push_back(weight * static_cast<float>(li));
    diff.push_back(referencePhase - setPhase), e2.push_back(e);
  }
};

// Everything the trials share: the reflections of all valid (all), of the zone h = 0 (zone)
// and of h = +-1 (unit), the scaled 2 x 2 and inverted 3 x 3 normal matrices in B(1..3) and
// B(10..15), the weight sum B(17), the E^2 sum.
struct Setup {
  Terms all, zone, unit;
  suite::Words<24> B;
  int32_t Kmax = 0, Lmax = 0;
  float e2Sum = 0.0f;
};

// |v| of an index, held in 32 bits.
int32_t magnitude(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v < 0 ? -v : v, INT32_MAX));
}

float squareSum(float f, int64_t a, int64_t b) { return f * static_cast<float>(a * b); }

// Fills the reflection terms and the normal sums; false when the weight sum is below 0.1 or a
// normal matrix is singular.
bool setUp(const SetOnReference& in, bool mapCorrelation, Setup& s) {
  const int32_t n = in.usable(mapCorrelation);
  s.all.reserve(static_cast<size_t>(n));
  suite::Words<24>& B = s.B;
  for (int32_t i = 0; i < n; ++i) {
    if (!in.takesPart(static_cast<size_t>(i))) continue;
    const int64_t h = in.h[i], k = in.k[i], l = in.l[i];
    const float f = in.weight[i];
    const float e = mapCorrelation ? in.e[i] * in.e[i] : 0.0f;
    const float pt = in.referencePhase[i], pa = in.setPhase[i];
    s.all.add(in.h[i], in.k[i], in.l[i], pt, pa, f, e);
    if (mapCorrelation) s.e2Sum += e;
    B(17) += f;
    B(7) += squareSum(f, h, h), B(8) += squareSum(f, h, k), B(4) += squareSum(f, h, l);
    B(9) += squareSum(f, k, k), B(5) += squareSum(f, k, l), B(6) += squareSum(f, l, l);
    if (h == 0) {
      s.zone.add(in.h[i], in.k[i], in.l[i], pt, pa, f, e);
      B(1) += squareSum(f, k, k), B(2) += squareSum(f, k, l), B(3) += squareSum(f, l, l);
      s.Kmax = std::max(s.Kmax, magnitude(k));
      s.Lmax = std::max(s.Lmax, magnitude(l));
    }
    if (h == 1 || h == -1) s.unit.add(in.h[i], in.k[i], in.l[i], pt, pa, f, e);
  }
  if (!(B(17) >= kLeastWeight) || !std::isfinite(B(17))) return false;
  const float det2 = B(1) * B(3) - B(2) * B(2);
  if (!std::isfinite(det2) || !(std::fabs(det2) > kSingular * std::fabs(B(1) * B(3)))) return false;
  B(1) /= det2, B(2) /= det2, B(3) /= det2;
  // The 3 x 3 matrix (1,1) B(7), (1,2) B(8), (1,3) B(4), (2,2) B(9), (2,3) B(5), (3,3) B(6),
  // inverted by cofactors with the determinant expanded along the first row.
  const float c11 = B(9) * B(6) - B(5) * B(5);
  const float c12 = B(5) * B(4) - B(8) * B(6);
  const float c13 = B(8) * B(5) - B(9) * B(4);
  const float det3 = B(7) * c11 + B(8) * c12 + B(4) * c13;
  if (!std::isfinite(det3) || !(std::fabs(det3) > kSingular * std::fabs(B(7) * B(9) * B(6))))
    return false;
  B(10) = c11 / det3;
  B(11) = c12 / det3;
  B(12) = c13 / det3;
  B(13) = (B(7) * B(6) - B(4) * B(4)) / det3;
  B(14) = (B(8) * B(4) - B(7) * B(5)) / det3;
  B(15) = (B(7) * B(9) - B(8) * B(8)) / det3;
  for (int32_t j = 1; j <= 15; ++j)
    if (!std::isfinite(B(j))) return false;
  return true;
}

// One block of trials: starting shifts in, refined shifts and their mean difference out.
struct TrialBlock {
  int count = 0;  // lanes that hold real trials
  float y0[kMostLanes] = {}, z0[kMostLanes] = {};
  float x[kMostLanes] = {}, y[kMostLanes] = {}, z[kMostLanes] = {}, m[kMostLanes] = {};
};

// Stage one: (y, z) from the zone h = 0, each lane until its weighted residual sum stops
// falling by more than 0.0001 (or is no number).
template <int W>
SUITE_LANES_INLINE void stageOne(const Setup& s, TrialLanes<W>& y, TrialLanes<W>& z, int count,
                                 int64_t& terms) {
  using Lanes = TrialLanes<W>;
  using LaneMask = TrialMask<W>;
  const Terms& t = s.zone;
  const size_t n = t.size();
  Lanes prev, B1, B2, B3;
  splat<W>(9.0e9f, prev), splat<W>(s.B(1), B1), splat<W>(s.B(2), B2), splat<W>(s.B(3), B3);
  LaneMask active = LaneMask{} - 1;
  for (;;) {
    bool any = false;
    for (int lane = 0; lane < W; ++lane) any = any || active[lane] != 0;
    if (!any) return;
    for (int lane = 0; lane < count; ++lane)
      if (active[lane] != 0) terms += static_cast<int64_t>(n);
    Lanes SR{}, Gy{}, Gz{};
    for (size_t i = 0; i < n; ++i) {
      const Lanes q = t.k[i] * y + t.l[i] * z;
      Lanes whole;
      suite::truncateLanes(t.c9995[i] - q, whole);
      const Lanes r = (t.c999[i] - q) - whole;
      SR += t.f[i] * (r * r);
      Gy += t.fk[i] * r;
      Gz += t.fl[i] * r;
    }
    // A sum that is no number, or runs away below every float, ends the lane too.
    const LaneMask goOn = active & (SR <= prev - kLeastDecrease) & (SR >= -3.0e38f);
    active = goOn;
    prev = goOn ? SR : prev;
    const Lanes ny = y + (B3 * Gy - B2 * Gz);
    const Lanes nz = z + (B1 * Gz - B2 * Gy);
    y = goOn ? ny : y;
    z = goOn ? nz : z;
  }
}

// Start value of x from the reflections with h = +-1, lane by lane (the trigonometry is scalar).
template <int W>
SUITE_LANES_INLINE void startX(const Setup& s, const TrialLanes<W>& y, const TrialLanes<W>& z,
                               TrialLanes<W>& x, int count, int64_t& terms) {
  using Lanes = TrialLanes<W>;
  const Terms& t = s.unit;
  const size_t n = t.size();
  x = Lanes{};
  if (n == 0) return;
  for (int lane = 0; lane < count; ++lane) {
    const float yl = y[lane], zl = z[lane];
    float C = 0.0f, S = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      const float angle =
          t.h[i] * (t.diff[i] - 360.0f * (t.k[i] * yl + t.l[i] * zl)) * suite::kDegToRad;
      C += t.f[i] * std::cos(angle);
      S += t.f[i] * std::sin(angle);
    }
    x[lane] = std::atan2(S, C) * suite::kRadToCycles;
    terms += static_cast<int64_t>(n);
  }
}

// Stage two: four joint refinements of (x, y, z) over all valid reflections.
template <int W>
SUITE_LANES_INLINE void stageTwo(const Setup& s, TrialLanes<W>& x, TrialLanes<W>& y,
                                 TrialLanes<W>& z, int count, int64_t& terms) {
  using Lanes = TrialLanes<W>;
  const Terms& t = s.all;
  const size_t n = t.size();
  Lanes B10, B11, B12, B13, B14, B15;
  splat<W>(s.B(10), B10), splat<W>(s.B(11), B11), splat<W>(s.B(12), B12);
  splat<W>(s.B(13), B13), splat<W>(s.B(14), B14), splat<W>(s.B(15), B15);
  for (int pass = 0; pass < kRefinements; ++pass) {
    Lanes Gx{}, Gy{}, Gz{};
    for (size_t i = 0; i < n; ++i) {
      const Lanes q = t.h[i] * x + t.k[i] * y + t.l[i] * z;
      Lanes whole;
      suite::truncateLanes(t.c9995[i] - q, whole);
      const Lanes r = (t.c999[i] - q) - whole;
      Gx += t.fh[i] * r;
      Gy += t.fk[i] * r;
      Gz += t.fl[i] * r;
    }
    const Lanes dx = B10 * Gx + B11 * Gy + B12 * Gz;
    const Lanes dy = B11 * Gx + B13 * Gy + B14 * Gz;
    const Lanes dz = B12 * Gx + B14 * Gy + B15 * Gz;
    x += dx, y += dy, z += dz;
  }
  terms += static_cast<int64_t>(kRefinements) * count * static_cast<int64_t>(n);
}

// Evaluation: 360 times the weighted mean distance of d - q from the nearest whole number.
template <int W>
SUITE_LANES_INLINE void evaluate(const Setup& s, const TrialLanes<W>& x, const TrialLanes<W>& y,
                                 const TrialLanes<W>& z, TrialLanes<W>& m, int count,
                                 int64_t& terms) {
  using Lanes = TrialLanes<W>;
  using LaneMask = TrialMask<W>;
  const Terms& t = s.all;
  const size_t n = t.size();
  Lanes sum{};
  for (size_t i = 0; i < n; ++i) {
    const Lanes q = t.h[i] * x + t.k[i] * y + t.l[i] * z;
    Lanes whole;
    suite::truncateLanes(t.c9995[i] - q, whole);
    const Lanes r = (t.c999[i] - q) - whole;
    const LaneMask distanceBits = __builtin_bit_cast(LaneMask, r) & 0x7fffffff;
    sum += t.f[i] * __builtin_bit_cast(Lanes, distanceBits);
  }
  m = 360.0f * sum / s.B(17);
  terms += static_cast<int64_t>(count) * static_cast<int64_t>(n);
}

// The trials of one block, W lanes wide, from their starting shifts to their mean differences.
template <int W>
SUITE_LANES_INLINE void runBlock(const Setup& s, TrialBlock& b, int64_t& terms) {
  using Lanes = TrialLanes<W>;
  Lanes x{}, y{}, z{}, m{};
  for (int lane = 0; lane < W; ++lane) y[lane] = b.y0[lane], z[lane] = b.z0[lane];
  stageOne<W>(s, y, z, b.count, terms);
  startX<W>(s, y, z, x, b.count, terms);
  stageTwo<W>(s, x, y, z, b.count, terms);
  evaluate<W>(s, x, y, z, m, b.count, terms);
  for (int lane = 0; lane < W; ++lane)
    b.x[lane] = x[lane], b.y[lane] = y[lane], b.z[lane] = z[lane], b.m[lane] = m[lane];
}

// Blocks of 16 trials for processors with 512-bit vectors, of 8 for AVX2 and the baseline
// processor; all give the same bits (no fused operations, lanes independent).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f"))) void runWideTrials(const Setup& s, TrialBlock& b,
                                                      int64_t& terms) {
  runBlock<16>(s, b, terms);
}
__attribute__((target_clones("avx2", "default"))) void runTrials(const Setup& s, TrialBlock& b,
                                                                 int64_t& terms) {
  runBlock<8>(s, b, terms);
}
bool wideLanes() { return __builtin_cpu_supports("avx512f"); }
#else
void runWideTrials(const Setup& s, TrialBlock& b, int64_t& terms) { runBlock<16>(s, b, terms); }
void runTrials(const Setup& s, TrialBlock& b, int64_t& terms) { runBlock<8>(s, b, terms); }
bool wideLanes() { return false; }
#endif

// The E^2-weighted map correlation in percent of one trial's shift (scalar: cosines per term).
float mapCorrelationOf(const Setup& s, float x, float y, float z) {
  const Terms& t = s.all;
  float sum = 0.0f;
  for (size_t i = 0; i < t.size(); ++i) {
    const float q = t.h[i] * x + t.k[i] * y + t.l[i] * z;
    const float r = (t.c999[i] - q) - std::trunc(t.c9995[i] - q);
    sum += t.e2[i] * std::cos(suite::kCyclesToRad * std::fabs(r));
  }
  return s.e2Sum != 0.0f ? 100.0f * (sum / s.e2Sum) : 0.0f;
}

}  // namespace

void TrialStarts::next(float& y, float& z) {
  s1 = (3613 * s1 + 45289) % 214326;
  s2 = (1366 * s2 + 150889) % 714025;
  y = static_cast<float>(s1) * 2.9316023e-05f;
  z = static_cast<float>(s2) * 8.799671e-06f;
}

int64_t triclinicTrialCount(int32_t Kmax, int32_t Lmax) {
  const float product = static_cast<float>(20 * static_cast<int64_t>(Kmax) * Lmax);
  const float count = std::trunc(product + 1.1f);
  return count >= 1.0f ? static_cast<int64_t>(std::min(count, 4.0e18f)) : 1;
}

bool triclinicSearch(const SetOnReference& in, bool mapCorrelation, OriginShift& D,
                     TriclinicWork* work, int32_t lanes) {
  try {
    Setup s;
    if (!setUp(in, mapCorrelation, s)) {
      D.meanDifference = kNoShift;
      return true;
    }
    const int64_t trials = triclinicTrialCount(s.Kmax, s.Lmax);
    TrialStarts starts;
    float best = kNoShift;
    int64_t terms = 0;
    if (lanes != 8 && lanes != kMostLanes) lanes = kMostLanes;
    if (lanes == kMostLanes && !wideLanes()) lanes = 8;
    for (int64_t first = 0; first < trials; first += lanes) {
      TrialBlock b;
      b.count = static_cast<int>(std::min<int64_t>(lanes, trials - first));
      for (int lane = 0; lane < b.count; ++lane) starts.next(b.y0[lane], b.z0[lane]);
      for (int lane = b.count; lane < lanes; ++lane) b.y0[lane] = b.y0[0], b.z0[lane] = b.z0[0];
      if (lanes == kMostLanes) {
        runWideTrials(s, b, terms);
      } else {
        runTrials(s, b, terms);
      }
      for (int lane = 0; lane < b.count; ++lane) {
        if (!(b.m[lane] < best)) continue;
        best = b.m[lane];
        D.shift = {b.x[lane], b.y[lane], b.z[lane]};
        D.mapCorrelation =
            mapCorrelation ? mapCorrelationOf(s, b.x[lane], b.y[lane], b.z[lane]) : -1.0f;
      }
    }
    D.meanDifference = best;
    if (work != nullptr) *work = TriclinicWork{trials, terms};
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace mirtane
