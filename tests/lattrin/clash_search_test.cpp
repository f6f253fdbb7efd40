#include "lattrin/clash_search.hpp"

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

#include "lattrin/constructed_crystal.hpp"

namespace lattrin {
namespace {

using namespace constructed;

std::vector<std::string> runClashSearch(Crystal& x, AtomTable& t) {
  std::string text;
  suite::Printer out(&text);
  FloatingPointTraps traps;
  clashs(t, '+', x.grid, decodedGroup(x), decodedCell(x), out);
  return splitLines(text);
}

const std::string kClashHead = " Clash between " + std::string(66, ' ');

// ---- what the geometry demands -----------------------------------------------------------------

const double kSphere = std::sqrt(3.501);  // reach of a CA's sphere, A

struct Meeting {
  int32_t K;  // the CA entered later, which reports
  int32_t P;  // the earlier CA it meets
  double d;   // their shortest distance over the crystal
};

// The meetings the geometry demands, for a model laid out so that every pair of CAs (and every
// CA with its own images) either surely meets (a ball of half a grid diagonal around their
// midpoint lies in both spheres) or surely does not (the spheres cannot touch); each CA meets
// at most one earlier CA. The reduction of the coordinates narrows both margins.
std::vector<Meeting> meetingsByGeometry(const Crystal& x, const AtomTable& t) {
  const double err = reductionError(x.cell);
  const double sureMeet = 2.0 * (std::sqrt(3.5) - halfGridDiagonal(x) - err);
  const double sureMiss = 2.0 * (kSphere + err);
  std::vector<Meeting> meetings;
  std::vector<int32_t> entered;
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (t.KI(K) == '+' || !t.KN(K).is(" CA ")) continue;
    std::vector<Meeting> found;
    for (const int32_t P : entered) {
      const double d = imageDistance(x, position(t, K), position(t, P), false);
      EXPECT_TRUE(d <= sureMeet || d > sureMiss)
          << "CAs " << K << " and " << P << " at " << d << " A: the model is laid out badly";
      if (d <= sureMeet) found.push_back({K, P, d});
    }
    const double own = imageDistance(x, position(t, K), position(t, K), true);
    EXPECT_TRUE(own <= sureMeet || own > sureMiss) << "CA " << K << " and its own image";
    EXPECT_LE(found.size() + (own <= sureMeet ? 1 : 0), 1u) << "CA " << K << " meets several";
    if (found.size() == 1 && own > sureMeet) meetings.push_back(found.front());
    entered.push_back(K);
  }
  return meetings;
}

// The residue's items of a report line.
suite::FreeLine& residueItems(suite::FreeLine& line, const AtomTable& t, int32_t k) {
  return line.text(t.KV(k).view()).integer(t.IG(k)).text(" ").text(std::string(1, t.KI(k)));
}

// The search reports exactly the meetings the geometry demands, each with a squared distance to
// the partner's nearest labelled point that the two spheres allow, and marks exactly their
// windows; B values stay as loaded.
void expectClashesAsGeometryDemands(Crystal& x, AtomTable t,
                                    const std::vector<std::array<int32_t, 2>>& designed) {
  const std::vector<Meeting> meetings = meetingsByGeometry(x, t);
  std::vector<std::array<int32_t, 2>> pairs;
  for (const Meeting& m : meetings) pairs.push_back({t.IG(m.K), t.IG(m.P)});
  ASSERT_EQ(pairs, designed) << "the model does not hold the meetings it was laid out for";

  const std::vector<std::string> lines = runClashSearch(x, t);
  ASSERT_EQ(lines.size(), meetings.size()) << x.symbol;
  const double h = halfGridDiagonal(x);
  std::vector<float> expectedOC(static_cast<size_t>(t.NA) + 1, 1.0f);
  for (size_t i = 0; i < meetings.size(); ++i) {
    const Meeting& m = meetings[i];
    SCOPED_TRACE(lines[i]);
    suite::FreeLine head;
    residueItems(residueItems(head.text(kClashHead.substr(1)), t, m.K).text(" and "), t, m.P);
    ASSERT_EQ(lines[i].substr(0, head.str().size()), head.str());
    float reported = -1.0f;
    ASSERT_TRUE(suite::FreeFormatRead(lines[i].substr(head.str().size())).real(reported).ok());
    const double nearest = std::max(0.0, m.d - kSphere);
    const double farthest = std::min(kSphere, 0.5 * m.d + h);
    const double slack = 0.0005 + 2.0 * kSphere * reductionError(x.cell);
    EXPECT_GE(reported, nearest * nearest - slack) << "distance " << m.d;
    EXPECT_LE(reported, farthest * farthest + slack) << "distance " << m.d;
    for (const int32_t c : {m.K, m.P}) {
      for (int32_t e = std::max(c - 1, 1); e <= std::min(c + 3, t.NA); ++e) {
        expectedOC[static_cast<size_t>(e)] = 0.0f;
      }
    }
  }
  for (int32_t e = 1; e <= t.NA; ++e) {
    EXPECT_EQ(t.OC(e), expectedOC[static_cast<size_t>(e)]) << "entry " << e;
    EXPECT_EQ(t.BV(e), 10.0f + static_cast<float>(e)) << "entry " << e;
  }
}

// ---- lines and marks ---------------------------------------------------------------------------

// In a 32 A P 1 cell the grid steps are 1 A. The earlier CA sits on a grid point; the later
// one 1.375 A along x, so the nearest point of the earlier sphere is 0.375 A away and the
// clash reports 0.375^2 = 0.140625 A^2.
TEST(ClashSearch, ProlineNextInSequenceIsACisProlineOtherMeetingsAreClashes) {
  const Cell cell{32, 32, 32, 90, 90, 90};
  struct Case {
    Residue first, second;
    std::string line;
    bool marked;
  };
  const V3 p = at(cell, 10, 10, 10), k = at(cell, 11.375, 10, 10);
  const std::vector<Case> cases = {
      {{"ALA", 10, 'A', p}, {"PRO", 11, 'A', k}, " Cis-proline PRO 11 A and ALA 10 A", false},
      {{"ALA", 12, 'A', p}, {"PRO", 11, 'A', k}, " Cis-proline PRO 11 A and ALA 12 A", false},
      {{"PRO", 10, 'A', p}, {"PRO", 11, 'A', k}, " Cis-proline PRO 11 A and PRO 10 A", false},
      {{"ALA", 10, 'B', p}, {"PRO", 11, 'A', k}, kClashHead + "PRO 11 A and ALA 10 B 0.141", true},
      {{"ALA", 9, 'A', p}, {"PRO", 11, 'A', k}, kClashHead + "PRO 11 A and ALA 9 A 0.141", true},
      {{"ALA", 13, 'A', p}, {"PRO", 11, 'A', k}, kClashHead + "PRO 11 A and ALA 13 A 0.141", true},
      // Equal numbers (residues told apart by insertion codes only) are not next in sequence.
      {{"ALA", 11, 'A', p}, {"PRO", 11, 'A', k}, kClashHead + "PRO 11 A and ALA 11 A 0.141", true},
      // Only the residue entered second is tested for proline.
      {{"PRO", 10, 'A', p}, {"ALA", 11, 'A', k}, kClashHead + "ALA 11 A and PRO 10 A 0.141", true},
      {{"GLY", 3, 'A', p}, {"ALA", 7, 'B', k}, kClashHead + "ALA 7 B and GLY 3 A 0.141", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Crystal x;
    ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
    AtomTable t = buildModel({c.first, c.second, {"SER", 40, 'C', at(cell, 25, 25, 25)}});
    const std::vector<std::string> lines = runClashSearch(x, t);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
    // A clash line carries the whole 80-character field, the first residue right behind it.
    if (c.marked) {
      EXPECT_EQ(lines[0].substr(1, 80), suite::padded("Clash between ", 80));
      EXPECT_EQ(lines[0].substr(81, 3), c.second.name);
    }
    for (int32_t e = 1; e <= t.NA; ++e) {
      EXPECT_EQ(t.OC(e), c.marked && e <= 10 ? 0.0f : 1.0f) << "entry " << e;
      EXPECT_EQ(t.BV(e), 10.0f + static_cast<float>(e)) << "entry " << e;
    }
  }
}

// ---- meetings anywhere in the crystal ----------------------------------------------------------

// A model in a crystal, with the residue numbers of each meeting (later CA, earlier CA) that the
// layout was made for; they are checked against the reference geometry before the search runs.
struct Scenario {
  const char* symbol;
  Cell cell;
  std::vector<Residue> residues;
  std::vector<std::array<int32_t, 2>> meetings;
};

void runScenario(const Scenario& s) {
  SCOPED_TRACE(s.symbol);
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, s.symbol, s.cell));
  expectClashesAsGeometryDemands(x, buildModel(s.residues), s.meetings);
}

