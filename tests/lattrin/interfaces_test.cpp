#include "lattrin/interfaces.hpp"
#include "lattrin/symmetry_expansion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/parallel.hpp"
#include "foundation/space_group.hpp"
#include "foundation/record_io.hpp"
#include "tests/crystal_types.hpp"
#include "geometry.hpp"

namespace lattrin {
namespace {

using suite::AtomTable;
using suite::Column;
using suite::CrystalArray;
using suite::Printer;

using Triple = std::array<float, 3>;

// One symmetry operator as the tests write it: rotation by rows, then translation.
struct Op {
  std::array<float, 9> R;
  Triple T;
};

const Op kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};

// P 21 21 21 with the translations left unreduced.
const std::vector<Op> kP212121 = {
    kIdentity,
    {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0.0f, 0.5f}},
    {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.0f, 0.5f, 0.5f}},
    {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {-0.5f, 0.5f, 0.0f}},
};

// C 2 2 21 and its two centring vectors.
const std::vector<Op> kC2221 = {
    kIdentity,
    {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.0f, 0.0f, 0.5f}},
    {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.0f, 0.0f, 0.5f}},
    {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0.0f, 0.0f, 0.0f}},
};
const std::vector<Triple> kCCentring = {{0, 0, 0}, {0.5f, 0.5f, 0}};

// P 1 21 1.
const std::vector<Op> kP21 = {kIdentity, {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.0f, 0.5f, 0.0f}}};

const std::vector<Triple> kNoCentring = {{0, 0, 0}};

// The crystal array with cell, metric, operators and centring vectors.
struct Crystal {
  CrystalArray A{suite::kCrystalWordsModel};
  int32_t LY = 0;
  int32_t LV = 0;
  std::vector<Op> ops;
  std::vector<Triple> centring;
};

Crystal makeCrystal(const std::array<float, 6>& cell, const std::vector<Op>& ops,
                    const std::vector<Triple>& centring) {
  Crystal c;
  c.ops = ops;
  c.centring = centring;
  for (int i = 0; i < 6; ++i) c.A(2 + i) = cell[static_cast<size_t>(i)];
  const double a = cell[0], b = cell[1], cc = cell[2];
  const double rad = M_PI / 180.0;
  c.A(8) = static_cast<float>(a * a);
  c.A(9) = static_cast<float>(b * b);
  c.A(10) = static_cast<float>(cc * cc);
  c.A(11) = static_cast<float>(2 * b * cc * std::cos(cell[3] * rad));
  c.A(12) = static_cast<float>(2 * a * cc * std::cos(cell[4] * rad));
  c.A(13) = static_cast<float>(2 * a * b * std::cos(cell[5] * rad));
  for (size_t i = 0; i < ops.size(); ++i) {
    suite::SymOp op;
    op.R = ops[i].R;
    op.T = ops[i].T;
    c.A.setSymOp(static_cast<int32_t>(i + 1), op);
  }
  c.LY = 12 * static_cast<int32_t>(ops.size()) + 9;
  c.LV = c.LY + 9;
  for (const Triple& v : centring) {
    c.LV += 3;
    for (int k = 0; k < 3; ++k) c.A(c.LV + k) = v[static_cast<size_t>(k)] + suite::kCentringOffset;
  }
  return c;
}

const std::array<float, 6> kCubic40{40, 40, 40, 90, 90, 90};

// One residue: its name, number, chain, atom names and their fractional positions.
struct Residue {
  const char* name;
  int32_t number;
  char chain;
  std::vector<std::pair<const char*, Triple>> atoms;
};

// A full main-chain residue N, CA, CB, C, O placed around its CA.
Residue fullResidue(int32_t number, Triple ca, char chain = 'A', const char* name = "ALA") {
  auto at = [&](float dx, float dy, float dz) { return Triple{ca[0] + dx, ca[1] + dy, ca[2] + dz}; };
  return {name, number, chain,
          {{" N  ", at(-0.01f, 0, 0)}, {" CA ", ca}, {" CB ", at(0, 0.01f, 0)},
           {" C  ", at(0.01f, 0, 0)}, {" O  ", at(0.01f, 0.01f, 0)}}};
}

// The model as lattrin leaves it before the interface mode: entries 1 .. NA, OC 1.0.
AtomTable makeModel(const std::vector<Residue>& residues, int32_t capacity = suite::kMaxAtoms) {
  AtomTable t(capacity);
  for (const Residue& r : residues) {
    for (const auto& [atomName, p] : r.atoms) {
      const int32_t k = ++t.NA;
      t.XA(k) = p[0];
      t.YA(k) = p[1];
      t.ZA(k) = p[2];
      t.OC(k) = 1.0f;
      t.BV(k) = 20.0f;
      t.IG(k) = r.number;
      t.KI(k) = r.chain;
      t.KN(k).assign(atomName);
      t.KV(k).assign(r.name);
    }
  }
  return t;
}

std::vector<Residue> residuesAt(const std::vector<Triple>& cas) {
  std::vector<Residue> rs;
  for (size_t i = 0; i < cas.size(); ++i) rs.push_back(fullResidue(static_cast<int32_t>(i + 1), cas[i]));
  return rs;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

float field(const std::string& line, int col, int width) {
  return *suite::readFixedReal(line, col, width, 0);
}

// One listed pair, as read back from the three lines.
struct Contact {
  std::string modelResidue, copyResidue;
  int32_t modelNumber = 0, copyNumber = 0;
  char modelChain = 0, copyChain = 0;
  float distance = 0;
  std::array<float, 12> op{};
  Triple centring{};
};

std::vector<Contact> parseContacts(const std::string& printed) {
  const std::vector<std::string> lines = splitLines(printed);
  std::vector<Contact> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("Interface contact ", 0) != 0) continue;
    EXPECT_EQ(l.size(), 55u) << l;
    EXPECT_EQ(l.substr(31, 3), " - ") << l;
    EXPECT_LT(i + 2, lines.size());
    if (i + 2 >= lines.size()) break;
    Contact c;
    c.modelResidue = l.substr(18, 4);
    c.modelNumber = *suite::readFixedInt(l, 23, 7);
    c.modelChain = l[30];
    c.copyResidue = l.substr(34, 4);
    c.copyNumber = *suite::readFixedInt(l, 39, 7);
    c.copyChain = l[46];
    c.distance = field(l, 49, 7);
    const std::string& opLine = lines[i + 1];
    EXPECT_EQ(opLine.size(), 72u);
    for (int w = 0; w < 12; ++w) c.op[static_cast<size_t>(w)] = field(opLine, 1 + 6 * w, 6);
    const std::string& cenLine = lines[i + 2];
    EXPECT_EQ(cenLine.substr(0, 9), "Centering");
    EXPECT_EQ(cenLine.size(), 27u);
    for (int k = 0; k < 3; ++k) c.centring[static_cast<size_t>(k)] = field(cenLine, 10 + 6 * k, 6);
    out.push_back(c);
  }
  return out;
}

