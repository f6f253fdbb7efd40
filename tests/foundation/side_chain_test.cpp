#include "foundation/side_chain.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/crystal.hpp"
#include "foundation/residue_codes.hpp"
#include "geometry.hpp"

namespace suite {
namespace {

// ---- Double-precision geometry of the test's own -------------------------------------------

using testing_support::cross;
using testing_support::dihedral;
using testing_support::distance;
using testing_support::dot;
using testing_support::norm;
using testing_support::Vec;

// Smallest difference of two angles in degrees, 0..180.
double angleGap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// A proper rotation about a unit axis by `degrees` (Rodrigues), row-major.
using Matrix = std::array<double, 9>;
Matrix rotation(Vec axis, double degrees) {
  axis = (1.0 / norm(axis)) * axis;
  const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t), q = 1 - c;
  return {q * axis.x * axis.x + c,          q * axis.x * axis.y - s * axis.z,
          q * axis.x * axis.z + s * axis.y, q * axis.x * axis.y + s * axis.z,
          q * axis.y * axis.y + c,          q * axis.y * axis.z - s * axis.x,
          q * axis.x * axis.z - s * axis.y, q * axis.y * axis.z + s * axis.x,
          q * axis.z * axis.z + c};
}
Vec apply(const Matrix& m, Vec v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// ---- Cells and poses -----------------------------------------------------------------------

struct CellCase {
  const char* label;
  float a, b, c, alpha, beta, gamma;
};
constexpr CellCase kCells[] = {
    {"orthogonal", 52.0f, 61.0f, 73.0f, 90.0f, 90.0f, 90.0f},
    {"triclinic", 31.5f, 42.3f, 55.1f, 78.0f, 95.0f, 106.0f},
};

struct PoseCase {
  const char* label;
  Vec axis;
  double degrees;
  Vec shift;  // orthogonal Å
};
constexpr PoseCase kPoses[] = {
    {"standard", {0, 0, 1}, 0.0, {11.0, 17.0, 23.0}},
    {"turned", {0.3, -0.8, 0.5}, 137.0, {-4.0, 29.0, 8.5}},
    {"CA-CB near z", {1.0, 0.2, 0.1}, -52.0, {20.0, 5.0, 31.0}},
};

UnitCell cellMatrices(const CellCase& cell) {
  CrystalArray A(32);
  A(2) = cell.a; A(3) = cell.b; A(4) = cell.c;
  A(5) = cell.alpha; A(6) = cell.beta; A(7) = cell.gamma;
  return unitCellOf(A);
}

// Ideal main chain (N, CA, C, O) with CA at the origin and the ideal L-amino-acid CB built
// from it by the standard tetrahedral weights; CA-CB comes out at 1.53 Å.
struct MainChain {
  Vec N{-0.525, 1.363, 0.0}, CA{0, 0, 0}, C{1.526, 0, 0}, O{2.153, -1.062, 0.0}, CB;
  MainChain() {
    const Vec b = CA - N, c = C - CA, a = cross(b, c);
    CB = (-0.58273431 * a) + (0.56802827 * b) + (-0.54067466 * c) + CA;
  }
};

// A table holding one residue block from entry `start` on, in a given cell and pose.
struct BlockTable {
  AtomTable atoms;
  Column<float> CV;
  UnitCell unitCell;
  int32_t start;

  // cbLength 0 keeps the ideal CB (1.53 Å from CA); otherwise CB moves along the same bond.
  BlockTable(const CellCase& cell, const PoseCase& pose, int32_t capacity = 40, int32_t at = 3,
             double cbLength = 0.0)
      : atoms(capacity), CV(capacity), unitCell(cellMatrices(cell)), start(at) {
    const MainChain m;
    const Matrix R = rotation(pose.axis, pose.degrees);
    const Vec cb = cbLength > 0 ? (cbLength / norm(m.CB - m.CA)) * (m.CB - m.CA) + m.CA : m.CB;
    const Vec slots[5] = {m.N, m.CA, cb, m.C, m.O};
    const char* names[5] = {" N  ", " CA ", " CB ", " C  ", " O  "};
    for (int32_t j = 0; j < 5; ++j) {
      const int32_t k = start + j;
      setOrthogonal(k, apply(R, slots[j]) + pose.shift);
      atoms.KN(k).assign(names[j]);
      atoms.KV(k).assign("ALA");
      atoms.IG(k) = 57;
      atoms.KI(k) = 'A';
      atoms.OC(k) = 1.0f;
      atoms.BV(k) = 20.0f + static_cast<float>(j);
      CV(k) = 2.5f;
    }
  }

  // Stores an orthogonal position as the fractional coordinates of entry k.
  void setOrthogonal(int32_t k, Vec p) {
    const auto& m = unitCell.toFractional;
    atoms.XA(k) = static_cast<float>(m[0] * p.x + m[1] * p.y + m[2] * p.z);
    atoms.YA(k) = static_cast<float>(m[3] * p.y + m[4] * p.z);
    atoms.ZA(k) = static_cast<float>(m[5] * p.z);
  }
  // Orthogonal position of entry k, in double precision.
  Vec orthogonal(int32_t k) const {
    const double u = atoms.XA(k), v = atoms.YA(k), w = atoms.ZA(k);
    const auto& m = unitCell.toOrthogonal;
    return {m[0] * u + m[1] * v + m[2] * w, m[3] * v + m[4] * w, m[5] * w};
  }
  // Entry of the block or its side chain with the given atom name (0 when none).
  int32_t find(const char* name, int32_t added) const {
    for (int32_t k = start; k < start + 5 + added; ++k)
      if (atoms.KN(k).is(name)) return k;
    return 0;
  }
  void setCharacteristicV(float v) { CV(start + 1) = v; }
  ExtendResult build(int32_t type, int32_t rotamerIndex, SideChainState& state) {
    return extend(atoms, CV, unitCell, start, type, rotamerIndex, state);
  }
};

// ---- The geometry each type must show -------------------------------------------------------

struct Bond {
  const char* from;
  const char* to;
  double length;              // Å, the template's own bond
  double tolerance = 0.05;    // Å
};
using Quad = std::array<const char*, 4>;

struct TypeGeometry {
  int32_t type;
  std::vector<Quad> chis;   // chi1, chi2, ... as four atom names each
  std::vector<Bond> bonds;  // every side-chain bond from CB on
};

// The bonds are the template's own lengths (they depart from textbook values in places: LEU
// CB-CG 1.585, PRO CB-CG 1.607; TYR CZ-OH is the aromatic C-O 1.376). Where a deeper template frame turns about an
// axis that passes a little beside its bond, the length moves with the chi angle, and the
// value is the middle of that range (MSE's SE-CE spans 1.95 to 2.05).
const std::vector<TypeGeometry>& typeGeometries() {
  static const std::vector<TypeGeometry> table = {
      {residue::LYS,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD "},
        {" CB ", " CG ", " CD ", " CE "}, {" CG ", " CD ", " CE ", " NZ "}},
       {{" CB ", " CG ", 1.484}, {" CG ", " CD ", 1.490}, {" CD ", " CE ", 1.493},
        {" CE ", " NZ ", 1.471}}},
      {residue::ARG,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD "},
        {" CB ", " CG ", " CD ", " NE "}, {" CG ", " CD ", " NE ", " CZ "}},
       {{" CB ", " CG ", 1.484}, {" CG ", " CD ", 1.495}, {" CD ", " NE ", 1.470},
        {" NE ", " CZ ", 1.29}, {" CZ ", " NH1", 1.327}, {" CZ ", " NH2", 1.327}}},
      {residue::GLU,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD "},
        {" CB ", " CG ", " CD ", " OE1"}},
       {{" CB ", " CG ", 1.555}, {" CG ", " CD ", 1.50}, {" CD ", " OE1", 1.30},
        {" CD ", " OE2", 1.23}}},
      {residue::GLN,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD "},
        {" CB ", " CG ", " CD ", " OE1"}},
       {{" CB ", " CG ", 1.555}, {" CG ", " CD ", 1.50}, {" CD ", " OE1", 1.27},
        {" CD ", " NE2", 1.31}}},
      {residue::MET,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " SD "},
        {" CB ", " CG ", " SD ", " CE "}},
       {{" CB ", " CG ", 1.512}, {" CG ", " SD ", 1.78}, {" SD ", " CE ", 1.78}}},
      {residue::MSE,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", "SE  "},
        {" CB ", " CG ", "SE  ", " CE "}},
       {{" CB ", " CG ", 1.529}, {" CG ", "SE  ", 1.94}, {"SE  ", " CE ", 2.00, 0.06}}},
      {residue::ASN,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " OD1"}},
       {{" CB ", " CG ", 1.563}, {" CG ", " OD1", 1.27}, {" CG ", " ND2", 1.29}}},
      {residue::ASP,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " OD1"}},
       {{" CB ", " CG ", 1.570}, {" CG ", " OD1", 1.272}, {" CG ", " OD2", 1.228}}},
      {residue::LEU,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD1"}},
       {{" CB ", " CG ", 1.585}, {" CG ", " CD1", 1.485}, {" CG ", " CD2", 1.538}}},
      {residue::ILE,
       {{" N  ", " CA ", " CB ", " CG1"}, {" CA ", " CB ", " CG1", " CD1"}},
       {{" CB ", " CG1", 1.565}, {" CB ", " CG2", 1.502}, {" CG1", " CD1", 1.55}}},
      {residue::HIS,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " ND1"}},
       {{" CB ", " CG ", 1.550}, {" CG ", " ND1", 1.41}, {" CG ", " CD2", 1.33},
        {" ND1", " CE1", 1.322}, {" CD2", " NE2", 1.375}, {" CE1", " NE2", 1.320}}},
      {residue::PHE,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD1"}},
       {{" CB ", " CG ", 1.543}, {" CG ", " CD1", 1.361}, {" CG ", " CD2", 1.385},
        {" CD1", " CE1", 1.366}, {" CD2", " CE2", 1.365}, {" CE1", " CZ ", 1.353},
        {" CE2", " CZ ", 1.372}}},
      {residue::TYR,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD1"}},
       {{" CB ", " CG ", 1.543}, {" CG ", " CD1", 1.361}, {" CG ", " CD2", 1.385},
        {" CD1", " CE1", 1.366}, {" CD2", " CE2", 1.365}, {" CE1", " CZ ", 1.353},
        {" CE2", " CZ ", 1.372}, {" CZ ", " OH ", 1.376, 0.002}}},
      {residue::TRP,
       {{" N  ", " CA ", " CB ", " CG "}, {" CA ", " CB ", " CG ", " CD1"}},
       {{" CB ", " CG ", 1.552}, {" CG ", " CD1", 1.355}, {" CG ", " CD2", 1.444},
        {" CD1", " NE1", 1.373}, {" NE1", " CE2", 1.369}, {" CD2", " CE2", 1.411},
        {" CD2", " CE3", 1.400}, {" CE2", " CZ2", 1.394}, {" CE3", " CZ3", 1.382},
        {" CZ2", " CH2", 1.367}, {" CZ3", " CH2", 1.398}}},
      {residue::CYS, {{" N  ", " CA ", " CB ", " SG "}}, {{" CB ", " SG ", 1.797}}},
      {residue::SER, {{" N  ", " CA ", " CB ", " OG "}}, {{" CB ", " OG ", 1.407}}},
      {residue::THR,
       {{" N  ", " CA ", " CB ", " OG1"}},
       {{" CB ", " OG1", 1.428}, {" CB ", " CG2", 1.500}}},
      {residue::VAL,
       {{" N  ", " CA ", " CB ", " CG1"}},
       {{" CB ", " CG1", 1.491}, {" CB ", " CG2", 1.545}}},
      {residue::PRO, {}, {{" CB ", " CG ", 1.607}, {" CG ", " CD ", 1.497}}},
  };
  return table;
}

