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

#include "lattrin/constructed_crystal.hpp"

namespace lattrin {
namespace {

using namespace constructed;

std::vector<std::string> runChainSearch(Crystal& x, AtomTable& t, char KC, float RD) {
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  chncon(t, KC, RD, x.grid, decodedGroup(x), decodedCell(x), out);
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
