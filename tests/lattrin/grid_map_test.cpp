#include "lattrin/grid_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/slab.hpp"
#include "foundation/space_group.hpp"
#include "lattrin/floating_point_traps.hpp"

namespace lattrin {
namespace {

// The operators and centring vectors of a space group as the program decodes them.
GridImages imagesOf(const std::string& symbol) {
  suite::CrystalArray A;
  std::string KR = symbol;
  KR.resize(80, ' ');
  int32_t LY = -1, LV = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(KR, LY, 0, A, MO);
  suite::Words<12> EP;
  EXPECT_TRUE(LY > 0 && suite::mkcent(A, LY, LV, EP)) << symbol;
  GridImages m;
  for (int32_t i = 1; i <= suite::symOpCount(LY); ++i) m.ops.push_back(A.symOp(i));
  for (int32_t w = LY + 12; w <= LV; w += 3) m.cents.push_back({A(w), A(w + 1), A(w + 2)});
  return m;
}

// A grid of N1 x N2 points over the cell and N3 layers over [AZ, ZMAX], with its steps.
void setGrid(GridImages& m, int32_t N1, int32_t N2, int32_t N3, int32_t N7, float AZ, float ZMAX) {
  m.N1 = N1;
  m.N2 = N2;
  m.N3 = N3;
  m.LC = (N3 + 2 * N7) * N1 * N2;
  m.AZ = AZ;
  m.dx = 1.0f / static_cast<float>(N1);
  m.dy = 1.0f / static_cast<float>(N2);
  m.dz = (ZMAX - AZ) / static_cast<float>(N3 - 1);
  chooseLanes(m);
}

// Every point of every row of layers -N7 .. N3+N7-1: mapRow, and mapPoints over runs of eight
// (and the shorter run at a row's end), agree with canonicalIndex.
void expectRowsMatchPoints(const GridImages& m, int32_t N7) {
  std::vector<int64_t> row(static_cast<size_t>(m.N1)), run(8);
  int mismatches = 0;
  for (int32_t iz = -N7; iz < m.N3 + N7 && mismatches < 5; ++iz) {
    const float z = m.AZ + static_cast<float>(iz) * m.dz;
    for (int32_t iy = 0; iy < m.N2 && mismatches < 5; ++iy) {
      const float y = static_cast<float>(iy) * m.dy;
      mapRow(y, z, m, row.data());
      for (int32_t ix = 0; ix < m.N1; ++ix) {
        if (ix % 8 == 0) mapPoints(ix, std::min(8, m.N1 - ix), y, z, m, run.data());
        const int64_t expected = canonicalIndex(static_cast<float>(ix) * m.dx, y, z, m);
        const int64_t inRow = row[static_cast<size_t>(ix)];
        const int64_t inRun = run[static_cast<size_t>(ix % 8)];
        if (inRow != expected || inRun != expected) {
          ADD_FAILURE() << "point (" << ix << ", " << iy << ", " << iz << "): row gives " << inRow
                        << ", run " << inRun << ", the point alone " << expected;
          ++mismatches;
        }
      }
    }
  }
}

TEST(GridMap, RowsGiveEveryPointItsOwnCanonicalIndex) {
  // Groups with and without centring, z turned over or taken from x and y, and rows shorter
  // than, equal to and longer than the points computed together.
  struct Case {
    const char* symbol;
    int32_t N1, N2, N3, N7;
    float AZ, ZMAX;
  };
  const Case cases[] = {
      {"P 1", 16, 8, 21, 8, 0.0f, 1.0f},
      {"P 21 21 21", 64, 32, 9, 8, 0.0f, 0.25f},
      {"C 2 2 21", 128, 16, 13, 8, 0.0f, 0.25f},
      {"P 65 2 2", 32, 32, 12, 12, 0.0f, 0.0833333f},
      {"H 3", 64, 64, 8, 8, 0.0f, 0.3333333f},
      {"I 41 3 2", 32, 32, 7, 4, 0.0f, 0.125f},
      {"F 4 3 2", 4, 2, 6, 4, 0.0f, 0.25f},
      {"P 21 3", 256, 4, 9, 4, 0.0f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    GridImages m = imagesOf(c.symbol);
    setGrid(m, c.N1, c.N2, c.N3, c.N7, c.AZ, c.ZMAX);
#if defined(__x86_64__)
    EXPECT_EQ(m.lanes, __builtin_cpu_supports("avx2") != 0);  // the lanes are put to the test
#endif
    FloatingPointTraps traps;
    expectRowsMatchPoints(m, c.N7);
  }
}

TEST(GridMap, RowsAgreeOffTheGridAndWithinTheLayerSlack) {
  // Translations that are no fractions of the grid put images anywhere between grid points
  // (some within half a step below x = 1 or y = 1), and images a few thousandths of a layer
  // apart compete within the 0.001 slack of the bound.
  GridImages m = imagesOf("H 3");
  setGrid(m, 64, 16, 10, 4, 0.0371f, 0.3704333f);
  const float layer = m.dz;
  m.ops.push_back(suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.5f, 0.0f, 0.0005f * layer}});
  m.ops.push_back(suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-0.25f, 0.5f, 0.0012f * layer}});
  m.ops.push_back(suite::SymOp{{0, 1, 0, 1, 0, 0, 0, 0, -1}, {0.3137f, 0.7211f, 0.1234f}});
  m.ops.push_back(suite::SymOp{{-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0.9922f, 0.0041f, 0.5f}});
  chooseLanes(m);
  FloatingPointTraps traps;
  expectRowsMatchPoints(m, 4);
  // Rows at positions between the grid's rows and layers.
  uint32_t state = 7;
  std::vector<int64_t> row(static_cast<size_t>(m.N1));
  for (int n = 0; n < 200; ++n) {
    state = state * 1664525u + 1013904223u;
    const float y = static_cast<float>(state % 100000u) / 100000.0f;
    state = state * 1664525u + 1013904223u;
    const float z = static_cast<float>(state % 100000u) / 50000.0f - 0.5f;
    mapRow(y, z, m, row.data());
    for (int32_t ix = 0; ix < m.N1; ++ix)
      ASSERT_EQ(row[static_cast<size_t>(ix)],
                canonicalIndex(static_cast<float>(ix) * m.dx, y, z, m))
          << "y " << y << " z " << z << " ix " << ix;
  }
}