// chi1 and chi2 follow the rotamer closely; chi3 and chi4 turn about template axes that pass a
// little beside their bonds and land within a wider margin.
constexpr double kChiTolerance = 5.0;        // degrees, chi1 and chi2
constexpr double kDeepChiTolerance = 10.0;   // degrees, chi3 and chi4
constexpr double kBendTolerance = 2.5;       // degrees, the CA-CB-CG angle against DA

// ---- Geometry of every rotamer of every type -----------------------------------------------

// On a block whose CA-CB has the type's placement length DB the side chain is placed rigidly:
// every chi angle, the CA-CB-CG bend and every bond come out as the template and rotamer say.
// On the textbook 1.53 Å CB the placement stretches a little, and the chi angles still hold.
TEST(SideChainGeometry, EveryRotamerOfEveryTypeHasItsChiAnglesAndBonds) {
  for (const bool placementLength : {true, false}) {
    for (const CellCase& cell : kCells) {
      for (const PoseCase& pose : kPoses) {
        for (const TypeGeometry& g : typeGeometries()) {
          for (int32_t k = 1; k <= RotamerLibrary::count(g.type); ++k) {
            SCOPED_TRACE(std::string(cell.label) + " / " + pose.label + " / " +
                         std::string(KJ(g.type)) + " rotamer " + std::to_string(k) +
                         (placementLength ? " / CA-CB = DB" : " / CA-CB = 1.53"));
            const double cb = placementLength ? SideChainTemplate::DB(g.type) : 0.0;
            BlockTable block(cell, pose, 40, 3, cb);
            SideChainState state;
            const ExtendResult r = block.build(g.type, k - 1, state);
            ASSERT_TRUE(r.ok());
            ASSERT_EQ(r.NADD, SideChainTemplate::JJ(g.type));
            const auto chi = RotamerLibrary::rotamer(g.type, k);
            auto at = [&](const char* name) {
              const int32_t e = block.find(name, r.NADD);
              EXPECT_NE(e, 0) << name;
              return block.orthogonal(e == 0 ? block.start : e);
            };
            for (size_t i = 0; i < g.chis.size(); ++i) {
              const Quad& q = g.chis[i];
              ASSERT_NE(chi[i], kNoChi);
              const double measured = dihedral(at(q[0]), at(q[1]), at(q[2]), at(q[3]));
              EXPECT_LT(angleGap(measured, chi[i]), i < 2 ? kChiTolerance : kDeepChiTolerance)
                  << "chi" << i + 1 << " measured " << measured << " wanted " << chi[i];
            }
            if (!placementLength) continue;
            if (g.type <= residue::TRP) {
              const Vec CA = at(" CA "), CB = at(" CB "), first = at(g.chis[1][2]);
              const double bend =
                  std::acos(dot(CA - CB, first - CB) / (norm(CA - CB) * norm(first - CB)));
              EXPECT_NEAR(bend * 180.0 / M_PI, SideChainTemplate::DA(g.type), kBendTolerance);
            }
            for (const Bond& b : g.bonds) {
              EXPECT_NEAR(distance(at(b.from), at(b.to)), b.length, b.tolerance)
                  << b.from << "-" << b.to;
            }
          }
        }
      }
    }
  }
}

