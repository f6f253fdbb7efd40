/*
 * Checks mainch and locdes on small atom tables. mainch regroups a model's atoms, behind the NV
 * entries of an earlier load, into five-entry blocks N, CA, CB, C, O for each residue. It builds a
 * CB for glycine by turning N about the C-to-CA axis, then either compacts away empty slots or
 * keeps every block in place. locdes then stores on each residue's entries a characteristic V: the
 * orthogonal length of the summed O-minus-CA offsets of the residue and its neighbours, always
 * divided by 3. The loaded atoms carry their list position in their coordinates, occupancy and B
 * value, so each output entry can be traced to its source.
 */
#include "foundation/main_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "geometry.hpp"

namespace suite {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One atom to load: its name in four columns, its residue name, its residue number ig and its
// chain, which defaults to A.
struct Atom {
  const char* name;  // four characters, as in the PDB atom-name columns
  const char* res;
  int32_t ig;
  char chain = 'A';
};

using testing_support::cross;
using testing_support::dot;
using testing_support::norm;
using testing_support::Vec;

// The cell matrices of a cell given by its edges and angles.
UnitCell cellMatrices(float a, float b, float c, float alpha, float beta, float gamma) {
  // Only the edges and angles A(2..7) are set; unitCellOf builds both cell matrices from them.
  CrystalArray A(40);
  A(2) = a, A(3) = b, A(4) = c, A(5) = alpha, A(6) = beta, A(7) = gamma;
  return unitCellOf(A);
}

// Direct metric a², b², c², 2bc cos α, 2ac cos β, 2ab cos γ, in double, into A(8..13).
void setMetric(CrystalArray& A, double a, double b, double c, double al, double be, double ga) {
  const double r = kPi / 180.0;
  A(8) = static_cast<float>(a * a);
  A(9) = static_cast<float>(b * b);
  A(10) = static_cast<float>(c * c);
  A(11) = static_cast<float>(2.0 * b * c * std::cos(al * r));
  A(12) = static_cast<float>(2.0 * a * c * std::cos(be * r));
  A(13) = static_cast<float>(2.0 * a * b * std::cos(ga * r));
}

// Applies the upper-triangle orthogonalisation matrix in double precision, so the geometric checks
// add no float rounding of their own.
Vec toOrtho(const UnitCell& cell, float x, float y, float z) {
  const auto& m = cell.toOrthogonal;
  return {double(m[0]) * x + double(m[1]) * y + double(m[2]) * z,
          double(m[3]) * y + double(m[4]) * z, double(m[5]) * z};
}

// Stores an orthogonal position as fractions through the inverse matrix, in float as the table
// holds them; orthoOf converts back.
void setFractional(AtomTable& t, int32_t k, const UnitCell& cell, Vec p) {
  const float X = float(p.x), Y = float(p.y), Z = float(p.z);
  const auto& m = cell.toFractional;
  t.XA(k) = m[0] * X + m[1] * Y + m[2] * Z;
  t.YA(k) = m[3] * Y + m[4] * Z;
  t.ZA(k) = m[5] * Z;
}

Vec orthoOf(const AtomTable& t, const UnitCell& cell, int32_t k) {
  return toOrtho(cell, t.XA(k), t.YA(k), t.ZA(k));
}

// Appends one atom behind NA and returns its entry.
int32_t append(AtomTable& t, const Atom& a) {
  // NA is raised first, so entries are 1-based and the new atom lands in entry NA; the table's
  // capacity is not checked here.
  const int32_t k = ++t.NA;
  t.KN(k).assign(a.name);
  t.KV(k).assign(a.res);
  t.IG(k) = a.ig;
  t.KI(k) = a.chain;
  return k;
}

// ---- glycine CB ------------------------------------------------------------------------------

struct MainChainGlycine : ::testing::Test {
  // An oblique cell, so any mix-up of fractional and orthogonal coordinates would move the built
  // CB off its expected place.
  UnitCell cell = cellMatrices(31.0f, 37.0f, 43.0f, 72.0f, 104.0f, 113.0f);
  Vec N{10.20, 14.70, 8.30}, CA{11.35, 15.10, 9.05}, C{12.40, 14.05, 9.40},
      O{12.20, 12.85, 9.25};
  AtomTable t{200};
  std::string printed;
  Printer out{&printed};