// A scratch folder for the symfile, removed with the fixture.
class ScratchFolder {
public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("interfaces_test_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

std::vector<std::string> readLines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const std::string kKZ =
    "CRYST1   40.000   40.000   40.000  90.00  90.00  90.00 P 21 21 21    4          ";

// ---- symexp ------------------------------------------------------------------------------------

TEST(Symexp, P1GivesOneCopyOnTheModel) {
  const Crystal c = makeCrystal(kCubic40, {kIdentity}, kNoCentring);
  AtomTable t = makeModel(residuesAt({{0.1f, 0.2f, 0.3f}, {0.4f, -0.3f, 1.7f}}));
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  EXPECT_EQ(e.NS, 20);
  EXPECT_EQ(t.NA, 10);
  EXPECT_EQ(printed,
            "\n"
            "a is chain for op \n"
            "   1.00   0.00   0.00\n"
            "   0.00   1.00   0.00\n"
            "   0.00   0.00   1.00\n"
            "   0.00   0.00   0.00\n"
            "   0.00   0.00   0.00\n");
  for (int32_t i = 1; i <= 10; ++i) {
    const int32_t j = 10 + i;
    EXPECT_NEAR(t.XA(j), t.XA(i), 3e-5);
    EXPECT_NEAR(t.YA(j), t.YA(i), 3e-5);
    EXPECT_NEAR(t.ZA(j), t.ZA(i), 3e-5);
    EXPECT_EQ(t.KI(j), 'a');
    EXPECT_EQ(t.KN(j), t.KN(i));
    EXPECT_EQ(t.KV(j), t.KV(i));
    EXPECT_EQ(t.IG(j), t.IG(i));
    EXPECT_EQ(t.OC(j), 3.0f);
    EXPECT_EQ(t.BV(j), 2.0f);
    EXPECT_EQ(t.OC(i), 1.0f);  // the model is left as it was
    EXPECT_EQ(t.BV(i), 20.0f);
    EXPECT_EQ(t.KI(i), 'A');
  }
}

// Copy c of a model lies at R x + T + v + H for one whole-cell H per copy, and the image of the
// model's centre lies within half a cell of the centre, on the lower side at exactly half.
void expectCopiesAreShiftedImages(const Crystal& c, const AtomTable& before, const AtomTable& t, int32_t NS) {
  const int32_t nper = before.NA - before.NV;
  const size_t nsym = c.ops.size();
  ASSERT_EQ(NS, before.NA + static_cast<int32_t>(nsym * c.centring.size()) * nper);
  std::array<double, 3> lo{999, 999, 999}, hi{-999, -999, -999};
  for (int32_t m = before.NV + 1; m <= before.NA; ++m) {
    const std::array<double, 3> x{before.XA(m), before.YA(m), before.ZA(m)};
    for (size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], x[k]), hi[k] = std::max(hi[k], x[k]);
  }
  for (size_t copy = 0; copy < nsym * c.centring.size(); ++copy) {
    const Op& op = c.ops[copy % nsym];
    const Triple& v = c.centring[copy / nsym];
    std::array<double, 3> shift{};
    for (int32_t i = 1; i <= nper; ++i) {
      const int32_t m = before.NV + i;
      const int32_t j = before.NA + static_cast<int32_t>(copy) * nper + i;
      const std::array<double, 3> x{before.XA(m), before.YA(m), before.ZA(m)};
      const std::array<double, 3> got{t.XA(j), t.YA(j), t.ZA(j)};
      for (size_t r = 0; r < 3; ++r) {
        const double image = op.R[3 * r] * x[0] + op.R[3 * r + 1] * x[1] + op.R[3 * r + 2] * x[2] + op.T[r] + v[r];
        const double h = got[r] - image;
        EXPECT_NEAR(h, std::round(h), 1e-4) << "copy " << copy << " entry " << j;
        if (i == 1) shift[r] = std::round(h);
        EXPECT_EQ(std::round(h), shift[r]) << "one shift for the whole copy";
      }
      EXPECT_EQ(t.KI(j), static_cast<char>('a' + copy));
      EXPECT_EQ(t.IG(j), before.IG(m));
      EXPECT_EQ(t.KN(j), before.KN(m));
      EXPECT_EQ(t.OC(j), 3.0f);
      EXPECT_EQ(t.BV(j), 2.0f);
    }
    for (size_t r = 0; r < 3; ++r) {
      const double centre = (lo[r] + hi[r]) * 0.5;
      const double image = op.R[3 * r] * ((lo[0] + hi[0]) * 0.5) + op.R[3 * r + 1] * ((lo[1] + hi[1]) * 0.5) +
                           op.R[3 * r + 2] * ((lo[2] + hi[2]) * 0.5) + op.T[r] + v[r] + shift[r];
      EXPECT_GE(image - centre, -0.5 - 1e-5) << "copy " << copy;
      EXPECT_LE(image - centre, 0.5 + 1e-5) << "copy " << copy;
    }
  }
}

TEST(Symexp, CopiesFollowTheOperatorOrder) {
  const Crystal c = makeCrystal({50, 60, 70, 90, 90, 90}, kP212121, kNoCentring);
  const AtomTable before =
      makeModel(residuesAt({{0.1f, 0.2f, 0.3f}, {0.35f, 0.7f, 0.05f}, {1.3f, -0.6f, 0.2f}}));
  AtomTable t = before;
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  expectCopiesAreShiftedImages(c, before, t, e.NS);
  const std::vector<std::string> lines = splitLines(printed);
  ASSERT_EQ(lines.size(), 4u * 7u);
  for (int copy = 0; copy < 4; ++copy) {
    EXPECT_EQ(lines[7 * copy + 1], std::string(1, static_cast<char>('a' + copy)) + " is chain for op ");
    EXPECT_EQ(lines[7 * copy + 6], "   0.00   0.00   0.00");
  }
  EXPECT_EQ(lines[7 * 1 + 5], "   0.50   0.00   0.50");   // translations as stored
  EXPECT_EQ(lines[7 * 3 + 5], "  -0.50   0.50   0.00");   // -1/2 not reduced
  EXPECT_EQ(lines[7 * 3 + 2], "   1.00   0.00   0.00");
  EXPECT_EQ(lines[7 * 3 + 3], "   0.00  -1.00   0.00");
}

TEST(Symexp, CentredGroupRepeatsTheOperatorsForEachVector) {
  const Crystal c = makeCrystal({50, 60, 70, 90, 90, 90}, kC2221, kCCentring);
  const AtomTable before = makeModel(residuesAt({{0.1f, 0.2f, 0.3f}, {0.2f, 0.45f, 0.1f}}));
  AtomTable t = before;
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  expectCopiesAreShiftedImages(c, before, t, e.NS);
  const std::vector<std::string> lines = splitLines(printed);
  ASSERT_EQ(lines.size(), 8u * 7u);
  for (int copy = 0; copy < 8; ++copy)
    EXPECT_EQ(lines[7 * copy + 6], copy < 4 ? "   0.00   0.00   0.00" : "   0.50   0.50   0.00");
  // Copy e (zero operator index, second vector) is copy a moved by the vector, up to whole cells.
  const int32_t nper = before.NA;
  for (int32_t i = 1; i <= nper; ++i) {
    const double dx = t.XA(before.NA + 4 * nper + i) - t.XA(before.NA + i);
    const double dy = t.YA(before.NA + 4 * nper + i) - t.YA(before.NA + i);
    EXPECT_NEAR(dx - std::floor(dx), 0.5, 1e-5);
    EXPECT_NEAR(dy - std::floor(dy), 0.5, 1e-5);
    EXPECT_NEAR(t.ZA(before.NA + 4 * nper + i), t.ZA(before.NA + i), 1e-5);
  }
}

TEST(Symexp, ChainLettersRunPastZAndWrapInOneByte) {
  // 40 operators x 4 vectors: 160 copies, so the letters run through "{" and "|" up to code 255
  // and then wrap to code 0.
  const std::vector<Op> ops(40, kIdentity);
  const std::vector<Triple> vectors(4, Triple{0, 0, 0});
  const Crystal c = makeCrystal(kCubic40, ops, vectors);
  AtomTable t = makeModel(residuesAt({{0.1f, 0.1f, 0.1f}}));
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  ASSERT_EQ(e.NS, 5 + 160 * 5);
  auto letterOfCopy = [&](int copy) { return static_cast<unsigned char>(t.KI(5 + 5 * (copy - 1) + 1)); };
  EXPECT_EQ(letterOfCopy(1), 'a');
  EXPECT_EQ(letterOfCopy(26), 'z');
  EXPECT_EQ(letterOfCopy(27), '{');
  EXPECT_EQ(letterOfCopy(28), '|');
  EXPECT_EQ(letterOfCopy(159), 255);
  EXPECT_EQ(letterOfCopy(160), 0);
  EXPECT_NE(printed.find("\n{ is chain for op \n"), std::string::npos);
  EXPECT_NE(printed.find("\n| is chain for op \n"), std::string::npos);
}

TEST(Symexp, HalfCellAwayGoesToTheLowerSide) {
  // A one-atom model at x = 0.25 and the operator (-x, y, z): the image of the centre lies
  // exactly half a cell away, at -0.25 or 0.75; the copy takes -0.25.
  const Op mirror{{-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  const Crystal c = makeCrystal(kCubic40, {kIdentity, mirror}, kNoCentring);
  AtomTable t = makeModel({{"ALA", 1, 'A', {{" CA ", Triple{0.25f, 0.5f, 0.5f}}}}});
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  ASSERT_EQ(e.NS, 3);
  EXPECT_FLOAT_EQ(t.XA(3), -0.25f);
  EXPECT_FLOAT_EQ(t.YA(3), 0.5f);
}

TEST(Symexp, EmptyModelPrintsTheChainBlocksAndAppendsNothing) {
  const Crystal c = makeCrystal(kCubic40, kP212121, kNoCentring);
  AtomTable t(suite::kMaxAtoms);
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  EXPECT_EQ(e.NS, 0);
  EXPECT_EQ(splitLines(printed).size(), 4u * 7u);
  EXPECT_EQ(t.OC(1), 0.0f);
}

TEST(Symexp, TheTableGrowsForALargeModelInALargeGroup) {
  // 2,500 main-chain atoms, 24 operators and 4 centring vectors: 242,500 entries.
  std::vector<Op> ops;
  for (int i = 0; i < 24; ++i) ops.push_back({{0, 1, 0, 0, 0, 1, 1, 0, 0}, {0.25f * (i % 4), 0.5f, 0.75f}});
  ops[0] = kIdentity;
  const std::vector<Triple> vectors = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
  const Crystal c = makeCrystal({150, 150, 150, 90, 90, 90}, ops, vectors);
  std::vector<Triple> cas;
  for (int i = 0; i < 500; ++i) cas.push_back({0.001f * i, 0.3f, 0.2f + 0.0005f * i});
  const AtomTable before = makeModel(residuesAt(cas));
  ASSERT_EQ(before.NA, 2500);
  AtomTable t = before;
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  ASSERT_EQ(e.status, SymexpStatus::done);
  EXPECT_EQ(e.NS, 242500);
  EXPECT_GE(t.capacity(), 242500);
  expectCopiesAreShiftedImages(c, before, t, e.NS);
}

TEST(Symexp, RefusesAGroupWithoutOperators) {
  // The group read from an array whose LY names no operator block inside it.
  const Crystal c = makeCrystal(kCubic40, kP212121, kNoCentring);
  struct Case { int32_t LY, LV; };
  const Case cases[] = {{9, c.LV}, {-1, c.LV}, {20, c.LV}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "LY " << k.LY << " LV " << k.LV);
    AtomTable t = makeModel(residuesAt({{0.1f, 0.1f, 0.1f}}));
    std::string printed;
    Printer out(&printed);
    EXPECT_EQ(symexp(t, suite::spaceGroupOf(c.A, k.LY, k.LV), out).status, SymexpStatus::badSymmetry);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t.OC(6), 0.0f);
  }
}

TEST(Symexp, CopiesBeyondAnyTableAreAMemoryFailure) {
  // 1,000 operators and 10,000 centring vectors of a 1,000-entry model: 10^10 entries.
  const Crystal c = makeCrystal(kCubic40, std::vector<Op>(1000, kIdentity), std::vector<Triple>(10000, Triple{}));
  std::vector<Triple> cas(200, Triple{0.1f, 0.1f, 0.1f});
  AtomTable t = makeModel(residuesAt(cas));
  ASSERT_EQ(t.NA, 1000);
  std::string printed;
  Printer out(&printed);
  const Expansion e = symexp(t, decodedGroup(c), out);
  EXPECT_EQ(e.status, SymexpStatus::outOfMemory);
  EXPECT_EQ(e.NS, 1000);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(t.capacity(), suite::kMaxAtoms);
  ScratchFolder folder;
  std::string more;
  Printer out2(&more);
  EXPECT_EQ(intfac(t, Column<float>(suite::kMaxAtoms), decodedGroup(c), decodedCell(c), 3.5f, 2, kKZ, folder.file("xsym.pdb"), out2),
            IntfacStatus::outOfMemory);
  EXPECT_FALSE(std::filesystem::exists(folder.file("xsym.pdb")));
}

// ---- contact search ----------------------------------------------------------------------------

TEST(Interfaces, CutoffIsTenAngstromUpToFourThenTheDistanceSquared) {
  const std::pair<float, float> cases[] = {{3.5f, 100.0f}, {4.0f, 100.0f}, {4.5f, 20.25f},
                                           {6.0f, 36.0f},  {-6.0f, 100.0f}, {12.0f, 144.0f}};
  for (const auto& [RD, cutoff] : cases) EXPECT_EQ(contactCutoff(RD), cutoff) << RD;
}

TEST(Interfaces, LessWholePartIsTheDifferenceLessItsTruncation) {
  // Bit for bit d - truncf(d), over the edges of the integer conversion and random patterns.
  auto expectSame = [](float d) {
    const float want = d - std::truncf(d);
    const float got = lessWholePart(d);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << d;
    } else {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << d;
    }
  };
  const float edges[] = {0.0f, 0.5f, 0.9f, 1.0f, 1.2f, 99.5f, 1.0e-45f, 1.0e-40f, 8388607.5f, 8388608.0f,
                         8388609.0f, 16777216.0f, 2147483648.0f, 3.0e38f, std::nextafter(1.0f, 0.0f),
                         std::nextafter(8388608.0f, 0.0f), std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (const float e : edges) {
    expectSame(e);
    expectSame(-e);
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000000; ++i) expectSame(std::bit_cast<float>(static_cast<uint32_t>(rng())));
  std::uniform_real_distribution<float> near(-300.0f, 300.0f);
  for (int i = 0; i < 2000000; ++i) expectSame(near(rng));
}

// A model, expanded and searched; what was printed and the contacts read back.
struct Searched {
  AtomTable t;
  int32_t NS = 0;
  std::string printed;
  std::vector<Contact> contacts;
};

Searched expandAndSearch(const Crystal& c, AtomTable t, float RD) {
  Searched s{std::move(t), 0, {}, {}};
  Printer out(&s.printed);
  const Expansion e = symexp(s.t, decodedGroup(c), out);
  EXPECT_EQ(e.status, SymexpStatus::done);
  s.NS = e.NS;
  EXPECT_EQ(listContacts(s.t, s.NS, decodedGroup(c), decodedCell(c), contactCutoff(RD), out), IntfacStatus::done);
  s.contacts = parseContacts(s.printed);
  return s;
}

// The model expanded and searched on 1 thread and on 8 (the thread count set through the
// environment, then restored): the same listing and marks, with more pairs than CAs.
void expectTheSameOnOneThreadAndOnEight(const Crystal& c, const AtomTable& model) {
  const char* previous = std::getenv(suite::kThreadCountVariable);
  const std::string kept = previous != nullptr ? previous : "";
  std::vector<Searched> runs;
  for (const char* threads : {"1", "8"}) {
    ::setenv(suite::kThreadCountVariable, threads, 1);
    runs.push_back(expandAndSearch(c, model, 3.5f));
  }
  if (previous != nullptr) ::setenv(suite::kThreadCountVariable, kept.c_str(), 1);
  else ::unsetenv(suite::kThreadCountVariable);
  EXPECT_GT(runs[0].contacts.size(), 1500u);
  EXPECT_TRUE(runs[1].printed == runs[0].printed);
  EXPECT_TRUE(runs[1].t.OC.v == runs[0].t.OC.v);
}

TEST(Interfaces, ListingAndMarksAreTheSameOnOneThreadAndOnSeveral) {
  // 1,500 CAs and four copies: 9 million pairs, searched in many runs and on several threads.
  const std::vector<Op> ops = {kIdentity,
                               {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0.0f, 0.5f}},
                               {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.0f, 0.5f, 0.5f}},
                               {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0.5f, 0.5f, 0.0f}}};
  const Crystal c = makeCrystal({90, 90, 90, 90, 90, 90}, ops, kNoCentring);
  std::vector<Triple> cas;
  uint32_t state = 11;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1500; ++i) cas.push_back({next(), next(), next()});
  const AtomTable model = makeModel(residuesAt(cas));
  expectTheSameOnOneThreadAndOnEight(c, model);
}