// Types whose template already sits in the final frame (CB at the origin, CA on +y at DB) are
// placed as a rigid body when the model's CA-CB equals DB: every distance to CB, to CA and
// between the new atoms is the template's own.
TEST(SideChainGeometry, ChiOnlyTypesKeepTheirTemplateShape) {
  for (const int32_t type :
       {residue::CYS, residue::SER, residue::THR, residue::VAL, residue::PRO}) {
    for (const CellCase& cell : kCells) {
      for (const PoseCase& pose : kPoses) {
        for (int32_t k = 1; k <= RotamerLibrary::count(type); ++k) {
          SCOPED_TRACE(std::string(cell.label) + " / " + pose.label + " / " +
                       std::string(KJ(type)) + " rotamer " + std::to_string(k));
          const double db = SideChainTemplate::DB(type);
          BlockTable block(cell, pose, 40, 3, db);
          SideChainState state;
          const ExtendResult r = block.build(type, k - 1, state);
          ASSERT_TRUE(r.ok());
          const Vec CA = block.orthogonal(block.start + 1), CB = block.orthogonal(block.start + 2);
          // The pair the rotamer takes: PRO's chi1 of 30 the first ring pair, else the second.
          const int32_t first = SideChainTemplate::IS(type) +
                                (type == residue::PRO && state.CH(1) != 30.0f ? 2 : 0);
          std::vector<Vec> model, ideal;
          for (int32_t j = 0; j < r.NADD; ++j) {
            const SideChainTemplate::Atom& t = SideChainTemplate::entry(first + j);
            ideal.push_back({t.XH, t.YH, t.ZH});
            model.push_back(block.orthogonal(block.start + 5 + j));
          }
          const Vec idealCA{0, db, 0};
          for (size_t j = 0; j < model.size(); ++j) {
            EXPECT_NEAR(distance(model[j], CB), norm(ideal[j]), 2e-3) << j;
            EXPECT_NEAR(distance(model[j], CA), distance(ideal[j], idealCA), 2e-3) << j;
            for (size_t i = 0; i < j; ++i)
              EXPECT_NEAR(distance(model[j], model[i]), distance(ideal[j], ideal[i]), 2e-3);
          }
        }
      }
    }
  }
}

