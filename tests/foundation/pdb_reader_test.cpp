/*
 * Tests the PDB reader `pdbinp` by writing fixed-column records to a per-test temporary file,
 * loading it through the fixture, and checking the atom table, the `ScaleMatrix`, the reader
 * state, the printed text and the `PdbLoad` result. `put`, `atomRecord`, `cryst1` and `scale`
 * build 80-column records. `Orthogonaliser` supplies cell geometry in double precision, computed
 * apart from the reader, against which the fractions are checked. The `PdbReaderState` and the
 * atom table outlive each load within a test, so a test can see what one call leaves for the next.
 * The last tests load real structure files under `TEST_DATA_DIR` and compare the result with
 * coordinates read straight from those files.
 */
#include "foundation/pdb_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "foundation/elements.hpp"
#include "foundation/record_io.hpp"

namespace suite {
namespace {

// ---- building PDB records ----------------------------------------------------------------

// Writes `text` into `record` from column `col` (1-based).
void put(std::string& record, int col, std::string_view text) {
  // The column is 1-based, so the index is col - 1. Replacing exactly text.size() characters keeps
  // the record at 80 columns; for example, put(r, 31, "  5000") overwrites indices 30 to 35 only.
  record.replace(static_cast<size_t>(col - 1), text.size(), text);
}

// The defaults describe one ALA C-alpha in chain A at the origin, with occupancy 1.00 and blank
// element columns, so the element has to come from the name.
struct AtomLine {
  std::string name = " CA ";
  char alternate = ' ';
  std::string residue = "ALA";
  char chain = 'A';
  int residueNumber = 1;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  std::string occupancy = "  1.00";
  std::string element = "  ";
  std::string kind = "ATOM  ";
};

// The serial number is always 1 and the B field always 20.00, which is why the tests expect BV to
// be 20. r[16] is column 17 (the alternate location) and r[21] is column 22 (the chain).
std::string atomRecord(const AtomLine& a) {
  std::string r(80, ' ');
  put(r, 1, a.kind);
  put(r, 7, formatInt(1, 5));
  put(r, 13, a.name);
  r[16] = a.alternate;
  put(r, 18, a.residue);
  r[21] = a.chain;
  put(r, 23, formatInt(a.residueNumber, 4));
  put(r, 31, formatFixed(a.x, 8, 3));
  put(r, 39, formatFixed(a.y, 8, 3));
  put(r, 47, formatFixed(a.z, 8, 3));
  put(r, 55, a.occupancy);
  put(r, 61, formatFixed(20.0f, 6, 2));
  put(r, 77, a.element);
  return r;
}

// Edges are written as 9.3 fields at columns 7, 16 and 25, and angles as 7.2 fields at 34, 41 and
// 48. The space group is always P 1.
std::string cryst1(float a, float b, float c, float alpha, float beta, float gamma) {
  std::string r(80, ' ');
  put(r, 1, "CRYST1");
  put(r, 7, formatFixed(a, 9, 3));
  put(r, 16, formatFixed(b, 9, 3));
  put(r, 25, formatFixed(c, 9, 3));
  put(r, 34, formatFixed(alpha, 7, 2));
  put(r, 41, formatFixed(beta, 7, 2));
  put(r, 48, formatFixed(gamma, 7, 2));
  put(r, 56, "P 1");
  return r;
}

std::string scale(int n, float r1, float r2, float r3, float translation) {
  std::string r(80, ' ');
  put(r, 1, "SCALE" + std::to_string(n));
  put(r, 11, formatFixed(r1, 10, 6));
  put(r, 21, formatFixed(r2, 10, 6));
  put(r, 31, formatFixed(r3, 10, 6));
  put(r, 46, formatFixed(translation, 10, 5));
  return r;
}

// A 10 x 20 x 30 box at right angles, so a fraction is simply the coordinate over the edge: x = 5
// gives 0.5.
const std::string kBox = cryst1(10.0f, 20.0f, 30.0f, 90.0f, 90.0f, 90.0f);

// ---- an independent cell geometry in double precision ------------------------------------

// The fractional-to-orthogonal matrix of a cell (a along x, b in the xy plane), upper
// triangular, row-major.
struct Orthogonaliser {
  // Zero-initialised so that the lower triangle stays zero; apply and inverse both rely on that.
  double m[3][3] = {};
  Orthogonaliser(double a, double b, double c, double alpha, double beta, double gamma) {
    const double d = std::numbers::pi / 180.0;
    const double ca = std::cos(alpha * d), cb = std::cos(beta * d);
    const double cg = std::cos(gamma * d), sg = std::sin(gamma * d);
    // The volume factor sqrt(1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ) is 1 for right angles,
    // and the value under the root is negative for angles that leave no volume.
    const double v = std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    // Together these make a run along x, put b at angle gamma in the xy plane, and give c the
    // components that alpha and beta require. For kBox the off-diagonal entries are only rounding
    // noise from cos 90°, which is near zero.
    m[0][0] = a;
    m[0][1] = b * cg;
    m[0][2] = c * cb;
    m[1][1] = b * sg;
    m[1][2] = c * (ca - cb * cg) / sg;
    m[2][2] = c * v / sg;
  }
  // Multiplies the upper-triangular matrix by the fraction vector and skips the zero entries. For
  // kBox, (0.5, 0.5, 0.5) gives (5, 10, 15).
  std::array<double, 3> apply(double f1, double f2, double f3) const {
    return {m[0][0] * f1 + m[0][1] * f2 + m[0][2] * f3, m[1][1] * f2 + m[1][2] * f3,
            m[2][2] * f3};
  }
  // The inverse (orthogonal to fractional), row-major.
  std::array<double, 9> inverse() const {
    // Closed-form inverse of an upper-triangular matrix: the diagonal is the reciprocals, and the
    // corner is (pu - qs)/(asw). The lower triangle stays zero, as the rebuilt scale matrix is
    // expected to.
    const double a = m[0][0], p = m[0][1], q = m[0][2], s = m[1][1], u = m[1][2], w = m[2][2];
    return {1.0 / a, -p / (a * s), (p * u - q * s) / (a * s * w),
            0.0,     1.0 / s,      -u / (s * w),
            0.0,     0.0,          1.0 / w};
  }
};

// ---- the fixture -------------------------------------------------------------------------

class PdbReader : public ::testing::Test {
protected:
  // The path is named after the test, so no two tests share a file.
  void SetUp() override {
    path = ::testing::TempDir() + "pdb_reader_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdb";
    // Any scale entry the reader left unset would show up as -7 in the expectations.
    PB.w.fill(-7.0f);  // whatever PB held before must not matter
  }
  // std::remove's result is ignored; in tests that never write `path`, the call simply fails.
  void TearDown() override { std::remove(path.c_str()); }

