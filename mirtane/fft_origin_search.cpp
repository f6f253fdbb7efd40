#include "mirtane/fft_origin_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "foundation/angle_constants.hpp"
#include "foundation/rounding.hpp"
#include "foundation/slab.hpp"
#include "mirtane/fft_kernels.hpp"
#include "mirtane/shift_ranking.hpp"

namespace mirtane {
namespace {

constexpr float kThird = 0.3333333f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kLastLayer = 0.999f;       // the layered map ends once its newest layer is here
constexpr float kFinestLayerStep = 1.0e-6f;  // finer z steps would not advance z in 32 bits
constexpr int64_t kLargestWorkArray = int64_t{1} << 30;  // elements of one work array

// ---- Reflections and symmetry ----

// A whole number kept within the 32-bit range, symmetric so that it can be negated.
int32_t clampToInt32(int64_t v) {
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  constexpr int64_t lo = -hi;
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// NREF bounded by the length of every array handed in.
template <typename... Spans>
int32_t usableCount(int32_t NREF, const Spans&... spans) {
  size_t n = NREF > 0 ? static_cast<size_t>(NREF) : 0;
  ((n = std::min(n, spans.size())), ...);
  return static_cast<int32_t>(n);
}

struct Image {
  int32_t h, k, l;
};

// The image of a reflection, each component rounded to the nearest whole number.
Image roundedImage(const suite::SymOp& op, int32_t h, int32_t k, int32_t l) {
  const suite::IndexImage im =
      suite::imageOf(op, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
  return {clampToInt32(suite::nint(im.h)), clampToInt32(suite::nint(im.k)),
          clampToInt32(suite::nint(im.l))};
}

// Moves an image into the upper half; -1 when it had to be negated.
float toUpperHalf(Image& im) {
  if (suite::inUpperHalf(im.h, im.k, im.l)) return 1.0f;
  im = {-im.h, -im.k, -im.l};
  return -1.0f;
}

// x mod y with the sign of x: x - y AINT(x / y).
float amod(float x, float y) { return x - y * std::trunc(x / y); }

// Phase difference in degrees, folded into 0 .. 180, of one reflection after the shift s.
float phaseDifference(int32_t h, int32_t k, int32_t l, float pt, float pa, const float* s) {
  const float turns = static_cast<float>(h) * s[0] + static_cast<float>(k) * s[1] +
                      static_cast<float>(l) * s[2];
  const float a = amod(pt - 360.0f * turns, 360.0f);
  const float b = amod(900.0f - pa + a, 360.0f);
  return std::fabs(b - 180.0f);
}

// The set with its count cut to the reflections every column holds.
SetOnReference usablePart(const SetOnReference& set) {
  SetOnReference r = set;
  r.count = set.usable(true);
  return r;
}

struct DifferenceSums {
  float W = 0.0f;  // sum of the weights
  float S = 0.0f;  // sum of weight times d
  float E2 = 0.0f; // sum of E^2
  float C = 0.0f;  // sum of E^2 cos d
};

// A mean S/W, or 9.0e9 where it has no finite value (no weight at all).
float meanOrNoShift(float S, float W) {
  const float mean = S / W;
  return std::isfinite(mean) ? mean : kNoShift;
}

// The sums over the usable reflections at the shift s; the E^2 sums only when asked for.
// r holds only usable reflections (usablePart).
DifferenceSums differenceSums(const SetOnReference& r, const float* s, bool correlation) {
  DifferenceSums sums;
  for (int32_t i = 0; i < r.count; ++i) {
    const auto u = static_cast<size_t>(i);
    if (!r.takesPartWithE(u)) continue;
    const float d = phaseDifference(r.h[u], r.k[u], r.l[u], r.referencePhase[u], r.setPhase[u], s);
    sums.W = sums.W + r.weight[u];
    sums.S = sums.S + r.weight[u] * d;
    if (correlation) {
      const float e2 = r.e[u] * r.e[u];
      sums.E2 = sums.E2 + e2;
      sums.C = sums.C + e2 * std::cos(suite::kDegToRad * d);
    }
  }
  return sums;
}

}  // namespace

// ---- The grid ----

FftIndexLimits fftIndexLimits(const suite::SpaceGroup& group, int32_t NREF,
                              std::span<const int32_t> IH, std::span<const int32_t> IK,
                              std::span<const int32_t> IL) {
  const std::vector<suite::SymOp>& ops = group.ops;
  const int32_t n = usableCount(NREF, IH, IK, IL);
  int64_t hmax = 1, kmax = 1, lmax = 1;
  for (int32_t i = 0; i < n; ++i) {
    const auto u = static_cast<size_t>(i);
    for (const suite::SymOp& op : ops) {
      const Image im = roundedImage(op, IH[u], IK[u], IL[u]);
      hmax = std::max(hmax, std::abs(int64_t{im.h}));
      kmax = std::max(kmax, std::abs(int64_t{im.k}));
      lmax = std::max(lmax, std::abs(int64_t{im.l}));
    }
  }
  return {clampToInt32(hmax), clampToInt32(kmax), clampToInt32(lmax)};
}

FftGrid setfft(const suite::SpaceGroup& group, int32_t NREF, std::span<const int32_t> IH,
               std::span<const int32_t> IK, std::span<const int32_t> IL) {
  const FftIndexLimits m = fftIndexLimits(group, NREF, IH, IK, IL);
  const suite::SlabGrid slab =
      suite::mkslab(group, clampToInt32(3 * int64_t{m.hmax}), clampToInt32(3 * int64_t{m.kmax}),
                    static_cast<float>(m.lmax), 3.0f);
  FftGrid g;
  g.NX = slab.xCount;
  g.NY = slab.yCount;
  g.NZ = slab.zCount;
  g.NXY2 = clampToInt32(2 * int64_t{g.NX} * g.NY);
  g.ZLO = slab.lower;
  g.ZHI = slab.upper;
  return g;
}

// ---- Candidates ----

float reducedShift(float s) { return (s + 99.0f) - std::trunc(s + 99.499f); }

void MapCandidates::offer(float x, float y, float z, float height) {
  if (!(height >= threshold)) return;
  BX(next) = x;
  BY(next) = y;
  BZ(next) = z;
  BT(next) = height;
  slotsWritten = std::max(slotsWritten, next);
  if (n < kMostMapCandidates) ++n;

  float highest = BT(1);
  for (int32_t r = 2; r <= n; ++r) highest = std::max(highest, BT(r));
  threshold = 0.5f * highest;
  int32_t kept = 0;
  for (int32_t r = 1; r <= n; ++r) {
    if (BT(r) < threshold) continue;
    ++kept;
    if (kept == r) continue;
    BX(kept) = BX(r);
    BY(kept) = BY(r);
    BZ(kept) = BZ(r);
    BT(kept) = BT(r);
  }
  n = kept;

  if (n < kMostMapCandidates) {
    next = n + 1;
    return;
  }
  next = 1;
  for (int32_t r = 2; r <= n; ++r)
    if (BT(r) <= BT(next)) next = r;
}

// ---- Expanded list ----

namespace {

int64_t positiveModulo(int64_t v, int64_t m) { return ((v % m) + m) % m; }

// Float offset of an image's point in the map buffer.
int32_t pointOffset(const Image& im, const MapLayout& layout) {
  switch (layout.axis) {
    case MapAxis::alongB:
      return static_cast<int32_t>(2 * positiveModulo(im.k, std::max(layout.N, 1)));
    case MapAxis::alongC:
      return static_cast<int32_t>(2 * positiveModulo(im.l, std::max(layout.N, 1)));
    case MapAxis::layer:
      break;
  }
  const int64_t nx = std::max(layout.NX, 1), ny = std::max(layout.NY, 1);
  return static_cast<int32_t>(2 * (positiveModulo(im.h, nx) + nx * positiveModulo(im.k, ny)));
}

// An image already stored for this reflection (entries first .. end), looked for in the
// leading run of entries that share its h' and k'.
bool repeatsLeadingEntry(const ExpandedList& e, size_t first, const Image& im) {
  for (size_t j = first; j < e.H.size(); ++j) {
    if (e.H[j] != im.h || e.K[j] != im.k) return false;
    if (e.L[j] == im.l) return true;
  }
  return false;
}

void reserveWork(std::vector<float>& v, int64_t n) {
  if (n > kLargestWorkArray) throw std::bad_alloc();
  v.reserve(static_cast<size_t>(n));
}

void reserveWork(std::vector<int32_t>& v, int64_t n) {
  if (n > kLargestWorkArray) throw std::bad_alloc();
  v.reserve(static_cast<size_t>(n));
}

}  // namespace

ExpandedList expandImages(const suite::SpaceGroup& group, const SetOnReference& set,
                          const MapLayout& layout) {
  const std::vector<suite::SymOp>& ops = group.ops;
  const int32_t n = set.usable(true);
  const int64_t capacity = static_cast<int64_t>(ops.size()) * n;
  ExpandedList e;
  reserveWork(e.A, capacity);
  reserveWork(e.B, capacity);
  reserveWork(e.H, capacity);
  reserveWork(e.K, capacity);
  reserveWork(e.L, capacity);
  reserveWork(e.P, capacity);
  for (int32_t i = 0; i < n; ++i) {
    const auto u = static_cast<size_t>(i);
    if (!set.takesPartWithE(u)) continue;
    const float w = set.weight[u] * (set.e[u] * set.e[u]);
    const float phi = (set.setPhase[u] - set.referencePhase[u]) * suite::kDegToRad;
    const float wc = w * std::cos(phi);
    const float ws = std::sin(phi);
    const size_t first = e.A.size();
    for (const suite::SymOp& op : ops) {
      Image im = roundedImage(op, set.h[u], set.k[u], set.l[u]);
      const float sigma = toUpperHalf(im);
      if (repeatsLeadingEntry(e, first, im)) continue;
      e.A.push_back(wc);
      e.B.push_back(sigma * w * ws);
      e.H.push_back(im.h);
      e.K.push_back(im.k);
      e.L.push_back(im.l);
      e.P.push_back(pointOffset(im, layout));
    }
  }
  return e;
}

// ---- Maps ----

namespace {

// The classes whose origin is free along an axis or in space: they search maps; the others
// score a fixed list.
bool isMapClass(suite::OriginClass MO) {
  using enum suite::OriginClass;
  switch (MO) {
    case triclinic:
    case monoclinicPrimitive:
    case monoclinicCentred:
    case tetragonalPrimitive:
    case polarAlongC:
    case trigonalPrimitive:
    case rhombohedral: return true;
    default: return false;
  }
}

// The classes free in all directions (triclinic) or along the cell diagonal (R 3 on
// rhombohedral axes): a layered three-dimensional map.
bool isLayeredMapClass(suite::OriginClass MO) {
  return MO == suite::OriginClass::triclinic || MO == suite::OriginClass::rhombohedral;
}

// The monoclinic classes, free along b: maps along b.
bool isMapAlongBClass(suite::OriginClass MO) {
  return MO == suite::OriginClass::monoclinicPrimitive ||
         MO == suite::OriginClass::monoclinicCentred;
}

// The map of one class on one grid: its layout and z step; false when the grid cannot carry it.
bool planMap(suite::OriginClass MO, const FftGrid& g, MapLayout& layout, float& zstep) {
  zstep = (g.ZHI - g.ZLO) / static_cast<float>(int64_t{g.NZ} - 1);
  if (isLayeredMapClass(MO)) {
    // The layers climb from ZLO to 1 in steps that z, near 1 in 32 bits, can still take.
    layout = {MapAxis::layer, g.NX, g.NY, 1};
    return isTransformLength(g.NX) && isTransformLength(g.NY) &&
           3 * 2 * int64_t{g.NX} * g.NY <= kLargestWorkArray && std::isfinite(zstep) &&
           zstep >= kFinestLayerStep && g.ZLO >= -1.0f && g.ZLO <= 1.0f;
  }
  if (isMapAlongBClass(MO)) {
    layout = {MapAxis::alongB, 1, 1, g.NY};
    return isTransformLength(g.NY);
  }
  // Along c: NP = 2^E points, E the base-two exponent of g = NINT(1/ZSTEP) (0 for g = 0).
  const float inverse = 1.0f / zstep;
  int64_t nearest = 0;
  if (std::isfinite(inverse) && inverse > 0.0f) {
    if (inverse >= 1073741824.0f) return false;
    nearest = suite::nint(inverse);
  }
  int exponent = 0;
  std::frexp(static_cast<float>(nearest), &exponent);
  if (nearest == 0) exponent = 0;
  const int32_t NP = int32_t{1} << exponent;
  layout = {MapAxis::alongC, 1, 1, NP};
  zstep = 1.0f / static_cast<float>(NP);
  return isTransformLength(NP);
}

// Fits a parabola through the values below, at and above a point: its vertex offset and the
// squared-difference term of the height. False when the three values are equal.
struct AxisFit {
  float delta = 0.0f;
  float term = 0.0f;
};

bool fitAxis(float below, float u, float above, AxisFit& fit) {
  const float den = below + above - 2.0f * u;
  if (den == 0.0f) return false;
  const float diff = below - above;
  fit.delta = diff / (2.0f * den);
  fit.term = diff * diff / den;
  return true;
}

// Sums the expanded list into one layer at height z: each entry's conjugated complex weight
// turned by theta = l' (2 pi z). Entries with equal l' share theta, so the sine and cosine are
// formed once per l' value.
void fillLayer(float* layer, size_t floats, float z, const ExpandedList& e,
               std::vector<float>& cosL, std::vector<float>& sinL) {
  std::fill(layer, layer + floats, 0.0f);
  const float turn = suite::kTwoPiMap * z;
  for (size_t l = 0; l < cosL.size(); ++l) {
    const float theta = static_cast<float>(l) * turn;
    cosL[l] = std::cos(theta);
    sinL[l] = std::sin(theta);
  }
  const size_t count = e.A.size();
  for (size_t j = 0; j < count; ++j) {
    const auto l = static_cast<size_t>(e.L[j]);
    const float c = cosL[l], s = sinL[l];
    float* point = layer + e.P[j];
    point[0] = point[0] + (e.A[j] * c - e.B[j] * s);
    point[1] = point[1] - (e.A[j] * s + e.B[j] * c);
  }
}

// Peaks of the middle layer of three (m-th middle layer, at ZLO + m ZSTEP), in row order.
void searchLayer(const float* below, const float* mid, const float* above, const FftGrid& g,
                 int32_t m, float zstep, MapCandidates& list) {
  const int32_t NX = g.NX, NY = g.NY;
  const size_t row = 2 * static_cast<size_t>(NX);  // floats of one row
  for (int32_t iy = 0; iy < NY; ++iy) {
    const size_t at = row * static_cast<size_t>(iy);
    const size_t rowBelow = row * static_cast<size_t>(iy == 0 ? NY - 1 : iy - 1);
    const size_t rowAbove = row * static_cast<size_t>(iy == NY - 1 ? 0 : iy + 1);
    for (int32_t ix = 0; ix < NX; ++ix) {
      const size_t x = 2 * static_cast<size_t>(ix);
      const size_t xb = ix == 0 ? row - 2 : x - 2, xa = ix == NX - 1 ? 0 : x + 2;
      const float u = mid[at + x];
      const float ux0 = mid[at + xb], ux1 = mid[at + xa];
      if (!(u >= ux0 && u >= ux1)) continue;
      const float uy0 = mid[rowBelow + x], uy1 = mid[rowAbove + x];
      const float uz0 = below[at + x], uz1 = above[at + x];
      if (!(u >= uy0 && u >= uy1 && u >= uz0 && u >= uz1)) continue;
      AxisFit fx, fy, fz;
      const bool curvedX = fitAxis(ux0, u, ux1, fx);
      const bool curvedY = fitAxis(uy0, u, uy1, fy);
      const bool curvedZ = fitAxis(uz0, u, uz1, fz);
      if (!curvedX && !curvedY && !curvedZ) continue;  // flat: no vertex, no peak
      const float height = u - 0.125f * (fx.term + fy.term + fz.term);
      list.offer(-(static_cast<float>(ix) + fx.delta) / static_cast<float>(NX),
                 -(static_cast<float>(iy) + fy.delta) / static_cast<float>(NY),
                 g.ZLO + (static_cast<float>(m) + fz.delta) * zstep, height);
    }
  }
}

// The layered three-dimensional map (triclinic, R 3 on rhombohedral axes): three layers in a
// ring, the middle one searched as soon as the one above it is transformed, up to a newest
// layer at z >= 0.999.
void layeredMap(const FftGrid& g, float zstep, const ExpandedList& e, std::vector<float>& ring,
                MapCandidates& list) {
  const size_t floats = 2 * static_cast<size_t>(g.NX) * static_cast<size_t>(g.NY);
  int32_t highestL = 0;
  for (int32_t l : e.L) highestL = std::max(highestL, l);
  std::vector<float> cosL, sinL;
  reserveWork(cosL, int64_t{highestL} + 1);
  reserveWork(sinL, int64_t{highestL} + 1);
  cosL.resize(static_cast<size_t>(highestL) + 1);
  sinL.resize(static_cast<size_t>(highestL) + 1);

  const auto slot = [&](int32_t k) { return ring.data() + static_cast<size_t>(k % 3) * floats; };
  float z = g.ZLO - zstep;
  for (int32_t built = 0;; ++built) {
    float* layer = slot(built);
    fillLayer(layer, floats, z, e, cosL, sinL);
    sxft(std::span<float>(layer, floats), g.NX, g.NY, 1);
    if (built >= 2) {
      searchLayer(slot(built - 2), slot(built - 1), layer, g, built - 2, zstep, list);
      if (z >= kLastLayer) return;
    }
    z = z + zstep;
  }
}

// Fixed components of the passes of a one-dimensional map: (x0, y0, z0) in order.
std::vector<std::array<float, 3>> linePasses(suite::OriginClass MO) {
  using enum suite::OriginClass;
  switch (MO) {
    case monoclinicPrimitive:
      return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.5f}};
    case monoclinicCentred: return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}};
    case tetragonalPrimitive: return {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f}};
    case trigonalPrimitive: {
      std::vector<std::array<float, 3>> passes;
      float x0 = 0.0f, y0 = 0.0f;
      for (int pass = 0; pass < 3; ++pass) {
        passes.push_back({x0, y0, 0.0f});
        x0 = x0 + kThird;
        y0 = y0 + kTwoThirds;
        y0 = y0 - std::trunc(y0);
      }
      return passes;
    }
    default: return {{0.0f, 0.0f, 0.0f}};  // polar along c alone
  }
}