TEST(SideChainGeometry, ChiAnglesThatTheTypeLacksAreMarked) {
  for (const TypeGeometry& g : typeGeometries()) {
    if (g.type == residue::PRO) continue;
    for (int32_t k = 1; k <= RotamerLibrary::count(g.type); ++k) {
      const auto chi = RotamerLibrary::rotamer(g.type, k);
      for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(std::string(KJ(g.type)) + " rotamer " + std::to_string(k));
        EXPECT_EQ(chi[i] == kNoChi, i >= g.chis.size()) << "chi" << i + 1;
      }
    }
  }
}

// A proline ring closes on its N whichever pair is taken, puckered to the rotamer's side.
TEST(SideChainGeometry, ProlineRingClosesOnTheNitrogen) {
  struct Case {
    float V;
    float chi1;        // the rotamer that V selects
    double ringSign;   // sign of the built N-CA-CB-CG dihedral
  };
  const Case cases[] = {{2.5f, -30.0f, -1.0}, {1.5f, 30.0f, 1.0}};
  for (const CellCase& cell : kCells) {
    for (const PoseCase& pose : kPoses) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cell.label) + " / " + pose.label + " / V " + std::to_string(c.V));
        BlockTable block(cell, pose);
        block.setCharacteristicV(c.V);
        SideChainState state;
        const ExtendResult r = block.build(residue::PRO, 0, state);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(state.CH(1), c.chi1);
        const Vec N = block.orthogonal(block.find(" N  ", 2));
        const Vec CA = block.orthogonal(block.find(" CA ", 2));
        const Vec CB = block.orthogonal(block.find(" CB ", 2));
        const Vec CG = block.orthogonal(block.find(" CG ", 2));
        const Vec CD = block.orthogonal(block.find(" CD ", 2));
        EXPECT_NEAR(distance(CD, N), 1.48, 0.05);
        const double ringChi1 = dihedral(N, CA, CB, CG);
        EXPECT_GT(ringChi1 * c.ringSign, 15.0) << ringChi1;
        EXPECT_LT(std::fabs(ringChi1), 45.0) << ringChi1;
        // The ring stays nearly flat at its far end: the torsion CB-CG-CD-N is small.
        const double chi3 = dihedral(CB, CG, CD, N);
        EXPECT_LT(std::fabs(chi3), 30.0) << chi3;
      }
    }
  }
}

// ---- Rotamer choice ------------------------------------------------------------------------

