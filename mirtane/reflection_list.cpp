#include "mirtane/reflection_list.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include "foundation/rounding.hpp"
#include "foundation/run_frame.hpp"

namespace mirtane {
namespace {

constexpr float kUnphased = -0.0001f;  // phases below this are flags, never folded or negated
constexpr char kNoMemory[] = "Not enough memory - buy some more";

// A key range this many times the list length (or the floor below) still counts cheaply;
// beyond it the order is found by comparison instead, with the same stable result.
constexpr int64_t kCountingRangePerEntry = 8;
constexpr int64_t kCountingRangeFloor = int64_t{1} << 16;

// (l, k, h) of the image not below (l, k, h) of the best, l first.
bool notBelow(int64_t h, int64_t k, int64_t l, int64_t bh, int64_t bk, int64_t bl) {
  if (l != bl) return l > bl;
  if (k != bk) return k > bk;
  return h >= bh;
}

// The standard equivalent of one reflection and its adjusted phase.
void standardise(const std::vector<SymRotation>& ops, int32_t& H, int32_t& K, int32_t& L,
                 float& P) {
  const float h = static_cast<float>(H), k = static_cast<float>(K), l = static_cast<float>(L);
  const float phi = P;
  const bool phased = phi >= kUnphased;
  int64_t bh = H, bk = K, bl = L;
  float best = phi;
  for (const SymRotation& r : ops) {
    int64_t ih = suite::nint(r.r11 * h + r.r21 * k + r.r31 * l);
    int64_t ik = suite::nint(r.r12 * h + r.r22 * k + r.r32 * l);
    int64_t il = suite::nint(r.r13 * h + r.r23 * k + r.r33 * l);
    float s = 1.0f;
    if (il < 0 || (il == 0 && (ik < 0 || (ik == 0 && ih < 0)))) {
      ih = -ih;
      ik = -ik;
      il = -il;
      s = -1.0f;
    }
    if (!notBelow(ih, ik, il, bh, bk, bl)) continue;
    bh = ih;
    bk = ik;
    bl = il;
    if (phased) best = std::fmod(s * phi + 719.5f, 360.0f) + 0.5f;
  }
  H = static_cast<int32_t>(bh);
  K = static_cast<int32_t>(bk);
  L = static_cast<int32_t>(bl);
  P = best;
}

// Moves entry i of `a` to position dest[i] (the first n entries).
template <typename T>
void permute(std::span<T> a, const std::vector<int32_t>& dest, std::vector<T>& work) {
  const size_t n = dest.size();
  std::copy_n(a.begin(), n, work.begin());
  for (size_t i = 0; i < n; ++i) a[static_cast<size_t>(dest[i])] = work[i];
}

// dest[i]: the place of entry i in the stable ascending order of the keys, by counting.
void countingPlaces(std::span<const int32_t> key, int64_t lo, int64_t hi,
                    std::vector<int32_t>& dest) {
  std::vector<int32_t> next(static_cast<size_t>(hi - lo + 1), 0);
  for (size_t i = 0; i < dest.size(); ++i) ++next[static_cast<size_t>(key[i] - lo)];
  int32_t below = 0;
  for (int32_t& c : next) {
    const int32_t count = c;
    c = below;
    below += count;
  }
  for (size_t i = 0; i < dest.size(); ++i) dest[i] = next[static_cast<size_t>(key[i] - lo)]++;
}

// dest[i] as above for keys spread too widely to count: a stable sort of the entry numbers.
void comparisonPlaces(std::span<const int32_t> key, std::vector<int32_t>& dest) {
  std::vector<int32_t> order(dest.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return key[static_cast<size_t>(a)] < key[static_cast<size_t>(b)];
  });
  for (size_t p = 0; p < order.size(); ++p) dest[static_cast<size_t>(order[p])] = static_cast<int32_t>(p);
}

}  // namespace

std::vector<SymRotation> symRotations(int32_t LY, const suite::CrystalArray& A) {
  std::vector<SymRotation> ops;
  if (LY < 21 || (LY - 9) % 12 != 0 || LY + 11 > A.size()) return ops;
  const int32_t n = suite::symOpCount(LY);
  ops.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t b = 12 * i + 9;
    ops.push_back({A(b), A(b + 1), A(b + 2), A(b + 3), A(b + 4), A(b + 5), A(b + 6), A(b + 7),
                   A(b + 8)});
  }
  return ops;
}

void ReferenceList::resize(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0));
  for (auto* v : {&IH, &IK, &IL}) v->resize(size, 0);
  for (auto* v : {&FT, &ST, &PT, &EP, &SQ, &ET, &VA, &VB}) v->resize(size, 0.0f);
  NREF = static_cast<int32_t>(size);
}

void SetList::resize(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0));
  for (auto* v : {&JH, &JK, &JL}) v->resize(size, 0);
  for (auto* v : {&FA, &WA, &PA}) v->resize(size, 0.0f);
  NCUR = static_cast<int32_t>(size);
}

void stanin(int32_t N, int32_t LY, std::span<int32_t> H, std::span<int32_t> K,
            std::span<int32_t> L, std::span<float> P, const suite::CrystalArray& A) {
  const std::vector<SymRotation> ops = symRotations(LY, A);
  const size_t n = std::min({static_cast<size_t>(std::max(N, 0)), H.size(), K.size(), L.size(),
                             P.size()});
  for (size_t i = 0; i < n; ++i)
    standardise(ops, H[i], K[i], L[i], P[i]);
}

void sxis(int32_t N, std::span<int32_t> I1, std::span<int32_t> I2, std::span<int32_t> I3,
          std::span<float> R1, std::span<float> R2, std::span<float> R3) {
  const size_t n = std::min({static_cast<size_t>(std::max(N, 0)), I1.size(), I2.size(),
                             I3.size(), R1.size(), R2.size(), R3.size()});
  if (n == 0) return;
  const std::span<const int32_t> key = I1.first(n);
  const auto [lowest, highest] = std::minmax_element(key.begin(), key.end());
  const int64_t lo = *lowest, hi = *highest;
  try {
    std::vector<int32_t> dest(n);
    if (hi - lo < std::max(kCountingRangeFloor, kCountingRangePerEntry * static_cast<int64_t>(n)))
      countingPlaces(key, lo, hi, dest);
    else
      comparisonPlaces(key, dest);
    std::vector<int32_t> whole(n);
    permute(I1, dest, whole);
    permute(I2, dest, whole);
    permute(I3, dest, whole);
    std::vector<float> real(n);
    permute(R1, dest, real);
    permute(R2, dest, real);
    permute(R3, dest, real);
  } catch (const std::bad_alloc&) {
    suite::fatalEnd(kNoMemory);
  }
}

void canonicalise(int32_t N, int32_t LY, std::span<int32_t> H, std::span<int32_t> K,
                  std::span<int32_t> L, std::span<float> R1, std::span<float> R2,
                  std::span<float> P, const suite::CrystalArray& A) {
  stanin(N, LY, H, K, L, P, A);
  sxis(N, H, K, L, R1, R2, P);
  sxis(N, K, L, H, R1, R2, P);
  sxis(N, L, H, K, R1, R2, P);
}

float sSquared(const suite::CrystalArray& A, int32_t h, int32_t k, int32_t l) {
  const int64_t H = h, K = k, L = l;
  return A(14) * static_cast<float>(H * H) + A(15) * static_cast<float>(K * K) +
         A(16) * static_cast<float>(L * L) + A(17) * static_cast<float>(K * L) +
         A(18) * static_cast<float>(H * L) + A(19) * static_cast<float>(H * K);
}

}  // namespace mirtane
