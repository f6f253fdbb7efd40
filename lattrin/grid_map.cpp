#include "lattrin/grid_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/lanes.hpp"
#include "foundation/rounding.hpp"

namespace lattrin {
namespace {

constexpr float kLayerSlack = 0.001f;  // images within this of the lowest layer still compete
constexpr int kLanes = 64;             // points of a row mapped together

using suite::fractional;

// ---- lanes: eight points computed together --------------------------------------------------

constexpr int kWidth = 8;                  // points in one set of lanes
using FloatLanes = suite::LaneTypes<kWidth>::Float;
using IntLanes = suite::LaneTypes<kWidth>::Int;
using IndexLanes = suite::LaneTypes<kWidth>::Index;
constexpr int kLaneSets = kLanes / kWidth;

template <typename Lanes, typename T>
SUITE_LANE_HELPER Lanes broadcast(T v) {
  Lanes r;
  for (int i = 0; i < kWidth; ++i) r[i] = v;
  return r;
}

// AINT lane by lane.
SUITE_LANE_HELPER FloatLanes whole(const FloatLanes& s) {
  FloatLanes w;
  suite::truncateLanes(s, w);
  return w;
}

// fractional lane by lane: the choice is made on the addend (f + 0 is f, as f is never -0).
SUITE_LANE_HELPER FloatLanes fractional(const FloatLanes& s) {
  const FloatLanes f = s - whole(s);
  return f + (f < 0.0f ? broadcast<FloatLanes>(1.0f) : broadcast<FloatLanes>(0.0f));
}

// No lane of a mask is set.
SUITE_LANE_HELPER bool none(const IntLanes& mask) {
  uint64_t quarters[4];
  std::memcpy(quarters, &mask, sizeof quarters);
  return (quarters[0] | quarters[1] | quarters[2] | quarters[3]) == 0;
}

// NINT lane by lane of floats from 0 to below 2^31: the whole part, plus one when the rest is a
// half or more. u - AINT(u) is exact, so this is suite::nint there.
SUITE_LANE_HELPER IndexLanes nintNonNegative(const FloatLanes& u) {
  const FloatLanes w = whole(u);
  const IndexLanes up = u - w >= 0.5f ? broadcast<IndexLanes>(1u) : broadcast<IndexLanes>(0u);
  return __builtin_convertvector(__builtin_convertvector(w, IntLanes), IndexLanes) + up;
}

// Lanes can be used when every value they form, for accepted and passed-over images alike,
// converts to a 32-bit integer exactly: rotations of the space-group table (entries 0 and
// +-1), translations and centring components below 2^10, layer positions w below 2^24 and
// indices below 2^31. Rows themselves must lie within 2^20 cells (mapPoints checks).
bool lanesFit(const GridImages& m) {
#if defined(SUITE_LANES_NEED_AVX2)
  if (!__builtin_cpu_supports("avx2")) return false;
#endif
  if (!(m.dz > 0.0f) || m.N1 <= 0 || m.N2 <= 0 || !(m.dx > 0.0f) || !(m.dx <= 1.0f)) return false;
  if (!(std::fabs(m.AZ) <= 1.0f)) return false;
  for (const suite::SymOp& op : m.ops) {
    for (const float r : op.R)
      if (!(std::fabs(r) <= 1.0f)) return false;
    for (const float t : op.T)
      if (!(std::fabs(t) <= 1024.0f)) return false;
  }
  for (const std::array<float, 3>& v : m.cents)
    for (const float c : v)
      if (!(std::fabs(c) <= 1024.0f)) return false;
  const double layersPerCell = 1.0 / static_cast<double>(m.dz);
  const double largestIndex = (layersPerCell + 2.0) * m.N1 * m.N2;
  return layersPerCell < 16777216.0 && largestIndex < 2147483647.0 &&
         static_cast<double>(m.LC) + 1.0 < 2147483647.0;
}

// The canonical indices of Sets x 8 points of one row at x[0 ..]: every image is formed for
// all lanes at once, and each lane keeps its own bound and smallest index, updated image by
// image in the order of canonicalIndex with the same float operations. A lane's passed-over
// images form values that are then not used.
template <int Sets>
SUITE_LANE_HELPER void mapLanes(const float* x, float y, float z, const GridImages& m,
                                  uint32_t* NN) {
  FloatLanes xs[Sets], p1[Sets], p2[Sets], p3[Sets], bound[Sets];
  IndexLanes best[Sets];
  const auto fN1 = broadcast<FloatLanes>(static_cast<float>(m.N1));
  const auto fN2 = broadcast<FloatLanes>(static_cast<float>(m.N2));
  const auto N1 = broadcast<IndexLanes>(static_cast<uint32_t>(m.N1));
  const auto N2 = broadcast<IndexLanes>(static_cast<uint32_t>(m.N2));
  const auto AZ = broadcast<FloatLanes>(m.AZ), dz = broadcast<FloatLanes>(m.dz);
  for (int k = 0; k < Sets; ++k) {
    for (int i = 0; i < kWidth; ++i) xs[k][i] = x[k * kWidth + i];
    bound[k] = broadcast<FloatLanes>(static_cast<float>(m.N3) + kLayerSlack);
    best[k] = broadcast<IndexLanes>(static_cast<uint32_t>(m.LC) + 1u);
  }
  for (const suite::SymOp& op : m.ops) {
    const float y1 = op.R[1] * y, z1 = op.R[2] * z;
    const float y2 = op.R[4] * y, z2 = op.R[5] * z;
    const float y3 = op.R[7] * y, z3 = op.R[8] * z;
    for (int k = 0; k < Sets; ++k) {
      p1[k] = op.R[0] * xs[k] + y1 + z1 + op.T[0] + 0.5f;
      p2[k] = op.R[3] * xs[k] + y2 + z2 + op.T[1] + 0.5f;
      p3[k] = op.R[6] * xs[k] + y3 + z3 + op.T[2] + 0.5f;
    }
    for (const std::array<float, 3>& v : m.cents) {
      for (int k = 0; k < Sets; ++k) {
        const FloatLanes w = fractional(p3[k] + v[2] - AZ) / dz;
        const IntLanes accepted = (w > bound[k]) == 0;
        if (none(accepted)) continue;  // every lane passes this image over
        bound[k] = accepted ? w + kLayerSlack : bound[k];
        IndexLanes ix = nintNonNegative(fractional(p1[k] + v[0]) * fN1);
        IndexLanes iy = nintNonNegative(fractional(p2[k] + v[1]) * fN2);
        ix = ix >= N1 ? ix - N1 : ix;
        iy = iy >= N2 ? iy - N2 : iy;
        const IndexLanes index = (nintNonNegative(w) * N2 + iy) * N1 + ix + 1u;
        best[k] = (accepted & (index < best[k])) ? index : best[k];
      }
    }
  }
  for (int k = 0; k < Sets; ++k)
    for (int i = 0; i < kWidth; ++i) NN[k * kWidth + i] = best[k][i];
}

// A whole row's worth of lanes, and one set of lanes for a few points mapped on demand.
SUITE_LANES_TARGETS
void mapManyLanes(const float* x, float y, float z, const GridImages& m, uint32_t* NN) {
  mapLanes<kLaneSets>(x, y, z, m, NN);
}
SUITE_LANES_TARGETS
void mapOneLaneSet(const float* x, float y, float z, const GridImages& m, uint32_t* NN) {
  mapLanes<1>(x, y, z, m, NN);
}

// z of an image before its centring vector: R31 x + R32 y + R33 z + T3 + 0.5, the sum of every
// map routine.
inline float imageZ(const suite::SymOp& op, float x, float y, float z) {
  return op.R[6] * x + op.R[7] * y + op.R[8] * z + op.T[2] + 0.5f;
}

// Some centring vector puts the image p3 at a layer position within the first bound.
bool reachesSlab(float p3, const GridImages& m) {
  const float bound = static_cast<float>(m.N3) + kLayerSlack;
  for (const std::array<float, 3>& v : m.cents)
    if (!(fractional(p3 + v[2] - m.AZ) / m.dz > bound)) return true;
  return false;
}

// The one axis (0, 1, 2 for x, y, z) an operator's z' depends on; -1 for none, 3 for several.
int zDependence(const suite::SymOp& op) {
  int axis = -1;
  for (int k = 0; k < 3; ++k) {
    if (op.R[6 + k] == 0.0f) continue;
    if (axis >= 0) return 3;
    axis = k;
  }
  return axis;
}

// The coordinate along one axis of the grid points with index i along it (layers counted from
// -N7), formed as the map forms it.
float gridCoordinate(const GridImages& m, int axis, int32_t i, int32_t N7) {
  if (axis == 0) return static_cast<float>(i) * m.dx;
  if (axis == 1) return static_cast<float>(i) * m.dy;
  return m.AZ + static_cast<float>(i - N7) * m.dz;
}

// Every operator, centring component and step is a finite number.
bool allFinite(const GridImages& m) {
  const auto finite = [](float v) { return std::isfinite(v); };
  for (const suite::SymOp& op : m.ops)
    if (!std::all_of(op.R.begin(), op.R.end(), finite) ||
        !std::all_of(op.T.begin(), op.T.end(), finite))
      return false;
  for (const std::array<float, 3>& v : m.cents)
    if (!std::all_of(v.begin(), v.end(), finite)) return false;
  return std::isfinite(m.AZ) && m.dz > 0.0f && std::isfinite(m.dz);
}

}  // namespace

int64_t canonicalIndex(float x, float y, float z, const GridImages& m) {
  const float fN1 = static_cast<float>(m.N1), fN2 = static_cast<float>(m.N2);
  float bound = static_cast<float>(m.N3) + kLayerSlack;
  int64_t NN = static_cast<int64_t>(m.LC) + 1;
  for (const suite::SymOp& op : m.ops) {
    const float p1 = op.R[0] * x + op.R[1] * y + op.R[2] * z + op.T[0] + 0.5f;
    const float p2 = op.R[3] * x + op.R[4] * y + op.R[5] * z + op.T[1] + 0.5f;
    const float p3 = imageZ(op, x, y, z);
    for (const std::array<float, 3>& v : m.cents) {
      const float w = fractional(p3 + v[2] - m.AZ) / m.dz;
      if (w > bound) continue;
      bound = w + kLayerSlack;
      int64_t ix = suite::nint(fractional(p1 + v[0]) * fN1);
      int64_t iy = suite::nint(fractional(p2 + v[1]) * fN2);
      if (ix >= m.N1) ix -= m.N1;
      if (iy >= m.N2) iy -= m.N2;
      const int64_t index = (suite::nint(w) * m.N2 + iy) * m.N1 + ix + 1;
      NN = std::min(NN, index);
    }
  }
  return NN;
}

void mapPoints(int32_t first, int32_t count, float y, float z, const GridImages& m, int64_t* NN) {
  constexpr float kLanesReach = 1048576.0f;  // 2^20 cells
  if (!m.lanes || !(std::fabs(y) < kLanesReach) || !(std::fabs(z) < kLanesReach)) {
    for (int32_t i = 0; i < count; ++i)
      NN[i] = canonicalIndex(static_cast<float>(first + i) * m.dx, y, z, m);
    return;
  }
  // Lanes past the last point repeat it; their results are dropped.
  float x[kLanes];
  uint32_t lanes[kLanes];
  for (int32_t done = 0; done < count;) {
    const int width = count - done > kWidth ? kLanes : kWidth;
    const int n = static_cast<int>(std::min<int32_t>(count - done, width));
    for (int i = 0; i < width; ++i)
      x[i] = static_cast<float>(first + done + std::min(i, n - 1)) * m.dx;
    if (width == kWidth) {
      mapOneLaneSet(x, y, z, m, lanes);
    } else {
      mapManyLanes(x, y, z, m, lanes);
    }
    for (int i = 0; i < n; ++i) NN[done + i] = lanes[i];
    done += n;
  }
}

void mapRow(float y, float z, const GridImages& m, int64_t* NN) { mapPoints(0, m.N1, y, z, m, NN); }

void chooseLanes(GridImages& m) { m.lanes = lanesFit(m); }

Coverage coverage(const GridImages& m, int32_t N7) {
  // An accepted image may raise the bound by 0.001 for the next; below 400 images the bound
  // stays under layer N3 + 0.5, so no accepted image lies beyond layer N3.
  constexpr size_t kMostImages = 400;
  if (N7 < 1 || m.N1 < 1 || m.N2 < 1 || m.N3 < 1 || !allFinite(m) ||
      m.ops.size() * m.cents.size() >= kMostImages)
    return Coverage::unknown;
  const int32_t layers = m.N3 + 2 * N7;
  // reached[axis][i]: some operator whose z' depends on that axis alone takes the points with
  // index i along it into the slab.
  std::array<std::vector<char>, 3> reached = {std::vector<char>(static_cast<size_t>(m.N1)),
                                              std::vector<char>(static_cast<size_t>(m.N2)),
                                              std::vector<char>(static_cast<size_t>(layers))};
  for (const suite::SymOp& op : m.ops) {
    const int axis = zDependence(op);
    if (axis == 3) return Coverage::unknown;
    if (axis < 0) {
      if (reachesSlab(imageZ(op, 0.0f, 0.0f, 0.0f), m)) return Coverage::everyPoint;
      continue;
    }
    std::vector<char>& r = reached[static_cast<size_t>(axis)];
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i]) continue;
      // The other coordinates enter z' as zero products, which leave the sum as it is.
      std::array<float, 3> at = {0.0f, 0.0f, 0.0f};
      at[static_cast<size_t>(axis)] = gridCoordinate(m, axis, static_cast<int32_t>(i), N7);
      if (reachesSlab(imageZ(op, at[0], at[1], at[2]), m)) r[i] = 1;
    }
  }
  for (const std::vector<char>& r : reached)
    if (std::all_of(r.begin(), r.end(), [](char c) { return c != 0; })) return Coverage::everyPoint;
  return Coverage::pointWithoutImage;
}

}  // namespace lattrin