TEST(SideChainRotamerChoice, LowCharacteristicVTakesTheNextRotamerForMostTypes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t type;
    float V;
    int32_t rotamerIndex;
    int32_t expectedRotamer;  // 1-based in the type's block
  };
  const Case cases[] = {
      {residue::LYS, 1.5f, 0, 2},     {residue::LEU, 1.5f, 0, 1},
      {residue::LYS, 1.8f, 0, 1},     {residue::LYS, 1.7999f, 0, 2},
      {residue::LYS, nan, 0, 1},      {residue::LYS, 0.0f, 0, 2},
      {residue::LYS, 2.6f, 1, 2},     {residue::GLU, 1.2f, 3, 5},
      {residue::MET, 1.0f, 0, 1},     {residue::MSE, 1.0f, 0, 1},
      {residue::ASP, 1.0f, 0, 1},     {residue::ILE, 1.0f, 0, 1},
      {residue::VAL, 1.0f, 0, 1},     {residue::ASN, 1.0f, 0, 2},
      {residue::HIS, 1.0f, 0, 2},     {residue::PHE, 1.0f, 0, 2},
      {residue::TYR, 1.0f, 0, 2},     {residue::TRP, 1.0f, 0, 2},
      {residue::CYS, 1.0f, 0, 2},     {residue::SER, 1.0f, 0, 2},
      {residue::THR, 1.0f, 0, 2},     {residue::PRO, 1.0f, 0, 2},
      {residue::ARG, 1.0f, 0, 2},     {residue::GLN, 1.79f, 0, 2},
      {residue::VAL, 2.0f, 2, 3},     {residue::MET, 1.0f, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KJ(c.type)) + " V " + std::to_string(c.V) + " index " +
                 std::to_string(c.rotamerIndex));
    BlockTable block(kCells[1], kPoses[1]);
    block.setCharacteristicV(c.V);
    SideChainState state;
    ASSERT_TRUE(block.build(c.type, c.rotamerIndex, state).ok());
    const auto chi = RotamerLibrary::rotamer(c.type, c.expectedRotamer);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(state.CH(i), chi[static_cast<size_t>(i - 1)]);
    // The built side chain itself shows the chosen chi1.
    if (c.type != residue::PRO) {
      const int32_t e = block.start + 5;  // the first side-chain atom hangs on CB
      const double chi1 = dihedral(block.orthogonal(block.start), block.orthogonal(block.start + 1),
                                   block.orthogonal(block.start + 2), block.orthogonal(e));
      EXPECT_LT(angleGap(chi1, chi[0]), kChiTolerance) << chi1;
    }
  }
}

TEST(SideChainRotamerChoice, TheListedRotamersOfTheFirstCalls) {
  // LYS at V 1.5 takes (-177, 180, 180, 180); LEU at the same V keeps (-65, 175).
  BlockTable lys(kCells[0], kPoses[0]);
  lys.setCharacteristicV(1.5f);
  SideChainState state;
  ASSERT_TRUE(lys.build(residue::LYS, 0, state).ok());
  EXPECT_EQ(state.CH(1), -177.0f);
  EXPECT_EQ(state.CH(2), 180.0f);
  EXPECT_EQ(state.CH(3), 180.0f);
  EXPECT_EQ(state.CH(4), 180.0f);
  BlockTable leu(kCells[0], kPoses[0]);
  leu.setCharacteristicV(1.5f);
  ASSERT_TRUE(leu.build(residue::LEU, 0, state).ok());
  EXPECT_EQ(state.CH(1), -65.0f);
  EXPECT_EQ(state.CH(2), 175.0f);
  EXPECT_EQ(state.CH(3), kNoChi);
}

// ---- Types that share a rotamer block ------------------------------------------------------

TEST(SideChainSharing, MetAndMseShareRotamersButNotTemplates) {
  for (int32_t k = 1; k <= RotamerLibrary::count(residue::MET); ++k)
    EXPECT_EQ(RotamerLibrary::rotamer(residue::MET, k), RotamerLibrary::rotamer(residue::MSE, k));
  EXPECT_EQ(RotamerLibrary::JS(residue::MET), RotamerLibrary::JS(residue::MSE));

  BlockTable met(kCells[1], kPoses[2]), mse(kCells[1], kPoses[2]);
  SideChainState s1, s2;
  ASSERT_TRUE(met.build(residue::MET, 3, s1).ok());
  ASSERT_TRUE(mse.build(residue::MSE, 3, s2).ok());
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s1.CH(i), s2.CH(i));
  const int32_t sd = met.find(" SD ", 3), se = mse.find("SE  ", 3);
  ASSERT_NE(sd, 0);
  ASSERT_NE(se, 0);
  EXPECT_EQ(mse.find(" SD ", 3), 0);
  EXPECT_EQ(met.atoms.OC(sd), 16.0f);
  EXPECT_EQ(mse.atoms.OC(se), 34.0f);
  EXPECT_TRUE(met.atoms.KV(sd).is("MET"));
  EXPECT_TRUE(mse.atoms.KV(se).is("MSE"));
  // Same chi angles, so the heavy atom sits on the same side: chi2 agrees within tolerance.
  const double chiMet = dihedral(met.orthogonal(met.start + 1), met.orthogonal(met.start + 2),
                                 met.orthogonal(met.start + 5), met.orthogonal(sd));
  const double chiMse = dihedral(mse.orthogonal(mse.start + 1), mse.orthogonal(mse.start + 2),
                                 mse.orthogonal(mse.start + 5), mse.orthogonal(se));
  EXPECT_LT(angleGap(chiMet, chiMse), 2 * kChiTolerance);
  // Selenium sits further out than sulphur.
  EXPECT_GT(distance(mse.orthogonal(se), mse.orthogonal(mse.start + 5)),
            distance(met.orthogonal(sd), met.orthogonal(met.start + 5)) + 0.1);
}

