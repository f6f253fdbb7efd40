#include "lattrin/chain_contacts.hpp"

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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "foundation/space_group.hpp"

namespace lattrin {
namespace {

using suite::AtomTable;
using V3 = std::array<double, 3>;

// Everything runs with invalid operations, divisions by zero and overflows trapping, as
// lattrin runs.
class FloatingPointTraps {
public:
  FloatingPointTraps() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~FloatingPointTraps() { fedisableexcept(FE_ALL_EXCEPT); }
};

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
const ReferenceGroup& referenceGroup(const std::string& symbol) {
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
  suite::CellMatrices F;
  suite::ScaleMatrix PB;
  int32_t LY = -1;
  int32_t LV = 0;
  ContactGrid grid;
};

// The CRYST1 record of a cell and space group.
std::string cryst1Line(const std::string& symbol, const Cell& c) {
  return "CRYST1" + suite::formatFixed(static_cast<float>(c.a), 9, 3) +
         suite::formatFixed(static_cast<float>(c.b), 9, 3) +
         suite::formatFixed(static_cast<float>(c.c), 9, 3) +
         suite::formatFixed(static_cast<float>(c.alpha), 7, 2) +
         suite::formatFixed(static_cast<float>(c.beta), 7, 2) +
         suite::formatFixed(static_cast<float>(c.gamma), 7, 2) + " " + suite::padded(symbol, 11);
}

// The program's operators must be the reference ones (translations equal modulo whole cells),
// or the reference geometry would describe another crystal.
void expectReferenceOperators(const Crystal& x) {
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
void setUpCrystal(Crystal& x, const std::string& symbol, const Cell& cell) {
  x.symbol = symbol;
  x.cell = cell;
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                     ("chain_contacts_cell_" + std::to_string(getpid()) + ".pdb");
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
  std::string KR = scan.KR;
  int32_t MO = 0;
  x.LY = -1;
  suite::spagnm(KR, x.LY, x.LV, x.A, MO);
  ASSERT_GT(x.LY, 0) << symbol;
  suite::Words<12> EP;
  ASSERT_TRUE(suite::mkcent(x.A, x.LY, x.LV, EP)) << symbol;
  suite::setupf(x.F, x.A);
  ASSERT_TRUE(planContactGrid(x.grid, x.F, x.D, x.A, x.LY, x.LV, out).ok()) << symbol;
  expectReferenceOperators(x);
}

// ---- reference geometry, in double precision ---------------------------------------------------

// Squared length in A^2 of a fractional difference vector.
double squaredLength(const Cell& c, const V3& f) {
  const double degree = M_PI / 180.0;
  const double x = f[0] * c.a, y = f[1] * c.b, z = f[2] * c.c;
  return x * x + y * y + z * z + 2.0 * y * z * std::cos(c.alpha * degree) +
         2.0 * x * z * std::cos(c.beta * degree) + 2.0 * x * y * std::cos(c.gamma * degree);
}

// Shortest distance from p to any image of q: every operator, centring vector and lattice
// translation; with ownImage the coincident image of p itself is left out.
double imageDistance(const Crystal& x, const V3& p, const V3& q, bool ownImage) {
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
double reductionError(const Cell& c) {
  return std::sqrt(3.0) * std::max({c.a, c.b, c.c}) * std::ldexp(1.0, -15);
}

// Half the longest diagonal of a grid cell, in A: no point lies farther from its nearest grid
// point.
double halfGridDiagonal(const Crystal& x) {
  double longest = 0.0;
  for (int sx = -1; sx <= 1; sx += 2) {
    for (int sy = -1; sy <= 1; sy += 2) {
      longest = std::max(longest, squaredLength(x.cell, {sx * double{x.F(22)},
                                                         sy * double{x.F(23)}, double{x.F(24)}}));
    }
  }
  return 0.5 * std::sqrt(longest);
}

// ---- the model ---------------------------------------------------------------------------------

const std::vector<const char*> kMainChain = {" N  ", " CA ", " CB ", " C  ", " O  "};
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
V3 at(const Cell& c, double x, double y, double z) { return {x / c.a, y / c.b, z / c.c}; }

// The model as the main-chain reduction leaves it: OC 1.0 on every entry; B values all
// different, so that any change shows.
AtomTable buildModel(const std::vector<Residue>& residues) {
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

V3 position(const AtomTable& t, int32_t k) { return {t.XA(k), t.YA(k), t.ZA(k)}; }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> runChainSearch(Crystal& x, AtomTable& t, char KC, float RD) {
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  chncon(t, KC, RD, x.grid, x.F, x.A, x.LY, x.LV, out);
  return splitLines(text);
}

std::string header(char KC, const std::string& distance) {
  return " Contacts of chain " + std::string(1, KC) + " within a distance of " + distance + "A\\";
}

// Columns 1-45 of a "Close neighbor" line: name right-justified in 16-19, number in 20-26,
// chain in 28, " - " in 29-31, and the partner likewise in 32-44.
std::string neighbourColumns(const AtomTable& t, int32_t K, int32_t P) {
  std::string s = "Close neighbor ";
  for (const int32_t k : {K, P}) {
    if (k != K) s.append(" - ");
    s.append(" ").append(t.KV(k).view()).append(suite::formatInt(t.IG(k), 7));
    s.append(" ").push_back(t.KI(k));
  }
  s.push_back(' ');
  return s;
}

// ---- what the geometry demands, for a search radius above 4 A -----------------------------

struct Contact {
  int32_t K;  // CA of the chosen chain
  int32_t P;  // nearest CA of another chain
  double d;   // their shortest distance over the crystal
};

// The contacts the geometry demands, for a model laid out so that every stored CA owns its grid
// point, every CA of chain KC has its nearest stored CA either surely within RD of its image
// or surely beyond, and that nearest one is nearer than any other by more than the grid can
// blur.
std::vector<Contact> contactsByGeometry(const Crystal& x, const AtomTable& t, char KC, double RD) {
  const double blur = halfGridDiagonal(x) + reductionError(x.cell);
  std::vector<int32_t> stored;
  for (int32_t k = t.NV + 1; k <= t.NA; ++k) {
    if (t.KI(k) != KC && t.KN(k).is(" CA ")) stored.push_back(k);
  }
  for (size_t i = 0; i < stored.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      EXPECT_GT(imageDistance(x, position(t, stored[i]), position(t, stored[j]), false), 2 * blur)
          << "stored CAs " << stored[i] << " and " << stored[j] << " share a grid point";
    }
  }
  std::vector<Contact> contacts;
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (t.KI(K) != KC || !t.KN(K).is(" CA ")) continue;
    std::vector<Contact> near;
    for (const int32_t P : stored) {
      near.push_back({K, P, imageDistance(x, position(t, K), position(t, P), false)});
    }
    std::sort(near.begin(), near.end(), [](const Contact& a, const Contact& b) { return a.d < b.d; });
    if (near.empty() || near.front().d > RD + blur) continue;
    EXPECT_LT(near.front().d, RD - blur) << "CA " << K << ": the model is laid out badly";
    if (near.size() > 1) {
      EXPECT_GT(near[1].d - near[0].d, 2 * blur) << "CA " << K << ": two CAs nearly as near";
    }
    contacts.push_back(near.front());
  }
  return contacts;
}

struct Scenario {
  const char* symbol;
  Cell cell;
  std::vector<Residue> residues;
  char KC;
  float RD;
  std::vector<std::array<int32_t, 2>> contacts;  // residue numbers (chain KC, partner)
};

// The search lists exactly the contacts the geometry demands, each with its partner and a
// distance that matches the true one to within the grid, and marks OC 0.5 and BV = distance on
// both windows (the later contact winning), BV 2 RD elsewhere.
void runScenario(const Scenario& s) {
  SCOPED_TRACE(s.symbol);
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, s.symbol, s.cell));
  AtomTable t = buildModel(s.residues);
  const std::vector<Contact> contacts = contactsByGeometry(x, t, s.KC, s.RD);
  std::vector<std::array<int32_t, 2>> pairs;
  for (const Contact& c : contacts) pairs.push_back({t.IG(c.K), t.IG(c.P)});
  ASSERT_EQ(pairs, s.contacts) << "the model does not hold the contacts it was laid out for";