TEST(Interfaces, EveryCaMeetsItselfInCopyA) {
  const Crystal c = makeCrystal(kCubic40, {kIdentity}, kNoCentring);
  // Two residues 20 Å apart: no pair between them, each CA with its own image only.
  const Searched s = expandAndSearch(c, makeModel(residuesAt({{0.1f, 0.1f, 0.1f}, {0.6f, 0.1f, 0.1f}})), 3.5f);
  ASSERT_EQ(s.contacts.size(), 2u);
  const std::vector<std::string> lines = splitLines(s.printed);
  const std::vector<std::string> expected = {
      "Interface contact  ALA      1 A -  ALA      1 a    0.00",
      "  1.00  0.00  0.00  0.00  1.00  0.00  0.00  0.00  1.00  0.00  0.00  0.00",
      "Centering  0.00  0.00  0.00",
      "Interface contact  ALA      2 A -  ALA      2 a    0.00",
      "  1.00  0.00  0.00  0.00  1.00  0.00  0.00  0.00  1.00  0.00  0.00  0.00",
      "Centering  0.00  0.00  0.00",
  };
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()), expected);
  // Both residues of the model carry 0.7 and their images 1.0.
  for (int32_t k = 1; k <= 10; ++k) EXPECT_EQ(s.t.OC(k), 0.7f) << k;
  for (int32_t k = 11; k <= 20; ++k) EXPECT_EQ(s.t.OC(k), 1.0f) << k;
}