  // Opened with trunc so that each load replaces the previous file. Binary mode writes a '\r'
  // inside a record unchanged.
  void write(const std::vector<std::string>& lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) file << l << '\n';
  }
  PdbLoad load(const std::vector<std::string>& lines, int32_t mode = 0,
               int32_t MAXAT = kMaxAtoms) {
    write(lines);
    return loadFile(path, mode, MAXAT);
  }
  // `printed` is cleared so that each call's output is compared on its own. The mode goes in
  // through JD, which pdbinp takes by reference and the tests read back afterwards.
  PdbLoad loadFile(const std::string& name, int32_t mode = 0, int32_t MAXAT = kMaxAtoms) {
    printed.clear();
    JD = mode;
    return pdbinp(name, KE, MAXAT, PB, t, JD, state, out);
  }
  // Rebuilds the text the reader prints when a load fails; KB is the two-character element text
  // shown in it.
  static std::string badElement(std::string_view KB) {
    return "\n ** Bad element type " + std::string(KB) + " in ATOM or HETATOM record **\n\n";
  }
  // formatInt(n, 6) right-justifies the count in six columns: 3 gives "     3".
  std::string countLine(int n) const {
    return "\n" + formatInt(n, 6) + " Atoms read from PDB format file " + path + "\n\n";
  }