  const std::vector<std::string> lines = runChainSearch(x, t, s.KC, s.RD);
  ASSERT_EQ(lines.size(), contacts.size() + 1);
  EXPECT_EQ(lines[0], header(s.KC, suite::formatFixed(s.RD, 5, 3)));
  const double blur = halfGridDiagonal(x) + reductionError(x.cell);
  std::vector<double> reportedFor(static_cast<size_t>(t.NA) + 1, -1.0);
  for (size_t i = 0; i < contacts.size(); ++i) {
    const Contact& c = contacts[i];
    const std::string& line = lines[i + 1];
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 52u);
    EXPECT_EQ(line.substr(0, 45), neighbourColumns(t, c.K, c.P));
    const std::optional<float> reported = suite::readFixedReal(line, 46, 7, 2);
    ASSERT_TRUE(reported.has_value());
    EXPECT_NEAR(*reported, c.d, blur + 0.005);
    for (const int32_t k : {c.K, c.P}) {
      for (int32_t e = std::max(k - 1, 1); e <= std::min(k + 3, t.NA); ++e) {
        reportedFor[static_cast<size_t>(e)] = *reported;
      }
    }
  }
  for (int32_t e = 1; e <= t.NA; ++e) {
    const double reported = reportedFor[static_cast<size_t>(e)];
    if (reported < 0.0) {
      EXPECT_EQ(t.OC(e), 1.0f) << "entry " << e;
      EXPECT_EQ(t.BV(e), 2.0f * s.RD) << "entry " << e;
    } else {
      EXPECT_EQ(t.OC(e), 0.5f) << "entry " << e;
      EXPECT_NEAR(t.BV(e), reported, 0.005) << "entry " << e;
    }
  }
}