TEST(ClashSearch, ContactThroughAScrewAxisOnly) {
  // The 21 axis along c at x = a/4, y = 0 takes A 10 at (11, 1, 5) to (9, -1, 29) A; B 50 sits
  // 1.6 A from that image and about 25 A from A 10 itself. C 1 and C 2 clash in any crystal.
  const Cell cell{40, 44, 48, 90, 90, 90};
  const std::vector<Residue> model = {
      {"ALA", 10, 'A', at(cell, 11.0, 1.0, 5.0)},  {"ALA", 11, 'A', at(cell, 14.5, 2.5, 6.5)},
      {"ALA", 12, 'A', at(cell, 17.0, 5.0, 8.5)},  {"ALA", 50, 'B', at(cell, 10.2, 43.9, 29.6)},
      {"ALA", 51, 'B', at(cell, 30.0, 20.0, 35.0)}, {"ALA", 1, 'C', at(cell, 30.0, 30.0, 12.0)},
      {"ALA", 2, 'C', at(cell, 31.2, 30.6, 12.8)},
  };
  runScenario({"P 21 21 21", cell, model, {{50, 10}, {2, 1}}});
  runScenario({"P 1", cell, model, {{2, 1}}});
}

TEST(ClashSearch, ContactThroughACentringVectorOnly) {
  // C centring takes A 10 at (5, 6, 7) to (25, 28, 7) A, I centring to (25, 28, 31) A; B 50
  // sits 1.4 A from that image (A 11 lies 3.9 A from A 10). Without the centring vector the same operators find nothing.
  const Cell cell{40, 44, 48, 90, 90, 90};
  const auto model = [&](double imageZ) {
    return std::vector<Residue>{{"GLY", 10, 'A', at(cell, 5.0, 6.0, 7.0)},
                                {"GLY", 11, 'A', at(cell, 2.0, 4.0, 5.5)},
                                {"LEU", 50, 'B', at(cell, 26.0, 28.8, imageZ + 0.5)},
                                {"LEU", 51, 'B', at(cell, 22.5, 30.5, imageZ + 2.0)}};
  };
  runScenario({"C 2 2 21", cell, model(7.0), {{50, 10}}});
  runScenario({"P 2 2 21", cell, model(7.0), {}});
  runScenario({"I 2 2 2", cell, model(31.0), {{50, 10}}});
  runScenario({"P 2 2 2", cell, model(31.0), {}});
}