TEST(Interfaces, APairAtExactlyTheCutoffIsNotListed) {
  // Two CAs an exact binary fraction of the cell apart along x: distance = a x 0.125.
  struct Case { float a, RD, separation; bool listed; };
  const Case cases[] = {
      {80.0f, 3.5f, 0.125f, false},    // exactly 10 Å, default RD
      {80.0f, 4.0f, 0.125f, false},    // RD 4 still means 10 Å
      {80.0f, 4.0f, 0.1171875f, true},  // 9.375 Å
      {48.0f, 6.0f, 0.125f, false},    // exactly 6 Å with -d6
      {48.0f, 6.0f, 0.1171875f, true},  // 5.625 Å
      {48.0f, 5.0f, 0.1171875f, false},  // 5.625 Å is beyond -d5
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "a " << k.a << " RD " << k.RD << " separation " << k.separation);
    const Crystal c = makeCrystal({k.a, 200, 200, 90, 90, 90}, {kIdentity}, kNoCentring);
    const Searched s = expandAndSearch(
        c, makeModel({{"GLY", 1, 'A', {{" CA ", Triple{0.25f, 0.5f, 0.5f}}}},
                      {"GLY", 2, 'A', {{" CA ", Triple{0.25f + k.separation, 0.5f, 0.5f}}}}}),
        k.RD);
    EXPECT_EQ(s.contacts.size(), k.listed ? 4u : 2u);
  }
}

TEST(Interfaces, DifferencesAreCutTowardZeroNotBroughtToTheNearestImage) {
  // CA 2 lies 0.9 cell (18 Å) from CA 1 along x, its nearest image 2 Å away; CA 3 lies 1.2 cells
  // away and is compared at 0.2 (4 Å).
  const Crystal c = makeCrystal({20, 200, 200, 90, 90, 90}, {kIdentity}, kNoCentring);
  const Searched s = expandAndSearch(c,
                                     makeModel({{"GLY", 1, 'A', {{" CA ", Triple{0.0f, 0.5f, 0.5f}}}},
                                                {"GLY", 2, 'A', {{" CA ", Triple{0.9f, 0.5f, 0.5f}}}},
                                                {"GLY", 3, 'A', {{" CA ", Triple{1.2f, 0.5f, 0.5f}}}}}),
                                     3.5f);
  std::set<std::tuple<int, int, std::string>> pairs;
  for (const Contact& k : s.contacts) {
    std::ostringstream d;
    d.precision(2);
    d << std::fixed << k.distance;
    pairs.insert({k.modelNumber, k.copyNumber, d.str()});
  }
  const std::set<std::tuple<int, int, std::string>> expected = {
      {1, 1, "0.00"}, {2, 2, "0.00"}, {3, 3, "0.00"}, {1, 3, "4.00"}, {3, 1, "4.00"},
      {2, 3, "6.00"}, {3, 2, "6.00"}};
  EXPECT_EQ(pairs, expected);
}

TEST(Interfaces, AContactWithTheFirstOrLastEntryOfACopyNamesThatCopy) {
  const Op twofold{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0.3f}};
  const Crystal c = makeCrystal({12, 12, 12, 90, 90, 90}, {kIdentity, twofold}, kNoCentring);
  const std::array<float, 12> twofoldLine{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0.3f};
  {
    SCOPED_TRACE("N and CA: every copy ends with its CA");
    const Searched s = expandAndSearch(
        c, makeModel({{"SER", 7, 'B', {{" N  ", Triple{0.2f, 0.3f, 0.4f}}, {" CA ", Triple{0.25f, 0.3f, 0.4f}}}}}),
        3.5f);
    ASSERT_EQ(s.contacts.size(), 2u);
    EXPECT_EQ(s.contacts[1].copyChain, 'b');
    EXPECT_EQ(s.contacts[1].op, twofoldLine);
    EXPECT_NEAR(s.contacts[1].distance, 8.49, 0.005);  // (6, 4.8, 3.6) Å
    // The copy window of its CA (entries 5 .. 6, the rest past NS) is marked, nothing past NS.
    EXPECT_EQ(s.NS, 6);
    EXPECT_EQ(s.t.OC(5), 1.0f);
    EXPECT_EQ(s.t.OC(6), 1.0f);
    EXPECT_EQ(s.t.OC(7), 0.0f);
  }
  {
    SCOPED_TRACE("a lone CA: first and last entry of its copy");
    const Searched s =
        expandAndSearch(c, makeModel({{"SER", 7, 'B', {{" CA ", Triple{0.25f, 0.3f, 0.4f}}}}}), 3.5f);
    ASSERT_EQ(s.contacts.size(), 2u);
    EXPECT_EQ(s.contacts[0].copyChain, 'a');
    EXPECT_EQ(s.contacts[0].op, (std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(s.contacts[1].copyChain, 'b');
    EXPECT_EQ(s.contacts[1].op, twofoldLine);
  }
}

TEST(Interfaces, WindowsAtTheEndsOfTheTableStayInside) {
  // The model starts with a CA (its window reaches entry 0) and the table grows to exactly NS
  // entries (the copy window reaches two past it); nothing outside 1 .. NS is touched.
  const Crystal c = makeCrystal(kCubic40, {kIdentity}, kNoCentring);
  AtomTable t = makeModel({{"GLY", 1, 'A', {{" CA ", Triple{0.1f, 0.1f, 0.1f}}, {" C  ", Triple{0.11f, 0.1f, 0.1f}}}}},
                          2);
  const Searched s = expandAndSearch(c, std::move(t), 3.5f);
  EXPECT_EQ(s.NS, 4);
  EXPECT_EQ(s.t.capacity(), 4);
  ASSERT_EQ(s.contacts.size(), 1u);
  // Model window 0 .. 4 (0.7), then copy window 2 .. 6 (1.0) over it.
  EXPECT_EQ(s.t.OC(1), 0.7f);
  EXPECT_EQ(s.t.OC(2), 1.0f);
  EXPECT_EQ(s.t.OC(3), 1.0f);
  EXPECT_EQ(s.t.OC(4), 1.0f);
}

// ---- independent check of the listed pairs ------------------------------------------------------

using Vec = std::array<double, 3>;

// Squared length in Å² of a fractional difference in the cell, in double precision.
double squaredLength(const std::array<float, 6>& cell, const Vec& d) {
  const double rad = M_PI / 180.0;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad), cg = std::cos(cell[5] * rad);
  return a * a * d[0] * d[0] + b * b * d[1] * d[1] + c * c * d[2] * d[2] + 2 * b * c * ca * d[1] * d[2] +
         2 * a * c * cb * d[0] * d[2] + 2 * a * b * cg * d[0] * d[1];
}

Vec apply(const Op& op, const Triple& v, const Vec& x) {
  Vec p{};
  for (size_t r = 0; r < 3; ++r)
    p[r] = op.R[3 * r] * x[0] + op.R[3 * r + 1] * x[1] + op.R[3 * r + 2] * x[2] + op.T[r] + v[r];
  return p;
}

// Half the last printed decimal, and the 32-bit precision of copy coordinates that passed
// through the stored 99.5 (a few 1e-6 of a cell edge).
constexpr double kPrintedDistanceTolerance = 0.005 + 0.001;

