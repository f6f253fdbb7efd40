#include "lattrin/contact_grid.hpp"
#include "lattrin/floating_point_traps.hpp"

#include <gtest/gtest.h>

#include <fenv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/angle_constants.hpp"
#include "foundation/space_group.hpp"
#include "tests/crystal_types.hpp"

namespace lattrin {
namespace {

using suite::CellTrig;
using suite::CrystalArray;


struct Cell {
  float a, b, c, alpha, beta, gamma;
};

// A space group and a cell for it.
struct GroupCell {
  const char* symbol;
  Cell cell;
};

// A crystal: cell, metric, operators and centring vectors, and the planned grid.
struct Crystal {
  CrystalArray A{suite::kCrystalWordsModel};
  CellTrig D;
  int32_t LY = -1;
  int32_t LV = 0;
  ContactGrid grid;
};

// Cell, direct and reciprocal metric and the angle functions. With exactRightAngles a right
// angle has cosine 0 and sine 1, so the metric of a rectangular cell has no cross terms.
void setCell(Crystal& x, const Cell& c, bool exactRightAngles) {
  CrystalArray& A = x.A;
  const float edges[3] = {c.a, c.b, c.c};
  const float angles[3] = {c.alpha, c.beta, c.gamma};
  float cs[3], sn[3];
  for (int i = 0; i < 3; ++i) {
    A(2 + i) = edges[i];
    A(5 + i) = angles[i];
    const bool right = exactRightAngles && angles[i] == 90.0f;
    cs[i] = right ? 0.0f : std::cos(angles[i] * suite::kDegToRad);
    sn[i] = right ? 1.0f : std::sin(angles[i] * suite::kDegToRad);
    x.D(2 + i) = cs[i];
    x.D(5 + i) = sn[i];
    A(8 + i) = edges[i] * edges[i];
  }
  A(11) = 2.0f * c.b * c.c * cs[0];
  A(12) = 2.0f * c.a * c.c * cs[1];
  A(13) = 2.0f * c.a * c.b * cs[2];
  const float Q = 1.0f / (1.0f - cs[0] * cs[0] - cs[1] * cs[1] - cs[2] * cs[2] +
                          2.0f * cs[0] * cs[1] * cs[2]);
  for (int i = 0; i < 3; ++i) A(14 + i) = Q * (sn[i] / edges[i]) * (sn[i] / edges[i]);
}

// A crystal of the given space group (decoded and centred by the program's own steps).
void setSymmetry(Crystal& x, const std::string& symbol) {
  std::string KR = symbol;
  KR.resize(80, ' ');
  suite::OriginClass MO = suite::kClassNoMatch;
  x.LY = -1;
  suite::spagnm(KR, x.LY, 0, x.A, MO);
  ASSERT_GT(x.LY, 0) << symbol;
  suite::Words<12> EP;
  ASSERT_TRUE(suite::mkcent(x.A, x.LY, x.LV, EP)) << symbol;
}

std::string planCrystal(Crystal& x, const Cell& c, const std::string& symbol,
                        bool exactRightAngles = false) {
  setCell(x, c, exactRightAngles);
  setSymmetry(x, symbol);
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const GridPlanResult r = planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out);
  EXPECT_TRUE(r.ok()) << symbol;
  return text;
}

// ---- the plan --------------------------------------------------------------------------------

TEST(ContactGridPlan, MessagesOfA50By50By100P1Cell) {
  Crystal x;
  const std::string text = planCrystal(x, {50, 50, 100, 90, 90, 90}, "P 1");
  EXPECT_EQ(text,
            " Grid =    64 x   64 x  101     0.000 <= z <= 1.000\n"
            "\n"
            "    92 Point spherical net set up with radius 2.42A\n"
            "    16 Extra layers will be generated\n"
            "\n");
  EXPECT_EQ(x.grid.N1, 64);
  EXPECT_EQ(x.grid.N2, 64);
  EXPECT_EQ(x.grid.N3, 101);
  EXPECT_EQ(x.grid.N7, 8);
  EXPECT_EQ(x.grid.LC, (101 + 16) * 64 * 64);
  EXPECT_EQ(x.grid.IJ.size(), x.grid.LC);
  EXPECT_EQ(x.grid.GN.size(), x.grid.LC);
  EXPECT_EQ(x.grid.images.dx, 1.0f / 64.0f);
  EXPECT_EQ(x.grid.images.dy, 1.0f / 64.0f);
  EXPECT_EQ(x.grid.images.dz, 1.0f / 100.0f);
  EXPECT_EQ(x.grid.AZ, 0.0f);
  EXPECT_EQ(x.D(13), 64.0f);
  EXPECT_EQ(x.D(14), 64.0f);
  EXPECT_EQ(x.D(15), 100.0f);
}

TEST(ContactGridPlan, ExtraLayersFromTheNet) {
  // In a rectangular cell the net's pole reaches furthest along c: 2.4 A, which is
  // 2.4 (N3 - 1) / (extent c) layers.
  struct Case {
    const char* symbol;
    Cell cell;
    int32_t N3, N7;
  };
  const Case cases[] = {
      {"P 1", {50, 50, 100, 90, 90, 90}, 101, 8},
      {"P 1", {20, 20, 2.6f, 90, 90, 90}, 4, 12},   // 3 steps over 2.6 A: 2.77 layers
      {"P 2 3", {40, 40, 40, 90, 90, 90}, 33, 16},  // equal axes: 32 steps over 20 A
      {"P 21 21 21", {20, 24, 28, 90, 90, 90}, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    Crystal x;
    planCrystal(x, c.cell, c.symbol);
    EXPECT_EQ(x.grid.N3, c.N3);
    const float extent = x.grid.ZMAX - x.grid.AZ;
    const long reach = std::lround(2.4 * (c.N3 - 1) / (extent * c.cell.c));
    EXPECT_EQ(x.grid.N7, 4 * reach);
    EXPECT_EQ(x.grid.N7, c.N7);
  }
}

// Grid point index -> (ix, iy, layer).
struct PointIndex {
  int64_t ix, iy, iz;
};

PointIndex decode(const ContactGrid& g, int64_t p) {
  const int64_t q = p - 1;
  return {q % g.N1, (q / g.N1) % g.N2, q / (int64_t{g.N1} * g.N2) - g.N7};
}

// Distance of t from the nearest whole number.
double wrapped(double t) { return t - std::round(t); }

// Every grid point's canonical point is a symmetry image of it (some operator and centring
// vector, modulo whole cells, within half a grid step), lies in layers 0 to N3, is its own
// canonical point, and lies in the lowest layer that any image of the point reaches.
void expectCanonicalMap(Crystal& x) {
  ContactGrid& g = x.grid;
  const int32_t nsym = (x.LY - 9) / 12;
  const int32_t ncen = (x.LV - x.LY - 9) / 3;
  const double dx = 1.0 / g.N1, dy = 1.0 / g.N2, dz = x.grid.images.dz;
  const double tol[3] = {0.5 * dx + 1e-5, 0.5 * dy + 1e-5, 0.5 * dz + 1e-5};
  int failures = 0;
  for (int64_t p = 1; p <= g.LC && failures < 5; ++p) {
    const int64_t q = canonicalPoint(g, p);
    if (q < 1 || q > g.LC) {
      ADD_FAILURE() << "point " << p << " maps outside the grid: " << q;
      ++failures;
      continue;
    }
    const PointIndex a = decode(g, p), b = decode(g, q);
    const double pos[3] = {a.ix * dx, a.iy * dy, g.AZ + a.iz * dz};
    const double can[3] = {b.ix * dx, b.iy * dy, g.AZ + b.iz * dz};
    bool isImage = false;
    double lowest = 1e9;
    for (int32_t i = 1; i <= nsym; ++i) {
      const suite::SymOp op = x.A.symOp(i);
      for (int32_t k = 1; k <= ncen; ++k) {
        double img[3];
        for (int r = 0; r < 3; ++r) {
          img[r] = op.r(r + 1, 1) * pos[0] + op.r(r + 1, 2) * pos[1] + op.r(r + 1, 3) * pos[2] +
                   op.T[static_cast<size_t>(r)] + (x.A(x.LY + 9 + 3 * k + r) - 99.5);
        }
        bool same = true;
        for (int r = 0; r < 3; ++r) same = same && std::fabs(wrapped(img[r] - can[r])) <= tol[r];
        isImage = isImage || same;
        double u = img[2] - g.AZ - std::floor(img[2] - g.AZ);
        if (u > 1.0 - 1e-4) u = 0.0;  // a whole cell up, within rounding
        lowest = std::min(lowest, u / dz);
      }
    }
    const bool ok = isImage && b.iz >= 0 && b.iz <= g.N3 &&
                    canonicalPoint(g, q) == q && b.iz == std::lround(lowest);
    if (!ok) {
      ADD_FAILURE() << "point " << p << " (" << a.ix << "," << a.iy << "," << a.iz
                    << ") -> " << q << " (" << b.ix << "," << b.iy << "," << b.iz
                    << ") image " << isImage << " lowest layer " << lowest
                    << " canonical of canonical " << canonicalPoint(g, q);
      ++failures;
    }
  }
}

TEST(ContactGridPlan, CanonicalPointsAreSymmetryImagesInTheSlab) {
  const GroupCell cases[] = {
      {"P 1", {20, 24, 28, 90, 90, 90}},
      {"P 21 21 21", {20, 24, 28, 90, 90, 90}},
      {"C 2 2 21", {24, 30, 36, 90, 90, 90}},
      {"P 31 2 1", {20, 20, 30, 90, 90, 120}},
      {"P 61", {20, 20, 60, 90, 90, 120}},
      {"P 41 21 2", {20, 20, 40, 90, 90, 90}},
      {"I 21 21 21", {30, 34, 40, 90, 90, 90}},
      {"F 2 2 2", {30, 30, 40, 90, 90, 90}},
      {"P 1 21 1", {20, 24, 28, 90, 110, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    Crystal x;
    planCrystal(x, c.cell, c.symbol);
    expectCanonicalMap(x);
    for (const float label : x.grid.GN.v) ASSERT_EQ(label, 0.0f);
  }
}

TEST(ContactGridPlan, P1MapsWholeCellsAlongZ) {
  Crystal x;
  planCrystal(x, {20, 24, 28, 90, 90, 90}, "P 1");
  ContactGrid& g = x.grid;
  ASSERT_EQ(g.N3, 29);
  const int64_t perCell = g.N3 - 1;
  for (int64_t p = 1; p <= g.LC; ++p) {
    const PointIndex a = decode(g, p);
    const PointIndex b = decode(g, canonicalPoint(g, p));
    ASSERT_EQ(b.ix, a.ix);
    ASSERT_EQ(b.iy, a.iy);
    ASSERT_EQ(b.iz, ((a.iz % perCell) + perCell) % perCell) << "layer " << a.iz;
  }
}

TEST(ContactGridPlan, SlabAndStepsOfAnOrthorhombicGroup) {
  Crystal x;
  const std::string text = planCrystal(x, {20, 24, 28, 90, 90, 90}, "P 21 21 21");
  EXPECT_EQ(text.substr(0, text.find('\n')), " Grid =    32 x   32 x    8     0.000 <= z <= 0.250");
  EXPECT_EQ(x.grid.images.dz, 0.25f / 7.0f);
  EXPECT_EQ(x.grid.LC, (8 + 16) * 32 * 32);
}

// ---- grid failures ---------------------------------------------------------------------------

TEST(ContactGridPlan, PointWithoutImageInTheSlabFails) {
  // Lattice code I (slab of half the cell) without its centring vector: the upper half of the
  // cell has no image in the slab.
  Crystal x;
  setCell(x, {20, 20, 20, 90, 90, 90}, false);
  x.A(20) = -2.0f;
  x.A.setSymOp(1, suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
  x.LY = 21;
  x.LV = 33;
  x.A(33) = x.A(34) = x.A(35) = 99.5f;
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const GridPlanResult r = planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out);
  ASSERT_EQ(r.status, GridPlanStatus::unmappedPoint);
  // The very first point (layer -N7) has its only image near the top of the cell.
  const int64_t LC = (11 + 16) * 32 * 32;
  EXPECT_EQ(r.LC, LC);
  EXPECT_EQ(r.NN, LC + 1 + 32 * 32 * 8);
  std::string lines;
  suite::Printer failure(&lines);
  printGridFailure(r, failure);
  std::string expected = " ";
  expected.append(std::to_string(LC + 1 + 32 * 32 * 8)).append(" ").append(std::to_string(LC));
  EXPECT_EQ(lines, expected.append(" NN and LC\n  ** Problem defining grid **\n"));
}

TEST(ContactGridPlan, SlabThinnerThanOneStepFails) {
  Crystal x;
  setCell(x, {20, 20, 0.4f, 90, 90, 90}, false);
  setSymmetry(x, "P 1");
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const GridPlanResult r = planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out);
  EXPECT_EQ(x.grid.N3, 1);
  ASSERT_EQ(r.status, GridPlanStatus::slabTooThin);
  EXPECT_EQ(r.NN, 0);
  std::string lines;
  suite::Printer failure(&lines);
  printGridFailure(r, failure);
  std::string expected = " 0 ";
  expected.append(std::to_string(r.LC));
  EXPECT_EQ(lines, expected.append(" NN and LC\n  ** Problem defining grid **\n"));
}

TEST(ContactGridPlan, GridBeyond32BitIndicesFailsWithoutAllocating) {
  Crystal x;
  setCell(x, {32768, 32768, 3, 90, 90, 90}, false);
  setSymmetry(x, "P 1");
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const GridPlanResult r = planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out);
  ASSERT_EQ(r.status, GridPlanStatus::tooLarge);
  EXPECT_EQ(r.LC, int64_t{4 + 2 * x.grid.N7} * 32768 * 32768);
  EXPECT_EQ(x.grid.IJ.size(), 0);
}

TEST(ContactGridPlan, FlatCellCannotCarryTheNet) {
  Crystal x;
  setCell(x, {20, 20, 20, 90, 90, 90}, false);
  x.D(5) = 0.0f;  // sin alpha
  setSymmetry(x, "P 1");
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const GridPlanResult r = planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out);
  EXPECT_EQ(r.status, GridPlanStatus::cellTooFlat);
}

// ---- the map on several threads --------------------------------------------------------------

constexpr int32_t kThreadCounts[] = {2, 3, 8};

// The map of a planned grid made again, every point of it mapped by mapEveryPoint on `threads`
// threads (also where the plan could tell a failure without mapping), into a fresh grid with
// the same sizes.
GridPlanResult remap(const Crystal& x, int32_t threads, ContactGrid& grid) {
  grid = ContactGrid{};
  grid.N1 = x.grid.N1;
  grid.N2 = x.grid.N2;
  grid.N3 = x.grid.N3;
  grid.N7 = x.grid.N7;
  grid.AZ = x.grid.AZ;
  grid.ZMAX = x.grid.ZMAX;
  FloatingPointTraps traps;
  const GridPlanResult planned = mapgrd(grid, decodedGroup(x), threads);
  if (!planned.ok() && planned.status != GridPlanStatus::unmappedPoint) return planned;
  return mapEveryPoint(grid, threads);
}

// No point of the grid has been mapped yet.
bool unmapped(const ContactGrid& g) {
  return std::all_of(g.IJ.v.begin(), g.IJ.v.end(), [](int32_t p) { return p == 0; });
}

TEST(ContactGridPlan, MapIsTheSameOnOneThreadOnSeveralAndOnDemand) {
  const GroupCell cases[] = {
      {"P 1", {30, 34, 40, 80, 95, 105}},
      {"P 1 21 1", {40, 30, 44, 90, 110, 90}},
      {"C 2 2 21", {43, 56, 80, 90, 90, 90}},
      {"P 65 2 2", {40, 40, 90, 90, 90, 120}},
      {"H 3", {50, 50, 40, 90, 90, 120}},
      {"I 41", {40, 40, 50, 90, 90, 90}},
      {"P 21 3", {60, 60, 60, 90, 90, 90}},
      {"F 2 2 2", {40, 44, 60, 90, 90, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    Crystal x;
    planCrystal(x, c.cell, c.symbol);
    ContactGrid serial;
    ASSERT_TRUE(remap(x, 1, serial).ok());
    ASSERT_GT(serial.LC, 4 * 16384) << "the grid must span several blocks of rows";
    for (const int32_t threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      ContactGrid grid;
      ASSERT_TRUE(remap(x, threads, grid).ok());
      EXPECT_EQ(grid.LC, serial.LC);
      EXPECT_TRUE(grid.IJ.v == serial.IJ.v);
      EXPECT_EQ(grid.images.dx, serial.images.dx);
      EXPECT_EQ(grid.images.dy, serial.images.dy);
      EXPECT_EQ(grid.images.dz, serial.images.dz);
    }
    // The plan left the map to be made on demand: points met in a scattered order (a stride
    // prime to the grid size) get the values of the whole map.
    ASSERT_TRUE(unmapped(x.grid));
    const int64_t LC = x.grid.LC;
    for (int64_t n = 0, p = 1; n < LC; ++n, p = (p - 1 + 1000003) % LC + 1)
      ASSERT_EQ(canonicalPoint(x.grid, p), serial.IJ(static_cast<int32_t>(p))) << "point " << p;
    EXPECT_TRUE(x.grid.IJ.v == serial.IJ.v);
  }
}

TEST(ContactGridPlan, PlanFindsTheFailureOfTheWholeMapWithoutMappingIt) {
  // Cells whose every operator's z' follows one coordinate, so that the plan can tell without
  // mapping; the whole map then fails (or not) with the same numbers.
  struct Case {
    const char* what;
    float latticeCode;
    std::vector<suite::SymOp> ops;
    bool fails;
  };
  const suite::SymOp identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  const Case cases[] = {
      // The slab of an I lattice (half the cell along z) without its centring vector.
      {"half a cell, identity alone", -2.0f, {identity}, true},
      // z' = x and z' = x + 1/2 take every point into the half cell.
      {"z from x", -2.0f,
       {identity,
        {{0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0}},
        {{0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0.5f}}},
       false},
      // z' = x alone leaves the points whose x and z both lie in the upper half.
      {"z from x, one operator", -2.0f, {identity, {{0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0}}}, true},
      // z' = -z folds the upper half of a P cell onto the lower.
      {"z turned over", -1.0f, {identity, {{1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crystal y;
    setCell(y, {20, 20, 20, 90, 90, 90}, false);
    y.A(20) = c.latticeCode;
    for (size_t i = 0; i < c.ops.size(); ++i) y.A.setSymOp(static_cast<int32_t>(i) + 1, c.ops[i]);
    y.LY = 12 * static_cast<int32_t>(c.ops.size()) + 9;
    y.LV = y.LY + 12;
    y.A(y.LV) = y.A(y.LV + 1) = y.A(y.LV + 2) = 99.5f;
    std::string text;
    suite::Printer out(&text);
    FloatingPointTraps traps;
    const GridPlanResult planned = planContactGrid(y.grid, y.D, decodedGroup(y), decodedCell(y), out);
    ASSERT_GE(y.grid.N7, 1);
    EXPECT_TRUE(unmapped(y.grid));
    ContactGrid whole;
    const GridPlanResult mapped = remap(y, 1, whole);
    EXPECT_EQ(planned.ok(), !c.fails);
    EXPECT_EQ(planned.status, mapped.status);
    EXPECT_EQ(planned.NN, mapped.NN);
    EXPECT_EQ(planned.LC, mapped.LC);
  }
}

TEST(ContactGridPlan, FailureInLaterBlocksIsTheSameWhateverTheThreadCount) {
  // One operator x + 1/2, y, z + 1/4 on a slab of half the cell without extra layers (5 layers
  // of 1/8): layers 0 to 2 map two layers up, layers 3 and 4 reach beyond the slab. Each layer
  // is a block of rows of its own, so a thread may meet the failure of layer 4 before that of
  // layer 3; the map before the first failure and the failure lines stay those of one thread.
  Crystal x;
  setCell(x, {128, 128, 8, 90, 90, 90}, false);
  x.A(20) = -1.0f;
  x.A.setSymOp(1, suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.5f, 0, 0.25f}});
  x.LY = 21;
  x.LV = 33;
  x.A(33) = x.A(34) = x.A(35) = 99.5f;
  x.grid.N1 = x.grid.N2 = 128;
  x.grid.N3 = 5;
  x.grid.N7 = 0;
  x.grid.AZ = 0.0f;
  x.grid.ZMAX = 0.5f;
  const int64_t layer = 128 * 128;
  const int64_t LC = 5 * layer;
  for (const int32_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    ContactGrid grid;
    const GridPlanResult r = remap(x, threads, grid);
    ASSERT_EQ(r.status, GridPlanStatus::unmappedPoint);
    EXPECT_EQ(r.NN, LC + 1);  // no image accepted below the bound: NN keeps LC + 1
    EXPECT_EQ(r.LC, LC);
    for (int64_t p = 1; p <= 3 * layer; ++p) {
      const PointIndex a = decode(grid, p);
      const int64_t expected = ((a.iz + 2) * 128 + a.iy) * 128 + (a.ix + 64) % 128 + 1;
      ASSERT_EQ(grid.IJ(static_cast<int32_t>(p)), expected) << "point " << p;
    }
    std::string lines;
    suite::Printer failure(&lines);
    printGridFailure(r, failure);
    std::string expected = " ";
    expected.append(std::to_string(LC + 1)).append(" ").append(std::to_string(LC));
    EXPECT_EQ(lines, expected.append(" NN and LC\n  ** Problem defining grid **\n"));
  }
}

// ---- searches --------------------------------------------------------------------------------

// A 32 A cube: one grid step is 1 A along every axis, so grid points sit at whole Angstroms.
class GridSearch : public ::testing::Test {
protected:
  static constexpr float kEdge = 32.0f;
  // Reducing an atom into the cell through X + 999 keeps about 6e-5 of a cell edge: 2e-3 A.
  static constexpr float kDistanceTolerance = 2e-3f;

  void plan(const std::string& symbol, float edge = kEdge) {
    edge_ = edge;
    setCell(x, {edge, edge, edge, 90, 90, 90}, true);
    setSymmetry(x, symbol);
    std::string text;
    suite::Printer out(&text);
    ASSERT_TRUE(planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out).ok());
  }

  // setpak of an atom given in Angstroms, with the search as the one value RAD; returns the
  // label found (the atom's own when none).
  float set(float X, float Y, float Z, float label, float RAD) {
    const PackResult r = setpakRad(RAD, X / edge_, Y / edge_, Z / edge_, label, x.grid,
                                   decodedGroup(x), decodedCell(x));
    found = r.placed;
    distance_ = r.distance;
    G = r.label;
    return G;
  }
  // savpak likewise; it gives a label and no distance.
  float sav(float X, float Y, float Z, float label, float RAD) {
    const std::optional<float> r = savpak(X / edge_, Y / edge_, Z / edge_, label, x.grid,
                                          decodedGroup(x), decodedCell(x), RAD);
    found = r.has_value();
    G = r.value_or(label);
    return G;
  }
  float get(float X, float Y, float Z) {
    G = getngd(X / edge_, Y / edge_, Z / edge_, x.grid, decodedGroup(x)).value_or(0.0f);
    return G;
  }

  // Label of the grid point at whole Angstroms (ix, iy, iz), through its canonical point.
  float labelAt(int ix, int iy, int iz) {
    ContactGrid& g = x.grid;
    const int32_t p = ((iz + g.N7) * g.N2 + iy) * g.N1 + ix + 1;
    return g.GN(canonicalPoint(g, p));
  }
  int labelled() const {
    int n = 0;
    for (const float v : x.grid.GN.v) n += v != 0.0f ? 1 : 0;
    return n;
  }
  float distance() const { return distance_; }

  FloatingPointTraps traps;
  Crystal x;
  float edge_ = kEdge;
  float G = 0.0f;
  float distance_ = -1.0f;  // of the last setpak
  bool found = false;
};

TEST_F(GridSearch, FirstAtomLabelsEveryPointOfItsSphere) {
  plan("P 1");
  const double c[3] = {10.3, 12.6, 15.2};
  EXPECT_EQ(set(10.3f, 12.6f, 15.2f, 1.0f, 3.5f), 1.0f);
  EXPECT_TRUE(found);
  EXPECT_EQ(distance(), -1.0f);
  int inside = 0;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      for (int k = 0; k < 32; ++k) {
        const double d2 = (i - c[0]) * (i - c[0]) + (j - c[1]) * (j - c[1]) + (k - c[2]) * (k - c[2]);
        const bool within = d2 <= 3.501;
        inside += within ? 1 : 0;
        ASSERT_EQ(labelAt(i, j, k), within ? 1.0f : 0.0f) << i << " " << j << " " << k;
      }
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(labelled(), inside);
}

TEST_F(GridSearch, EmptyPointsAfterAFoundLabelTakeThatLabel) {
  plan("P 1");
  set(10, 10, 10, 1.0f, 0.0f);  // the single point (10, 10, 10)
  EXPECT_EQ(labelled(), 1);
  EXPECT_EQ(set(11.2f, 10, 10, 2.0f, 3.5f), 1.0f);
  EXPECT_NEAR(distance(), 1.2f, kDistanceTolerance);
  // Column 10 is scanned first, row by row, layer by layer: points before (10, 10, 10) get
  // the caller's number, points after it the label found.
  EXPECT_EQ(labelAt(10, 9, 10), 2.0f);
  EXPECT_EQ(labelAt(10, 10, 9), 2.0f);
  EXPECT_EQ(labelAt(10, 10, 11), 1.0f);
  EXPECT_EQ(labelAt(10, 11, 10), 1.0f);
  EXPECT_EQ(labelAt(11, 10, 10), 1.0f);
  EXPECT_EQ(labelAt(12, 10, 10), 1.0f);
  EXPECT_EQ(labelAt(14, 10, 10), 0.0f);  // beyond the sphere
}

TEST_F(GridSearch, RadiusRegimes) {
  // One labelled point at (10, 10, 10); a second atom at (10 + dx, 10, 10) searches with RAD.
  struct Case {
    const char* what;
    float RAD;
    float dx;
    bool finds;
    int newLabels;  // labels added by the search
  };
  const Case cases[] = {
      {"radius 4.5 A, inside", 4.5f, 4.4f, true, -1},
      {"radius 4.5 A, outside", 4.5f, 4.6f, false, -1},
      {"RAD 4 is 4 A^2, inside", 4.0f, 1.9f, true, -1},
      {"RAD 4 is 4 A^2, outside", 4.0f, 2.1f, false, -1},
      {"3.5 A^2, inside", 3.5f, 1.85f, true, -1},
      {"3.5 A^2, outside", 3.5f, 1.9f, false, -1},
      {"0.0: nearest point, labelled", 0.0f, 0.4f, true, 0},
      {"0.0: nearest point, empty", 0.0f, 0.6f, false, 1},
      {"0.3: box without radius test", 0.3f, 1.4f, true, 26},
      {"-0.0005 labels the nearest point", -0.0005f, 0.6f, false, 1},
      {"-0.3: nearest point, no labels", -0.3f, 0.4f, true, 0},
      {"-3.5: nearest point within 3.5 A^2", -3.5f, 0.45f, true, 0},
      {"-3.5: nearest point empty", -3.5f, 1.4f, false, 0},
      {"-4.0: nearest point within 4 A^2", -4.0f, 0.3f, true, 0},
      {"-5: box within 5 A, inside", -5.0f, 4.9f, true, 0},
      {"-5: box within 5 A, outside", -5.0f, 5.1f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crystal fresh;
    x = std::move(fresh);
    plan("P 1");
    set(10, 10, 10, 1.0f, 0.0f);
    const float label = set(10.0f + c.dx, 10, 10, 2.0f, c.RAD);
    EXPECT_EQ(label, c.finds ? 1.0f : 2.0f);
    if (c.finds) {
      EXPECT_NEAR(distance(), c.dx, kDistanceTolerance);
    } else {
      EXPECT_EQ(distance(), -1.0f);
    }
    if (c.newLabels >= 0) {
      EXPECT_EQ(labelled() - 1, c.newLabels);
    } else {
      EXPECT_GT(labelled() - 1, 20);
    }
  }
}

TEST_F(GridSearch, TiesGoToThePointScannedFirst) {
  // Columns outermost, then rows, then layers.
  struct Case {
    const char* what;
    std::array<float, 3> first, second;  // labelled 1 and 2
    float winner;
  };
  const Case cases[] = {
      {"lower column wins", {10, 10, 10}, {12, 10, 10}, 1.0f},
      {"lower column wins, labels swapped", {12, 10, 10}, {10, 10, 10}, 2.0f},
      {"column before row", {11, 9, 10}, {10, 10, 10}, 2.0f},
      {"row before layer", {11, 10, 9}, {11, 9, 10}, 2.0f},
      {"lower layer wins", {11, 10, 11}, {11, 10, 9}, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crystal fresh;
    x = std::move(fresh);
    plan("P 1");
    set(c.first[0], c.first[1], c.first[2], 1.0f, 0.0f);
    set(c.second[0], c.second[1], c.second[2], 2.0f, 0.0f);
    EXPECT_EQ(set(11, 10, 10, 3.0f, 3.5f), c.winner);
    EXPECT_EQ(distance(), 1.0f);
  }
}

TEST_F(GridSearch, AtomJustBelowTheCellEdgeSearchesColumnAndRowZero) {
  plan("P 1");
  set(0, 0, 10, 1.0f, 0.0f);
  EXPECT_EQ(set(31.7f, 0.0f, 10, 2.0f, 0.0f), 1.0f);  // x just below 1
  EXPECT_NEAR(distance(), 0.3f, kDistanceTolerance);
  EXPECT_EQ(set(0.0f, 31.8f, 10, 3.0f, -3.5f), 1.0f);  // y just below 1
  EXPECT_NEAR(distance(), 0.2f, kDistanceTolerance);
  EXPECT_EQ(set(31.7f, 31.8f, 10.1f, 4.0f, 3.5f), 1.0f);  // a sphere across both edges
  EXPECT_NEAR(distance(), std::sqrt(0.09f + 0.04f + 0.01f), kDistanceTolerance);
}

TEST_F(GridSearch, AtomsOutsideTheCellAreTakenAsTheirEquivalents) {
  plan("P 1");
  set(6.4f, 9.6f, 9.6f, 1.0f, 3.5f);  // (0.2, 0.3, 0.3) in fractions
  const float inside = set(6.4f, 9.6f, 9.6f, 2.0f, 0.0f);
  const float insideDistance = distance();
  EXPECT_EQ(inside, 1.0f);
  const float outside = set(3.2f * 32.0f, 9.6f, -0.7f * 32.0f, 2.0f, 0.0f);
  EXPECT_EQ(outside, 1.0f);
  EXPECT_NEAR(distance(), insideDistance, 3e-3f);
  EXPECT_EQ(set(6.4f - 64.0f, 9.6f + 96.0f, 9.6f + 32.0f, 2.0f, -3.5f), 1.0f);
}

TEST_F(GridSearch, AtomMeetingItsOwnSymmetryImageFindsItsOwnNumber) {
  // The twofold axis (-x, y, -z) runs through x = z = 0; the atom's image is 1.7 A away. The
  // grid points (0, 10, -1) and (0, 10, 1) are images of each other: the second is met at
  // 0.72 A after the first was labelled.
  plan("P 1 2 1");
  EXPECT_EQ(set(0.6f, 10, 0.6f, 7.0f, 3.5f), 7.0f);
  EXPECT_NEAR(distance(), std::sqrt(0.52f), kDistanceTolerance);
  Crystal fresh;
  x = std::move(fresh);
  plan("P 1");
  EXPECT_EQ(set(0.6f, 10, 0.6f, 7.0f, 3.5f), 7.0f);
  EXPECT_EQ(distance(), -1.0f);
}

TEST_F(GridSearch, ContactThroughASymmetryOperatorOnly) {
  // Atom 1 at (5, 6, 7); its image by (-x, y+1/2, -z) is at (27, 22, 25). Atom 2 sits 1.2 A
  // from that image and far from atom 1 itself.
  plan("P 1 21 1");
  set(5, 6, 7, 1.0f, 0.0f);
  EXPECT_EQ(set(28.2f, 22, 25, 2.0f, 3.5f), 1.0f);
  EXPECT_NEAR(distance(), 1.2f, kDistanceTolerance);
  Crystal fresh;
  x = std::move(fresh);
  plan("P 1");
  set(5, 6, 7, 1.0f, 0.0f);
  EXPECT_EQ(set(28.2f, 22, 25, 2.0f, 3.5f), 2.0f);
  EXPECT_EQ(distance(), -1.0f);
}

TEST_F(GridSearch, ContactThroughACentringVectorOnly) {
  // C centring moves (5, 6, 7) by (16, 16, 0) A.
  plan("C 1");
  set(5, 6, 7, 1.0f, 0.0f);
  EXPECT_EQ(set(22.2f, 22, 7, 2.0f, 3.5f), 1.0f);
  EXPECT_NEAR(distance(), 1.2f, kDistanceTolerance);
  Crystal fresh;
  x = std::move(fresh);
  plan("P 1");
  set(5, 6, 7, 1.0f, 0.0f);
  EXPECT_EQ(set(22.2f, 22, 7, 2.0f, 3.5f), 2.0f);
}

TEST_F(GridSearch, NoImageInTheSlabFindsAndLabelsNothing) {
  // The grid of P 1 21 1 holds half the cell; searched with the identity alone, an atom in
  // the upper half has no image in it.
  plan("P 1 21 1");
  x.A(33) = x.A(34) = x.A(35) = 99.5f;  // the zero vector right behind the identity
  const suite::SpaceGroup identityAlone = suite::spaceGroupOf(x.A, 21, 33);
  const PackResult upper =
      setpakRad(3.5f, 0.3f, 0.3f, 0.8f, 2.0f, x.grid, identityAlone, decodedCell(x));
  EXPECT_FALSE(upper.placed);
  EXPECT_FALSE(upper.found);
  EXPECT_EQ(upper.label, 2.0f);
  EXPECT_EQ(upper.distance, -1.0f);
  EXPECT_FALSE(savpak(0.3f, 0.3f, 0.8f, 2.0f, x.grid, identityAlone, decodedCell(x), 3.5f));
  EXPECT_EQ(labelled(), 0);
  EXPECT_TRUE(
      setpakRad(3.5f, 0.3f, 0.3f, 0.3f, 2.0f, x.grid, identityAlone, decodedCell(x)).placed);
  EXPECT_GT(labelled(), 0);
}

TEST_F(GridSearch, SearchBoxWiderThanTheCellStaysOnTheGrid) {
  plan("P 1", 2.0f);  // 2 x 2 x 3 points; a 4.5 A sphere spans several cells
  ASSERT_EQ(x.grid.N1, 2);
  EXPECT_EQ(set(0.3f, 0.4f, 0.5f, 1.0f, 4.5f), 1.0f);
  EXPECT_GT(distance(), 0.0f);
  EXPECT_EQ(labelled(), 8);  // layers 0 and 1, two by two
  EXPECT_EQ(set(0.3f, 0.4f, 0.5f, 2.0f, -4.5f), 1.0f);
  EXPECT_EQ(sav(0.3f, 0.4f, 0.5f, 2.0f, 20.0f), 1.0f);
}

TEST_F(GridSearch, ARadiusBeyondTheCellSearchesOnePeriodAtTheNearestPositions) {
  // One labelled point at (10, 10, 10) of the 32 A cube. A search radius of 1e6 A reaches
  // millions of cells; the box is cut to the 32 columns and rows nearest the image, so the
  // point is found where it lies nearest: across the cell edge from x = 26.3 (15.7 A, not
  // 16.3 A back along x), straight back from x = 25.7 (15.7 A), across the y edge from
  // y = 28 (14 A, not 18 A).
  struct Case {
    const char* what;
    std::array<float, 3> at;
    float RAD;
    float distance;
  };
  const Case cases[] = {
      {"image leaning up, across the x edge", {26.3f, 10, 10}, -1.0e6f, 15.7f},
      {"image leaning down, straight back", {25.7f, 10, 10}, -1.0e6f, 15.7f},
      {"across the y edge", {10, 28, 10}, -1.0e6f, 14.0f},
      {"across both edges", {26, 27, 10}, -1.0e6f, std::sqrt(16.0f * 16.0f + 15.0f * 15.0f)},
      {"labelling, across the x edge", {30, 10, 10}, 1.0e6f, 12.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crystal fresh;
    x = std::move(fresh);
    plan("P 1");
    set(10, 10, 10, 1.0f, 0.0f);
    EXPECT_EQ(set(c.at[0], c.at[1], c.at[2], 2.0f, c.RAD), 1.0f);
    EXPECT_NEAR(distance(), c.distance, kDistanceTolerance);
    // A labelling search labels every canonical point of the grid.
    std::vector<int32_t> canonical;
    for (int64_t p = 1; p <= x.grid.LC; ++p) canonical.push_back(canonicalPoint(x.grid, p));
    std::sort(canonical.begin(), canonical.end());
    const auto points = std::unique(canonical.begin(), canonical.end()) - canonical.begin();
    EXPECT_EQ(labelled(), c.RAD > 0.0f ? points : 1);
  }
}

TEST_F(GridSearch, NamedModesLabelAndSearchAsTheyAreNamed) {
  // Grid points at whole Angstroms; one point, (10, 10, 10), carries label 1 before each case.
  // A reach up to 4 is a squared radius in A^2, above 4 a radius in A; a search without
  // labelling up to 4 looks at the nearest grid point only.
  struct Case {
    const char* what;
    PackMode mode;
    float reach;
    std::array<float, 3> at;
    bool found;
    float distance;   // to (10, 10, 10) when found
    int newLabels;    // grid points labelled by the call
  };
  const Case cases[] = {
      {"search, nearest point labelled", PackMode::searchOnly, 3.5f, {10.3f, 10, 10}, true, 0.3f, 0},
      {"search, nearest point empty", PackMode::searchOnly, 3.5f, {11.2f, 10, 10}, false, -1, 0},
      {"search within 6 A", PackMode::searchOnly, 6.0f, {14, 10, 10}, true, 4.0f, 0},
      {"search, label 6 A away, beyond 5 A", PackMode::searchOnly, 5.0f, {16, 10, 10}, false, -1, 0},
      // Lattice points within sqrt(3.5) A of a grid point: 1 + 6 + 12 + 8.
      {"sphere far from the label", PackMode::labelSphere, 3.5f, {20, 20, 20}, false, -1, 27},
      {"sphere meeting the label", PackMode::labelSphere, 3.5f, {11, 10, 10}, true, 1.0f, 26},
      {"nearest point", PackMode::labelNearestPoint, 0.0f, {25.2f, 5, 5}, false, -1, 1},
      {"nearest point already labelled", PackMode::labelNearestPoint, 0.0f, {10.2f, 10, 10},
       true, 0.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crystal fresh;
    x = std::move(fresh);
    plan("P 1");
    setpak(PackMode::labelNearestPoint, 0.0f, 10 / kEdge, 10 / kEdge, 10 / kEdge, 1.0f, x.grid,
           decodedGroup(x), decodedCell(x));
    ASSERT_EQ(labelled(), 1);
    ASSERT_EQ(labelAt(10, 10, 10), 1.0f);
    const PackResult r = setpak(c.mode, c.reach, c.at[0] / kEdge, c.at[1] / kEdge, c.at[2] / kEdge,
                                2.0f, x.grid, decodedGroup(x), decodedCell(x));
    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.label, c.found ? 1.0f : 2.0f);
    if (c.found) {
      EXPECT_NEAR(r.distance, c.distance, kDistanceTolerance);
    } else {
      EXPECT_EQ(r.distance, -1.0f);
    }
    EXPECT_EQ(labelled(), 1 + c.newLabels);
  }
}

TEST_F(GridSearch, AnOverflowingRadiusWithoutTrapsStillEnds) {
  // Where overflows do not trap, the squared radius becomes infinite: the search still covers
  // one period and finds the point.
  plan("P 1");
  set(10, 10, 10, 1.0f, 0.0f);
  fedisableexcept(FE_OVERFLOW);
  EXPECT_EQ(set(12, 10, 10, 2.0f, -1.0e20f), 1.0f);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_OVERFLOW);
  EXPECT_NEAR(distance(), 2.0f, kDistanceTolerance);
}

TEST_F(GridSearch, SavpakLabelsWithinRadAsSquaredDistance) {
  plan("P 1");
  EXPECT_EQ(sav(10.3f, 12.6f, 15.2f, 7.0f, 4.0f), 7.0f);
  EXPECT_TRUE(found);
  int inside = 0;
  for (int i = 6; i < 16; ++i) {
    for (int j = 8; j < 18; ++j) {
      for (int k = 10; k < 20; ++k) {
        const double d2 = (i - 10.3) * (i - 10.3) + (j - 12.6) * (j - 12.6) + (k - 15.2) * (k - 15.2);
        inside += d2 <= 4.0 ? 1 : 0;
        ASSERT_EQ(labelAt(i, j, k), d2 <= 4.0 ? 7.0f : 0.0f);
      }
    }
  }
  EXPECT_EQ(labelled(), inside);
}

TEST_F(GridSearch, SavpakTakesTheLastLabelledPointMet) {
  plan("P 1");
  set(10, 10, 10, 1.0f, 0.0f);
  set(12, 10, 10, 2.0f, 0.0f);
  EXPECT_EQ(sav(11, 10, 10, 3.0f, 2.0f), 2.0f);
  EXPECT_EQ(labelAt(11, 10, 10), 1.0f);  // labelled after column 10 was met
  EXPECT_EQ(labelAt(10, 9, 10), 3.0f);   // labelled before it
}

TEST_F(GridSearch, SavpakWithEntryLabelZeroTakesPointsCloserThan1_1) {
  plan("P 1");
  set(10, 10, 10, 1.0f, 0.0f);
  EXPECT_EQ(sav(10.2f, 10, 10, 0.0f, -1.0f), 1.0f);
  EXPECT_EQ(sav(10.2f, 10, 10, 5.0f, -1.0f), 5.0f);  // a nonzero entry label: RAD rules
  EXPECT_EQ(labelled(), 1);
}

TEST_F(GridSearch, GetngdReadsTheNearestPointsLabel) {
  plan("P 1");
  set(10, 10, 10, 5.0f, 0.0f);
  EXPECT_EQ(get(10.3f, 9.8f, 10.2f), 5.0f);
  EXPECT_EQ(get(10.3f + 32.0f, 9.8f - 64.0f, 10.2f), 5.0f);
  EXPECT_EQ(get(12, 10, 10), 0.0f);
  EXPECT_EQ(labelled(), 1);
}

TEST_F(GridSearch, GetngdSeesLabelsThroughSymmetry) {
  plan("P 1 21 1");  // layers 0 to 16 of 1 A, 8 extra layers on each side
  ASSERT_EQ(x.grid.N3 + x.grid.N7 - 1, 24);
  // (5, 6, 20) lies on the extended grid; its canonical point is the image (27, 22, 12).
  set(27, 22, 12, 3.0f, 0.0f);
  EXPECT_EQ(get(5, 6, 20), 3.0f);
  // (5, 6, 28.8) lies beyond it: its image (27, 22, 3.2) is read.
  set(27, 22, 3, 4.0f, 0.0f);
  EXPECT_EQ(get(5, 6, 28.8f), 4.0f);
}

TEST(ContactGridSearch, UnplannedGridFindsNothing) {
  ContactGrid grid;
  CrystalArray A;
  const suite::SpaceGroup group = suite::spaceGroupOf(A, 21, 33);
  const suite::UnitCell cell = suite::unitCellOf(A);
  const PackResult r = setpakRad(3.5f, 0.1f, 0.1f, 0.1f, 3.0f, grid, group, cell);
  EXPECT_FALSE(r.placed);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.label, 3.0f);
  EXPECT_EQ(r.distance, -1.0f);
  EXPECT_FALSE(savpak(0.1f, 0.1f, 0.1f, 3.0f, grid, group, cell, 3.5f));
  EXPECT_FALSE(getngd(0.1f, 0.1f, 0.1f, grid, group));
}

}  // namespace
}  // namespace lattrin