TEST(ClashSearch, ContactThroughTheScrewAxisOfAnObliqueCell) {
  // P 21 with beta 105 degrees: B 50 lies 1.1 A from the image (-x, y + 1/2, -z) of A 10.
  const Cell cell{36, 40, 44, 90, 105, 90};
  const std::vector<Residue> model = {{"VAL", 10, 'A', {0.03, 0.10, 0.02}},
                                      {"VAL", 11, 'A', {0.13, 0.15, 0.06}},
                                      {"THR", 50, 'B', {0.99, 0.62, 0.99}}};
  runScenario({"P 1 21 1", cell, model, {{50, 10}}});
  runScenario({"P 1", cell, model, {}});
}

TEST(ClashSearch, ModelFarFromAllItsImagesPrintsNothing) {
  // CAs on a coarse lattice of trial positions, each kept only when it lies at least 5 A from
  // every image of itself and of the CAs kept before it, in all three crystals.
  const Cell cell{40, 44, 48, 90, 90, 90};
  const std::vector<const char*> symbols = {"P 21 21 21", "C 2 2 21", "I 2 2 2"};
  std::vector<Crystal> crystals(symbols.size());
  for (size_t c = 0; c < symbols.size(); ++c) {
    ASSERT_NO_FATAL_FAILURE(setUpCrystal(crystals[c], symbols[c], cell));
  }
  std::vector<Residue> model;
  for (int i = 0; i < 7 && model.size() < 12; ++i) {
    for (int j = 0; j < 7 && model.size() < 12; ++j) {
      const V3 trial = at(cell, 3.1 + 5.3 * i, 2.7 + 6.1 * j, 1.9 + 3.7 * i + 2.9 * j);
      bool far = true;
      for (const Crystal& x : crystals) {
        far = far && imageDistance(x, trial, trial, true) > 5.0;
        for (const Residue& r : model) far = far && imageDistance(x, trial, r.ca, false) > 5.0;
      }
      if (far) model.push_back({"ALA", static_cast<int32_t>(model.size()) + 1, 'A', trial});
    }
  }
  ASSERT_EQ(model.size(), 12u);
  for (const char* symbol : symbols) runScenario({symbol, cell, model, {}});
}