TEST(SideChainSharing, PheAndTyrShareRotamersAndDifferByTheHydroxyl) {
  EXPECT_EQ(RotamerLibrary::JS(residue::PHE), RotamerLibrary::JS(residue::TYR));
  for (int32_t k = 1; k <= RotamerLibrary::count(residue::PHE); ++k) {
    SCOPED_TRACE(k);
    BlockTable phe(kCells[0], kPoses[1]), tyr(kCells[0], kPoses[1]);
    SideChainState s1, s2;
    const ExtendResult a = phe.build(residue::PHE, k - 1, s1);
    const ExtendResult b = tyr.build(residue::TYR, k - 1, s2);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.NADD, 6);
    EXPECT_EQ(b.NADD, 7);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s1.CH(i), s2.CH(i));
    EXPECT_EQ(phe.find(" OH ", 6), 0);
    const int32_t oh = tyr.find(" OH ", 7);
    ASSERT_NE(oh, 0);
    EXPECT_EQ(tyr.atoms.OC(oh), 8.0f);
    // The rings lie on each other: each ring atom of the PHE within 0.15 Å of the TYR's (the
    // two types bend and place with slightly different CA-CB-CG angles and CA-CB lengths).
    for (const char* name : {" CG ", " CD1", " CD2", " CE1", " CE2", " CZ "}) {
      EXPECT_LT(distance(phe.orthogonal(phe.find(name, 6)), tyr.orthogonal(tyr.find(name, 7))),
                0.15)
          << name;
    }
  }
}

// ---- ILE's CG2 -----------------------------------------------------------------------------

TEST(SideChainIsoleucine, CG2FollowsChi1ButNotChi2) {
  // Rotamers 2 (-177, 66) and 4 (-177, 165) share chi1 and differ in chi2.
  BlockTable r2(kCells[1], kPoses[1]), r4(kCells[1], kPoses[1]), r1(kCells[1], kPoses[1]);
  SideChainState state;
  ASSERT_TRUE(r2.build(residue::ILE, 1, state).ok());
  ASSERT_TRUE(r4.build(residue::ILE, 3, state).ok());
  ASSERT_TRUE(r1.build(residue::ILE, 0, state).ok());
  const int32_t cg2 = r2.find(" CG2", 3), cd1 = r2.find(" CD1", 3);
  ASSERT_NE(cg2, 0);
  ASSERT_NE(cd1, 0);
  EXPECT_LT(distance(r2.orthogonal(cg2), r4.orthogonal(cg2)), 1e-3);
  EXPECT_GT(distance(r2.orthogonal(cd1), r4.orthogonal(cd1)), 1.0);
  for (BlockTable* b : {&r1, &r2, &r4}) {
    const Vec N = b->orthogonal(b->start), CA = b->orthogonal(b->start + 1),
              CB = b->orthogonal(b->start + 2);
    const double chi1 = dihedral(N, CA, CB, b->orthogonal(b->find(" CG1", 3)));
    const double toCG2 = dihedral(N, CA, CB, b->orthogonal(cg2));
    // CG2 stands one staggered position from CG1 (the S centre at CB), bonded to CB.
    EXPECT_LT(angleGap(toCG2, chi1 - 120.0), 10.0) << chi1 << " " << toCG2;
    EXPECT_NEAR(distance(CB, b->orthogonal(cg2)), 1.502, 0.05);  // the template's CB-CG2
  }
}

// ---- What the new entries carry ------------------------------------------------------------