// Every listed pair must be a true distance between a model CA and an image of a model CA under
// the printed operator and centring vector (which must be those of the copy's letter), up to
// whole cells; and every pair that the rule (copy moved next to the model's centre, differences
// cut toward zero) puts clearly inside the cut-off must be listed, every one clearly outside not.
void checkAgainstIndependentGeometry(const std::array<float, 6>& cell, const std::vector<Op>& ops,
                                     const std::vector<Triple>& centring, const std::vector<Triple>& cas,
                                     float RD) {
  const Crystal c = makeCrystal(cell, ops, centring);
  const AtomTable before = makeModel(residuesAt(cas));
  const Searched s = expandAndSearch(c, before, RD);
  const double cutoff = RD > 4 ? double{RD} * RD : 100.0;

  std::map<int32_t, Vec> ca;
  for (int32_t k = 1; k <= before.NA; ++k)
    if (before.KN(k).is(" CA ")) ca[before.IG(k)] = {before.XA(k), before.YA(k), before.ZA(k)};
  Vec lo{999, 999, 999}, hi{-999, -999, -999};
  for (int32_t k = 1; k <= before.NA; ++k) {
    const Vec x{before.XA(k), before.YA(k), before.ZA(k)};
    for (size_t r = 0; r < 3; ++r) lo[r] = std::min(lo[r], x[r]), hi[r] = std::max(hi[r], x[r]);
  }
  const Vec centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};

  std::set<std::tuple<int32_t, int32_t, int>> listed;
  std::tuple<int32_t, int, int32_t> previous{0, 0, 0};
  for (const Contact& k : s.contacts) {
    const int copy = static_cast<unsigned char>(k.copyChain) - 'a';
    ASSERT_GE(copy, 0);
    ASSERT_LT(static_cast<size_t>(copy), ops.size() * centring.size());
    const Op& op = ops[static_cast<size_t>(copy) % ops.size()];
    const Triple& v = centring[static_cast<size_t>(copy) / ops.size()];
    for (size_t w = 0; w < 9; ++w) EXPECT_NEAR(k.op[w], op.R[w], 0.005);
    for (size_t w = 0; w < 3; ++w) EXPECT_NEAR(k.op[9 + w], op.T[w], 0.005);
    for (size_t w = 0; w < 3; ++w) EXPECT_NEAR(k.centring[w], v[w], 0.005);
    EXPECT_LT(k.distance, std::sqrt(cutoff) + 0.005);
    const Vec p = apply(op, v, ca.at(k.copyNumber));
    const Vec& x = ca.at(k.modelNumber);
    bool found = false;
    for (int i = -4; i <= 4 && !found; ++i)
      for (int j = -4; j <= 4 && !found; ++j)
        for (int l = -4; l <= 4 && !found; ++l) {
          const double d = std::sqrt(squaredLength(cell, {p[0] + i - x[0], p[1] + j - x[1], p[2] + l - x[2]}));
          found = std::abs(d - k.distance) < kPrintedDistanceTolerance;
        }
    EXPECT_TRUE(found) << "model " << k.modelNumber << " copy " << k.copyNumber << k.copyChain << " at "
                       << k.distance;
    EXPECT_EQ(k.modelChain, 'A');
    EXPECT_EQ(k.modelResidue, " ALA");
    listed.insert({k.modelNumber, k.copyNumber, copy});
    // Table order: model CA outer, copy entry (copy by copy, residue by residue) inner.
    const std::tuple<int32_t, int, int32_t> order{k.modelNumber, copy, k.copyNumber};
    EXPECT_LT(previous, order);
    previous = order;
  }

  size_t expected = 0;
  for (size_t copy = 0; copy < ops.size() * centring.size(); ++copy) {
    const Op& op = ops[copy % ops.size()];
    const Triple& v = centring[copy / ops.size()];
    const Vec pc = apply(op, v, centre);
    Vec shift{};
    for (size_t r = 0; r < 3; ++r) shift[r] = -std::floor(pc[r] - centre[r] + 0.5);
    for (const auto& [m, xm] : ca) {
      const Vec p = apply(op, v, xm);
      for (const auto& [k, xk] : ca) {
        Vec d{};
        for (size_t r = 0; r < 3; ++r) {
          d[r] = p[r] + shift[r] - xk[r];
          d[r] -= std::trunc(d[r]);
        }
        const double q = squaredLength(cell, d);
        const bool isListed = listed.count({k, m, static_cast<int>(copy)}) > 0;
        if (q < cutoff * (1 - 1e-4)) {
          EXPECT_TRUE(isListed) << "model " << k << " copy " << m << " of copy " << copy << " at " << std::sqrt(q);
          ++expected;
        } else if (q > cutoff * (1 + 1e-4)) {
          EXPECT_FALSE(isListed) << "model " << k << " copy " << m << " of copy " << copy;
        }
      }
    }
  }
  EXPECT_GT(expected, cas.size());  // more than the self pairs
}

std::vector<Triple> randomCAs(std::mt19937& rng, size_t n, float spread) {
  std::uniform_real_distribution<float> u(-0.1f, spread);
  std::vector<Triple> cas;
  for (size_t i = 0; i < n; ++i) cas.push_back({u(rng), u(rng), u(rng)});
  return cas;
}

TEST(Interfaces, ListedPairsAreRealDistancesToTheStatedImages) {
  std::mt19937 rng(20240611);
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    const std::vector<Op>* ops;
    const std::vector<Triple>* centring;
    float RD;
  };
  const std::vector<Op> p1 = {kIdentity};
  const Case cases[] = {
      {"P 21 21 21", {38, 45, 52, 90, 90, 90}, &kP212121, &kNoCentring, 3.5f},
      {"C 2 2 21", {30, 42, 36, 90, 90, 90}, &kC2221, &kCCentring, 6.0f},
      {"P 1 21 1", {33, 28, 41, 90, 104.5f, 90}, &kP21, &kNoCentring, 4.0f},
      {"P 1 triclinic", {25, 31, 29, 78, 96, 107}, &p1, &kNoCentring, 12.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int trial = 0; trial < 3; ++trial)
      checkAgainstIndependentGeometry(k.cell, *k.ops, *k.centring, randomCAs(rng, 25, 0.8f), k.RD);
  }
}

// The operators and centring vectors that the space-group decoding gives for a symbol.
struct DecodedGroup {
  std::vector<Op> ops;
  std::vector<Triple> centring;
};

DecodedGroup decodeGroup(const std::string& symbol, const std::array<float, 6>& cell) {
  CrystalArray A(suite::kCrystalWordsModel);
  for (int i = 0; i < 6; ++i) A(2 + i) = cell[static_cast<size_t>(i)];
  std::string KR = suite::padded(symbol, 80);
  int32_t LY = -1, LV = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(KR, LY, LV, A, MO);
  suite::Words<12> EP;
  DecodedGroup g;
  EXPECT_GT(LY, 0) << symbol;
  if (LY <= 0 || !suite::mkcent(A, LY, LV, EP)) return g;
  for (int32_t i = 1; i <= suite::symOpCount(LY); ++i) {
    const suite::SymOp op = A.symOp(i);
    g.ops.push_back({op.R, op.T});
  }
  for (int32_t w = LY + 12; w <= LV; w += 3)
    g.centring.push_back({A(w) - suite::kCentringOffset, A(w + 1) - suite::kCentringOffset,
                          A(w + 2) - suite::kCentringOffset});
  return g;
}

TEST(Interfaces, GroupsFromTheSymbolTableGiveTrueImagesAndContacts) {
  std::mt19937 rng(4711);
  struct Case {
    const char* symbol;
    std::array<float, 6> cell;
    size_t copies;
  };
  const Case cases[] = {
      {"P 21 21 21", {38, 45, 52, 90, 90, 90}, 4},   {"C 2 2 21", {30, 42, 36, 90, 90, 90}, 8},
      {"P 61", {40, 40, 70, 90, 90, 120}, 6},        {"H 3", {45, 45, 30, 90, 90, 120}, 9},
      {"I 41 2 2", {44, 44, 60, 90, 90, 90}, 16},    {"F 41 3 2", {90, 90, 90, 90, 90, 90}, 96},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.symbol);
    const DecodedGroup g = decodeGroup(k.symbol, k.cell);
    ASSERT_EQ(g.ops.size() * g.centring.size(), k.copies);
    const Crystal c = makeCrystal(k.cell, g.ops, g.centring);
    const AtomTable before = makeModel(residuesAt(randomCAs(rng, 20, 0.6f)));
    AtomTable t = before;
    std::string printed;
    Printer out(&printed);
    const Expansion e = symexp(t, decodedGroup(c), out);
    ASSERT_EQ(e.status, SymexpStatus::done);
    expectCopiesAreShiftedImages(c, before, t, e.NS);
    checkAgainstIndependentGeometry(k.cell, g.ops, g.centring, randomCAs(rng, 20, 0.6f), 3.5f);
  }
}