  std::string path;
  const ElementTable KE = elementTable();
  ScaleMatrix PB;
  // Only 50 entries, fewer than kMaxAtoms, so the capacity tests can also use a table smaller than
  // the limit passed in.
  AtomTable t{50};
  // Not reset between loads within a test, so a cell read by one call is still there for the next.
  PdbReaderState state;
  std::string printed;
  // Everything the reader prints is collected in `printed`.
  Printer out{&printed};
  int32_t JD = 0;
};

// ---- the element table --------------------------------------------------------------------

TEST(ElementTable, HoldsTheNinetyFourSymbolsByAtomicNumber) {
  // Built without the fixture, since only the table is under test.
  const ElementTable KE = elementTable();
  struct Known { int32_t Z; const char* symbol; };
  const Known known[] = {{1, " H"},  {2, "HE"},  {6, " C"},  {7, " N"},  {8, " O"},
                         {11, "NA"}, {16, " S"}, {20, "CA"}, {26, "FE"}, {30, "ZN"},
                         {53, " I"}, {74, " W"}, {80, "HG"}, {92, " U"}, {94, "PU"}};
  for (const auto& k : known) {
    SCOPED_TRACE(k.symbol);
    EXPECT_TRUE(KE(k.Z).is(k.symbol));
    EXPECT_EQ(KE.atomicNumber(ElementSymbol(k.symbol)), k.Z);
  }
  std::set<std::string> distinct;
  for (int32_t Z = 1; Z <= kElementCount; ++Z) {
    const std::string s = KE(Z).str();
    distinct.insert(s);
    // A one-letter symbol is stored blank-first, as " C", so the second character is never blank.
    EXPECT_NE(s[1], ' ') << Z;  // one-letter symbols stand right-justified
    for (char c : s) EXPECT_TRUE(c == ' ' || (c >= 'A' && c <= 'Z')) << Z;
  }
  // All 94 symbols are distinct.
  EXPECT_EQ(distinct.size(), 94u);
  // Each of these gives 0: a left-justified symbol, a symbol that is not in the table (" D",
  // "AM"), blanks, and lower case, because the lookup itself does no case folding.
  for (const char* absent : {"C ", " D", "  ", "AM", "fe"})
    EXPECT_EQ(KE.atomicNumber(ElementSymbol(absent)), 0) << absent;
}

// ---- element derivation --------------------------------------------------------------------

struct ElementCase {
  const char* what;
  const char* name;     // columns 13-16
  const char* residue;  // columns 18-20
  const char* element;  // columns 77-78
  // A value of 0 means the case is expected to fail the load with the message for KB.
  int32_t Z;            // 0: the load fails
  const char* KB;       // shown by the failure message
};

TEST_F(PdbReader, ElementFromColumns77To78OrTheAtomName) {
  // The cases expect the following. Element columns are upper-cased and a leading digit is
  // ignored. Blank columns fall back to the name, where " CA " is carbon but "CA  " is calcium.
  // Water residues give oxygen whatever the columns hold. Symbols that are not in the table fail.
  const ElementCase cases[] = {
      {"element columns", " CA ", "ALA", " C", 6, ""},
      {"two-letter element", "FE  ", "HEM", "FE", 26, ""},
      {"lower-case element", "FE  ", "HEM", "fe", 26, ""},
      {"mixed-case element", "FE  ", "HEM", "Fe", 26, ""},
      {"second character raised", " CA ", "ALA", " c", 6, ""},
      {"digit first in the element columns", " CA ", "ALA", "1C", 6, ""},
      {"carbon alpha from the name", " CA ", "ALA", "  ", 6, ""},
      {"calcium from the name", "CA  ", " CA", "  ", 20, ""},
      {"lower-case name", "ca  ", " CA", "  ", 20, ""},
      {"digit before H in the name", "1HB ", "ALA", "  ", 1, ""},
      {"element columns win over the name", "CA  ", "ALA", " N", 7, ""},
      {"water HOH", " O  ", "HOH", "NA", 8, ""},
      {"water H2O", "OW  ", "H2O", "  ", 8, ""},
      {"water OH2", " H1 ", "OH2", " H", 8, ""},
      {"left-justified carbon", " CA ", "ALA", "C ", 0, "C "},
      {"deuterium", " D  ", "ALA", " D", 0, " D"},
      {"deuterium from the name", " D1 ", "ALA", "  ", 0, " D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AtomLine a;
    a.name = c.name;
    a.residue = c.residue;
    a.element = c.element;
    // Each case is a fresh file holding kBox and the one atom.
    const PdbLoad r = load({kBox, atomRecord(a)});
    if (c.Z == 0) {
      EXPECT_EQ(r.end, PdbLoadEnd::loadFailed);
      // Every failure leaves NA at -1.
      EXPECT_EQ(t.NA, -1);
      EXPECT_EQ(printed, badElement(c.KB));
    } else {
      ASSERT_EQ(r.end, PdbLoadEnd::loaded);
      ASSERT_EQ(t.NA, 1);
      // With occupancy 1.00 the expected OC equals Z, so Z is read back through OC.
      EXPECT_FLOAT_EQ(t.OC(1), static_cast<float>(c.Z));  // occupancy 1.00
      // The name is kept exactly as written, even when it was lower case.
      EXPECT_TRUE(t.KN(1).is(c.name));                    // the name as it stands
    }
  }
}

TEST_F(PdbReader, OccupancyTimesAtomicNumberAndBlankOccupancy) {
  AtomLine iron;
  iron.name = "FE  ";
  iron.element = "FE";
  iron.occupancy = "  0.50";
  AtomLine blank;
  blank.name = " N  ";
  blank.occupancy = "      ";
  // "    25" is read as 0.25, and 0.25 × 8 for oxygen gives the 2.0 checked below.
  AtomLine implied;  // digits without a point take two decimals
  implied.name = " O  ";
  implied.occupancy = "    25";
  ASSERT_EQ(load({kBox, atomRecord(iron), atomRecord(blank), atomRecord(implied)}).end,
            PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 3);
  // 0.50 × 26 for iron gives 13.
  EXPECT_FLOAT_EQ(t.OC(1), 13.0f);
  // Blank occupancy is read as zero.
  EXPECT_EQ(t.OC(2), 0.0f);
  EXPECT_FLOAT_EQ(t.OC(3), 2.0f);
  EXPECT_FLOAT_EQ(t.BV(1), 20.0f);
}

TEST_F(PdbReader, FieldsOfTheAtomRecord) {
  AtomLine a;
  a.name = " CB ";
  a.residue = "SER";
  a.chain = 'Q';
  a.residueNumber = -12;
  a.kind = "HETATM";
  a.x = 1.0f;
  a.y = 2.0f;
  a.z = 3.0f;
  std::string record = atomRecord(a);
  // Overwrites column 21 between the residue and the chain; a load that read it would fail or
  // change the residue.
  put(record, 21, "X");     // column 21 is not read
  put(record, 27, "B");     // nor the insertion code
  // Together with the blanks written into columns 37-38 below, the x field of columns 31-38 reads
  // "  5000  ".
  put(record, 31, "  5000");  // x: digits without a point take three decimals: 5.000
  put(record, 37, "  ");
  ASSERT_EQ(load({kBox, record}).end, PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 1);
  EXPECT_TRUE(t.KV(1).is("SER"));
  EXPECT_EQ(t.KI(1), 'Q');
  EXPECT_EQ(t.IG(1), -12);
  // Both are expected to hold the residue number as read, -12.
  EXPECT_EQ(t.JC(1), -12);
  EXPECT_EQ(t.ID(1), 0);
  EXPECT_TRUE(t.KN(1).is(" CB "));
  // y = 2 / 20 and z = 3 / 30 in the box give the 0.1 values below.
  EXPECT_NEAR(t.XA(1), 0.5f, 1e-6f);  // 5 Å of a = 10
  EXPECT_NEAR(t.YA(1), 0.1f, 1e-6f);
  EXPECT_NEAR(t.ZA(1), 0.1f, 1e-6f);
  EXPECT_EQ(t.KO(1), FixedText<16>{});  // the label is written only in label mode
}

TEST_F(PdbReader, TabsAndOtherControlCharactersCountAsBlanks) {
  AtomLine a;
  a.x = 2.5f;
  std::string record = atomRecord(a);
  // The tab in column 16 must come back as a blank, so the name still compares equal to " CA ".
  record[15] = '\t';  // column 16 of the atom name " CA "
  record[30] = '\t';  // inside the x field, before its digits
  record[60] = '\r';  // inside the B field, before its digits
  std::string cell = kBox;
  // The first character of the 9.3 field "   10.000", so a is still read as 10.
  cell[6] = '\t';     // inside the a field
  ASSERT_EQ(load({cell, record}).end, PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 1);
  EXPECT_TRUE(t.KN(1).is(" CA "));
  EXPECT_NEAR(t.XA(1), 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(t.BV(1), 20.0f);
  EXPECT_EQ(state.C(1), 10.0f);
}

// ---- alternate locations and label mode ----------------------------------------------------

TEST_F(PdbReader, OnlyBlankOrAAlternateLocationsAreLoaded) {
  std::vector<std::string> lines{kBox};
  for (char alt : {' ', 'A', 'B', 'a', 'C'}) {
    AtomLine a;
    a.alternate = alt;
    // lines starts with kBox, so the residue numbers run from 11 to 15, one per alternate in
    // order.
    a.residueNumber = 10 + static_cast<int>(lines.size());
    lines.push_back(atomRecord(a));
  }
  ASSERT_EQ(load(lines).end, PdbLoadEnd::loaded);
  // Only ' ' (11) and 'A' (12) are loaded; lower-case 'a' is rejected like 'B' and 'C'.
  ASSERT_EQ(t.NA, 2);
  EXPECT_EQ(t.IG(1), 11);
  EXPECT_EQ(t.IG(2), 12);
  EXPECT_EQ(printed, countLine(2));
}

TEST_F(PdbReader, LabelModeKeepsEveryConformerAndBuildsLabels) {
  AtomLine first;  // chain A, conformer A
  first.alternate = 'A';
  first.residueNumber = 12;
  AtomLine second = first;  // conformer B of the same atom
  second.alternate = 'B';
  AtomLine third;  // blank chain, no conformer, a two-letter name
  third.name = "FE  ";
  third.element = "FE";
  third.residue = "HEM";
  third.chain = ' ';
  third.residueNumber = 301;
  AtomLine fourth;  // a lower-case conformer and a long residue number
  fourth.name = " OG1";
  fourth.residue = "THR";
  fourth.chain = 'b';
  fourth.alternate = 'c';
  fourth.residueNumber = 1234;
  // In mode 1 this remark opens no group, as the ID and JD checks below show.
  const std::string ncs = "REMARK 299 NCS GROUP BEGIN";
  ASSERT_EQ(load({kBox, ncs, atomRecord(first), atomRecord(second), atomRecord(third),
                  atomRecord(fourth)},
                 1)
                .end,
            PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 4);
  // The label is the trimmed name, then _chain: if the chain is not blank, then residue and
  // number, then _ and the conformer in lower case. Conformer B is loaded in this mode.
  EXPECT_TRUE(t.KO(1).is("CA_A:ALA12_a"));
  EXPECT_TRUE(t.KO(2).is("CA_A:ALA12_b"));
  // A blank chain and a blank conformer both drop their parts of the label.
  EXPECT_TRUE(t.KO(3).is("FE_HEM301"));
  // The lower-case chain stays as it is and the four-digit number is written in full.
  EXPECT_TRUE(t.KO(4).is("OG1_b:THR1234_c"));
  // The label mode also gives blank chains automatic letters and looks at no NCS group.
  EXPECT_EQ(t.KI(3), 'B');
  EXPECT_EQ(t.ID(1), 0);
  EXPECT_EQ(JD, 0);
}

TEST_F(PdbReader, AutomaticChainLettersFollowResidueJumps) {
  struct Atom { char chain; int residue; char expected; };
  // The letter advances when a residue number exceeds the one before by more than 97.
  const Atom atoms[] = {{' ', 1, 'A'},   {' ', 2, 'A'},   {' ', 99, 'A'},  {' ', 197, 'B'},
                        {'X', 400, 'X'}, {' ', 401, 'C'}, {' ', 10, 'C'},  {' ', 108, 'D'},
                        {' ', 5, 'D'}};
  std::vector<std::string> lines{kBox, "REMARK 299 NCS GROUP BEGIN"};
  for (const auto& at : atoms) {
    AtomLine a;
    a.chain = at.chain;
    a.residueNumber = at.residue;
    lines.push_back(atomRecord(a));
  }
  AtomLine conformerB;  // the filter still holds in this mode
  conformerB.alternate = 'B';
  conformerB.chain = ' ';
  conformerB.residueNumber = 900;
  lines.push_back(atomRecord(conformerB));
  // Mode -1 assigns letters but writes no labels and opens no NCS group, even though the remark is
  // present.
  ASSERT_EQ(load(lines, -1).end, PdbLoadEnd::loaded);
  // The B conformer added after the nine atoms is dropped, so the count stays 9.
  ASSERT_EQ(t.NA, 9);
  for (int32_t i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.KI(i), atoms[i - 1].expected);
    EXPECT_EQ(t.ID(i), 0);
    EXPECT_EQ(t.KO(i), FixedText<16>{});
  }
  EXPECT_EQ(JD, 0);

  // Each call starts again from the letter before A.
  ASSERT_EQ(load(lines, -1).end, PdbLoadEnd::loaded);
  // The letter counter is not carried over from the first call.
  EXPECT_EQ(t.KI(1), 'A');
}

// ---- NCS groups ------------------------------------------------------------------------------

TEST_F(PdbReader, NcsGroupsFromRemark299) {
  auto atom = [](int residue) {
    AtomLine a;
    a.residueNumber = residue;
    return atomRecord(a);
  };
  // Expected groups: atoms 2-3 in group 1 and atom 6 in group 2. The 298 remark, the remark
  // without GROUP and the lower-case remark are ignored. BEGIN AND END uses up number 3 and leaves
  // atom 7 outside any group, so atoms 8-9 fall in group 4, and JD ends at 4.
  const std::vector<std::string> lines{
      kBox,
      atom(1),
      "REMARK 299 NCS GROUP BEGIN",
      atom(2),
      atom(3),
      "REMARK 299 NCS GROUP END",
      atom(4),
      "REMARK 298 NCS GROUP BEGIN",   // not a 299 remark
      "REMARK 299 NCS BEGIN",         // no GROUP
      atom(5),
      "REMARK 299 NCS GROUP BEGIN",
      atom(6),
      "REMARK 299 NCS GROUP BEGIN AND END",  // opens group 3 and closes it at once
      atom(7),
      "REMARK 299 NCS GROUP BEGIN",
      atom(8),
      "remark 299 NCS GROUP END",     // not a REMARK record
      atom(9),
  };
  ASSERT_EQ(load(lines).end, PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 9);
  const int32_t expected[] = {0, 1, 1, 0, 0, 2, 0, 4, 4};
  for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(t.ID(i), expected[i - 1]) << i;
  EXPECT_EQ(JD, 4);
}

// ---- the scale matrix ----------------------------------------------------------------------

TEST_F(PdbReader, ScaleRecordsAreUsedAsTheyStand) {
  AtomLine a;
  a.x = 2.0f;
  a.y = 4.0f;
  a.z = 8.0f;
  // The entries land row-major with four per row, the translation last. The two repeats: the
  // second SCALE1 drops the 0.01.
  ASSERT_EQ(load({kBox, scale(1, 0.05f, 0.0f, 0.01f, 0.25f), scale(2, 0.0f, 0.05f, 0.0f, -0.5f),
                  scale(3, 0.0f, 0.0f, 0.05f, 0.0f), scale(1, 0.05f, 0.0f, 0.0f, 0.25f),
                  atomRecord(a)})
                .end,
            PdbLoadEnd::loaded);
  // The second SCALE1 replaced the first.
  const float expected[12] = {0.05f, 0, 0, 0.25f, 0, 0.05f, 0, -0.5f, 0, 0, 0.05f, 0};
  for (int i = 1; i <= 12; ++i) EXPECT_FLOAT_EQ(PB(i), expected[i - 1]) << i;
  // Rows 1 to 3 give x = 0.05 × 2 + 0.25 = 0.35, y = 0.05 × 4 - 0.5 = -0.3 and z = 0.05 × 8 = 0.4.
  EXPECT_FLOAT_EQ(t.XA(1), 0.35f);
  EXPECT_FLOAT_EQ(t.YA(1), -0.3f);
  EXPECT_FLOAT_EQ(t.ZA(1), 0.4f);
}

TEST_F(PdbReader, ScaleIsRebuiltFromTheCellWhenMissingOrUnit) {
  const std::string cell = cryst1(30.1f, 40.2f, 50.3f, 70.0f, 80.0f, 100.0f);
  const Orthogonaliser M(30.1, 40.2, 50.3, 70.0, 80.0, 100.0);
  const std::array<double, 9> inverse = M.inverse();
  // The cases are no SCALE, a unit matrix, SCALE3 missing, and a lower-case scale1 that is not
  // taken as a SCALE record beside empty SCALE2 and SCALE3. Each is expected to trigger the
  // rebuild from the cell.
  const std::vector<std::vector<std::string>> files = {
      {cell},                                                          // no SCALE
      {cell, scale(1, 1, 0, 0, 0), scale(2, 0, 1, 0, 0), scale(3, 0, 0, 1, 0)},  // unit
      {cell, scale(1, 0.5f, 0, 0, 0.3f), scale(2, 0, 0.5f, 0, 0.3f)},  // SCALE3 missing
      {scale(3, 0, 0, 0.5f, 0.3f), cell, "scale1    0.500000", "SCALE2", "SCALE3"},  // lower case
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.size());
    ASSERT_EQ(load(file).end, PdbLoadEnd::loaded);
    for (int row = 0; row < 3; ++row) {
      for (int k = 0; k < 3; ++k) {
        // inverse has three entries per row and PB has four, so inverse[3*row + k] is compared
        // with PB(4*row + k + 1); for example, row 1, k 1 pairs inverse[4] with PB(6).
        const double want = inverse[static_cast<size_t>(3 * row + k)];
        // A relative tolerance of 2e-5, plus 1e-9 so that entries expected to be zero still
        // compare.
        EXPECT_NEAR(PB(4 * row + k + 1), want, 2e-5 * std::fabs(want) + 1e-9) << row << k;
      }
      // The rebuilt matrix carries no translation.
      EXPECT_EQ(PB(4 * row + 4), 0.0f);
    }
    // PB(5), PB(9) and PB(10) are the lower triangle, which must be zero.
    EXPECT_EQ(PB(5), 0.0f);
    EXPECT_EQ(PB(9), 0.0f);
    EXPECT_EQ(PB(10), 0.0f);
  }
  // The sines and cosines of the cell stay in the reader's state.
  EXPECT_NEAR(state.sine[2], std::sin(100.0 * std::numbers::pi / 180.0), 1e-6);
  EXPECT_NEAR(state.cosine[0], std::cos(70.0 * std::numbers::pi / 180.0), 1e-6);
}

// Cell fractions of generated atoms, checked against an orthogonalisation built in double.
TEST_F(PdbReader, FractionsRoundTripThroughAnIndependentOrthogonalisation) {
  struct Cell { double a, b, c, alpha, beta, gamma; };
  const Cell cells[] = {{43.0, 55.9, 128.4, 90.0, 90.0, 90.0},
                        {30.1, 40.2, 50.3, 70.0, 80.0, 100.0},
                        {20.544, 20.859, 26.055, 101.16, 97.03, 118.06}};
  const double fractions[][3] = {
      {0.1, 0.2, 0.3}, {0.9, -0.4, 1.7}, {0.5, 0.5, 0.5}, {-1.25, 2.5, 0.05}, {0.0, 0.0, 0.0}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.gamma);
    const Orthogonaliser M(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
    std::vector<std::string> lines{cryst1(static_cast<float>(cell.a), static_cast<float>(cell.b),
                                          static_cast<float>(cell.c),
                                          static_cast<float>(cell.alpha),
                                          static_cast<float>(cell.beta),
                                          static_cast<float>(cell.gamma))};
    std::vector<std::array<double, 3>> written;
    for (const auto& f : fractions) {
      // Fractions are turned into Å in double and then rounded to three decimals by atomRecord.
      const auto x = M.apply(f[0], f[1], f[2]);
      AtomLine a;
      a.x = static_cast<float>(x[0]);
      a.y = static_cast<float>(x[1]);
      a.z = static_cast<float>(x[2]);
      const std::string record = atomRecord(a);
      // Keeps the coordinates as they were written, so the rounding is left out of the comparison.
      written.push_back({*readFixedReal(record, 31, 8, 3), *readFixedReal(record, 39, 8, 3),
                         *readFixedReal(record, 47, 8, 3)});
      lines.push_back(record);
    }
    ASSERT_EQ(load(lines).end, PdbLoadEnd::loaded);
    ASSERT_EQ(t.NA, 5);
    for (int32_t i = 1; i <= 5; ++i) {
      SCOPED_TRACE(i);
      const auto back = M.apply(t.XA(i), t.YA(i), t.ZA(i));
      // 2e-3 Å allows for float storage of the fractions; 1e-4 in fractions allows for the
      // three-decimal rounding divided by the cell edges.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], written[i - 1][k], 2e-3);
      EXPECT_NEAR(t.XA(i), fractions[i - 1][0], 1e-4);
      EXPECT_NEAR(t.YA(i), fractions[i - 1][1], 1e-4);
      EXPECT_NEAR(t.ZA(i), fractions[i - 1][2], 1e-4);
    }
  }
}

TEST_F(PdbReader, RightAnglesGiveTheCellFractionsOfABox) {
  AtomLine a;
  a.x = 5.0f;
  a.y = 10.0f;
  a.z = 15.0f;
  ASSERT_EQ(load({kBox, atomRecord(a)}).end, PdbLoadEnd::loaded);
  // The reciprocals of the edges 10, 20 and 30.
  EXPECT_FLOAT_EQ(PB(1), 0.1f);
  EXPECT_FLOAT_EQ(PB(6), 0.05f);
  EXPECT_FLOAT_EQ(PB(11), 1.0f / 30.0f);
  EXPECT_NEAR(t.XA(1), 0.5f, 1e-5f);
  EXPECT_NEAR(t.YA(1), 0.5f, 1e-5f);
  EXPECT_NEAR(t.ZA(1), 0.5f, 1e-5f);
}

// ---- the end of the reading ----------------------------------------------------------------

TEST_F(PdbReader, ReadingStopsAtTheFirstEndRecord) {
  AtomLine a;
  a.x = 5.0f;
  AtomLine after;
  after.residueNumber = 2;
  // MODEL and ENDMDL do not end the reading, so both models' atoms are loaded. The bare END does,
  // and the later CRYST1 with a 40 edge and the later atom are never seen.
  ASSERT_EQ(load({kBox, "MODEL        1", atomRecord(a), "ENDMDL", "MODEL        2", atomRecord(a),
                  "ENDMDL", "END", cryst1(40.0f, 50.0f, 60.0f, 90.0f, 90.0f, 90.0f),
                  atomRecord(after)})
                .end,
            PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 2);  // both models, nothing after END
  EXPECT_NEAR(t.XA(1), 0.5f, 1e-6f);
  EXPECT_NEAR(t.XA(2), 0.5f, 1e-6f);  // the CRYST1 after END was not seen
  EXPECT_EQ(state.C(1), 10.0f);
  EXPECT_EQ(printed, countLine(2));

  // "ENDX" does not end the reading; "END" with more after a blank does.
  ASSERT_EQ(load({kBox, "ENDX", atomRecord(a), "END   of the model", atomRecord(after)}).end,
            PdbLoadEnd::loaded);
  EXPECT_EQ(t.NA, 1);
}

TEST_F(PdbReader, CountLineNamesTheFileWithoutTrailingBlanks) {
  write({kBox, atomRecord(AtomLine{}), atomRecord(AtomLine{}), atomRecord(AtomLine{})});
  // Five trailing blanks are added to the name; the load still opens the file and prints the path
  // without them.
  ASSERT_EQ(loadFile(path + "     ").end, PdbLoadEnd::loaded);
  EXPECT_EQ(printed, countLine(3));
  EXPECT_EQ(printed, "\n     3 Atoms read from PDB format file " + path + "\n\n");
}

TEST_F(PdbReader, NewAtomsFollowTheEntriesAlreadyInUse) {
  // Two entries are already in use, so the first new atom goes to entry 3 and NA counts all of
  // them.
  t.NV = 2;
  t.XA(1) = 11.0f;
  t.XA(2) = 12.0f;
  AtomLine a;
  a.x = 5.0f;
  ASSERT_EQ(load({kBox, atomRecord(a)}).end, PdbLoadEnd::loaded);
  ASSERT_EQ(t.NA, 3);
  EXPECT_EQ(t.XA(1), 11.0f);  // entries before the load are not converted
  EXPECT_EQ(t.XA(2), 12.0f);
  EXPECT_NEAR(t.XA(3), 0.5f, 1e-6f);
  // The printed count covers only the atoms added by this load.
  EXPECT_EQ(printed, countLine(1));
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(PdbReader, CapacityOfTheTable) {
  std::vector<std::string> lines{kBox};
  const char* elements[] = {" C", " N", " O", " S"};
  for (const char* e : elements) {
    AtomLine a;
    a.element = e;
    lines.push_back(atomRecord(a));
  }
  const std::vector<std::string> three(lines.begin(), lines.end() - 1);
  ASSERT_EQ(load(three, 0, 3).end, PdbLoadEnd::loaded);
  EXPECT_EQ(t.NA, 3);

  // The fourth atom fails the load; the message shows the third atom's element.
  EXPECT_EQ(load(lines, 0, 3).end, PdbLoadEnd::loadFailed);
  EXPECT_EQ(t.NA, -1);
  EXPECT_EQ(printed, badElement(" O"));

  // A passed-over conformer does not count.
  std::vector<std::string> withConformer = three;
  AtomLine b;
  b.alternate = 'B';
  withConformer.push_back(atomRecord(b));
  // The B conformer is passed over before it can count towards the limit.
  EXPECT_EQ(load(withConformer, 0, 3).end, PdbLoadEnd::loaded);

  // A table smaller than MAXAT is never written past its end.
  AtomTable small(2);
  printed.clear();
  JD = 0;
  write(lines);
  // kMaxAtoms is passed but the table has two entries, so the load fails at the third atom and the
  // message shows the second atom's " N".
  EXPECT_EQ(pdbinp(path, KE, kMaxAtoms, PB, small, JD, state, out).end, PdbLoadEnd::loadFailed);
  EXPECT_EQ(small.NA, -1);
  EXPECT_EQ(printed, badElement(" N"));
}

TEST_F(PdbReader, UnreadableFieldsFailTheLoad) {
  AtomLine good;
  good.element = "ZN";
  good.name = "ZN  ";
  std::string badX = atomRecord(AtomLine{});
  // Two decimal points.
  put(badX, 31, "  1.2.3 ");
  std::string badResidue = atomRecord(AtomLine{});
  // A letter inside the residue number.
  put(badResidue, 23, " 1A ");
  std::string badScale = scale(2, 0, 0.5f, 0, 0);
  // A trailing letter in the second matrix entry of SCALE2.
  put(badScale, 21, "   0.5x   ");

  // Before any element text was formed the message shows two blanks.
  EXPECT_EQ(load({kBox, badX}).end, PdbLoadEnd::loadFailed);
  EXPECT_EQ(t.NA, -1);
  EXPECT_EQ(printed, badElement("  "));
  // Later it shows the element of the atom before.
  EXPECT_EQ(load({kBox, atomRecord(good), badResidue}).end, PdbLoadEnd::loadFailed);
  EXPECT_EQ(printed, badElement("ZN"));
  EXPECT_EQ(load({kBox, atomRecord(good), badScale, atomRecord(good)}).end,
            PdbLoadEnd::loadFailed);
  EXPECT_EQ(printed, badElement("ZN"));
  // The NCS groups begun so far are still returned.
  EXPECT_EQ(load({kBox, "REMARK 299 NCS GROUP BEGIN", badX}).end, PdbLoadEnd::loadFailed);
  // JD reports the group that was opened before the failure.
  EXPECT_EQ(JD, 1);
}

TEST_F(PdbReader, UnreadableCellFieldIsReportedForTheDiagnostic) {
  std::string cell = kBox;
  // Columns 34-40 are alpha, a 7.2 field, here with the letter O in place of a zero.
  put(cell, 34, "  9O.00");  // alpha with the letter O
  const PdbLoad r = load({cell, atomRecord(AtomLine{})});
  EXPECT_EQ(r.end, PdbLoadEnd::unreadableCell);
  EXPECT_EQ(t.NA, -1);
  // Alpha is the fourth CRYST1 value, after a, b and c.
  EXPECT_EQ(r.badItem, 4);
  EXPECT_EQ(r.badField, "  9O.00");
  EXPECT_EQ(r.badRecord, cell);
  // This ending prints nothing; badItem, badField and badRecord carry the diagnostic instead.
  EXPECT_EQ(printed, "");
}

TEST_F(PdbReader, CannotOpenPrintsNothing) {
  JD = 0;
  // Mode 3 goes in but JD comes back as 0.
  const PdbLoad r = loadFile(::testing::TempDir() + "no_such_dir/absent.pdb", 3);
  EXPECT_EQ(r.end, PdbLoadEnd::cannotOpen);
  EXPECT_EQ(t.NA, -1);
  EXPECT_EQ(JD, 0);
  EXPECT_EQ(printed, "");
  // The temporary folder itself exists but cannot be opened as a file.
  EXPECT_EQ(loadFile(::testing::TempDir()).end, PdbLoadEnd::cannotOpen);  // a folder
}

TEST_F(PdbReader, NoUsableCellForTheRebuild) {
  AtomLine a;
  a.x = 1.0f;
  const std::string atom = atomRecord(a);
  struct Case { const char* what; std::vector<std::string> lines; };
  // Two of the angle sets leave no volume under the root in Orthogonaliser. For 150,150,150: 1 - 3
  // × 0.75 + 2 × (-0.6495) ≈ -2.55. For 90,40,40: 1 - 2 × 0.5868 ≈ -0.17.
  const Case cases[] = {
      {"no CRYST1", {atom}},
      {"CRYST1 only after END", {atom, "END", kBox}},
      {"zero edge", {cryst1(0, 20, 30, 90, 90, 90), atom}},
      {"negative edge", {cryst1(10, -20, 30, 90, 90, 90), atom}},
      {"zero c", {cryst1(10, 20, 0, 90, 90, 90), atom}},
      {"zero gamma", {cryst1(10, 20, 30, 90, 90, 0), atom}},
      {"no volume", {cryst1(10, 20, 30, 150, 150, 150), atom}},
      {"angles leaving no volume", {cryst1(10, 20, 30, 90, 40, 40), atom}},
      {"unit SCALE, no cell", {scale(1, 1, 0, 0, 0), scale(2, 0, 1, 0, 0), scale(3, 0, 0, 1, 0),
                               atom}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The state is reset so that a cell kept from an earlier case cannot rescue this one.
    state = PdbReaderState{};
    EXPECT_EQ(load(c.lines).end, PdbLoadEnd::noUsableCell);
    EXPECT_EQ(t.NA, -1);
    EXPECT_EQ(printed, "");
  }
}

TEST_F(PdbReader, FractionsThatWouldOverflowAreRefused) {
  AtomLine a;
  std::string huge = atomRecord(a);
  // An x coordinate near the top of the float range is expected to be refused.
  put(huge, 31, "3.0E+38 ");  // a coordinate at the end of the float range
  EXPECT_EQ(load({kBox, huge}).end, PdbLoadEnd::noUsableCell);
  EXPECT_EQ(t.NA, -1);
  // A cell so small that its matrix cannot be held.
  std::string tiny = kBox;
  // The a field is set to 1.0E-37, which the comment above says gives a matrix that cannot be
  // held.
  put(tiny, 7, "  1.0E-37");
  EXPECT_EQ(load({tiny, atomRecord(a)}).end, PdbLoadEnd::noUsableCell);
  EXPECT_EQ(printed, "");
}

TEST_F(PdbReader, TheCellIsKeptForTheNextCall) {
  AtomLine a;
  a.x = 5.0f;
  ASSERT_EQ(load({kBox, atomRecord(a)}).end, PdbLoadEnd::loaded);
  // No CRYST1 in this file: the rebuild takes the cell of the call before.
  ASSERT_EQ(load({atomRecord(a)}).end, PdbLoadEnd::loaded);
  EXPECT_NEAR(t.XA(1), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(PB(1), 0.1f);
  // A file that needs no rebuild needs no cell at all.
  state = PdbReaderState{};
  // The state is empty, but a full, non-unit SCALE set is used as given: 5 × 0.2 = 1.0.
  ASSERT_EQ(load({scale(1, 0.2f, 0, 0, 0), scale(2, 0, 0.2f, 0, 0), scale(3, 0, 0, 0.2f, 0),
                  atomRecord(a)})
                .end,
            PdbLoadEnd::loaded);
  EXPECT_FLOAT_EQ(t.XA(1), 1.0f);
}

// ---- real structures -----------------------------------------------------------------------

// The orthogonal coordinates of the ATOM and HETATM records with blank or A conformers up to
// END, read straight from the file.
std::vector<std::array<double, 3>> coordinatesIn(const std::string& name) {
  std::vector<std::array<double, 3>> xyz;
  std::ifstream file(name);
  std::string line;
  while (std::getline(file, line)) {
    // Padding to 80 columns keeps the compares and line[16] inside the string. It also makes a
    // bare END line match "END " without matching ENDMDL.
    line.resize(80, ' ');
    if (line.compare(0, 4, "END ") == 0) break;
    if (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0) continue;
    // The same conformer filter the reader applies by default: blank or A only.
    if (line[16] != ' ' && line[16] != 'A') continue;
    xyz.push_back({*readFixedReal(line, 31, 8, 3), *readFixedReal(line, 39, 8, 3),
                   *readFixedReal(line, 47, 8, 3)});
  }
  return xyz;
}

TEST_F(PdbReader, RealStructuresLoadIntoTheirCells) {
  struct Structure { const char* file; int atoms; double a, b, c, alpha, beta, gamma; };
  const Structure structures[] = {
      {"1A1F.pdb", 1231, 43.0, 55.9, 128.4, 90.0, 90.0, 90.0},
      {"1tii.pdb", 5684, 105.7, 105.7, 171.6, 90.0, 90.0, 120.0},
      {"3al1.pdb", 488, 20.544, 20.859, 26.055, 101.16, 97.03, 118.06},
  };
  // Default-constructed for the full capacity, unlike the fixture's 50-entry table.
  AtomTable table;  // the full capacity of the programs
  for (const auto& s : structures) {
    SCOPED_TRACE(s.file);
    const std::string name = std::string(TEST_DATA_DIR) + "/pdb/" + s.file;
    printed.clear();
    JD = 0;
    // JD is reset to mode 0 for each file.
    ASSERT_EQ(pdbinp(name, KE, kMaxAtoms, PB, table, JD, state, out).end, PdbLoadEnd::loaded);
    ASSERT_EQ(table.NA, s.atoms);
    EXPECT_EQ(printed, "\n" + formatInt(s.atoms, 6) + " Atoms read from PDB format file " +
                           name + "\n\n");
    const auto xyz = coordinatesIn(name);
    ASSERT_EQ(static_cast<int>(xyz.size()), s.atoms);
    const Orthogonaliser M(s.a, s.b, s.c, s.alpha, s.beta, s.gamma);
    // The largest difference in Å between the reloaded atoms and the coordinates read straight
    // from the file.
    double worst = 0.0;
    for (int32_t i = 1; i <= table.NA; ++i) {
      const auto back = M.apply(table.XA(i), table.YA(i), table.ZA(i));
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::fabs(back[k] - xyz[static_cast<size_t>(i - 1)][k]));
    }
    EXPECT_LT(worst, 0.05);  // the SCALE records hold six decimals
  }
}

TEST_F(PdbReader, OldStyleSerialColumnsAreTakenAsElements) {
  // Columns 73-80 of 1hpv hold "1HPV 186": columns 77-78 read " 1", which is no element.
  const std::string name = std::string(TEST_DATA_DIR) + "/pdb/1hpv.pdb";
  // Blank element fields are not assumed; the " 1" in columns 77-78 is looked up as an element and
  // fails the load.
  EXPECT_EQ(loadFile(name).end, PdbLoadEnd::loadFailed);
  EXPECT_EQ(t.NA, -1);
  EXPECT_EQ(printed, badElement(" 1"));
}

}  // namespace
}  // namespace suite
