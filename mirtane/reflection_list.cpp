#include "mirtane/reflection_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "foundation/rounding.hpp"
#include "mirtane/set_on_reference.hpp"

namespace mirtane {
namespace {

// A key range this many times the list length (or the floor below) still counts cheaply;
// beyond it the order is found by comparison instead, with the same stable result.
constexpr int64_t kCountingRangePerEntry = 8;
constexpr int64_t kCountingRangeFloor = 4096;

// (h, k, l) with |h|, |k|, |l| below 2^20 as one number that orders as the triple (l, k, h)
// does, l first; the Friedel mate packs to the negated number, so the upper half (l > 0; or
// l = 0 and k > 0; or l = k = 0 and h >= 0) is exactly the packed numbers not below zero.
constexpr int64_t kStepK = int64_t{1} << 21;
constexpr int64_t kStepL = int64_t{1} << 42;

int64_t packed(int64_t h, int64_t k, int64_t l) { return l * kStepL + k * kStepK + h; }

void unpack(int64_t p, int32_t& h, int32_t& k, int32_t& l) {
  const int64_t pl = (p + kStepL / 2) >> 42;
  const int64_t rest = p - pl * kStepL;
  const int64_t pk = (rest + kStepK / 2) >> 21;
  h = static_cast<int32_t>(rest - pk * kStepK);
  k = static_cast<int32_t>(pk);
  l = static_cast<int32_t>(pl);
}

// Rotations with entries -1, 0 and 1 only, as the space-group table gives them: for indices
// below 2^18 every product and sum of the image is then a whole number that a 32-bit float
// holds exactly, so integer arithmetic gives the same image. Packing is linear, so the packed
// image of (h, k, l) is h U1 + k U2 + l U3, Ui the packed image of the i-th unit index vector
// (row i of the rotation).
constexpr int64_t kExactIndex = int64_t{1} << 18;

struct PackedRotation {
  int64_t U1, U2, U3;
};

// The rotations packed; empty when an entry is not -1, 0 or 1.
std::vector<PackedRotation> packedRotations(const std::vector<suite::SymOp>& ops) {
  std::vector<PackedRotation> unit;
  for (const suite::SymOp& op : ops) {
    for (const float e : op.R)
      if (!(e == -1.0f || e == 0.0f || e == 1.0f)) return {};
    const auto w = [&op](int row, int col) { return static_cast<int64_t>(op.r(row, col)); };
    unit.push_back({packed(w(1, 1), w(1, 2), w(1, 3)), packed(w(2, 1), w(2, 2), w(2, 3)),
                    packed(w(3, 1), w(3, 2), w(3, 3))});
  }
  return unit;
}

// MOD(x, 360) with the sign of x, as fmodf gives it. Below 2^24 in size the quotient in double
// precision is never rounded across a whole number (x is a float), and x - 360 q is the exact
// remainder, which a float holds (a zero takes the sign of x, as from fmodf); larger values
// and non-numbers go to fmodf itself.
float turnRemainder(float x) {
  if (!(std::fabs(x) < 16777216.0f)) return std::fmod(x, 360.0f);
  const double d = x;
  return std::copysign(static_cast<float>(d - 360.0 * std::trunc(d / 360.0)), x);
}

// A phase written below zero (as lists written -180..180 hold it) as the same angle written
// 0..360: exact in double precision and rounded once, so it is the float the angle written
// the other way reads as.
float angleFromZeroUp(float phi) {
  if (!(phi < 0.0f)) return phi;
  return static_cast<float>(std::fmod(static_cast<double>(phi), 360.0) + 360.0);
}

// The phase of a reflection whose standard equivalent came with sign s (+1 for a rotation
// image, -1 for a Friedel mate): folded into 0.5 .. 360.5, negated first for a Friedel mate.
// A phase below the absent marker is no angle and stays as it is.
float adjustedPhase(float s, float phi) {
  if (!(phi >= kAbsentPhase)) return phi;
  return turnRemainder(s * angleFromZeroUp(phi) + 719.5f) + 0.5f;
}

// The standard equivalent of one reflection and its adjusted phase, for rotations of whole
// unit entries and indices below 2^18. Every image not below the best so far becomes the best
// with its sign; the phase follows the last such image.
void standardiseExact(const std::vector<PackedRotation>& ops, int32_t& H, int32_t& K,
                      int32_t& L, float& P) {
  const int64_t h = H, k = K, l = L;
  int64_t best = packed(h, k, l);
  int32_t sign = 0;  // 0: no image taken (no operators)
  for (const PackedRotation& r : ops) {
    const int64_t x = h * r.U1 + k * r.U2 + l * r.U3;
    const bool upper = x >= 0;
    const int64_t image = upper ? x : -x;
    const bool taken = image >= best;
    best = taken ? image : best;
    sign = taken ? (upper ? 1 : -1) : sign;
  }
  unpack(best, H, K, L);
  if (sign != 0) P = adjustedPhase(static_cast<float>(sign), P);
}

// (l, k, h) of the image not below (l, k, h) of the best, l first.
bool notBelow(int64_t h, int64_t k, int64_t l, int64_t bh, int64_t bk, int64_t bl) {
  if (l != bl) return l > bl;
  if (k != bk) return k > bk;
  return h >= bh;
}

// The standard equivalent of one reflection and its adjusted phase, for any rotations and
// indices: the images in float arithmetic, each component rounded to the nearest integer.
void standardiseRounded(const std::vector<suite::SymOp>& ops, int32_t& H, int32_t& K,
                        int32_t& L, float& P) {
  const float h = static_cast<float>(H), k = static_cast<float>(K), l = static_cast<float>(L);
  int64_t bh = H, bk = K, bl = L;
  float sign = 0.0f;
  for (const suite::SymOp& op : ops) {
    const suite::IndexImage im = suite::imageOf(op, h, k, l);
    int64_t ih = suite::nint(im.h);
    int64_t ik = suite::nint(im.k);
    int64_t il = suite::nint(im.l);
    float s = 1.0f;
    if (!suite::inUpperHalf(ih, ik, il)) {
      ih = -ih;
      ik = -ik;
      il = -il;
      s = -1.0f;
    }
    if (!notBelow(ih, ik, il, bh, bk, bl)) continue;
    bh = ih;
    bk = ik;
    bl = il;
    sign = s;
  }
  H = static_cast<int32_t>(bh);
  K = static_cast<int32_t>(bk);
  L = static_cast<int32_t>(bl);
  if (sign != 0.0f) P = adjustedPhase(sign, P);
}

bool exactIndices(int32_t h, int32_t k, int32_t l) {
  return std::abs(int64_t{h}) < kExactIndex && std::abs(int64_t{k}) < kExactIndex &&
         std::abs(int64_t{l}) < kExactIndex;
}

// The most key values a counting pass over n entries takes on (joined keys stay in 32 bits).
int64_t countLimit(size_t n) {
  const int64_t perList = kCountingRangePerEntry * static_cast<int64_t>(std::min<size_t>(n, INT32_MAX));
  return std::min<int64_t>(std::max(kCountingRangeFloor, perList), INT32_MAX);
}

// The smallest and the largest of the first n (at least one) values, in one branch-free pass.
std::pair<int32_t, int32_t> valueRange(std::span<const int32_t> v, size_t n) {
  int32_t lo = v[0], hi = v[0];
  for (size_t i = 1; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  return {lo, hi};
}

// Whether keys from lo to hi are few enough to be counted for a list of n entries.
bool countable(int64_t lo, int64_t hi, size_t n) { return hi - lo < countLimit(n); }

// Whether keys joined from parts of these numbers of values can be counted.
bool joinable(std::initializer_list<int64_t> widths, size_t n) {
  const int64_t limit = countLimit(n);
  int64_t product = 1;
  for (const int64_t w : widths) {
    if (w > limit / product) return false;
    product *= w;
  }
  return true;
}

// One stable pass over the first n entries: `to` receives the entry numbers of `from` in
// ascending order of their keys, those of equal key in their order in `from`. Counting when
// the keys lie close together, else a stable comparison sort with the same result.
void stablePass(std::span<const int32_t> key, const std::vector<int32_t>& from,
                std::vector<int32_t>& to, size_t n, SortWork& work) {
  const auto [lo, hi] = valueRange(key, n);
  if (!countable(lo, hi, n)) {
    std::copy_n(from.begin(), n, to.begin());
    std::stable_sort(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](int32_t a, int32_t b) {
                       return key[static_cast<size_t>(a)] < key[static_cast<size_t>(b)];
                     });
    return;
  }
  std::vector<int32_t>& next = work.next;
  next.assign(static_cast<size_t>(hi - lo + 1), 0);
  for (size_t i = 0; i < n; ++i) ++next[static_cast<size_t>(key[i] - lo)];
  int32_t below = 0;
  for (int32_t& c : next) {
    const int32_t count = c;
    c = below;
    below += count;
  }
  for (size_t i = 0; i < n; ++i) {
    const int32_t e = from[i];
    to[static_cast<size_t>(next[static_cast<size_t>(key[static_cast<size_t>(e)] - lo)]++)] = e;
  }
}

// Puts the first n entries of `a` into the order `order`: a(i) becomes the old a(order(i)).
template <typename T>
void gather(std::span<T> a, const std::vector<int32_t>& order, size_t n, std::vector<T>& work) {
  std::copy_n(a.begin(), n, work.begin());
  for (size_t i = 0; i < n; ++i) a[i] = work[static_cast<size_t>(order[i])];
}

// The first n values of an index array with their smallest value and the number of values
// from the smallest to the largest.
struct Span {
  std::span<const int32_t> v;
  int64_t lo = 0, width = 0;
};

Span spanOf(std::span<const int32_t> v, size_t n) {
  const auto [lo, hi] = valueRange(v, n);
  return {v.first(n), lo, int64_t{hi} - lo + 1};
}

// key(i) = (major(i) - its smallest) x width of minor + minor(i) - its smallest: orders as the
// pair (major, minor). For joined widths within what can be counted, so within 32 bits.
void joinKeys(const Span& major, const Span& minor, std::vector<int32_t>& key) {
  for (size_t i = 0; i < major.v.size(); ++i)
    key[i] = static_cast<int32_t>((major.v[i] - major.lo) * minor.width + (minor.v[i] - minor.lo));
}

// Takes the work storage for lists of n entries, storage already there kept, and numbers the
// entries 0 .. n-1 in their input order.
void prepare(SortWork& work, size_t n) {
  for (auto* v : {&work.order, &work.dest, &work.key, &work.whole})
    if (v->size() < n) v->resize(n);
  if (work.real.size() < n) work.real.resize(n);
  work.next.reserve(static_cast<size_t>(kCountingRangeFloor));
  std::iota(work.order.begin(), work.order.begin() + static_cast<std::ptrdiff_t>(n), 0);
}

// Moves the first n entries of the three index and three float arrays of a list into the order
// that work.dest gives.
void gatherList(SortWork& work, size_t n, std::span<int32_t> I1, std::span<int32_t> I2,
                std::span<int32_t> I3, std::span<float> R1, std::span<float> R2,
                std::span<float> R3) {
  for (std::span<int32_t> a : {I1, I2, I3}) gather(a, work.dest, n, work.whole);
  for (std::span<float> a : {R1, R2, R3}) gather(a, work.dest, n, work.real);
}

}  // namespace

void ReferenceList::resize(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0));
  for (auto* v : {&h, &k, &l}) v->resize(size, 0);
  for (auto* v : {&amplitude, &amplitudeSigma, &phase, &sqrtEpsilon, &stolSquared, &normalisedE})
    v->resize(size, 0.0f);
  NREF = static_cast<int32_t>(size);
}

