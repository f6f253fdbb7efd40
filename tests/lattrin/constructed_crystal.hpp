// Constructed crystals for the tests of lattrin's grid searches: a cell and space group set up
// as a run sets them up (cell pre-scan, operators, centring vectors, cell matrices, grid plan),
// an independent double-precision table of the operators, true image distances, and models of
// five-entry main-chain residues.
#pragma once

#include <gtest/gtest.h>

#include <fenv.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "foundation/cell.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "foundation/space_group.hpp"
#include "tests/crystal_types.hpp"
#include "lattrin/contact_grid.hpp"
#include "lattrin/floating_point_traps.hpp"

namespace lattrin::constructed {

using suite::AtomTable;
using V3 = std::array<double, 3>;

// ---- the crystal, set up as lattrin's run sets it up -------------------------------------------

struct Cell {
  double a, b, c, alpha, beta, gamma;
};

// A symmetry operator written out by hand for the reference geometry: x' = R x + T.
struct ReferenceOp {
  std::array<double, 9> R;
  V3 T;
};

struct ReferenceGroup {
  std::vector<ReferenceOp> ops;
  std::vector<V3> centring;
};

// The operators and centring vectors of the groups used here, from the tables of the field.
inline const ReferenceGroup& referenceGroup(const std::string& symbol) {
  const ReferenceOp identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  const std::vector<ReferenceOp> twoFolds = {identity,
                                             {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0}},
                                             {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}},
                                             {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}}};
  const std::vector<ReferenceOp> screwAlongC = {identity,
                                                {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0.5}},
                                                {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0.5}},
                                                {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}}};
  static const std::map<std::string, ReferenceGroup> groups = {
      {"P 1", {{identity}, {{0, 0, 0}}}},
      {"P 1 21 1", {{identity, {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5, 0}}}, {{0, 0, 0}}}},
      {"P 21 21 21",
       {{identity,
         {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5, 0, 0.5}},
         {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5, 0.5}},
         {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0.5, 0.5, 0}}},
        {{0, 0, 0}}}},
      {"P 2 2 2", {twoFolds, {{0, 0, 0}}}},
      {"I 2 2 2", {twoFolds, {{0, 0, 0}, {0.5, 0.5, 0.5}}}},
      {"P 2 2 21", {screwAlongC, {{0, 0, 0}}}},
      {"C 2 2 21", {screwAlongC, {{0, 0, 0}, {0.5, 0.5, 0}}}},
  };
  return groups.at(symbol);
}

struct Crystal {
  std::string symbol;
  Cell cell{};
  suite::CrystalArray A{suite::kCrystalWordsModel};
  suite::CellTrig D;
  suite::ScaleMatrix PB;
  int32_t LY = -1;
  int32_t LV = 0;
  ContactGrid grid;
};

// The CRYST1 record of a cell and space group.
inline std::string cryst1Line(const std::string& symbol, const Cell& c) {
  return "CRYST1" + suite::formatFixed(static_cast<float>(c.a), 9, 3) +
         suite::formatFixed(static_cast<float>(c.b), 9, 3) +
         suite::formatFixed(static_cast<float>(c.c), 9, 3) +
         suite::formatFixed(static_cast<float>(c.alpha), 7, 2) +
         suite::formatFixed(static_cast<float>(c.beta), 7, 2) +
         suite::formatFixed(static_cast<float>(c.gamma), 7, 2) + " " + suite::padded(symbol, 11);
}

// The program's operators must be the reference ones (translations equal modulo whole cells),
// or the reference geometry would describe another crystal.
inline void expectReferenceOperators(const Crystal& x) {
  const ReferenceGroup& ref = referenceGroup(x.symbol);
  ASSERT_EQ(suite::symOpCount(x.LY), static_cast<int32_t>(ref.ops.size())) << x.symbol;
  for (const ReferenceOp& r : ref.ops) {
    bool found = false;
    for (int32_t i = 1; i <= suite::symOpCount(x.LY) && !found; ++i) {
      const suite::SymOp op = x.A.symOp(i);
      bool same = true;
      for (size_t k = 0; k < 9; ++k) same = same && op.R[k] == r.R[k];
      for (size_t k = 0; k < 3; ++k) {
        const double t = op.T[k] - r.T[k];
        same = same && std::fabs(t - std::round(t)) < 1e-6;
      }
      found = same;
    }
    EXPECT_TRUE(found) << x.symbol << ": an operator of the reference group is missing";
  }
  ASSERT_EQ((x.LV - x.LY - 9) / 3, static_cast<int32_t>(ref.centring.size())) << x.symbol;
  for (size_t k = 0; k < ref.centring.size(); ++k) {
    for (int32_t j = 0; j < 3; ++j) {
      const float stored = x.A(x.LY + 12 + 3 * static_cast<int32_t>(k) + j);
      EXPECT_NEAR(stored - suite::kCentringOffset, ref.centring[k][static_cast<size_t>(j)], 1e-6);
    }
  }
}

