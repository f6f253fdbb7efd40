#include "lattrin/contact_grid.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "foundation/angle_constants.hpp"
#include "foundation/page_advice.hpp"
#include "foundation/parallel.hpp"
#include "foundation/record_io.hpp"
#include "foundation/rounding.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/slab.hpp"
#include "foundation/space_group.hpp"
#include "lattrin/grid_map.hpp"
#include "lattrin/reach_bounds.hpp"

namespace lattrin {
namespace {

using suite::CellTrig;
using suite::fractional;

constexpr float kNetRadius = 2.4f;      // radius of the spherical net in A
constexpr int kNetPoints = 92;
constexpr float kLargestTarget = 1073741824.0f;  // 2^30 grid points wanted at most
constexpr float kLargestRadius = 1.0e6f;         // savpak takes radii beyond this as this
constexpr float kLargestHalfWidth = 16777216.0f;  // 2^24 grid steps
constexpr float kLargestNetOffset = 268435456.0f; // 2^28 layers
constexpr float kFlatAxis = 1.0e-4f;    // an axis of the net's frame shorter than this x edge

// Rings of the spherical net: polar angle and first azimuth in degrees; five points each,
// the azimuths 72 degrees apart.
struct Ring {
  float polar;
  float firstAzimuth;
};
constexpr std::array<Ring, 9> kRings = {{{20.83913f, 0.0f},
                                         {37.37737f, 180.0f},
                                         {42.59582f, 0.0f},
                                         {79.18768f, 180.0f},
                                         {63.43495f, 0.0f},
                                         {58.9167f, -23.26954f},
                                         {58.9167f, 23.26954f},
                                         {80.76185f, -12.23077f},
                                         {80.76185f, 12.23077f}}};

// i modulo n in 0..n-1, also for negative i.
int64_t positiveMod(int64_t i, int64_t n) { return ((i % n) + n) % n; }

// NINT of a cell edge as a grid target, kept within what a 32-bit count can double to.
int32_t gridTarget(float edge) {
  if (!(edge > 0.0f)) return 0;
  return static_cast<int32_t>(std::lround(std::min(edge, kLargestTarget)));
}

// NINT(v) + 1, with v kept within a range that a scan can count through.
int64_t boxHalfWidth(float v) {
  const float clamped = std::clamp(v, -kLargestHalfWidth, kLargestHalfWidth);
  return static_cast<int64_t>(std::lround(clamped)) + 1;
}

// RAD with its magnitude kept below a bound that no search needs.
float limitedRadius(float RAD) { return std::clamp(RAD, -kLargestRadius, kLargestRadius); }

// A failed plan with the numbers its failure lines show.
GridPlanResult failure(GridPlanStatus status, int64_t NN, int64_t LC) {
  GridPlanResult r;
  r.status = status;
  r.NN = NN;
  r.LC = LC;
  return r;
}

// (N3 + 2 N7) N1 N2 in 64 bits, saturating instead of overflowing.
int64_t gridPointCount(const ContactGrid& g) {
  int64_t n = static_cast<int64_t>(g.N3) + 2 * static_cast<int64_t>(g.N7);
  for (const int64_t m : {static_cast<int64_t>(g.N1), static_cast<int64_t>(g.N2)}) {
    if (__builtin_mul_overflow(n, m, &n)) return std::numeric_limits<int64_t>::max();
  }
  return n;
}

// Layer offset of one net direction; empty when it lies beyond any grid.
std::optional<int32_t> netOffset(float polar, float azimuth, const std::array<float, 5>& f,
                                 float c, float f15) {
  const float s = kNetRadius * std::sin(polar);
  const float x = s * std::cos(azimuth) / f[0];
  const float y = (s * std::sin(azimuth) + x * f[1]) / f[2];
  const float z = (kNetRadius * std::cos(polar) - x * f[3] - y * f[4]) / c;
  const float layers = z * f15;
  if (!(std::fabs(layers) < kLargestNetOffset)) return std::nullopt;
  return static_cast<int32_t>(std::lround(layers));
}

// Polar angles and azimuths (radians) of the 92 net points: pole, nine rings of five, the
// antipode, and the point opposite each ring point.
void netDirections(std::array<float, kNetPoints + 1>& FH, std::array<float, kNetPoints + 1>& PH) {
  FH[1] = 0.0f;
  PH[1] = 0.0f;
  FH[47] = suite::kPiRing;
  PH[47] = 0.0f;
  size_t k = 2;
  for (const Ring& ring : kRings) {
    float azimuth = ring.firstAzimuth;
    for (int n = 0; n < 5; ++n, ++k) {
      FH[k] = ring.polar * suite::kDegToRad;
      PH[k] = azimuth * suite::kDegToRad;
      azimuth = azimuth + 72.0f;
    }
  }
  for (size_t j = 2; j <= 46; ++j) {
    FH[j + 46] = FH[j] + suite::kPiRing;
    PH[j + 46] = PH[j];
  }
}

// An axis of the net's frame is usable when it is not vanishingly short against its edge.
bool usableAxis(float f, float edge) {
  return std::fabs(f) > 0.0f && std::fabs(f) >= kFlatAxis * std::fabs(edge);
}

// Rows of the grid (one layer, one y index, all N1 points along x) in blocks for the threads
// that map them: row r is layer r / N2 - N7, y index r mod N2, its points r N1 + 1 .. r N1 + N1.
struct MapBlocks {
  int64_t rows = 0;
  int64_t rowsPerBlock = 1;
  int32_t count = 0;
  explicit MapBlocks(const ContactGrid& g) {
    constexpr int64_t kPointsPerBlock = 16384;  // a block outweighs handing it to a thread
    rows = (static_cast<int64_t>(g.N3) + 2 * static_cast<int64_t>(g.N7)) * g.N2;
    rowsPerBlock = std::max<int64_t>(1, kPointsPerBlock / std::max<int32_t>(g.N1, 1));
    count = static_cast<int32_t>((rows + rowsPerBlock - 1) / rowsPerBlock);
  }
  int64_t firstRow(int32_t b) const { return b * rowsPerBlock; }
  int64_t endRow(int32_t b) const { return std::min(rows, firstRow(b) + rowsPerBlock); }
};

// Maps the points of rows firstRow .. endRow-1 into IJ, row by row in index order; returns the
// NN of the first point without an image in layers 0 to N3 (the rest of the rows are then left
// unmapped), 0 when every point was mapped.
int64_t mapRows(ContactGrid& g, int64_t firstRow, int64_t endRow) {
  const int64_t layerZero = static_cast<int64_t>(g.N1) * g.N2 * g.N7;
  std::vector<int64_t> NN(static_cast<size_t>(g.N1));
  int32_t* IJ = g.IJ.v.data();
  suite::prepareForWriting(IJ + firstRow * g.N1,
                           static_cast<size_t>((endRow - firstRow) * g.N1) * sizeof(int32_t));
  for (int64_t r = firstRow; r < endRow; ++r) {
    const auto iz = static_cast<int32_t>(r / g.N2 - g.N7);
    const auto iy = static_cast<int32_t>(r % g.N2);
    mapRow(static_cast<float>(iy) * g.images.dy, g.AZ + static_cast<float>(iz) * g.images.dz,
           g.images, NN.data());
    int32_t* row = IJ + r * g.N1;
    for (int32_t ix = 0; ix < g.N1; ++ix) {
      const int64_t canonical = NN[static_cast<size_t>(ix)] + layerZero;
      if (canonical > g.LC) return canonical;
      row[ix] = static_cast<int32_t>(canonical);
    }
  }
  return 0;
}

// The operators, centring vectors, sizes and steps of a planned grid, as the map takes them.
GridImages imagesOf(const ContactGrid& grid, float dx, float dy, float dz,
                    const suite::SpaceGroup& group) {
  GridImages m;
  m.ops = group.ops;
  m.cents = group.centrings.offsetForm();
  m.N1 = grid.N1;
  m.N2 = grid.N2;
  m.N3 = grid.N3;
  m.LC = grid.LC;
  m.AZ = grid.AZ;
  m.dx = dx;
  m.dy = dy;
  m.dz = dz;
  chooseLanes(m);
  return m;
}

// ---- searches -----------------------------------------------------------------------------

// An atom's coordinates reduced into the cell: x, y in [0, 1), z in [AZ, AZ + 1).
struct Reduced {
  float x, y, z;
};

// Reduces an atom into the cell by the offset 999 and AINT.
Reduced reduce(float X, float Y, float Z, float AZ) {
  return {fractional(X + 999.0f), fractional(Y + 999.0f), fractional(Z - AZ + 999.0f) + AZ};
}

// The first SymOp x centring image of an atom whose layer lies in 0 to the highest layer:
// fractional parts fx, fy of its x and y, ZZ of its z - AZ, and its layer M.
struct SlabImage {
  float fx, fy, ZZ;
  int32_t M;
};

// Operators in stored order, centring vectors within each; empty when no image reaches.
std::optional<SlabImage> imageInSlab(const Reduced& a, const suite::SpaceGroup& group, float AZ,
                                     float dz, int32_t highestLayer) {
  for (const suite::SymOp& op : group.ops) {
    const float rz = op.R[6] * a.x + op.R[7] * a.y + op.R[8] * a.z + op.T[2];
    for (const std::array<float, 3>& v : group.centrings.offsetForm()) {
      const float ZZ = fractional(rz + v[2] - AZ - 0.5f);
      const int64_t M = suite::nint(ZZ / dz);
      if (M < 0 || M > highestLayer) continue;
      const float rx = op.R[0] * a.x + op.R[1] * a.y + op.R[2] * a.z + op.T[0];
      const float ry = op.R[3] * a.x + op.R[4] * a.y + op.R[5] * a.z + op.T[1];
      return SlabImage{fractional(rx + v[0] - 0.5f), fractional(ry + v[1] - 0.5f), ZZ,
                       static_cast<int32_t>(M)};
    }
  }
  return std::nullopt;
}

// The grid has been planned and its steps are set.
bool gridReady(const ContactGrid& g) {
  return g.LC > 0 && g.IJ.size() == g.LC && g.GN.size() == g.LC && g.N1 > 0 && g.N2 > 0 &&
         g.images.dx > 0.0f && g.images.dy > 0.0f && g.images.dz > 0.0f;
}

// A box of grid points around an image: centre column, row and layer, half-widths, and the
// image position (xi, yi in [1, 2), ZZ) from which offsets are measured.
struct Box {
  int64_t ci, cj, ck;
  int64_t hx, hy, hz;
  float xi, yi, ZZ;
};

// The box of the given half-widths around an image in the slab.
Box boxAround(const SlabImage& im, float dx, float dy, const std::array<int64_t, 3>& half) {
  Box b;
  b.xi = 1.0f + im.fx;
  b.yi = 1.0f + im.fy;
  b.ZZ = im.ZZ;
  b.ci = suite::nint(b.xi / dx);
  b.cj = suite::nint(b.yi / dy);
  b.ck = im.M;
  b.hx = half[0];
  b.hy = half[1];
  b.hz = half[2];
  return b;
}

// Half-widths NINT(factor |a*| / dx) + 1 and so on, the reach given as factor in A.
std::array<int64_t, 3> halfWidths(float reach, const suite::UnitCell& cell, const GridImages& m) {
  const std::array<float, 6>& r = cell.reciprocal;
  return {boxHalfWidth(reach * std::sqrt(std::max(r[0], 0.0f)) / m.dx),
          boxHalfWidth(reach * std::sqrt(std::max(r[1], 0.0f)) / m.dy),
          boxHalfWidth(reach * std::sqrt(std::max(r[2], 0.0f)) / m.dz)};
}

// Per-layer terms of a box scan: ez, A10 ez² and the squared distances of one column, on the
// stack for the boxes of every search the programs make, on the heap beyond.
class LayerTerms {
 public:
  explicit LayerTerms(size_t layers) : layers_(layers) {
    if (layers > kOnStack) heap_.resize(3 * layers);
  }
  float* ez() { return base(); }
  float* ezz() { return base() + layers_; }
  float* d2() { return base() + 2 * layers_; }