void SetList::resize(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0));
  for (auto* v : {&h, &k, &l}) v->resize(size, 0);
  for (auto* v : {&amplitude, &figureOfMerit, &phase}) v->resize(size, 0.0f);
  NCUR = static_cast<int32_t>(size);
}

void stanin(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
            std::span<int32_t> K, std::span<int32_t> L, std::span<float> P) {
  const std::vector<suite::SymOp>& ops = group.ops;
  const std::vector<PackedRotation> unit = packedRotations(ops);
  const bool wholeUnits = unit.size() == ops.size();
  const size_t n = std::min({static_cast<size_t>(std::max(N, 0)), H.size(), K.size(), L.size(),
                             P.size()});
  for (size_t i = 0; i < n; ++i) {
    if (wholeUnits && exactIndices(H[i], K[i], L[i]))
      standardiseExact(unit, H[i], K[i], L[i], P[i]);
    else
      standardiseRounded(ops, H[i], K[i], L[i], P[i]);
  }
}

void sxis(int32_t N, std::span<int32_t> I1, std::span<int32_t> I2, std::span<int32_t> I3,
          std::span<float> R1, std::span<float> R2, std::span<float> R3, SortWork& work) {
  const size_t n = std::min({static_cast<size_t>(std::max(N, 0)), I1.size(), I2.size(),
                             I3.size(), R1.size(), R2.size(), R3.size()});
  if (n == 0) return;
  prepare(work, n);
  stablePass(I1, work.order, work.dest, n, work);
  gatherList(work, n, I1, I2, I3, R1, R2, R3);
}