// One-dimensional maps along b (monoclinic) or c (the other polar classes), one per pass.
void lineMaps(suite::OriginClass MO, const MapLayout& layout, float zstep, const ExpandedList& e,
              std::vector<float>& line, std::vector<float>& padded, MapCandidates& list) {
  const int32_t N = layout.N;
  const size_t floats = 2 * static_cast<size_t>(N);
  const size_t count = e.A.size();
  for (const auto& [x0, y0, z0] : linePasses(MO)) {
    std::fill(line.begin(), line.end(), 0.0f);
    for (size_t j = 0; j < count; ++j) {
      const float theta = (static_cast<float>(e.H[j]) * x0 + static_cast<float>(e.K[j]) * y0 +
                           static_cast<float>(e.L[j]) * z0) *
                          suite::kTwoPiMap;
      const float c = std::cos(theta), s = std::sin(theta);
      float* point = line.data() + e.P[j];
      point[0] = point[0] + (e.A[j] * c - e.B[j] * s);
      point[1] = point[1] - (e.A[j] * s + e.B[j] * c);
    }
    sxft1(line, N, 1);
    // Point N-1 before point 0 and point 0 after point N-1: neighbours wrap round the cell.
    padded[0] = line[floats - 2];
    padded[1] = line[floats - 1];
    std::copy(line.begin(), line.end(), padded.begin() + 2);
    padded[floats + 2] = line[0];
    padded[floats + 3] = line[1];
    for (int32_t j = 0; j < N; ++j) {
      const size_t at = 2 * static_cast<size_t>(j) + 2;
      const float below = padded[at - 2], u = padded[at], above = padded[at + 2];
      if (!(u >= below && u >= above)) continue;
      const float den = below + above - 2.0f * u;
      if (den == 0.0f) continue;  // flat: no vertex, no peak
      const float diff = below - above;
      const float height = u - diff * diff / (8.0f * den);
      const float delta = diff / (2.0f * den);
      const float along = static_cast<float>(j) + delta;
      if (layout.axis == MapAxis::alongB)
        list.offer(x0, -along / static_cast<float>(N), z0, height);
      else
        list.offer(x0, y0, -along * zstep, height);
    }
  }
}