 private:
  static constexpr size_t kOnStack = 128;
  float* base() { return heap_.empty() ? stack_.data() : heap_.data(); }
  size_t layers_;
  std::array<float, 3 * kOnStack> stack_;
  std::vector<float> heap_;
};

// First and last grid column (or row) a scan visits along one axis.
struct Span {
  int64_t first, last;
};

// The columns centre - half .. centre + half; when the half-width passes the n columns of the
// cell, one period only, each column once at its position nearest the image (offset from the
// image, in steps, at the centre column: centreOffset). A search radius that reaches beyond
// the cell then costs at most the grid itself.
Span spanAlong(int64_t centre, int64_t half, int32_t n, float centreOffset) {
  if (half <= n) return {centre - half, centre + half};
  // With an even count the column n/2 away lies as far on either side: take it on the side
  // the image leans to.
  const int64_t lean = (n % 2 == 0 && centreOffset < 0.0f) ? 1 : 0;
  const int64_t first = centre - n / 2 + lean;
  return {first, first + n - 1};
}

// Visits the box column by column (outer), row by row, layer by layer (inner), passing each
// point's squared distance from the image and its canonical point. Points farther than
// `reach2` (squared Å) are passed over before their canonical point is looked up, and so are
// whole columns and rows whose every point lies that far (ReachBounds). Layers beyond the
// extra layers fall outside the grid and are left out; columns and rows wrap around the cell.
// The squared distance is A8 ex² + A9 ey² + A10 ez² + A11 ey ez + A12 ex ez + A13 ex ey summed
// in that order; the terms that do not change along a column of layers are formed once per
// column, which leaves every sum and product as it is.
template <typename Visit>
void scanBox(const Box& b, ContactGrid& g, const suite::UnitCell& cell, float reach2,
             Visit&& visit) {
  const float dx = g.images.dx, dy = g.images.dy, dz = g.images.dz;
  const auto [A8, A9, A10, A11, A12, A13] = cell.direct;
  const int64_t kLow = std::max(b.ck - b.hz, -static_cast<int64_t>(g.N7));
  const int64_t kHigh = std::min(b.ck + b.hz, static_cast<int64_t>(g.N3) + g.N7 - 1);
  if (kHigh < kLow) return;
  const auto layers = static_cast<size_t>(kHigh - kLow + 1);
  LayerTerms terms(layers);
  float* ez = terms.ez();
  float* ezz = terms.ezz();
  float* d2 = terms.d2();
  for (size_t n = 0; n < layers; ++n) {
    ez[n] = static_cast<float>(kLow + static_cast<int64_t>(n)) * dz - b.ZZ;
    ezz[n] = A10 * (ez[n] * ez[n]);
  }
  const int64_t layerPoints = static_cast<int64_t>(g.N2) * g.N1;
  const Span columns = spanAlong(b.ci, b.hx, g.N1, static_cast<float>(b.ci) * dx - b.xi);
  const Span rows = spanAlong(b.cj, b.hy, g.N2, static_cast<float>(b.cj) * dy - b.yi);
  const float largestEy = std::max(std::fabs(static_cast<float>(rows.first) * dy - b.yi),
                                   std::fabs(static_cast<float>(rows.last) * dy - b.yi));
  const float largestEz = std::max(std::fabs(ez[0]), std::fabs(ez[layers - 1]));
  const ReachBounds bounds(cell, reach2, largestEy, largestEz);
  for (int64_t i = columns.first; i <= columns.last; ++i) {
    const float ex = static_cast<float>(i) * dx - b.xi;
    if (bounds.planeBeyond(ex)) continue;
    const int64_t column = positiveMod(i, g.N1);
    for (int64_t j = rows.first; j <= rows.last; ++j) {
      const float ey = static_cast<float>(j) * dy - b.yi;
      if (bounds.lineBeyond(ex, ey)) continue;
      const int64_t row = positiveMod(j, g.N2);
      const float exy = A8 * (ex * ex) + A9 * (ey * ey);
      const float cy = A11 * ey, cx = A12 * ex, cxy = A13 * ex * ey;
      for (size_t n = 0; n < layers; ++n) d2[n] = exy + ezz[n] + cy * ez[n] + cx * ez[n] + cxy;
      const int64_t first = (kLow + g.N7) * layerPoints + row * g.N1 + column + 1;
      for (size_t n = 0; n < layers; ++n) {
        if (d2[n] > reach2) continue;
        const int32_t p = canonicalPoint(g, first + static_cast<int64_t>(n) * layerPoints);
        if (p < 1 || p > g.LC) continue;
        visit(d2[n], static_cast<size_t>(p - 1));
      }
    }
  }
}

// A label is tested by rounding: NINT(label) = 0 means empty.
bool isLabel(float label) { return std::fabs(label) >= 0.5f; }

}  // namespace

void mkgrid(ContactGrid& grid, const suite::SpaceGroup& group, const suite::UnitCell& cell,
            suite::Printer& out) {
  const suite::SlabGrid s =
      suite::mkslab(group, gridTarget(cell.cell[0]), gridTarget(cell.cell[1]), cell.cell[2]);
  grid.AZ = s.lower;
  grid.ZMAX = s.upper;
  grid.N1 = s.xCount;
  grid.N2 = s.yCount;
  grid.N3 = s.zCount;
  out.line(" Grid = " + suite::formatInt(grid.N1, 5) + " x" + suite::formatInt(grid.N2, 5) +
           " x" + suite::formatInt(grid.N3, 5) + suite::formatFixed(grid.AZ, 10, 3) +
           " <= z <=" + suite::formatFixed(grid.ZMAX, 6, 3));
  out.blank();
}

GridPlanResult mknet(ContactGrid& grid, const suite::UnitCell& cell, CellTrig& D,
                     suite::Printer& out) {
  const float a = cell.cell[0], b = cell.cell[1], c = cell.cell[2];
  const float sinAlphaSinBeta = D(5) * D(6);
  if (sinAlphaSinBeta == 0.0f) return failure(GridPlanStatus::cellTooFlat, 0, 0);
  const float cosGammaStar = (D(2) * D(3) - D(4)) / sinAlphaSinBeta;
  if (!(std::fabs(cosGammaStar) <= 1.0001f)) return failure(GridPlanStatus::cellTooFlat, 0, 0);
  const float sinGammaStar = std::sqrt(std::max(0.0f, 1.0f - cosGammaStar * cosGammaStar));
  D(8) = a * D(6) * sinGammaStar;
  D(9) = a * D(6) * cosGammaStar;
  D(10) = b * D(5);
  D(11) = a * D(3);
  D(12) = b * D(2);
  D(13) = static_cast<float>(grid.N1);
  D(14) = static_cast<float>(grid.N2);
  const float extent = grid.ZMAX - grid.AZ;
  D(15) = extent != 0.0f ? static_cast<float>(grid.N3 - 1) / extent : 0.0f;
  if (!usableAxis(D(8), a) || !usableAxis(D(10), b) || !usableAxis(c, c)) {
    return failure(GridPlanStatus::cellTooFlat, 0, 0);
  }

  std::array<float, kNetPoints + 1> FH{}, PH{};
  netDirections(FH, PH);
  const std::array<float, 5> f = {D(8), D(9), D(10), D(11), D(12)};
  int32_t largest = 0;
  for (size_t k = 1; k <= kNetPoints; ++k) {
    const std::optional<int32_t> IZ = netOffset(FH[k], PH[k], f, c, D(15));
    if (!IZ) return failure(GridPlanStatus::cellTooFlat, 0, 0);
    largest = std::max(largest, std::abs(*IZ));
  }
  grid.N7 = 4 * largest;
  out.line(suite::formatInt(kNetPoints, 6) + " Point spherical net set up with radius 2.42A");
  out.line(suite::formatInt(2 * static_cast<int64_t>(grid.N7), 6) +
           " Extra layers will be generated");
  out.blank();
  return GridPlanResult{};
}

GridPlanResult mapgrd(ContactGrid& grid, const suite::SpaceGroup& group, int32_t threads) {
  const int64_t LC = gridPointCount(grid);
  if (grid.N3 < 2) return failure(GridPlanStatus::slabTooThin, 0, LC);
  if (LC > std::numeric_limits<int32_t>::max()) return failure(GridPlanStatus::tooLarge, 0, LC);
  grid.LC = static_cast<int32_t>(LC);
  try {
    grid.IJ = decltype(grid.IJ)(grid.LC);
    grid.GN = decltype(grid.GN)(grid.LC);
  } catch (const std::bad_alloc&) {
    grid.IJ = {};
    grid.GN = {};
    return failure(GridPlanStatus::outOfMemory, 0, LC);
  }
  const float dx = 1.0f / static_cast<float>(grid.N1);
  const float dy = 1.0f / static_cast<float>(grid.N2);
  const float dz = (grid.ZMAX - grid.AZ) / static_cast<float>(grid.N3 - 1);
  grid.images = imagesOf(grid, dx, dy, dz, group);

  switch (coverage(grid.images, grid.N7)) {
    case Coverage::everyPoint: return GridPlanResult{};
    case Coverage::pointWithoutImage:
      return failure(GridPlanStatus::unmappedPoint,
                     LC + 1 + static_cast<int64_t>(grid.N1) * grid.N2 * grid.N7, LC);
    case Coverage::unknown: break;
  }
  return mapEveryPoint(grid, threads);
}

GridPlanResult mapEveryPoint(ContactGrid& grid, int32_t threads) {
  // Blocks of whole rows, mapped in any order; the first failing point in index order decides
  // the failure, so a block after one that failed need not be mapped.
  const MapBlocks blocks(grid);
  std::vector<int64_t> failingNN(static_cast<size_t>(blocks.count), 0);
  std::atomic<int32_t> firstFailingBlock{blocks.count};
  suite::parallelFor(blocks.count, threads, [&](int32_t b) {
    if (b > firstFailingBlock.load(std::memory_order_relaxed)) return;
    const int64_t NN = mapRows(grid, blocks.firstRow(b), blocks.endRow(b));
    if (NN == 0) return;
    failingNN[static_cast<size_t>(b)] = NN;
    int32_t seen = firstFailingBlock.load(std::memory_order_relaxed);
    while (b < seen && !firstFailingBlock.compare_exchange_weak(seen, b)) {
    }
  });
  for (const int64_t NN : failingNN)
    if (NN != 0) return failure(GridPlanStatus::unmappedPoint, NN, grid.LC);
  return GridPlanResult{};
}

int32_t mapPointsAround(ContactGrid& grid, int64_t point) {
  constexpr int32_t kRun = 8;  // points of a row mapped together on demand
  const int64_t layerPoints = static_cast<int64_t>(grid.N1) * grid.N2;
  const int64_t r = (point - 1) / grid.N1;
  const auto first = static_cast<int32_t>((point - 1) % grid.N1) / kRun * kRun;
  const int32_t count = std::min(kRun, grid.N1 - first);
  const auto iz = static_cast<int32_t>(r / grid.N2 - grid.N7);
  const auto iy = static_cast<int32_t>(r % grid.N2);
  std::array<int64_t, kRun> NN{};
  mapPoints(first, count, static_cast<float>(iy) * grid.images.dy,
            grid.AZ + static_cast<float>(iz) * grid.images.dz, grid.images, NN.data());
  int32_t* run = grid.IJ.v.data() + r * grid.N1 + first;
  for (int32_t i = 0; i < count; ++i) {
    // mapgrd has found an image inside the grid for every point; -1 would mark one that has
    // none, which a search passes over.
    const int64_t canonical = NN[static_cast<size_t>(i)] + layerPoints * grid.N7;
    run[i] = canonical <= grid.LC ? static_cast<int32_t>(canonical) : -1;
  }
  return grid.IJ.v[static_cast<size_t>(point - 1)];
}

GridPlanResult planContactGrid(ContactGrid& grid, CellTrig& D,
                               const suite::SpaceGroup& group, const suite::UnitCell& cell,
                               suite::Printer& out) {
  mkgrid(grid, group, cell, out);
  const GridPlanResult net = mknet(grid, cell, D, out);
  if (!net.ok()) return net;
  // Threads for a few milliseconds of image evaluations each, at most one per processor.
  constexpr int64_t kImagesPerThread = int64_t{1} << 21;
  const int64_t images = std::min(gridPointCount(grid), int64_t{1} << 40) *
                        group.operatorCount() * group.centringCount();
  const int32_t threads = suite::threadsFor(images, kImagesPerThread, suite::threadCount());
  return mapgrd(grid, group, threads);
}

void printGridFailure(const GridPlanResult& result, suite::Printer& out) {
  out.line(suite::FreeLine().integer(result.NN).integer(result.LC).text(" NN and LC"));
  out.line(suite::FreeLine().text(" ** Problem defining grid **"));
}

PackResult setpakRad(float RAD, float X, float Y, float Z, float label, ContactGrid& grid,
                     const suite::SpaceGroup& group, const suite::UnitCell& cell) {
  PackResult result;
  result.label = label;
  if (!gridReady(grid)) return result;
  // The rules of RAD, the one value of a search:
  // - |RAD| above 4 is a radius in Å, its square s the squared radius; otherwise s = RAD is
  //   itself the squared radius (a radius whose square overflows stops a lattrin run here,
  //   where overflows trap);
  // - a box of half-widths from 1.5 |RAD| is scanned only when s is at least 0.001; otherwise
  //   only the grid point nearest the image (RAD 0, and every negative RAD down to -4);
  // - NINT(s) = 0 drops the radius test: every point of the box counts;
  // - RAD below -0.001 labels nothing.
  const float s = std::fabs(RAD) > 4.0f ? RAD * RAD : RAD;
  std::array<int64_t, 3> half = {0, 0, 0};
  if (s >= 0.001f) half = halfWidths(1.5f * std::fabs(RAD), cell, grid.images);
  const bool radiusTest = std::fabs(s) >= 0.5f;  // NINT(s) != 0
  const float limit = std::fabs(s) + 0.001f;
  const bool labelling = RAD >= -0.001f;

  const std::optional<SlabImage> image =
      imageInSlab(reduce(X, Y, Z, grid.AZ), group, grid.AZ, grid.images.dz, grid.N3 - 1);
  if (!image) return result;
  result.placed = true;

  float best = 9999.0f;
  float* GN = grid.GN.v.data();
  const float reach2 = radiusTest ? limit : std::numeric_limits<float>::infinity();
  const Box box = boxAround(*image, grid.images.dx, grid.images.dy, half);
  scanBox(box, grid, cell, reach2, [&](float d2, size_t p) {
    const bool labelled = isLabel(GN[p]);
    if (labelled && d2 < best) {
      best = d2;
      result.found = true;
      result.distance = std::sqrt(std::max(d2, 0.0f));
      result.label = GN[p];
    }
    if (labelling && !labelled) GN[p] = result.label;
  });
  return result;
}

std::optional<float> savpak(float X, float Y, float Z, float label, ContactGrid& grid,
                            const suite::SpaceGroup& group, const suite::UnitCell& cell,
                            float RAD) {
  if (!gridReady(grid)) return std::nullopt;
  RAD = limitedRadius(RAD);
  const std::array<int64_t, 3> half = halfWidths(1.1f * RAD, cell, grid.images);
  const std::optional<SlabImage> image =
      imageInSlab(reduce(X, Y, Z, grid.AZ), group, grid.AZ, grid.images.dz, grid.N3 - 1);
  if (!image) return std::nullopt;

  const bool enteredEmpty = !isLabel(label);
  float G = label;
  float* GN = grid.GN.v.data();
  const float all = std::numeric_limits<float>::infinity();
  const Box box = boxAround(*image, grid.images.dx, grid.images.dy, half);
  scanBox(box, grid, cell, all, [&](float d2, size_t p) {
    if (d2 > RAD && !(enteredEmpty && d2 < 1.1f)) return;
    if (isLabel(GN[p])) {
      G = GN[p];
    } else {
      GN[p] = G;
    }
  });
  return G;
}

std::optional<float> getngd(float X, float Y, float Z, ContactGrid& grid,
                            const suite::SpaceGroup& group) {
  if (!gridReady(grid)) return std::nullopt;
  const float dx = grid.images.dx, dy = grid.images.dy, dz = grid.images.dz;
  const int32_t highestLayer = grid.N3 + grid.N7 - 1;
  const Reduced a = reduce(X, Y, Z, grid.AZ);
  long M = std::lround((a.z - grid.AZ) / dz);
  float XX = 0.0f, YY = 0.0f;
  if (M <= highestLayer) {
    XX = a.x / dx;
    YY = a.y / dy;
  } else {
    const std::optional<SlabImage> image = imageInSlab(a, group, grid.AZ, dz, highestLayer);
    if (!image) return std::nullopt;
    M = image->M;
    XX = image->fx / dx;
    YY = image->fy / dy;
  }
  if (M < -grid.N7) return std::nullopt;
  const int64_t index = ((M + grid.N7) * static_cast<int64_t>(grid.N2) +
                         positiveMod(std::lround(YY), grid.N2)) *
                            grid.N1 +
                        positiveMod(std::lround(XX), grid.N1) + 1;
  const int32_t p = canonicalPoint(grid, index);
  if (p < 1 || p > grid.LC) return std::nullopt;
  return grid.GN(p);
}

}  // namespace lattrin