TEST(GridMap, RowsBeyondTheLanesRangeArePointByPoint) {
  // A translation far beyond any space group's leaves the lanes' exact integer range: the row
  // is then mapped point by point, with the same result.
  GridImages m = imagesOf("P 1");
  m.ops.push_back(suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.25f, 0.5f, 3.0e6f}});
  setGrid(m, 64, 8, 11, 4, 0.0f, 0.5f);
  EXPECT_FALSE(m.lanes);
  FloatingPointTraps traps;
  expectRowsMatchPoints(m, 4);
}

// Whether some point of layers -N7 .. N3+N7-1 has no canonical index inside the grid, found by
// mapping every point.
bool somePointFails(const GridImages& m, int32_t N7) {
  const int64_t inside = static_cast<int64_t>(m.N3 + N7) * m.N1 * m.N2;  // LC less the offset
  std::vector<int64_t> row(static_cast<size_t>(m.N1));
  for (int32_t iz = -N7; iz < m.N3 + N7; ++iz) {
    for (int32_t iy = 0; iy < m.N2; ++iy) {
      mapRow(static_cast<float>(iy) * m.dy, m.AZ + static_cast<float>(iz) * m.dz, m, row.data());
      for (const int64_t NN : row)
        if (NN > inside) return true;
    }
  }
  return false;
}

