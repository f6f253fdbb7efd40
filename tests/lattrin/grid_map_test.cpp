#include "lattrin/grid_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/space_group.hpp"
#include "lattrin/floating_point_traps.hpp"

namespace lattrin {
namespace {

// The operators and centring vectors of a space group as the program decodes them.
GridImages imagesOf(const std::string& symbol) {
  suite::CrystalArray A;
  std::string KR = symbol;
  KR.resize(80, ' ');
  int32_t LY = -1, LV = 0, MO = 0;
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
}

// Every point of every row of layers -N7 .. N3+N7-1: mapRow agrees with canonicalIndex.
void expectRowsMatchPoints(const GridImages& m, int32_t N7) {
  std::vector<int64_t> row(static_cast<size_t>(m.N1));
  int mismatches = 0;
  for (int32_t iz = -N7; iz < m.N3 + N7 && mismatches < 5; ++iz) {
    const float z = m.AZ + static_cast<float>(iz) * m.dz;
    for (int32_t iy = 0; iy < m.N2 && mismatches < 5; ++iy) {
      const float y = static_cast<float>(iy) * m.dy;
      mapRow(y, z, m, row.data());
      for (int32_t ix = 0; ix < m.N1; ++ix) {
        const int64_t expected = canonicalIndex(static_cast<float>(ix) * m.dx, y, z, m);
        if (row[static_cast<size_t>(ix)] != expected) {
          ADD_FAILURE() << "point (" << ix << ", " << iy << ", " << iz << "): row gives "
                        << row[static_cast<size_t>(ix)] << ", the point alone " << expected;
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
  FloatingPointTraps traps;
  expectRowsMatchPoints(m, 4);
}

}  // namespace
}  // namespace lattrin