TEST(SideChainEntries, NewAtomsCarryTemplateNamesAndTheBlockLabels) {
  struct Case {
    int32_t type;
    std::vector<const char*> names;
    std::vector<float> atomicNumbers;
  };
  const Case cases[] = {
      {residue::LYS, {" CG ", " CD ", " CE ", " NZ "}, {6, 6, 6, 7}},
      {residue::ARG, {" CG ", " CD ", " NE ", " CZ ", " NH1", " NH2"}, {6, 6, 7, 6, 7, 7}},
      {residue::TRP,
       {" CG ", " CD1", " CD2", " NE1", " CE2", " CE3", " CZ2", " CZ3", " CH2"},
       {6, 6, 6, 7, 6, 6, 6, 6, 6}},
      {residue::CYS, {" SG "}, {16}},
      {residue::SER, {" OG "}, {8}},
      {residue::THR, {" OG1", " CG2"}, {8, 6}},
      {residue::MSE, {" CG ", "SE  ", " CE "}, {6, 34, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KJ(c.type));
    BlockTable block(kCells[1], kPoses[0]);
    const int32_t s = block.start;
    block.atoms.IG(s + 4) = 812;  // the O slot labels the new atoms
    block.atoms.KI(s + 4) = 'Q';
    block.atoms.BV(s + 2) = 33.25f;  // the CB slot gives the B value
    block.atoms.NA = 17;
    const AtomTable before = block.atoms;
    const Column<float> cvBefore = block.CV;
    SideChainState state;
    const ExtendResult r = block.build(c.type, 0, state);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.NADD, static_cast<int32_t>(c.names.size()));
    for (int32_t j = 1; j <= r.NADD; ++j) {
      const int32_t k = s + 4 + j;
      EXPECT_TRUE(block.atoms.KN(k).is(c.names[static_cast<size_t>(j - 1)])) << j;
      EXPECT_EQ(block.atoms.OC(k), c.atomicNumbers[static_cast<size_t>(j - 1)]) << j;
      EXPECT_TRUE(block.atoms.KV(k).is(KJ(c.type))) << j;
      EXPECT_EQ(block.atoms.IG(k), 812);
      EXPECT_EQ(block.atoms.KI(k), 'Q');
      EXPECT_EQ(block.atoms.BV(k), 33.25f);
    }
    // The block, the entries past the side chain, NA and CV are left as they were.
    for (int32_t k = 1; k <= before.capacity(); ++k) {
      if (k >= s + 5 && k < s + 5 + r.NADD) continue;
      EXPECT_EQ(block.atoms.XA(k), before.XA(k)) << k;
      EXPECT_EQ(block.atoms.YA(k), before.YA(k)) << k;
      EXPECT_EQ(block.atoms.ZA(k), before.ZA(k)) << k;
      EXPECT_EQ(block.atoms.KN(k), before.KN(k)) << k;
      EXPECT_EQ(block.atoms.KV(k), before.KV(k)) << k;
      EXPECT_EQ(block.atoms.IG(k), before.IG(k)) << k;
      EXPECT_EQ(block.atoms.BV(k), before.BV(k)) << k;
    }
    EXPECT_EQ(block.atoms.NA, 17);
    EXPECT_EQ(block.CV.v, cvBefore.v);
  }
}

TEST(SideChainEntries, EachCallStandsOnItsOwn) {
  // The state left by a call with other chi angles does not change the next build.
  BlockTable fresh(kCells[1], kPoses[1]), reused(kCells[1], kPoses[1]);
  SideChainState a, b;
  ASSERT_TRUE(fresh.build(residue::ARG, 1, a).ok());
  ASSERT_TRUE(reused.build(residue::TRP, 4, b).ok());
  ASSERT_TRUE(reused.build(residue::ARG, 1, b).ok());
  for (int32_t k = fresh.start + 5; k < fresh.start + 11; ++k) {
    EXPECT_EQ(fresh.atoms.XA(k), reused.atoms.XA(k));
    EXPECT_EQ(fresh.atoms.YA(k), reused.atoms.YA(k));
    EXPECT_EQ(fresh.atoms.ZA(k), reused.atoms.ZA(k));
  }
}

// ---- Failures: nothing is written ----------------------------------------------------------

TEST(SideChainFailures, BadCallsWriteNothing) {
  struct Case {
    const char* label;
    int32_t capacity, start, type, rotamerIndex;
    float V;
    ExtendStatus status;
  };
  const Case cases[] = {
      {"ALA has no built side chain", 40, 3, residue::ALA, 0, 2.5f, ExtendStatus::notSideChainType},
      {"GLY has none", 40, 3, residue::GLY, 0, 2.5f, ExtendStatus::notSideChainType},
      {"type 0", 40, 3, 0, 0, 2.5f, ExtendStatus::notSideChainType},
      {"type 22", 40, 3, 22, 0, 2.5f, ExtendStatus::notSideChainType},
      {"rotamer past the block", 40, 3, residue::CYS, 3, 2.5f, ExtendStatus::noSuchRotamer},
      {"negative rotamer", 40, 3, residue::CYS, -1, 2.5f, ExtendStatus::noSuchRotamer},
      {"low V steps past the block", 40, 3, residue::LYS, 1, 1.0f, ExtendStatus::noSuchRotamer},
      {"TRP needs 9 more entries", 15, 3, residue::TRP, 0, 2.5f,
       ExtendStatus::noRoomForSideChain},
      {"ARG one entry short", 12, 3, residue::ARG, 0, 2.5f, ExtendStatus::noRoomForSideChain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlockTable block(kCells[0], kPoses[0], c.capacity, c.start);
    block.setCharacteristicV(c.V);
    const AtomTable before = block.atoms;
    SideChainState state;
    const ExtendResult r = block.build(c.type, c.rotamerIndex, state);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.NADD, 0);
    EXPECT_EQ(block.atoms.XA.v, before.XA.v);
    EXPECT_EQ(block.atoms.KN.v, before.KN.v);
    EXPECT_EQ(block.atoms.OC.v, before.OC.v);
    EXPECT_EQ(state.CH(1), 0.0f);
  }
}