TEST(ClashSearch, SphereMeetingItsOwnImageReportsNothing) {
  // The 2-fold axis (x, -y, -z) of C 2 2 21 runs along a at y = z = 0: A 10 lies 0.67 A from
  // it, 1.34 A from its own image, and finds its own number.
  const Cell cell{40, 44, 48, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "C 2 2 21", cell));
  const std::vector<Residue> model = {{"ALA", 10, 'A', at(cell, 15.0, 0.6, 0.3)},
                                      {"ALA", 50, 'B', at(cell, 30.0, 30.0, 30.0)}};
  AtomTable t = buildModel(model);
  EXPECT_NEAR(imageDistance(x, position(t, 2), position(t, 2), true), 1.342, 0.001);
  expectClashesAsGeometryDemands(x, t, {});
}

TEST(ClashSearch, ChainPlusIsNeverEntered) {
  // Each "+" CA lies 1.4 A or less from A 10; neither reports nor is reported, in either order.
  const Cell cell{32, 32, 32, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
  AtomTable t = buildModel({{"ALA", 1, '+', at(cell, 10, 10, 10)},
                            {"ALA", 10, 'A', at(cell, 11.375, 10, 10)},
                            {"ALA", 2, '+', at(cell, 12.5, 10.5, 10.4)}});
  EXPECT_TRUE(runClashSearch(x, t).empty());
  for (int32_t e = 1; e <= t.NA; ++e) EXPECT_EQ(t.OC(e), 1.0f) << "entry " << e;
}

// ---- marking windows ---------------------------------------------------------------------------

TEST(ClashSearch, WindowOfAShortResidueReachesIntoItsNeighbour) {
  // A 2 keeps only N and CA (entries 6, 7): its window 6 .. 10 takes N, CA and CB of A 3.
  const Cell cell{32, 32, 32, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
  AtomTable t = buildModel({{"ALA", 1, 'A', at(cell, 4, 4, 4)},
                            {"ALA", 2, 'A', at(cell, 10, 10, 10), {" N  ", " CA "}},
                            {"ALA", 3, 'A', at(cell, 16, 16, 16)},
                            {"ALA", 7, 'B', at(cell, 11.375, 10, 10)}});
  ASSERT_EQ(t.NA, 17);
  const std::vector<std::string> lines = runClashSearch(x, t);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], kClashHead + "ALA 7 B and ALA 2 A 0.141");
  for (int32_t e = 1; e <= t.NA; ++e) {
    const bool marked = (e >= 6 && e <= 10) || e >= 13;
    EXPECT_EQ(t.OC(e), marked ? 0.0f : 1.0f) << "entry " << e;
  }
}

TEST(ClashSearch, WindowsAtTheEndsOfTheTableStayInsideTheModel) {
  // A CA at entry 1 and a CA as the last entry: their windows are cut to entries 1 .. NA, and
  // entries behind NA keep what they held.
  const Cell cell{32, 32, 32, 90, 90, 90};
  Crystal x;
  ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
  AtomTable t = buildModel({{"ALA", 1, 'A', at(cell, 10, 10, 10), {" CA ", " C  ", " O  "}},
                            {"ALA", 2, 'A', at(cell, 20, 20, 20)},
                            {"ALA", 9, 'B', at(cell, 11.375, 10, 10), {" N  ", " CA "}}});
  ASSERT_EQ(t.NA, 10);
  for (int32_t e = t.NA + 1; e <= kCapacity; ++e) t.OC(e) = 5.0f;
  const std::vector<std::string> lines = runClashSearch(x, t);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], kClashHead + "ALA 9 B and ALA 1 A 0.141");
  for (int32_t e = 1; e <= kCapacity; ++e) {
    const float expected = e > t.NA ? 5.0f : (e <= 4 || e >= 9) ? 0.0f : 1.0f;
    ASSERT_EQ(t.OC(e), expected) << "entry " << e;
  }
}