  // Each atom becomes glycine 17 of chain B and carries its entry k in OC = 7 + k and BV = 30 + k,
  // so a built CB's values show which atom they came from.
  void loadGlycine(const std::vector<std::pair<const char*, Vec>>& atoms) {
    for (const auto& [name, p] : atoms) {
      const int32_t k = append(t, {name, "GLY", 17, 'B'});
      setFractional(t, k, cell, p);
      t.OC(k) = 7.0f + float(k);
      t.BV(k) = 30.0f + float(k);
    }
  }
};

TEST_F(MainChainGlycine, BuiltCBIsNTurned121DegreesAboutTheCToCAAxis) {
  loadGlycine({{" N  ", N}, {" CA ", CA}, {" C  ", C}, {" O  ", O}});
  // With N, CA, C and O in entries 1 to 4, the compacted result is one block of five entries with
  // the built CB in entry 3.
  ASSERT_TRUE(mainch(t, cell, MainChainForm::compacted, kMaxAtoms, out));
  ASSERT_EQ(t.NA, 5);
  ASSERT_TRUE(t.KN(3).is(" CB "));
  const Vec n = orthoOf(t, cell, 1), ca = orthoOf(t, cell, 2), cb = orthoOf(t, cell, 3),
              c = orthoOf(t, cell, 4);
  // The model's own atoms come back where they were put.
  EXPECT_NEAR(norm(n - N), 0.0, 1e-4);
  EXPECT_NEAR(norm(c - C), 0.0, 1e-4);

  // v runs from CA to N and w from CA to the built CB.
  const Vec v = n - ca, w = cb - ca;
  EXPECT_NEAR(norm(w), norm(v), 1e-3);  // at the N-CA distance from CA
  const Vec u = (1.0 / norm(ca - c)) * (ca - c);
  EXPECT_NEAR(dot(w, u), dot(v, u), 1e-3);  // a rotation keeps the component along its axis
  // Dihedral N-(C..CA axis)-CB: +121 degrees, right-handed about the direction C -> CA.
  const Vec pv = v - dot(v, u) * u, pw = w - dot(w, u) * u;
  const double dihedral = std::atan2(dot(u, cross(pv, pw)), dot(pv, pw)) * 180.0 / kPi;
  EXPECT_NEAR(dihedral, 121.0, 0.02);
  // The N-CA-CB angle that follows from the rotation: cos = cos²φ + sin²φ cos 121.
  const double cosPhi = dot(v, u) / norm(v);
  const double expectedCos = cosPhi * cosPhi + (1.0 - cosPhi * cosPhi) * std::cos(121.0 * kPi / 180);
  EXPECT_NEAR(dot(v, w) / (norm(v) * norm(w)), expectedCos, 1e-4);

  // The compacted form reports its count as mainchain atoms; the moved-down form, tested below,
  // reports it as atoms.
  EXPECT_EQ(printed, " 5 mainchain atoms after extending glycine\n");
}

// With C placed on CA the axis has zero length, so no CB is built, the block stays at four
// entries, and no coordinate becomes non-finite.
TEST_F(MainChainGlycine, CAndCAAtOnePlaceGiveNoAxisAndNoCB) {
  loadGlycine({{" N  ", N}, {" CA ", CA}, {" C  ", CA}, {" O  ", O}});
  ASSERT_TRUE(mainch(t, cell, MainChainForm::compacted, kMaxAtoms, out));
  ASSERT_EQ(t.NA, 4);
  for (int32_t k = 1; k <= t.NA; ++k) {
    EXPECT_FALSE(t.KN(k).is(" CB ")) << k;
    EXPECT_TRUE(std::isfinite(t.XA(k)) && std::isfinite(t.YA(k)) && std::isfinite(t.ZA(k))) << k;
  }
}

TEST_F(MainChainGlycine, BuiltCBTakesTheIdentityOfTheAtomThatCompletedTheResidue) {
  // Listed O, C, CA, N: the N completes the sum 12 and lends its occupancy and B value.
  loadGlycine({{" O  ", O}, {" C  ", C}, {" CA ", CA}, {" N  ", N}});
  // Moving down keeps the occupancies, so the CB's occupancy of 11 = 7 + 4 and B value of 34 = 30
  // + 4 come from entry 4, the N.
  ASSERT_TRUE(mainch(t, cell, MainChainForm::movedDown, kMaxAtoms, out));
  ASSERT_EQ(t.NA, 5);
  EXPECT_TRUE(t.KN(3).is(" CB "));
  EXPECT_EQ(t.OC(3), 7.0f + 4.0f);
  EXPECT_EQ(t.BV(3), 30.0f + 4.0f);
  EXPECT_EQ(t.IG(3), 17);
  EXPECT_EQ(t.KI(3), 'B');
  EXPECT_TRUE(t.KV(3).is("GLY"));
  // Same place whatever the listing order.
  const Vec v = orthoOf(t, cell, 1) - orthoOf(t, cell, 2);
  EXPECT_NEAR(norm(orthoOf(t, cell, 3) - orthoOf(t, cell, 2)), norm(v), 1e-3);
  EXPECT_EQ(printed, " 5 atoms after extending glycine\n");
}

// ---- block assembly --------------------------------------------------------------------------

constexpr int kEmpty = 0;   // a slot that received no atom
constexpr int kBuilt = -1;  // the CB built for a glycine

// source gives the model atom an entry must come from, by its 1-based list position, or kEmpty or
// kBuilt; name, ig and chain are what the entry must show.
struct Expected {
  const char* name;
  int32_t ig;
  char chain;
  int source;  // 1-based position in the model list, or kEmpty / kBuilt
};

// The nv entries in front stand for an earlier load and must survive; expected lists every entry
// behind them in order, and printed is the single line mainch must print.
struct AssemblyCase {
  const char* what;
  int32_t nv;
  std::vector<Atom> model;
  MainChainForm form;
  std::vector<Expected> expected;
  const char* printed;
};

constexpr MainChainForm kCompact = MainChainForm::compacted;
constexpr MainChainForm kMoved = MainChainForm::movedDown;

// Loaded atoms carry their list position s in their coordinates, occupancy and B value.
float sourceX(int s) { return 0.01f * float(s); }
float sourceY(int s) { return 0.2f + 0.001f * float(s * s); }
float sourceOC(int s) { return float(s) + 0.5f; }

TEST(MainChainBlocks, BlocksFollowTheResidueNumbersAndTheSlotNames) {
  // In the shared-block case, chain B's residue 100 replaces chain A's N, CA, C and O of the same
  // number, but A's CB in entry 7 stays because SER brings none. The block therefore mixes chains
  // A and B. In the moved-down water case, every water, HOH included, keeps a block of five, which
  // is how 4 + 3 blocks give 20 entries.
  const AssemblyCase cases[] = {
      {"glycine listed with its CB keeps it", 0,
       {{" N  ", "GLY", 1}, {" CA ", "GLY", 1}, {" CB ", "GLY", 1}, {" C  ", "GLY", 1}, {" O  ", "GLY", 1}},
       kCompact,
       {{" N  ", 1, 'A', 1}, {" CA ", 1, 'A', 2}, {" CB ", 1, 'A', 3}, {" C  ", 1, 'A', 4}, {" O  ", 1, 'A', 5}},
       " 5 mainchain atoms after extending glycine\n"},
      {"glycine without CB gets one", 0,
       {{" N  ", "GLY", 1}, {" CA ", "GLY", 1}, {" C  ", "GLY", 1}, {" O  ", "GLY", 1}},
       kCompact,
       {{" N  ", 1, 'A', 1}, {" CA ", 1, 'A', 2}, {" CB ", 1, 'A', kBuilt}, {" C  ", 1, 'A', 3}, {" O  ", 1, 'A', 4}},
       " 5 mainchain atoms after extending glycine\n"},
      {"alanine without CB gets none", 0,
       {{" N  ", "ALA", 1}, {" CA ", "ALA", 1}, {" C  ", "ALA", 1}, {" O  ", "ALA", 1}},
       kMoved,
       {{" N  ", 1, 'A', 1}, {" CA ", 1, 'A', 2}, {"", 0, 0, kEmpty}, {" C  ", 1, 'A', 3}, {" O  ", 1, 'A', 4}},
       " 5 atoms after extending glycine\n"},
      {"chains whose numbers continue share a block; later atoms replace earlier ones", 0,
       {{" N  ", "ALA", 99}, {" CA ", "ALA", 99}, {" C  ", "ALA", 99}, {" O  ", "ALA", 99},
        {" N  ", "ALA", 100}, {" CA ", "ALA", 100}, {" CB ", "ALA", 100}, {" C  ", "ALA", 100}, {" O  ", "ALA", 100},
        {" N  ", "SER", 100, 'B'}, {" CA ", "SER", 100, 'B'}, {" C  ", "SER", 100, 'B'}, {" O  ", "SER", 100, 'B'},
        {" N  ", "ALA", 101, 'B'}, {" CA ", "ALA", 101, 'B'}, {" C  ", "ALA", 101, 'B'}, {" O  ", "ALA", 101, 'B'}},
       kCompact,
       {{" N  ", 99, 'A', 1}, {" CA ", 99, 'A', 2}, {" C  ", 99, 'A', 3}, {" O  ", 99, 'A', 4},
        {" N  ", 100, 'B', 10}, {" CA ", 100, 'B', 11}, {" CB ", 100, 'A', 7}, {" C  ", 100, 'B', 12}, {" O  ", 100, 'B', 13},
        {" N  ", 101, 'B', 14}, {" CA ", 101, 'B', 15}, {" C  ", 101, 'B', 16}, {" O  ", 101, 'B', 17}},
       " 13 mainchain atoms after extending glycine\n"},
      {"a hydrogen listed before N makes the residue replace the previous one", 0,
       {{" N  ", "ALA", 5}, {" CA ", "ALA", 5}, {" C  ", "ALA", 5}, {" O  ", "ALA", 5},
        {" H  ", "SER", 6}, {" N  ", "SER", 6}, {" CA ", "SER", 6}, {" C  ", "SER", 6}, {" O  ", "SER", 6},
        {" N  ", "ALA", 7}, {" CA ", "ALA", 7}, {" C  ", "ALA", 7}, {" O  ", "ALA", 7}},
       kCompact,
       {{" N  ", 6, 'A', 6}, {" CA ", 6, 'A', 7}, {" C  ", 6, 'A', 8}, {" O  ", 6, 'A', 9},
        {" N  ", 7, 'A', 10}, {" CA ", 7, 'A', 11}, {" C  ", 7, 'A', 12}, {" O  ", 7, 'A', 13}},
       " 8 mainchain atoms after extending glycine\n"},
      {"a ligand listed first: the first main-chain atom opens block 1 (moved down)", 2,
       {{"FE  ", "HEM", 500}, {" N  ", "ALA", 1}, {" CA ", "ALA", 1}, {" C  ", "ALA", 1}, {" O  ", "ALA", 1}},
       kMoved,
       {{" N  ", 1, 'A', 2}, {" CA ", 1, 'A', 3}, {"", 0, 0, kEmpty}, {" C  ", 1, 'A', 4}, {" O  ", 1, 'A', 5}},
       " 7 atoms after extending glycine\n"},
      {"a ligand listed first: the first main-chain atom opens block 1 (compacted)", 2,
       {{"FE  ", "HEM", 500}, {" N  ", "ALA", 1}, {" CA ", "ALA", 1}, {" C  ", "ALA", 1}, {" O  ", "ALA", 1}},
       kCompact,
       {{" N  ", 1, 'A', 2}, {" CA ", 1, 'A', 3}, {" C  ", 1, 'A', 4}, {" O  ", 1, 'A', 5}},
       " 6 mainchain atoms after extending glycine\n"},
      {"waters named HOH vanish, H2O and OH2 stay as single O entries", 0,
       {{" N  ", "ALA", 1}, {" CA ", "ALA", 1}, {" C  ", "ALA", 1}, {" O  ", "ALA", 1},
        {" O  ", "HOH", 201}, {" O  ", "H2O", 202}, {" O  ", "OH2", 203}},
       kCompact,
       {{" N  ", 1, 'A', 1}, {" CA ", 1, 'A', 2}, {" C  ", 1, 'A', 3}, {" O  ", 1, 'A', 4},
        {" O  ", 202, 'A', 6}, {" O  ", 203, 'A', 7}},
       " 6 mainchain atoms after extending glycine\n"},
      {"every water keeps a block with only slot 5 filled", 0,
       {{" N  ", "ALA", 1}, {" CA ", "ALA", 1}, {" C  ", "ALA", 1}, {" O  ", "ALA", 1},
        {" O  ", "HOH", 201}, {" O  ", "H2O", 202}, {" O  ", "OH2", 203}},
       kMoved,
       {{" N  ", 1, 'A', 1}, {" CA ", 1, 'A', 2}, {"", 0, 0, kEmpty}, {" C  ", 1, 'A', 3}, {" O  ", 1, 'A', 4},
        {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {" O  ", 201, 'A', 5},
        {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {" O  ", 202, 'A', 6},
        {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {"", 0, 0, kEmpty}, {" O  ", 203, 'A', 7}},
       " 20 atoms after extending glycine\n"},
      {"residue number 0 is dropped when compacting", 0,
       {{" N  ", "ALA", 0}, {" CA ", "ALA", 0}, {" C  ", "ALA", 0}, {" O  ", "ALA", 0},
        {" N  ", "GLY", 1}, {" CA ", "GLY", 1}, {" C  ", "GLY", 1}, {" O  ", "GLY", 1}},
       kCompact,
       {{" N  ", 1, 'A', 5}, {" CA ", 1, 'A', 6}, {" CB ", 1, 'A', kBuilt}, {" C  ", 1, 'A', 7}, {" O  ", 1, 'A', 8}},
       " 5 mainchain atoms after extending glycine\n"},
      {"residue number 0 keeps its block when moving down", 0,
       {{" N  ", "ALA", 0}, {" CA ", "ALA", 0}, {" C  ", "ALA", 0}, {" O  ", "ALA", 0},
        {" N  ", "GLY", 1}, {" CA ", "GLY", 1}, {" C  ", "GLY", 1}, {" O  ", "GLY", 1}},
       kMoved,
       {{" N  ", 0, 'A', 1}, {" CA ", 0, 'A', 2}, {"", 0, 0, kEmpty}, {" C  ", 0, 'A', 3}, {" O  ", 0, 'A', 4},
        {" N  ", 1, 'A', 5}, {" CA ", 1, 'A', 6}, {" CB ", 1, 'A', kBuilt}, {" C  ", 1, 'A', 7}, {" O  ", 1, 'A', 8}},
       " 10 atoms after extending glycine\n"},
  };
  // A right-angled cell. Atoms other than a built CB keep their fractional coordinates, so exact
  // float equality with the source values holds below.
  const UnitCell cell = cellMatrices(10.0f, 20.0f, 30.0f, 90.0f, 90.0f, 90.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AtomTable t(200);
    for (int32_t k = 1; k <= c.nv; ++k) {  // entries of an earlier load, not to be touched
      t.KN(k).assign(" XX ");
      t.IG(k) = 900 + k;
      t.XA(k) = 5.0f;
    }
    // NA and NV both count the earlier entries, so the model is appended behind them.
    t.NA = t.NV = c.nv;
    for (size_t i = 0; i < c.model.size(); ++i) {
      const int s = int(i) + 1;
      const int32_t k = append(t, c.model[i]);
      t.XA(k) = sourceX(s);
      t.YA(k) = sourceY(s);
      t.ZA(k) = 0.3f;
      t.OC(k) = sourceOC(s);
      t.BV(k) = 2.0f * float(s);
    }
    std::string printed;
    Printer out(&printed);
    ASSERT_TRUE(mainch(t, cell, c.form, kMaxAtoms, out));
    EXPECT_EQ(printed, c.printed);
    // NA grows by exactly the assembled entries, and NV stays as it was.
    ASSERT_EQ(t.NA, c.nv + int32_t(c.expected.size()));
    EXPECT_EQ(t.NV, c.nv);
    for (int32_t k = 1; k <= c.nv; ++k) {
      EXPECT_TRUE(t.KN(k).is(" XX "));
      EXPECT_EQ(t.IG(k), 900 + k);
    }
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Expected& e = c.expected[i];
      const int32_t k = c.nv + int32_t(i) + 1;
      SCOPED_TRACE("entry " + std::to_string(k));
      EXPECT_EQ(t.IG(k), e.ig);
      // The table starts zeroed, so an empty slot shows a blank name, zero X and zero occupancy;
      // the next test shows that such a slot keeps whatever stood there before.
      if (e.source == kEmpty) {
        EXPECT_EQ(t.KN(k), FixedText<4>{});
        EXPECT_EQ(t.XA(k), 0.0f);
        EXPECT_EQ(t.OC(k), 0.0f);
        continue;
      }
      EXPECT_TRUE(t.KN(k).is(e.name));
      EXPECT_EQ(t.KI(k), e.chain);
      // Compacting sets every occupancy to 1, the built CB's included; moving down keeps the
      // source occupancy, as checked below.
      if (c.form == kCompact) {
        EXPECT_EQ(t.OC(k), 1.0f);
      }
      // A built CB has computed coordinates, so there is no source value to compare with.
      if (e.source == kBuilt) continue;
      EXPECT_EQ(t.XA(k), sourceX(e.source));
      EXPECT_EQ(t.YA(k), sourceY(e.source));
      EXPECT_EQ(t.BV(k), 2.0f * float(e.source));
      EXPECT_TRUE(t.KV(k) == FixedText<3>(c.model[size_t(e.source - 1)].res));
      if (c.form == kMoved) {
        EXPECT_EQ(t.OC(k), sourceOC(e.source));
      }
    }
  }
}

TEST(MainChainBlocks, AnEmptySlotKeepsWhatItsStagingEntryHeld) {
  const UnitCell cell = cellMatrices(10.0f, 20.0f, 30.0f, 90.0f, 90.0f, 90.0f);
  AtomTable t(50);
  for (const char* name : {" N  ", " CA ", " C  ", " O  "}) append(t, {name, "ALA", 3});
  // Left behind by an earlier step in entry NA + 3, which becomes the CB slot of block 1.
  t.KN(7).assign(" CB ");
  t.IG(7) = 77;
  t.XA(7) = 0.9f;
  std::string printed;
  Printer out(&printed);
  // The alanine gets no CB, and moving down leaves its slot as staged, so the stale name, residue
  // number and X end up in entry 3.
  ASSERT_TRUE(mainch(t, cell, kMoved, kMaxAtoms, out));
  ASSERT_EQ(t.NA, 5);
  EXPECT_TRUE(t.KN(3).is(" CB "));
  EXPECT_EQ(t.IG(3), 77);
  EXPECT_EQ(t.XA(3), 0.9f);
}

// Compares both counts and every column, so a write made before a capacity failure would show.
bool sameTable(const AtomTable& a, const AtomTable& b) {
  return a.NA == b.NA && a.NV == b.NV && a.XA.v == b.XA.v && a.YA.v == b.YA.v &&
         a.ZA.v == b.ZA.v && a.OC.v == b.OC.v && a.BV.v == b.BV.v && a.IG.v == b.IG.v &&
         a.KI.v == b.KI.v && a.KN.v == b.KN.v && a.KV.v == b.KV.v;
}

TEST(MainChainBlocks, StagingThatWouldPassTheCapacityFailsAndChangesNothing) {
  // Three residues of four atoms: 12 loaded entries and three blocks need 12 + 15 = 27 entries.
  struct Case {
    int32_t capacity, MAXAT;
    bool fits;
  };
  // Either bound can make staging fail, the table's capacity or MAXAT: at 27 each passes, at 26
  // each fails.
  const Case cases[] = {{27, kMaxAtoms, true}, {26, kMaxAtoms, false},
                        {100, 27, true},       {100, 26, false}};
  const UnitCell cell = cellMatrices(10.0f, 20.0f, 30.0f, 90.0f, 90.0f, 90.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " / " + std::to_string(c.MAXAT));
    AtomTable t(c.capacity);
    for (int32_t r = 1; r <= 3; ++r)
      for (const char* name : {" N  ", " CA ", " C  ", " O  "}) append(t, {name, "ALA", r});
    const AtomTable before = t;
    std::string printed;
    Printer out(&printed);
    EXPECT_EQ(mainch(t, cell, kMoved, c.MAXAT, out), c.fits);
    if (c.fits) {
      EXPECT_EQ(t.NA, 15);
    } else {
      // A failing staging leaves the whole table unchanged and prints nothing.
      EXPECT_TRUE(sameTable(t, before));
      EXPECT_EQ(printed, "");
    }
  }
}

// ---- characteristic V ------------------------------------------------------------------------

// An orthogonal cell of 10 Å edges: V is ten times the fractional distance.
CrystalArray cubicMetric() {
  CrystalArray A(40);
  setMetric(A, 10.0, 10.0, 10.0, 90.0, 90.0, 90.0);
  // cos 90° in double is not exactly zero, so the cross words are cleared to keep the metric
  // exactly orthogonal.
  A(11) = A(12) = A(13) = 0.0f;
  return A;
}

// ca and o are fractional positions; caOC is the CA's occupancy, which the locdes tests vary.
struct Residue {
  int32_t ig;
  float ca[3];
  float o[3];
  float caOC = 1.0f;
};

// Appends residues as full blocks N, CA, CB, C, O (N, CB and C placed beside the CA).
void appendBlocks(AtomTable& t, const std::vector<Residue>& residues) {
  for (const Residue& r : residues) {
    for (const char* name : {" N  ", " CA ", " CB ", " C  ", " O  "}) {
      const int32_t k = append(t, {name, "ALA", r.ig});
      const bool isO = name[1] == 'O';
      t.XA(k) = isO ? r.o[0] : r.ca[0] + 0.05f;
      t.YA(k) = isO ? r.o[1] : r.ca[1];
      t.ZA(k) = isO ? r.o[2] : r.ca[2];
      t.OC(k) = 1.0f;
    }
    // The CA is the second of the five entries just appended, entry NA - 3. It alone gets the
    // exact CA x, since N, CB and C sit 0.05 beside it.
    const int32_t ca = t.NA - 3;
    t.XA(ca) = r.ca[0];
    t.OC(ca) = r.caOC;
  }
}

struct MainChainLocdes : ::testing::Test {
  CrystalArray A = cubicMetric();
  AtomTable t{100};
  Column<float> CV{100};
  std::string printed;
  Printer out{&printed};

  // CV on the five entries of the block of residue i (1-based block number).
  void expectBlockCV(int32_t block, float value, float tolerance = 1e-5f) {
    // Block b covers entries 5b - 4 to 5b; for example, block 3 is entries 11 to 15.
    for (int32_t m = 5 * block - 4; m <= 5 * block; ++m) {
      SCOPED_TRACE("entry " + std::to_string(m));
      EXPECT_NEAR(CV(m), value, tolerance);
    }
  }
};

// O - CA offsets (fractional): (0.3,0,0), (0,0.3,0), (0,0,0.3), (0.3,0.3,0.3).
const std::vector<Residue> kFourResidues = {
    {1, {0.10f, 0.20f, 0.30f}, {0.40f, 0.20f, 0.30f}},
    {2, {0.15f, 0.25f, 0.35f}, {0.15f, 0.55f, 0.35f}},
    {3, {0.20f, 0.30f, 0.40f}, {0.20f, 0.30f, 0.70f}},
    {4, {0.25f, 0.35f, 0.45f}, {0.55f, 0.65f, 0.75f}},
};

TEST_F(MainChainLocdes, MeanCAToMeanOOverTheResidueAndItsNeighbours) {
  appendBlocks(t, kFourResidues);
  locdes(t, unitCellOf(A), kMaxAtoms, CV, true, out);
  expectBlockCV(1, 0.0f);  // the first CA (entry 2) is never a window's centre
  // Residue 2: offsets 1+2+3 = (0.3,0.3,0.3), over 3 -> (0.1,0.1,0.1): 10 √3.
  expectBlockCV(2, std::sqrt(3.0f));
  // Residue 3: offsets 2+3+4 = (0.3,0.6,0.6) / 3 -> (0.1,0.2,0.2): 3.0.
  expectBlockCV(3, 3.0f);
  // Residue 4, the last: nothing behind NA, so offsets 3+4 = (0.3,0.3,0.6) still over 3.
  expectBlockCV(4, std::sqrt(6.0f));
  // Each stored value is printed with its residue number to three decimals: √3 is 1.732 and √6 is
  // 2.449.
  EXPECT_EQ(printed,
            " Characteristic V: 2: 1.732\n"
            " Characteristic V: 3: 3.000\n"
            " Characteristic V: 4: 2.449\n");
}

TEST_F(MainChainLocdes, NothingIsPrintedWhenNotAsked) {
  appendBlocks(t, kFourResidues);
  locdes(t, unitCellOf(A), kMaxAtoms, CV, false, out);
  EXPECT_EQ(printed, "");
  expectBlockCV(3, 3.0f);
}

TEST_F(MainChainLocdes, TheLastWindowReadsStaleEntriesPastNAUpToMAXAT) {
  appendBlocks(t, kFourResidues);
  // A block left behind NA by an earlier step: residue 9 with offset (0.3, 0, 0).
  appendBlocks(t, {{9, {0.5f, 0.5f, 0.5f}, {0.8f, 0.5f, 0.5f}}});
  // NA is cut back to 20, so the residue-9 block in entries 21 to 25 lies past NA as leftovers.
  t.NA = 20;
  struct Case {
    int32_t MAXAT;
    float lastV;
  };
  // Reaching the stale CA (22) and O (25): offsets 3+4+9 = (0.6,0.3,0.6) / 3 -> 3.0. With
  // MAXAT = 21 neither is examined and the value is that of residues 3 and 4 alone.
  const Case cases[] = {{kMaxAtoms, 3.0f}, {25, 3.0f}, {21, std::sqrt(6.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MAXAT);
    // CV is renewed for each case, so a value stored by an earlier case cannot pass for this
    // one's.
    CV = Column<float>(100);
    locdes(t, unitCellOf(A), c.MAXAT, CV, false, out);
    expectBlockCV(4, c.lastV);
    expectBlockCV(3, 3.0f);
    for (int32_t m = 21; m <= 25; ++m) EXPECT_EQ(CV(m), 0.0f);  // nothing stored past NA
  }
}

TEST_F(MainChainLocdes, ACAWithoutOccupancyEndsTheWindowsOfItsResidueAndBothNeighbours) {
  appendBlocks(t, {
                      {1, {0.10f, 0.2f, 0.3f}, {0.40f, 0.2f, 0.3f}},
                      {2, {0.15f, 0.2f, 0.3f}, {0.45f, 0.2f, 0.3f}},
                      {3, {0.20f, 0.2f, 0.3f}, {0.50f, 0.2f, 0.3f}, 0.0f},
                      {4, {0.25f, 0.2f, 0.3f}, {0.55f, 0.2f, 0.3f}},
                      {5, {0.30f, 0.2f, 0.3f}, {0.60f, 0.2f, 0.3f}},
                      {6, {0.35f, 0.2f, 0.3f}, {0.65f, 0.2f, 0.3f}},
                  });
  locdes(t, unitCellOf(A), kMaxAtoms, CV, true, out);
  for (int32_t block = 1; block <= 4; ++block) expectBlockCV(block, 0.0f);
  expectBlockCV(5, 3.0f);  // offsets (0.3,0,0) three times, over 3
  expectBlockCV(6, 2.0f);  // two residues left in the window, still over 3
  EXPECT_EQ(printed,
            " Characteristic V: 5: 3.000\n"
            " Characteristic V: 6: 2.000\n");
}

// Blocks 1 to 4 hold residues 0 to 3. Residue 1's window takes residue 0's O and gets nothing,
// residue 2 gets 3.0, and residue 3, the last, gets 2.0 from two offsets divided by 3.
TEST_F(MainChainLocdes, AnOBeforeTheFirstAcceptedCAEndsTheWindow) {
  // A residue numbered 0 whose CA has no occupancy: its O meets no residue number yet.
  appendBlocks(t, {
                      {0, {0.05f, 0.2f, 0.3f}, {0.35f, 0.2f, 0.3f}, 0.0f},
                      {1, {0.10f, 0.2f, 0.3f}, {0.40f, 0.2f, 0.3f}},
                      {2, {0.15f, 0.2f, 0.3f}, {0.45f, 0.2f, 0.3f}},
                      {3, {0.20f, 0.2f, 0.3f}, {0.50f, 0.2f, 0.3f}},
                  });
  locdes(t, unitCellOf(A), kMaxAtoms, CV, false, out);
  expectBlockCV(2, 0.0f);
  expectBlockCV(3, 3.0f);
  expectBlockCV(4, 2.0f);
}

TEST_F(MainChainLocdes, CompactedResiduesCountFourCAsAndStoreOnlyOnTheirOwnEntries) {
  // Five residues of N, CA, C, O: CA i at (0.1 i, 0, 0), O i at (0.1 i, 0.4, 0).
  for (int32_t i = 1; i <= 5; ++i) {
    for (const char* name : {" N  ", " CA ", " C  ", " O  "}) {
      const int32_t k = append(t, {name, "ALA", i});
      t.XA(k) = 0.1f * float(i);
      t.YA(k) = name[1] == 'O' ? 0.4f : 0.0f;
      t.OC(k) = 1.0f;
    }
  }
  locdes(t, unitCellOf(A), kMaxAtoms, CV, false, out);
  // Residue 2 (CA in entry 6), window 1..14: CAs 1-4 sum x = 1.0; Os 1-3 sum (0.6, 1.2).
  const float v2 = 10.0f * std::sqrt(std::pow(0.6f / 3 - 1.0f / 3, 2.0f) + std::pow(1.2f / 3, 2.0f));
  // Residue 3, window 5..18: CAs 2-5 sum x = 1.4; Os 2-4 sum (0.9, 1.2).
  const float v3 = 10.0f * std::sqrt(std::pow(0.9f / 3 - 1.4f / 3, 2.0f) + std::pow(1.2f / 3, 2.0f));
  // Residue 4, window 9..22: CAs 3-5 sum x = 1.2; Os 3-5 sum (1.2, 1.2).
  const float v4 = 10.0f * std::sqrt(std::pow(1.2f / 3, 2.0f));
  // Residue 1's entries (1 to 4) and residue 5's entries (17 to 20) get nothing; each stored value
  // sits only on its own residue's four entries.
  const float expected[] = {0, 0, 0, 0, v2, v2, v2, v2, v3, v3, v3, v3, v4, v4, v4, v4, 0, 0, 0, 0};
  for (int32_t m = 1; m <= 20; ++m) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(CV(m), expected[m - 1], 1e-5f);
  }
}

TEST_F(MainChainLocdes, ANegativeCAOccupancyKeepsTheValueOut) {
  // Residue 2 has no O, so its window passes although its CA is not counted.
  struct Case {
    float caOC;
    bool stored;
  };
  for (const Case c : {Case{0.0f, true}, Case{-1.0f, false}}) {
    SCOPED_TRACE(c.caOC);
    AtomTable model(100);
    appendBlocks(model, {
                            {1, {0.10f, 0.2f, 0.3f}, {0.40f, 0.2f, 0.3f}},
                            {2, {0.15f, 0.2f, 0.3f}, {0.45f, 0.2f, 0.3f}, c.caOC},
                            {3, {0.20f, 0.2f, 0.3f}, {0.50f, 0.2f, 0.3f}},
                            {4, {0.25f, 0.2f, 0.3f}, {0.55f, 0.2f, 0.3f}},
                        });
    // Entry 10, residue 2's O, is renamed OXT, so residue 2 has no O.
    model.KN(10).assign(" OXT");
    Column<float> cv(100);
    std::string text;
    Printer print(&text);
    locdes(model, unitCellOf(A), kMaxAtoms, cv, true, print);
    // CAs of residues 1 and 3, Os of residues 1 and 3: offset (0.6, 0, 0) over 3.
    EXPECT_NEAR(cv(7), c.stored ? 2.0f : 0.0f, 1e-5f);
    // The printed line appears exactly when the value is stored.
    EXPECT_EQ(text.find("Characteristic V: 2:") != std::string::npos, c.stored);
  }
}

// Only the metric words A(8..13) are set for locdes, while the coordinates come from the cell
// matrices of the same cell. The value on the middle block, entries 6 to 10, must then equal the
// orthogonal length from mean CA to mean O over the three residues.
TEST(MainChainLocdesCell, TheMetricGivesTheOrthogonalDistanceInATriclinicCell) {
  const float a = 31.0f, b = 37.0f, c = 43.0f, al = 72.0f, be = 104.0f, ga = 113.0f;
  const UnitCell cell = cellMatrices(a, b, c, al, be, ga);
  CrystalArray A(40);
  setMetric(A, a, b, c, al, be, ga);
  const Vec caPos[] = {{10.0, 11.0, 12.0}, {13.5, 12.0, 11.0}, {16.0, 14.5, 12.5}};
  const Vec oPos[] = {{10.5, 12.2, 12.9}, {13.0, 13.1, 10.2}, {16.9, 15.0, 11.4}};
  AtomTable t(100);
  for (int32_t r = 0; r < 3; ++r) {
    for (const char* name : {" N  ", " CA ", " CB ", " C  ", " O  "}) {
      const int32_t k = append(t, {name, "ALA", r + 1});
      setFractional(t, k, cell, name[1] == 'O' ? oPos[r] : caPos[r]);
      t.OC(k) = 1.0f;
    }
  }
  Column<float> CV(100);
  std::string printed;
  Printer out(&printed);
  locdes(t, unitCellOf(A), kMaxAtoms, CV, false, out);
  const Vec meanCA = (1.0 / 3) * (caPos[0] + caPos[1] + caPos[2]);
  const Vec meanO = (1.0 / 3) * (oPos[0] + oPos[1] + oPos[2]);
  for (int32_t m = 6; m <= 10; ++m) EXPECT_NEAR(CV(m), norm(meanO - meanCA), 2e-4);
}

TEST(MainChainModel, LastWindowAfterCompactionReadsTheLeftoverStagingBlock) {
  // Three alanines N, CA, CB, C, O: after compacting, entries 16..20 still hold staging block 1,
  // residue 1, which the last residue's window takes in: residue 3 gets residue 2's value.
  const UnitCell cell = cellMatrices(10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f);
  const CrystalArray A = cubicMetric();
  AtomTable t(100);
  const float offsets[][3] = {{0.3f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.0f}, {0.0f, 0.0f, 0.3f}};
  for (int32_t r = 1; r <= 3; ++r) {
    for (const char* name : {" N  ", " CA ", " CB ", " C  ", " O  "}) {
      const int32_t k = append(t, {name, "ALA", r});
      const bool isO = name[1] == 'O';
      t.XA(k) = 0.1f * float(r) + (isO ? offsets[r - 1][0] : 0.0f);
      t.YA(k) = 0.2f + (isO ? offsets[r - 1][1] : 0.0f);
      t.ZA(k) = 0.3f + (isO ? offsets[r - 1][2] : 0.0f);
      // Compacting replaces these occupancies with 1.
      t.OC(k) = 7.0f;
    }
  }
  std::string printed;
  Printer out(&printed);
  ASSERT_TRUE(mainch(t, cell, kCompact, kMaxAtoms, out));
  // 15 is three blocks of five. The staging blocks were placed behind the original NA of 15, so
  // block 1 lies in entries 16 to 20, with its CA in entry 17.
  ASSERT_EQ(t.NA, 15);
  EXPECT_TRUE(t.KN(17).is(" CA "));
  EXPECT_EQ(t.IG(17), 1);
  Column<float> CV(100);
  locdes(t, unitCellOf(A), kMaxAtoms, CV, false, out);
  // Residue 2 sums the offsets (0.3,0,0), (0,0.3,0) and (0,0,0.3); divided by 3 that is
  // (0.1,0.1,0.1), which is √3 Å in this 10 Å cell. Residue 3's window takes residues 2 and 3 and
  // the leftover residue 1, the same three offsets, so CV(12) is √3 too.
  EXPECT_NEAR(CV(7), std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(CV(12), std::sqrt(3.0f), 1e-5f);
  EXPECT_EQ(CV(2), 0.0f);
}

}  // namespace
}  // namespace suite