void sxis(int32_t N, std::span<int32_t> I1, std::span<int32_t> I2, std::span<int32_t> I3,
          std::span<float> R1, std::span<float> R2, std::span<float> R3) {
  SortWork work;
  sxis(N, I1, I2, I3, R1, R2, R3, work);
}

// The three sxis passes by h, by k and by l are done on the entry numbers alone, and every
// array is moved once, into the order they give. Where the indices span few values, h and k
// (or all three) are joined into one key, l the most significant: one stable pass by the
// joined key gives the order of the passes by its parts.
void canonicalise(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
                  std::span<int32_t> K, std::span<int32_t> L, std::span<float> R1,
                  std::span<float> R2, std::span<float> P, SortWork& work) {
  stanin(N, group, H, K, L, P);
  const size_t n = std::min({static_cast<size_t>(std::max(N, 0)), H.size(), K.size(), L.size(),
                             R1.size(), R2.size(), P.size()});
  if (n == 0) return;
  prepare(work, n);
  const Span h = spanOf(H, n), k = spanOf(K, n), l = spanOf(L, n);
  if (joinable({h.width, k.width, l.width}, n)) {
    joinKeys(k, h, work.key);
    joinKeys(l, {work.key, 0, h.width * k.width}, work.key);
    stablePass(work.key, work.order, work.dest, n, work);
  } else if (joinable({h.width, k.width}, n)) {
    joinKeys(k, h, work.key);
    stablePass(work.key, work.order, work.dest, n, work);
    stablePass(L, work.dest, work.order, n, work);
    std::swap(work.order, work.dest);
  } else {
    stablePass(H, work.order, work.dest, n, work);
    stablePass(K, work.dest, work.order, n, work);
    stablePass(L, work.order, work.dest, n, work);
  }
  gatherList(work, n, H, K, L, R1, R2, P);
}

void canonicalise(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
                  std::span<int32_t> K, std::span<int32_t> L, std::span<float> R1,
                  std::span<float> R2, std::span<float> P) {
  SortWork work;
  canonicalise(N, group, H, K, L, R1, R2, P, work);
}

}  // namespace mirtane