// ---- contacts anywhere in the crystal --------------------------------------------------------

TEST(ChainContacts, NearestNeighboursWithinARadiusAcrossTheCrystal) {
  // P 21 21 21: B 50 lies 3.1 A from the image (9, -1, 29) A of A 1 by the 21 axis along c, and
  // 25 A from A 1 itself. C 5 is the nearest neighbour of A 2 (6.2 A) and of A 4 (5.4 A), which
  // lies 3 A from A 2; A 3 has no neighbour within 8 A. Chains B and C come first in the table
  // or between the CAs of chain A: the order does not matter to what is stored.
  const Cell cell{40, 44, 48, 90, 90, 90};
  const std::vector<Residue> model = {
      {"LYS", 50, 'B', at(cell, 11.5, 0.5, 30.0)}, {"SER", 1, 'A', at(cell, 11.0, 1.0, 5.0)},
      {"GLU", 5, 'C', at(cell, 35.0, 32.0, 13.0)}, {"SER", 2, 'A', at(cell, 30.0, 30.0, 10.0)},
      {"SER", 3, 'A', at(cell, 4.0, 18.0, 32.0)}, {"SER", 4, 'A', at(cell, 32.0, 28.0, 11.0)},
      {"LYS", 51, 'B', at(cell, 5.0, 40.0, 20.0)},
  };
  runScenario({"P 21 21 21", cell, model, 'A', 8.0f, {{1, 50}, {2, 5}, {4, 5}}});
  runScenario({"P 1", cell, model, 'A', 8.0f, {{2, 5}, {4, 5}}});
}