// ---- the binned pair search against the test of every pair ----------------------------------------

// Every pair of model CA and copy CA below the cut-off, by the plain double loop: each difference
// less its truncation, the squared length in the metric's order.
std::vector<CaPair> everyPair(const CrystalArray& A, const CaList& model, const CaList& copies, float cutoff) {
  std::vector<CaPair> pairs;
  for (size_t k = 0; k < model.size(); ++k) {
    for (size_t j = 0; j < copies.size(); ++j) {
      float dx = copies.x[j] - model.x[k];
      float dy = copies.y[j] - model.y[k];
      float dz = copies.z[j] - model.z[k];
      dx -= std::truncf(dx);
      dy -= std::truncf(dy);
      dz -= std::truncf(dz);
      const float Q = A(8) * (dx * dx) + A(9) * (dy * dy) + A(10) * (dz * dz) + A(11) * dy * dz + A(12) * dx * dz +
                      A(13) * dx * dy;
      if (Q < cutoff) pairs.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(j), Q});
    }
  }
  return pairs;
}

// The same pairs in the same order, with squared distances equal bit for bit.
void expectSamePairs(const std::vector<CaPair>& got, const std::vector<CaPair>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].model, want[i].model) << "pair " << i;
    ASSERT_EQ(got[i].copy, want[i].copy) << "pair " << i << " of model CA " << got[i].model;
    ASSERT_EQ(std::bit_cast<uint32_t>(got[i].Q), std::bit_cast<uint32_t>(want[i].Q)) << "pair " << i;
  }
}

std::vector<CaPair> searchAll(const PairSearch& s, size_t modelCount) {
  std::vector<CaPair> pairs;
  s.findPairs(0, modelCount, pairs);
  return pairs;
}

void addCa(CaList& list, const Vec& p) {
  list.x.push_back(static_cast<float>(p[0]));
  list.y.push_back(static_cast<float>(p[1]));
  list.z.push_back(static_cast<float>(p[2]));
  list.entry.push_back(static_cast<int32_t>(list.entry.size()) + 1);
}

// The metric of A(8..13) as a matrix, and its inverse by cofactors.
using Mat = testing_support::Matrix3;
Mat metricOf(const CrystalArray& A) {
  return {{{A(8), 0.5 * A(13), 0.5 * A(12)}, {0.5 * A(13), A(9), 0.5 * A(11)}, {0.5 * A(12), 0.5 * A(11), A(10)}}};
}
double metricLength(const Mat& g, const Vec& d) {
  double q = 0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) q += g[i][j] * d[i] * d[j];
  return std::sqrt(q);
}

// A model of random CAs and CAs on the cell's faces and corners, its copies under the group's
// operators and vectors each moved by whole cells up to four away (coordinates such as -3.2 or
// 4.9), and probes: copy CAs placed at whole cells plus a length just inside or outside the
// cut-off from a model CA, along the reciprocal axes (where a short length reaches farthest along
// one edge) and in random directions, and whole cells plus a hair from one.
struct PairCase {
  CaList model, copies;
};

PairCase makePairCase(std::mt19937& rng, const Crystal& c, const DecodedGroup& g, float cutoff) {
  PairCase p;
  std::uniform_real_distribution<double> u(-0.1, 1.1);
  std::uniform_int_distribution<int> cells(-4, 4);
  for (int i = 0; i < 60; ++i) addCa(p.model, {u(rng), u(rng), u(rng)});
  const float edges[] = {0.0f, 1.0e-7f, std::nextafter(1.0f, 0.0f), 1.0f, -1.0e-7f, 0.5f};
  for (const float ex : edges)
    for (const float ey : {0.0f, 0.9999999f, 0.31f})
      p.model.x.push_back(ex), p.model.y.push_back(ey), p.model.z.push_back(edges[(p.model.size() * 7) % 6]),
          p.model.entry.push_back(static_cast<int32_t>(p.model.entry.size()) + 1);
  for (size_t v = 0; v < g.centring.size(); ++v) {
    for (const Op& op : g.ops) {
      const Vec shift{double(cells(rng)), double(cells(rng)), double(cells(rng))};
      for (size_t k = 0; k < p.model.size(); ++k) {
        const Vec image = apply(op, g.centring[v], {p.model.x[k], p.model.y[k], p.model.z[k]});
        addCa(p.copies, {image[0] + shift[0], image[1] + shift[1], image[2] + shift[2]});
      }
    }
  }
  const Mat metric = metricOf(c.A), inverse = testing_support::inverse(metric);
  const double R = std::sqrt(double{cutoff});
  std::uniform_int_distribution<size_t> pick(0, p.model.size() - 1);
  std::normal_distribution<double> normal;
  for (int probe = 0; probe < 400; ++probe) {
    const size_t k = pick(rng);
    Vec dir{};
    if (probe % 2 == 0) {
      const size_t axis = static_cast<size_t>(probe / 2) % 3;
      const double sign = probe % 4 == 0 ? 1.0 : -1.0;
      for (size_t r = 0; r < 3; ++r) dir[r] = sign * inverse[r][axis];
    } else {
      dir = {normal(rng), normal(rng), normal(rng)};
    }
    const double factors[] = {0.9999, 0.99999, 1.0, 1.00001, 0.7, 1e-6};
    const double length = R * factors[static_cast<size_t>(probe) % 6];
    const double scale = length / metricLength(metric, dir);
    const Vec whole{double(cells(rng)), double(cells(rng)), double(cells(rng))};
    addCa(p.copies, {p.model.x[k] + whole[0] + dir[0] * scale, p.model.y[k] + whole[1] + dir[1] * scale,
                     p.model.z[k] + whole[2] + dir[2] * scale});
  }
  return p;
}

struct PairSearchCase {
  const char* symbol;
  std::array<float, 6> cell;
  float RD;
};

const PairSearchCase kPairSearchCases[] = {
    {"P 1", {52, 61, 57, 72, 101, 113}, 3.5f},         {"P 1", {52, 61, 57, 72, 101, 113}, 6.0f},
    {"P 1 21 1", {48, 39, 57, 90, 117, 90}, 3.5f},     {"P 1 21 1", {48, 39, 57, 90, 117, 90}, 6.0f},
    {"P 61", {58, 58, 75, 90, 90, 120}, 3.5f},          {"P 61", {58, 58, 75, 90, 90, 120}, 6.0f},
    {"P 21 3", {47, 47, 47, 90, 90, 90}, 3.5f},         {"P 21 3", {47, 47, 47, 90, 90, 90}, 6.0f},
    {"C 2 2 21", {44, 52, 49, 90, 90, 90}, 3.5f},       {"C 2 2 21", {44, 52, 49, 90, 90, 90}, 6.0f},
    {"P 21 21 21", {610, 690, 770, 90, 90, 90}, 6.0f},  // more bins than allowed: wider ones
};

TEST(InterfacePairs, BinnedSearchFindsEveryPairOfTheFullTestInOrder) {
  std::mt19937 rng(1789);
  for (const PairSearchCase& k : kPairSearchCases) {
    SCOPED_TRACE(testing::Message() << k.symbol << " RD " << k.RD);
    const DecodedGroup g = decodeGroup(k.symbol, k.cell);
    ASSERT_FALSE(g.ops.empty());
    const Crystal c = makeCrystal(k.cell, g.ops, g.centring);
    const float cutoff = contactCutoff(k.RD);
    for (int trial = 0; trial < 3; ++trial) {
      const PairCase p = makePairCase(rng, c, g, cutoff);
      const PairSearch search(decodedCell(c), p.model, p.copies, cutoff);
      ASSERT_TRUE(search.binned());
      EXPECT_LT(search.candidatesPerModelCa(), 0.5 * static_cast<double>(p.copies.size()));
      const std::vector<CaPair> want = everyPair(c.A, p.model, p.copies, cutoff);
      EXPECT_GT(want.size(), 150u);  // the probes inside the cut-off at least
      expectSamePairs(searchAll(search, p.model.size()), want);
      // Runs of model CAs, searched apart and on several threads, give the same pairs.
      const size_t perRun = 7, runs = (p.model.size() + perRun - 1) / perRun;
      std::vector<std::vector<CaPair>> found(runs);
      suite::parallelFor(static_cast<int32_t>(runs), 4, [&](int32_t r) {
        const size_t first = static_cast<size_t>(r) * perRun;
        search.findPairs(first, std::min(p.model.size(), first + perRun), found[static_cast<size_t>(r)]);
      });
      std::vector<CaPair> joined;
      for (const auto& f : found) joined.insert(joined.end(), f.begin(), f.end());
      expectSamePairs(joined, want);
    }
  }
}