// ---- reach of the spheres ----------------------------------------------------------------------

// Two CAs meet when a grid point lies within squared distance 3.5 A^2 (+0.001) of both, and the
// clash reports the squared distance from the later CA to the nearest such point. In a 32 A P 1
// cell the grid points are the whole Angstroms, so both follow from the positions alone. The
// sweep passes over separations for which a grid point lies too near either sphere's surface
// for the reduced coordinates to decide.
TEST(ClashSearch, SpheresMeetWhenAGridPointLiesInBoth) {
  const Cell cell{32, 32, 32, 90, 90, 90};
  const V3 p0{10.3, 10.6, 10.2};
  const V3 u{0.8 / 0.9962429, 0.5 / 0.9962429, 0.33 / 0.9962429};  // unit length
  // Squared distances near 3.5 A^2 move by up to this much when the CAs are reduced.
  const double slack = 2.0 * kSphere * reductionError(cell);
  double farthestMet = 0.0, nearestMissed = 9.0;
  int met = 0, missed = 0;
  for (int step = 0; step <= 36; ++step) {
    const double d = 2.0 + 0.05 * step;
    SCOPED_TRACE(d);
    const V3 k{p0[0] + d * u[0], p0[1] + d * u[1], p0[2] + d * u[2]};
    AtomTable t = buildModel({{"ALA", 1, 'A', at(cell, p0[0], p0[1], p0[2])},
                              {"ALA", 5, 'A', at(cell, k[0], k[1], k[2])}});
    const V3 pa{t.XA(2) * cell.a, t.YA(2) * cell.b, t.ZA(2) * cell.c};
    const V3 ka{t.XA(7) * cell.a, t.YA(7) * cell.b, t.ZA(7) * cell.c};
    double nearest = std::numeric_limits<double>::infinity();
    bool undecided = false;
    for (int i = 5; i <= 17; ++i) {
      for (int j = 5; j <= 17; ++j) {
        for (int l = 5; l <= 17; ++l) {
          const auto d2 = [&](const V3& c) {
            return (i - c[0]) * (i - c[0]) + (j - c[1]) * (j - c[1]) + (l - c[2]) * (l - c[2]);
          };
          undecided = undecided || std::fabs(d2(pa) - 3.501) <= slack ||
                      std::fabs(d2(ka) - 3.501) <= slack;
          if (d2(pa) <= 3.501 && d2(ka) <= 3.501) nearest = std::min(nearest, d2(ka));
        }
      }
    }
    if (undecided) continue;
    Crystal x;
    ASSERT_NO_FATAL_FAILURE(setUpCrystal(x, "P 1", cell));
    const std::vector<std::string> lines = runClashSearch(x, t);
    if (std::isinf(nearest)) {
      ++missed;
      nearestMissed = std::min(nearestMissed, d);
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ++met;
    farthestMet = std::max(farthestMet, d);
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = kClashHead + "ALA 5 A and ALA 1 A ";
    ASSERT_EQ(lines[0].substr(0, head.size()), head);
    float reported = -1.0f;
    ASSERT_TRUE(suite::FreeFormatRead(lines[0].substr(head.size())).real(reported).ok());
    EXPECT_NEAR(reported, nearest, 0.0005 + slack);
  }
  // The sweep must have decided enough separations on both sides, and the reach of the
  // spheres shows between 3 A and 2 sqrt(3.5) A.
  EXPECT_GE(met, 10);
  EXPECT_GE(missed, 3);
  EXPECT_GT(farthestMet, 3.0);
  EXPECT_LT(nearestMissed, 2.0 * kSphere);
}

}  // namespace
}  // namespace lattrin