TEST(ChainContacts, NeighbourThroughACentringVector) {
  // C centring takes A 10 at (5, 6, 7) to (25, 28, 7) A; B 50 sits 1.4 A from that image.
  const Cell cell{40, 44, 48, 90, 90, 90};
  const std::vector<Residue> model = {{"GLY", 10, 'A', at(cell, 5.0, 6.0, 7.0)},
                                      {"LEU", 50, 'B', at(cell, 26.0, 28.8, 7.5)},
                                      {"LEU", 51, 'B', at(cell, 20.0, 10.0, 30.0)}};
  runScenario({"C 2 2 21", cell, model, 'A', 8.0f, {{10, 50}}});
  runScenario({"P 2 2 21", cell, model, 'A', 8.0f, {}});
}

// ---- what -d selects ------------------------------------------------------------------------

// In a 32 A P 1 cell the grid points are the whole Angstroms. LYS 20 of chain B sits on the
// point (10, 10, 10) A, which pass 1 labels; SER 5 of chain A sits at an offset from it. Up to
// 4 the value is a squared radius and only the point nearest SER 5 is examined, taken within
// RD + 0.001 A^2 (without that test below 0.5); above 4 it is a radius in A.
TEST(ChainContacts, SinglePointUpToFourRadiusAbove) {
  const Cell cell{32, 32, 32, 90, 90, 90};
  struct Case {
    V3 offset;
    float RD;
    const char* header;
    const char* line;  // nullptr: no contact
  };
  const V3 beside{0.25, 0.25, 0.0}, away{1.2, 0.3, 0.0}, corner{0.45, 0.45, 0.45};
  const std::vector<Case> cases = {
      {beside, 3.5f, " Contacts of chain A within a distance of 3.500A\\",
       "Close neighbor  SER      5 A -  LYS     20 B    0.35"},
      {away, 3.5f, " Contacts of chain A within a distance of 3.500A\\", nullptr},
      {away, 4.0f, " Contacts of chain A within a distance of 4.000A\\", nullptr},
      {away, 4.5f, " Contacts of chain A within a distance of 4.500A\\",
       "Close neighbor  SER      5 A -  LYS     20 B    1.24"},
      {away, 8.0f, " Contacts of chain A within a distance of 8.000A\\",
       "Close neighbor  SER      5 A -  LYS     20 B    1.24"},
      // The nearest point lies 0.6075 A^2 from SER 5.
      {corner, 0.6f, " Contacts of chain A within a distance of 0.600A\\", nullptr},
      {corner, 0.7f, " Contacts of chain A within a distance of 0.700A\\",
       "Close neighbor  SER      5 A -  LYS     20 B    0.78"},
      {corner, 0.3f, " Contacts of chain A within a distance of 0.300A\\",
       "Close neighbor  SER      5 A -  LYS     20 B    0.78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Crystal x;
    ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
    const V3 a{10.0 + c.offset[0], 10.0 + c.offset[1], 10.0 + c.offset[2]};
    AtomTable t = buildModel({{"SER", 5, 'A', at(cell, a[0], a[1], a[2])},
                              {"LYS", 20, 'B', at(cell, 10, 10, 10)},
                              {"ALA", 30, 'C', at(cell, 25, 25, 25)}});
    const std::vector<std::string> lines = runChainSearch(x, t, 'A', c.RD);
    ASSERT_EQ(lines.size(), c.line != nullptr ? 2u : 1u);
    EXPECT_EQ(lines[0], c.header);
    if (c.line != nullptr) {
      EXPECT_EQ(lines[1], c.line);
    }
    const double d = std::sqrt(c.offset[0] * c.offset[0] + c.offset[1] * c.offset[1] +
                               c.offset[2] * c.offset[2]);
    for (int32_t e = 1; e <= t.NA; ++e) {
      const bool marked = c.line != nullptr && e <= 10;
      EXPECT_EQ(t.OC(e), marked ? 0.5f : 1.0f) << "entry " << e;
      if (marked) {
        EXPECT_NEAR(t.BV(e), d, reductionError(cell)) << "entry " << e;
      } else {
        EXPECT_EQ(t.BV(e), 2.0f * c.RD) << "entry " << e;
      }
    }
  }
}

// ---- marks -----------------------------------------------------------------------------------

TEST(ChainContacts, ResidueMarkedTwiceKeepsTheLaterDistance) {
  // LYS 20 of chain B is the nearest neighbour of SER 5 (3 A away) and of THR 6 (5 A away);
  // its window ends with the distance of whichever of the two comes later in the table.
  const Cell cell{32, 32, 32, 90, 90, 90};
  const Residue lys{"LYS", 20, 'B', at(cell, 10, 10, 10)};
  const Residue ser{"SER", 5, 'A', at(cell, 13, 10, 10)};
  const Residue thr{"THR", 6, 'A', at(cell, 10, 5, 10)};
  const Residue far{"ALA", 30, 'C', at(cell, 25, 25, 25)};
  const std::string serLine = "Close neighbor  SER      5 A -  LYS     20 B    3.00";
  const std::string thrLine = "Close neighbor  THR      6 A -  LYS     20 B    5.00";
  for (const bool serFirst : {true, false}) {
    SCOPED_TRACE(serFirst ? "SER 5 first" : "THR 6 first");
    Crystal x;
    ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
    AtomTable t = buildModel({lys, serFirst ? ser : thr, serFirst ? thr : ser, far});
    const std::vector<std::string> lines = runChainSearch(x, t, 'A', 8.0f);
    const std::vector<std::string> expected = {
        " Contacts of chain A within a distance of 8.000A\\", serFirst ? serLine : thrLine,
        serFirst ? thrLine : serLine};
    EXPECT_EQ(lines, expected);
    const float first = serFirst ? 3.0f : 5.0f, second = serFirst ? 5.0f : 3.0f;
    for (int32_t e = 1; e <= t.NA; ++e) {
      const float bv = e <= 5 ? second : e <= 10 ? first : e <= 15 ? second : 16.0f;
      EXPECT_EQ(t.OC(e), e <= 15 ? 0.5f : 1.0f) << "entry " << e;
      EXPECT_NEAR(t.BV(e), bv, 1e-4) << "entry " << e;
    }
  }
}

// ---- nothing to find -------------------------------------------------------------------------

TEST(ChainContacts, ChainAbsentFromTheModelGivesTheHeaderOnly) {
  const Cell cell{32, 32, 32, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
  AtomTable t = buildModel({{"SER", 5, 'A', at(cell, 10.25, 10.25, 10)},
                            {"LYS", 20, 'B', at(cell, 10, 10, 10)}});
  EXPECT_EQ(runChainSearch(x, t, 'Z', 3.5f),
            std::vector<std::string>{" Contacts of chain Z within a distance of 3.500A\\"});
  for (int32_t e = 1; e <= t.NA; ++e) {
    EXPECT_EQ(t.OC(e), 1.0f) << "entry " << e;
    EXPECT_EQ(t.BV(e), 7.0f) << "entry " << e;
  }
}

TEST(ChainContacts, ModelOfChainKCAloneFindsNothing) {
  // The CAs of chain A lie 2 A apart, but none of them is stored.
  const Cell cell{32, 32, 32, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
  std::vector<Residue> chain;
  for (int32_t i = 0; i < 4; ++i) chain.push_back({"ALA", i + 1, 'A', at(cell, 10 + 2 * i, 10, 10)});
  AtomTable t = buildModel(chain);
  EXPECT_EQ(runChainSearch(x, t, 'A', 8.0f),
            std::vector<std::string>{" Contacts of chain A within a distance of 8.000A\\"});
  for (int32_t e = 1; e <= t.NA; ++e) {
    EXPECT_EQ(t.OC(e), 1.0f) << "entry " << e;
    EXPECT_EQ(t.BV(e), 16.0f) << "entry " << e;
  }
  EXPECT_TRUE(std::all_of(x.grid.GN.v.begin(), x.grid.GN.v.end(), [](float g) { return g == 0; }));
}

}  // namespace
}  // namespace lattrin