// The map path: work storage, expanded list and maps, leaving the peaks in `list`.
// False when the work storage cannot be had.
bool mapCandidates(suite::OriginClass MO, const FftGrid& g, const suite::SpaceGroup& group,
                   const SetOnReference& r, MapCandidates& list) {
  MapLayout layout;
  float zstep = 0.0f;
  if (!planMap(MO, g, layout, zstep)) return false;
  try {
    if (layout.axis == MapAxis::layer) {
      std::vector<float> ring;
      reserveWork(ring, 3 * 2 * int64_t{g.NX} * g.NY);
      ring.resize(ring.capacity());
      const ExpandedList e = expandImages(group, r, layout);
      layeredMap(g, zstep, e, ring, list);
    } else {
      std::vector<float> line, padded;
      reserveWork(line, 2 * int64_t{layout.N});
      reserveWork(padded, 2 * int64_t{layout.N} + 4);
      line.resize(2 * static_cast<size_t>(layout.N));
      padded.resize(2 * static_cast<size_t>(layout.N) + 4);
      const ExpandedList e = expandImages(group, r, layout);
      lineMaps(MO, layout, zstep, e, line, padded, list);
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// ---- Fixed lists, scoring and choice ----

using ShiftList = std::vector<std::array<float, 3>>;

// The permitted shifts of the classes without a map, in scoring order.
ShiftList fixedShifts(suite::OriginClass MO) {
  constexpr float h = 0.5f, q = 0.25f, t = 0.75f;
  using enum suite::OriginClass;
  switch (MO) {
    case originFixed: return {{0, 0, 0}};
    case halfAlongC: return {{0, 0, 0}, {0, 0, h}};
    case orthorhombicBodyCentred: return {{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {0, h, 0}};
    case tetragonalPrimitiveDihedral: return {{0, 0, 0}, {0, 0, h}, {h, h, 0}, {h, h, h}};
    case orthorhombicAOrCCentred: return {{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {h, 0, h}};
    case orthorhombicPrimitive:
      return {{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {h, 0, h}, {h, h, 0}, {0, h, h}, {0, h, 0}, {h, h, h}};
    case halfAlongDiagonal: return {{0, 0, 0}, {h, h, h}};
    case faceCentredQuarterShifts: return {{0, 0, 0}, {h, h, h}, {q, q, q}, {t, t, t}};
    default:  // trigonalPrimitiveDihedral and any class not named
      return {{0, 0, 0},
              {0, 0, h},
              {kThird, kTwoThirds, 0},
              {kThird, kTwoThirds, h},
              {kTwoThirds, kThird, 0},
              {kTwoThirds, kThird, h}};
  }
}

constexpr int32_t kFixedSlots = 8;  // positions of BX..CT a fixed list clears

void takeFixedList(suite::OriginClass MO, FftScan& scan) {
  FftSearchState& s = scan.arrays;
  for (int32_t r = 1; r <= kFixedSlots; ++r) s.BX(r) = s.BY(r) = s.BZ(r) = s.BT(r) = s.CT(r) = 0.0f;
  scan.slotsWritten = kFixedSlots;
  scan.correlationsWritten = kFixedSlots;
  const ShiftList shifts = fixedShifts(MO);
  scan.n = static_cast<int32_t>(shifts.size());
  for (int32_t r = 1; r <= scan.n; ++r) {
    const auto& sh = shifts[static_cast<size_t>(r - 1)];
    s.BX(r) = sh[0];
    s.BY(r) = sh[1];
    s.BZ(r) = sh[2];
  }
}

void takeMapList(const MapCandidates& list, FftScan& scan) {
  FftSearchState& s = scan.arrays;
  for (int32_t r = 1; r <= list.slotsWritten; ++r) {
    s.BX(r) = list.BX(r);
    s.BY(r) = list.BY(r);
    s.BZ(r) = list.BZ(r);
    s.BT(r) = list.BT(r);
  }
  scan.slotsWritten = list.slotsWritten;
  scan.n = list.n;
}

// Each candidate's weighted mean phase difference into BT (9.0e9 without weight), and with the
// map correlation its E^2-weighted mean cosine into CT.
void scoreCandidates(FftScan& scan, const SetOnReference& r) {
  const bool correlation = scan.kind == FftSearchKind::mapCorrelation;
  FftSearchState& s = scan.arrays;
  for (int32_t c = 1; c <= scan.n; ++c) {
    const float shift[3] = {s.BX(c), s.BY(c), s.BZ(c)};
    const DifferenceSums sums = differenceSums(r, shift, correlation);
    s.BT(c) = meanOrNoShift(sums.S, sums.W);
    if (correlation) s.CT(c) = sums.E2 != 0.0f ? sums.C / sums.E2 : 0.0f;
  }
  if (correlation) scan.correlationsWritten = std::max(scan.correlationsWritten, scan.n);
}

// The lowest candidate at 90 degrees or below becomes the shift (the later of equals).
void chooseShift(FftScan& scan, const SetOnReference& r) {
  const FftSearchState& s = scan.arrays;
  ShiftRanking rank{.ties = ShiftRanking::Ties::takeLater, .best = scan.best, .second = scan.second};
  int32_t chosen = 0;
  for (int32_t c = 1; c <= scan.n; ++c)
    if (rank.enter(s.BT(c))) chosen = c;
  scan.best = rank.best;
  scan.second = rank.second;
  if (chosen == 0) return;
  scan.shiftChosen = true;
  scan.shift = {reducedShift(s.BX(chosen)), reducedShift(s.BY(chosen)),
                reducedShift(s.BZ(chosen))};
  if (scan.kind == FftSearchKind::mapCorrelation) scan.correlation = 100.0f * s.CT(chosen);
  const DifferenceSums sums = differenceSums(r, scan.shift.data(), false);
  scan.weightSum = sums.W;
  scan.differenceSum = sums.S;
}

}  // namespace

// ---- The searches ----

FftScan scanOriginShifts(FftSearchKind kind, const FftGrid& grid, const suite::SpaceGroup& group,
                         suite::OriginClass MO, const SetOnReference& set) {
  FftScan scan;
  scan.kind = kind;
  const SetOnReference r = usablePart(set);
  if (isMapClass(MO)) {
    MapCandidates list;
    if (!mapCandidates(MO, grid, group, r, list)) {
      scan.status = FftSearchStatus::noWorkStorage;
      scan.best = 0.0f;
      scan.second = 0.0f;
      return scan;
    }
    takeMapList(list, scan);
    if (scan.n == 0) return scan;
  } else {
    takeFixedList(MO, scan);
  }
  scoreCandidates(scan, r);
  chooseShift(scan, r);
  return scan;
}

OriginShift settleOriginShift(FftSearchState& state, const FftScan& scan,
                              const SetOnReference& set) {
  for (int32_t r = 1; r <= std::min(scan.slotsWritten, kCandidateSlots); ++r) {
    state.BX(r) = scan.arrays.BX(r);
    state.BY(r) = scan.arrays.BY(r);
    state.BZ(r) = scan.arrays.BZ(r);
    state.BT(r) = scan.arrays.BT(r);
  }
  for (int32_t r = 1; r <= std::min(scan.correlationsWritten, kCorrelationSlots); ++r)
    state.CT(r) = scan.arrays.CT(r);

  float W = scan.weightSum, S = scan.differenceSum;
  if (scan.shiftChosen) {
    for (int32_t c = 1; c <= 3; ++c) state.TS(c) = scan.shift[static_cast<size_t>(c - 1)];
  } else {
    const float kept[3] = {state.TS(1), state.TS(2), state.TS(3)};
    const DifferenceSums sums = differenceSums(usablePart(set), kept, false);
    W = sums.W;
    S = sums.S;
  }
  OriginShift result;
  result.meanDifference = meanOrNoShift(S, W);
  result.shift = {state.TS(1), state.TS(2), state.TS(3)};
  if (scan.kind == FftSearchKind::plain)
    result.mapCorrelation = -1.0f;
  else
    result.mapCorrelation = scan.shiftChosen ? scan.correlation : 0.0f;
  result.margin = scan.second - scan.best;
  return result;
}

FftSearchOutcome sxosfft(FftSearchState& state, const FftGrid& grid, const suite::SpaceGroup& group,
                         suite::OriginClass MO, const SetOnReference& set) {
  const FftScan scan = scanOriginShifts(FftSearchKind::plain, grid, group, MO, set);
  return {settleOriginShift(state, scan, set), scan.status};
}

FftSearchOutcome sxosfftcc(FftSearchState& state, const FftGrid& grid,
                           const suite::SpaceGroup& group, suite::OriginClass MO,
                           const SetOnReference& set) {
  const FftScan scan = scanOriginShifts(FftSearchKind::mapCorrelation, grid, group, MO, set);
  return {settleOriginShift(state, scan, set), scan.status};
}

}  // namespace mirtane