TEST(SideChainFailures, TheSideChainMayEndOnTheLastEntry) {
  BlockTable block(kCells[0], kPoses[0], 14, 3);  // ARG: entries 8..13 of 14; TRP would need 16
  SideChainState state;
  EXPECT_TRUE(block.build(residue::ARG, 0, state).ok());
  BlockTable exact(kCells[0], kPoses[0], 16, 3);
  EXPECT_TRUE(exact.build(residue::TRP, 0, state).ok());
}

TEST(SideChainFailures, BlocksOutsideTheTable) {
  BlockTable block(kCells[0], kPoses[0], 20, 3);
  SideChainState state;
  for (int32_t start : {0, -4, 17, 40}) {
    SCOPED_TRACE(start);
    const ExtendResult r =
        extend(block.atoms, block.CV, block.unitCell, start, residue::SER, 0, state);
    EXPECT_EQ(r.status, ExtendStatus::blockOutsideTable);
  }
  Column<float> shortCV(3);  // the CA's CV lies past the array
  EXPECT_EQ(extend(block.atoms, shortCV, block.unitCell, 3, residue::SER, 0, state).status,
            ExtendStatus::blockOutsideTable);
}

TEST(SideChainFailures, OnlyBlocksWithNCaAndCbCanBeExtended) {
  struct Case {
    const char* label;
    int32_t emptySlot;  // 0: none emptied
    int32_t start;
    bool expected;
  };
  const Case cases[] = {
      {"full block", 0, 3, true},      {"no N", 1, 3, false},    {"no CA", 2, 3, false},
      {"no CB", 3, 3, false},          {"no C", 4, 3, true},     {"no O", 5, 3, true},
      {"start 0", 0, 0, false},        {"past the end", 0, 37, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlockTable block(kCells[0], kPoses[0], 40, 3);
    if (c.emptySlot > 0) block.atoms.KN(3 + c.emptySlot - 1) = FixedText<4>{};
    EXPECT_EQ(canExtend(block.atoms, c.start), c.expected);
  }
}

// ---- The residue-type table ----------------------------------------------------------------

TEST(ResidueCodes, NamesLettersAndTypes) {
  const char* names[] = {"LYS", "ARG", "GLU", "GLN", "MET", "MSE", "ASN",
                         "ASP", "LEU", "ILE", "HIS", "PHE", "TYR", "TRP",
                         "CYS", "SER", "THR", "VAL", "PRO", "ALA", "GLY"};
  const char letters[] = "KREQMUNDLIHFYWCSTVPAG";
  for (int32_t t = 1; t <= kResidueTypes; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(KJ(t), names[t - 1]);
    EXPECT_EQ(residueTypeOfName(names[t - 1]), t);
    EXPECT_EQ(residueTypeOfCode(letters[t - 1]), t);
    EXPECT_EQ(KJ(kOneLetterBase + t), std::string(1, letters[t - 1]) + "  ");
    EXPECT_EQ(carriesBuiltSideChain(t), t <= 19);
    if (t <= 19) {
      EXPECT_TRUE(SideChainTemplate::entry(SideChainTemplate::IS(t)).KW.is(KJ(t)));
    }
  }
  EXPECT_EQ(KJ(22), " DA");
  EXPECT_EQ(KJ(30), "  T");
  EXPECT_EQ(KJ(0), "");
  EXPECT_EQ(KJ(52), "");
  EXPECT_EQ(residueTypeOfName("HOH"), 0);
  EXPECT_EQ(residueTypeOfName("  A"), 0);  // nucleotides are not residue types
  EXPECT_EQ(residueTypeOfName("GL"), 0);
  for (char c : {'X', 'B', 'Z', 'O', 'J', 'k', ' ', '1'}) EXPECT_EQ(residueTypeOfCode(c), 0) << c;
}

TEST(ResidueCodes, AtomCountsOfTheTemplates) {
  const std::pair<int32_t, int32_t> counts[] = {
      {residue::LYS, 4}, {residue::ARG, 6}, {residue::TRP, 9}, {residue::CYS, 1},
      {residue::SER, 1}, {residue::PRO, 2}, {residue::TYR, 7}, {residue::ALA, 0},
      {residue::GLY, 0}};
  for (const auto& [type, count] : counts) EXPECT_EQ(SideChainTemplate::JJ(type), count) << type;
  int32_t largest = 0;
  for (int32_t t = 1; t <= kSideChainTypes; ++t)
    largest = std::max(largest, SideChainTemplate::JJ(t));
  EXPECT_EQ(largest, kMaxSideChainAtoms);
}

}  // namespace
}  // namespace suite