TEST(InterfacePairs, ReachCoversTheReciprocalEdgeAndLittleMore) {
  // |a*| = b c sin α / V, from the cell alone; a length below R reaches at most R |a*| along a.
  for (const PairSearchCase& k : kPairSearchCases) {
    SCOPED_TRACE(testing::Message() << k.symbol << " RD " << k.RD);
    const Crystal c = makeCrystal(k.cell, {kIdentity}, kNoCentring);
    const double rad = M_PI / 180.0;
    const double a = k.cell[0], b = k.cell[1], cc = k.cell[2];
    const double ca = std::cos(k.cell[3] * rad), cb = std::cos(k.cell[4] * rad), cg = std::cos(k.cell[5] * rad);
    const double V = a * b * cc * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const std::array<double, 3> reciprocal{b * cc * std::sin(k.cell[3] * rad) / V,
                                           a * cc * std::sin(k.cell[4] * rad) / V,
                                           a * b * std::sin(k.cell[5] * rad) / V};
    const float cutoff = contactCutoff(k.RD);
    const auto reach = axisReach(decodedCell(c), cutoff);
    ASSERT_TRUE(reach.has_value());
    for (size_t i = 0; i < 3; ++i) {
      const double least = std::sqrt(double{cutoff}) * reciprocal[i];
      EXPECT_GE((*reach)[i], least * (1 + 1e-3)) << "axis " << i;
      EXPECT_LE((*reach)[i], least * 1.02 + 2e-4) << "axis " << i;
    }
  }
  // A flat cell (γ = α + β) and a cut-off that is not a number have no reach.
  EXPECT_FALSE(axisReach(decodedCell(makeCrystal({40, 40, 40, 60, 60, 120}, {kIdentity}, kNoCentring)), 100.0f).has_value());
  EXPECT_FALSE(axisReach(decodedCell(makeCrystal(kCubic40, {kIdentity}, kNoCentring)),
                         std::numeric_limits<float>::infinity()).has_value());
  EXPECT_FALSE(axisReach(decodedCell(makeCrystal(kCubic40, {kIdentity}, kNoCentring)),
                         std::numeric_limits<float>::quiet_NaN()).has_value());
}

TEST(InterfacePairs, WithoutUsableBinsEveryPairIsTested) {
  std::mt19937 rng(99);
  const DecodedGroup g = decodeGroup("P 21 21 21", {47, 47, 47, 90, 90, 90});
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    float RD;
    float x;  // x of the first model CA
    float copyY;  // y of the last copy CA
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"a bin would be narrower than the reach", {25, 47, 47, 90, 90, 90}, 3.5f, 0.2f, 0.3f},
      {"a CA beyond a thousand cells", {47, 47, 47, 90, 90, 90}, 3.5f, 1200.25f, 0.3f},
      {"a CA beyond 2^23 cells", {47, 47, 47, 90, 90, 90}, 3.5f, 1.0e8f, 0.3f},
      {"a copy CA that is not a number", {47, 47, 47, 90, 90, 90}, 6.0f, 0.2f, nan},
      {"a flat cell", {47, 47, 47, 60, 60, 120}, 3.5f, 0.2f, 0.3f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Crystal c = makeCrystal(k.cell, g.ops, g.centring);
    const float cutoff = contactCutoff(k.RD);
    PairCase p = makePairCase(rng, c, g, cutoff);
    p.model.x[0] = k.x;
    p.copies.y.back() = k.copyY;
    const PairSearch search(decodedCell(c), p.model, p.copies, cutoff);
    EXPECT_FALSE(search.binned());
    expectSamePairs(searchAll(search, p.model.size()), everyPair(c.A, p.model, p.copies, cutoff));
  }
}

TEST(Interfaces, ListingAndMarksAreTheSameOnOneThreadAndOnSeveralWhenEveryPairIsTested) {
  // One CA far beyond the cell takes the search of every pair: 1,500 CAs and four copies, 9
  // million pairs, searched in many runs and on several threads.
  const Crystal c = makeCrystal({90, 90, 90, 90, 90, 90}, kP212121, kNoCentring);
  std::mt19937 rng(5);
  std::vector<Triple> cas = randomCAs(rng, 1500, 1.0f);
  cas[700] = {1500.3f, 0.2f, 0.4f};
  const AtomTable model = makeModel(residuesAt(cas));
  expectTheSameOnOneThreadAndOnEight(c, model);
}

// ---- extension of the marks --------------------------------------------------------------------

// A table of three residues of five entries and `copies` copies of it (entries 16 ..), exactly
// as large as it needs to be, with the characteristic V of each model residue.
struct ExtensionCase {
  AtomTable t;
  Column<float> CV;
  int32_t NS;
};

ExtensionCase extensionTable(const std::array<float, 3>& cv, int copies) {
  const int32_t NS = 15 * (copies + 1);
  ExtensionCase e{makeModel(residuesAt({{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}}), NS),
                  Column<float>(NS), NS};
  for (int32_t k = 1; k <= 15; ++k) e.CV(k) = cv[static_cast<size_t>((k - 1) / 5)];
  for (int32_t k = 16; k <= NS; ++k) e.t.OC(k) = 3.0f;
  return e;
}

std::vector<float> copyMarks(const ExtensionCase& e) {
  std::vector<float> out;
  for (int32_t k = 16; k <= e.NS; ++k) out.push_back(e.t.OC(k));
  return out;
}

TEST(Interfaces, ExtensionRunsForwardUntilTheCharacteristicVDrops) {
  // Residue 2 falls 0.2 below residue 1 (the mark runs on), residue 3 falls 0.4 below residue 2
  // (it stops there).
  ExtensionCase e = extensionTable({1.0f, 0.8f, 0.4f}, 2);
  e.t.OC(16 + 2) = 1.0f;  // an entry in the middle of residue 1 of copy a
  extendMarks(e.t, e.NS, e.CV);
  const float x = 3.0f, m = 1.0f;
  EXPECT_EQ(copyMarks(e), (std::vector<float>{x, x, m, m, m, m, m, m, m, m, x, x, x, x, x,  // copy a
                                              x, x, x, x, x, x, x, x, x, x, x, x, x, x, x}));
  for (int32_t k = 1; k <= 15; ++k) EXPECT_EQ(e.t.OC(k), 1.0f);  // the model is not touched
}

TEST(Interfaces, ExtensionRunsIntoTheNextCopyAfterALowLastResidue) {
  // The last residue's V (0.0) is below 0.3: a mark on it runs into residue 1 of the next copy
  // and on until residue 2, which lies 0.4 below residue 1.
  ExtensionCase e = extensionTable({0.5f, 0.1f, 0.0f}, 2);
  e.t.OC(16 + 11) = 1.0f;  // residue 3 of copy a
  extendMarks(e.t, e.NS, e.CV);
  const float x = 3.0f, m = 1.0f;
  EXPECT_EQ(copyMarks(e), (std::vector<float>{x, x, x, x, x, x, x, x, x, x, x, m, m, m, m,
                                              m, m, m, m, m, x, x, x, x, x, x, x, x, x, x}));
}

TEST(Interfaces, ExtensionFromTheLastEntryStaysInsideTheTable) {
  ExtensionCase e = extensionTable({0.0f, 0.0f, 0.0f}, 1);
  e.t.OC(e.NS - 1) = 1.0f;
  extendMarks(e.t, e.NS, e.CV);  // would mark NS + 1; the table ends at NS
  EXPECT_EQ(e.t.OC(e.NS), 1.0f);
  EXPECT_EQ(e.t.capacity(), e.NS);
}