// Cell pre-scan of a one-line PDB file, space group, centring vectors, cell matrices and the
// contact-grid plan, in the order of lattrin's run.
inline void setUpCrystal(Crystal& x, const std::string& symbol, const Cell& cell) {
  x.symbol = symbol;
  x.cell = cell;
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                     ("constructed_crystal_" + std::to_string(getpid()) + ".pdb");
  {
    std::ofstream file(path);
    file << cryst1Line(symbol, cell) << '\n';
  }
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  const suite::CellScan scan = suite::rdcell(path.string(), x.A, x.D, x.PB, out);
  std::filesystem::remove(path);
  ASSERT_TRUE(scan.cellUsable) << symbol;
  std::string KR = scan.symbolText;
  suite::OriginClass MO = suite::kClassNoMatch;
  x.LY = -1;
  suite::spagnm(KR, x.LY, x.LV, x.A, MO);
  ASSERT_GT(x.LY, 0) << symbol;
  suite::Words<12> EP;
  ASSERT_TRUE(suite::mkcent(x.A, x.LY, x.LV, EP)) << symbol;
  ASSERT_TRUE(planContactGrid(x.grid, x.D, decodedGroup(x), decodedCell(x), out).ok()) << symbol;
  expectReferenceOperators(x);
}

// ---- reference geometry, in double precision ---------------------------------------------------

// Squared length in A^2 of a fractional difference vector.
inline double squaredLength(const Cell& c, const V3& f) {
  const double degree = M_PI / 180.0;
  const double x = f[0] * c.a, y = f[1] * c.b, z = f[2] * c.c;
  return x * x + y * y + z * z + 2.0 * y * z * std::cos(c.alpha * degree) +
         2.0 * x * z * std::cos(c.beta * degree) + 2.0 * x * y * std::cos(c.gamma * degree);
}

// Shortest distance from p to any image of q: every operator, centring vector and lattice
// translation; with ownImage the coincident image of p itself is left out.
inline double imageDistance(const Crystal& x, const V3& p, const V3& q, bool ownImage) {
  const ReferenceGroup& ref = referenceGroup(x.symbol);
  double best = std::numeric_limits<double>::infinity();
  for (size_t s = 0; s < ref.ops.size(); ++s) {
    for (size_t v = 0; v < ref.centring.size(); ++v) {
      V3 d;
      for (size_t i = 0; i < 3; ++i) {
        const auto& R = ref.ops[s].R;
        const double image = R[3 * i] * q[0] + R[3 * i + 1] * q[1] + R[3 * i + 2] * q[2] +
                             ref.ops[s].T[i] + ref.centring[v][i];
        d[i] = p[i] - image;
        d[i] -= std::round(d[i]);
      }
      for (int n0 = -1; n0 <= 1; ++n0) {
        for (int n1 = -1; n1 <= 1; ++n1) {
          for (int n2 = -1; n2 <= 1; ++n2) {
            const V3 e{d[0] + n0, d[1] + n1, d[2] + n2};
            const double d2 = squaredLength(x.cell, e);
            if (ownImage && d2 < 1e-12) continue;
            best = std::min(best, d2);
          }
        }
      }
    }
  }
  return std::sqrt(best);
}

// How far the search may place a CA from where it was given, in A: it reduces each fraction
// into the cell through X + 999, which keeps it to half a float step near 1000 (2^-15).
inline double reductionError(const Cell& c) {
  return std::sqrt(3.0) * std::max({c.a, c.b, c.c}) * std::ldexp(1.0, -15);
}

// Half the longest diagonal of a grid cell, in A: no point lies farther from its nearest grid
// point.
inline double halfGridDiagonal(const Crystal& x) {
  double longest = 0.0;
  for (int sx = -1; sx <= 1; sx += 2) {
    for (int sy = -1; sy <= 1; sy += 2) {
      const GridImages& m = x.grid.images;
      longest = std::max(longest, squaredLength(x.cell, {sx * double{m.dx}, sy * double{m.dy},
                                                         double{m.dz}}));
    }
  }
  return 0.5 * std::sqrt(longest);
}

// ---- the model ---------------------------------------------------------------------------------

inline const std::vector<const char*> kMainChain = {" N  ", " CA ", " CB ", " C  ", " O  "};
constexpr int32_t kCapacity = 200;

// One residue of the compacted main chain: its CA in fractions; the other atoms sit a few
// tenths of an Angstrom away and take no part in the search.
struct Residue {
  const char* name;
  int32_t number;
  char chain;
  V3 ca;
  std::vector<const char*> atoms = kMainChain;
};

// A position given in Angstroms along the axes of a rectangular cell, in fractions.
inline V3 at(const Cell& c, double x, double y, double z) { return {x / c.a, y / c.b, z / c.c}; }

// The model as the main-chain reduction leaves it: OC 1.0 on every entry; B values all
// different, so that any change shows.
inline AtomTable buildModel(const std::vector<Residue>& residues) {
  AtomTable t(kCapacity);
  for (const Residue& r : residues) {
    for (size_t i = 0; i < r.atoms.size(); ++i) {
      const int32_t m = ++t.NA;
      const bool ca = std::string(r.atoms[i]) == " CA ";
      const double shift = ca ? 0.0 : 0.01 * static_cast<double>(i + 1);
      t.XA(m) = static_cast<float>(r.ca[0] + shift);
      t.YA(m) = static_cast<float>(r.ca[1]);
      t.ZA(m) = static_cast<float>(r.ca[2] - shift);
      t.OC(m) = 1.0f;
      t.BV(m) = 10.0f + static_cast<float>(m);
      t.IG(m) = r.number;
      t.JC(m) = r.number;
      t.KI(m) = r.chain;
      t.KN(m).assign(r.atoms[i]);
      t.KV(m).assign(r.name);
    }
  }
  return t;
}

inline V3 position(const AtomTable& t, int32_t k) { return {t.XA(k), t.YA(k), t.ZA(k)}; }

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace lattrin::constructed