TEST(GridMap, CoverageTellsWhatMappingEveryPointFinds) {
  // Random operators whose z' follows z, x, y or nothing, random translations (twelfths or
  // anything), centring vectors and slabs: some grids fail and some do not, and coverage must
  // say which without mapping.
  std::mt19937 random(20261214u);
  const std::array<std::array<float, 3>, 7> zRows = {
      {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0}}};
  auto uniform = [&random](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto translation = [&]() {
    return pick(3) == 0 ? uniform(-1.0f, 2.0f) : static_cast<float>(pick(25) - 6) / 12.0f;
  };
  int failing = 0, covered = 0;
  for (int n = 0; n < 400; ++n) {
    GridImages m;
    m.ops.push_back(suite::SymOp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
    for (int k = pick(4); k > 0; --k) {
      const std::array<float, 3>& z = zRows[static_cast<size_t>(pick(7))];
      m.ops.push_back(suite::SymOp{{0, 1, 0, -1, 0, 0, z[0], z[1], z[2]},
                                   {translation(), translation(), translation()}});
    }
    m.cents.push_back({99.5f, 99.5f, 99.5f});
    if (pick(3) == 0) m.cents.push_back({100.0f, 100.0f, 99.5f + translation()});
    const int32_t N7 = 1 + pick(3);
    const float AZ = pick(2) == 0 ? 0.0f : uniform(-0.2f, 0.3f);
    setGrid(m, 4 << pick(3), 4 << pick(3), 2 + pick(14), N7, AZ, AZ + uniform(0.05f, 1.0f));
    SCOPED_TRACE(n);
    const bool fails = somePointFails(m, N7);
    EXPECT_EQ(coverage(m, N7), fails ? Coverage::pointWithoutImage : Coverage::everyPoint);
    (fails ? failing : covered) += 1;
  }
  // Both answers must have been put to the test.
  EXPECT_GT(failing, 40);
  EXPECT_GT(covered, 40);
}

// The symbol of a table entry: the lattice letter, a blank, then the entry up to its first
// generator letter (the first character after the first above "9"), trailing blanks dropped.
std::string symbolOf(std::string_view entry) {
  size_t end = 1;
  while (end < entry.size() && entry[end] <= '9') ++end;
  std::string symbol = std::string(1, entry[0]) + " " + std::string(entry.substr(1, end - 1));
  while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
  return symbol;
}

TEST(GridMap, CoverageDecidesEveryGroupOfTheSymbolTableAsMappingDoes) {
  // Each group on its own slab, grid sizes as lattrin plans them for 12 A edges, two extra
  // layers; and without extra layers coverage leaves the answer to the map.
  for (int32_t NG = 1; NG <= suite::kSpaceGroupEntries; ++NG) {
    const std::string symbol = symbolOf(suite::spaceGroupEntry(NG));
    SCOPED_TRACE(symbol);
    GridImages m = imagesOf(symbol);
    suite::CrystalArray A;
    std::string KR = symbol;
    KR.resize(80, ' ');
    int32_t LY = -1;
    suite::OriginClass MO = suite::kClassNoMatch;
    suite::spagnm(KR, LY, 0, A, MO);
    const suite::SlabGrid s = suite::mkslab(suite::spaceGroupOf(A, LY), 12, 12, 12.0f);
    ASSERT_GE(s.zCount, 2);
    setGrid(m, s.xCount, s.yCount, s.zCount, 2, s.lower, s.upper);
    FloatingPointTraps traps;
    const Coverage c = coverage(m, 2);
    ASSERT_NE(c, Coverage::unknown);
    EXPECT_EQ(c == Coverage::pointWithoutImage, somePointFails(m, 2));
    EXPECT_EQ(coverage(m, 0), Coverage::unknown);
  }
}

TEST(GridMap, CoverageLeavesOperatorsMixingCoordinatesToTheMap) {
  GridImages m = imagesOf("P 1");
  setGrid(m, 8, 8, 5, 2, 0.0f, 0.5f);
  m.ops.push_back(suite::SymOp{{1, 0, 0, 0, 1, 0, 1, 0, 1}, {0, 0, 0}});  // z' = x + z
  EXPECT_EQ(coverage(m, 2), Coverage::unknown);
}

}  // namespace
}  // namespace lattrin