TEST(Interfaces, AMarkIsAnOccupancyThatRoundsToOne) {
  const std::pair<float, bool> cases[] = {{0.5f, true}, {0.7f, true}, {1.0f, true}, {1.49f, true},
                                          {0.49f, false}, {1.5f, false}, {3.0f, false}, {0.0f, false}};
  for (const auto& [oc, extends] : cases) {
    SCOPED_TRACE(oc);
    ExtensionCase e = extensionTable({1.0f, 1.0f, 1.0f}, 1);
    e.t.OC(16) = oc;
    extendMarks(e.t, e.NS, e.CV);
    EXPECT_EQ(e.t.OC(17), extends ? 1.0f : 3.0f);
    EXPECT_EQ(e.t.OC(e.NS), extends ? 1.0f : 3.0f);
  }
}

// ---- the whole mode and the symfile ----------------------------------------------------------------

struct SymfileRun {
  IntfacStatus status;
  std::string printed;
  std::vector<std::string> file;
};

SymfileRun runIntfac(const Crystal& c, AtomTable t, const Column<float>& CV, float RD, int32_t LIMOCC,
                     const std::string& name) {
  SymfileRun r{};
  Printer out(&r.printed);
  r.status = intfac(t, CV, decodedGroup(c), decodedCell(c), RD, LIMOCC, kKZ, name, out);
  r.file = readLines(name);
  return r;
}

TEST(Interfaces, SymfileHoldsTheModelAndTheMarkedPartsOfTheCopies) {
  ScratchFolder folder;
  // Two residues 20 Å apart in P 21 21 21 with a 40 Å cell: the copies' CAs meet the model only
  // through copy a, whose two residues are marked; copies b .. d stay unmarked.
  const Crystal c = makeCrystal(kCubic40, kP212121, kNoCentring);
  const AtomTable model = makeModel(residuesAt({{0.1f, 0.1f, 0.1f}, {0.6f, 0.1f, 0.1f}}));
  // The V falls 0.5 after each residue: the marks of copy a do not run on.
  Column<float> CV(suite::kMaxAtoms);
  for (int32_t k = 1; k <= 10; ++k) CV(k) = k <= 5 ? 1.0f : 0.5f;
  struct Case { int32_t LIMOCC; size_t records; };
  for (const Case k : {Case{2, 20}, Case{5, 50}}) {
    SCOPED_TRACE(k.LIMOCC);
    const std::string name = folder.file("xsym.pdb");
    const SymfileRun r = runIntfac(c, model, CV, 3.5f, k.LIMOCC, name);
    ASSERT_EQ(r.status, IntfacStatus::done);
    ASSERT_EQ(r.file.size(), 1 + k.records);
    EXPECT_EQ(r.file[0], kKZ.substr(0, 55) + "P 1");
    std::map<char, int> perChain;
    for (size_t i = 1; i < r.file.size(); ++i) {
      const std::string& rec = r.file[i];
      ASSERT_EQ(rec.size(), 66u);
      const char chain = rec[21];
      ++perChain[chain];
      const float occupancy = field(rec, 55, 6);
      const float b = field(rec, 61, 6);
      if (chain == 'A') {
        EXPECT_EQ(occupancy, 0.7f) << rec;
        EXPECT_EQ(b, 20.0f);
      } else {
        EXPECT_EQ(occupancy, chain == 'a' ? 1.0f : 3.0f) << rec;
        EXPECT_EQ(b, 2.0f);
      }
    }
    EXPECT_EQ(perChain['A'], 10);
    EXPECT_EQ(perChain['a'], 10);
    EXPECT_EQ(perChain['b'], k.LIMOCC == 5 ? 10 : 0);
    // The first record after the CRYST1 line: entry 1 (N of residue 1), orthogonal Å.
    EXPECT_EQ(r.file[1], "ATOM      1  N   ALA A   1       3.600   4.000   4.000  0.70 20.00");
  }
}

TEST(Interfaces, EmptyModelWritesTheCrystRecordAlone) {
  ScratchFolder folder;
  const Crystal c = makeCrystal(kCubic40, kP212121, kNoCentring);
  const std::string name = folder.file("sym.pdb");
  const SymfileRun r = runIntfac(c, AtomTable(), Column<float>(suite::kMaxAtoms), 3.5f, 5, name);
  ASSERT_EQ(r.status, IntfacStatus::done);
  EXPECT_EQ(r.file, std::vector<std::string>{kKZ.substr(0, 55) + "P 1"});
  EXPECT_EQ(splitLines(r.printed).size(), 4u * 7u);
}

TEST(Interfaces, AnExistingSymfileIsReplaced) {
  ScratchFolder folder;
  const std::string name = folder.file("xsym.pdb");
  std::ofstream(name) << "old contents\nand more\n";
  const Crystal c = makeCrystal(kCubic40, {kIdentity}, kNoCentring);
  const SymfileRun r = runIntfac(c, makeModel(residuesAt({{0.1f, 0.1f, 0.1f}})), Column<float>(suite::kMaxAtoms),
                                 3.5f, 2, name);
  ASSERT_EQ(r.status, IntfacStatus::done);
  EXPECT_EQ(r.file.size(), 11u);
  EXPECT_EQ(r.file[0].size(), 58u);
}

TEST(Interfaces, ASymfileThatCannotBeCreatedIsAFailure) {
  ScratchFolder folder;
  const Crystal c = makeCrystal(kCubic40, {kIdentity}, kNoCentring);
  const SymfileRun r = runIntfac(c, makeModel(residuesAt({{0.1f, 0.1f, 0.1f}})), Column<float>(suite::kMaxAtoms),
                                 3.5f, 2, folder.file("missing/xsym.pdb"));
  EXPECT_EQ(r.status, IntfacStatus::symfileNotCreated);
}

TEST(Interfaces, ExtendedMarksReachTheSymfile) {
  // A level characteristic V of 0.0 (none computed): the marks of copy a, which the contacts
  // mark in full, run on through copy b, which meets the model nowhere.
  ScratchFolder folder;
  const Crystal c = makeCrystal({30, 30, 30, 90, 90, 90}, kP21, kNoCentring);
  const AtomTable model = makeModel(residuesAt({{0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}, {0.5f, 0.1f, 0.1f}}));
  Column<float> CV(suite::kMaxAtoms);
  for (int32_t k = 1; k <= 15; ++k) CV(k) = 0.0f;
  const std::string name = folder.file("esym.pdb");
  const SymfileRun level = runIntfac(c, model, CV, 3.5f, 2, name);
  ASSERT_EQ(level.status, IntfacStatus::done);
  EXPECT_EQ(level.file.size(), 1u + 15u * 3u);
  // A V that falls 0.5 after residue 1 and stays at 0.5: the marks stop at the end of copy a.
  for (int32_t k = 1; k <= 5; ++k) CV(k) = 1.0f;
  for (int32_t k = 6; k <= 15; ++k) CV(k) = 0.5f;
  const SymfileRun steep = runIntfac(c, model, CV, 3.5f, 2, name);
  ASSERT_EQ(steep.status, IntfacStatus::done);
  size_t copyB = 0;
  for (size_t i = 1; i < steep.file.size(); ++i) copyB += steep.file[i][21] == 'b' ? 1 : 0;
  EXPECT_EQ(copyB, 0u);
  EXPECT_EQ(steep.file.size(), 1u + 15u * 2u);
}

TEST(Interfaces, ALargeModelInAGroupWithManyOperatorsIsNotRefused) {
  // 2,500 main-chain atoms in a group of 24 operators and 4 centring vectors: 242,500 entries,
  // beyond the loader's 100,000.
  ScratchFolder folder;
  std::vector<Op> ops;
  for (int i = 0; i < 24; ++i) ops.push_back({{0, 1, 0, 0, 0, 1, 1, 0, 0}, {0.25f * (i % 4), 0.5f, 0.75f}});
  ops[0] = kIdentity;
  const std::vector<Triple> vectors = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
  const Crystal c = makeCrystal({400, 400, 400, 90, 90, 90}, ops, vectors);
  std::vector<Triple> cas;
  for (int i = 0; i < 500; ++i) cas.push_back({0.001f * i, 0.3f, 0.2f + 0.0005f * i});
  const SymfileRun r =
      runIntfac(c, makeModel(residuesAt(cas)), Column<float>(suite::kMaxAtoms), 3.5f, 5, folder.file("bigsym.pdb"));
  ASSERT_EQ(r.status, IntfacStatus::done);
  EXPECT_EQ(r.file.size(), 1u + 242500u);
  EXPECT_EQ(r.file.back().substr(0, 11), "ATOM 242500");
}

}  // namespace
}  // namespace lattrin
