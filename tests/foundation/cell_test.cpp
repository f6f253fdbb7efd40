/*
 * Checks how rdcell scans PDB text written to a temporary file: which CRYST1 and SCALE records it
 * takes, when the metric words A(8..19) and the scale rows PB are filled or rebuilt from the cell,
 * and what it prints and reports for unreadable or missing files. scanText is the path every scan
 * test takes: it writes the text, runs rdcell with a Printer collecting the output, and removes
 * the file. The setupf tests check the two cell matrices against an independent double-precision
 * frame. A final test checks that the rebuilt scale rows equal the inverse cell matrix.
 */
#include "foundation/cell.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/unit_cell.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <unistd.h>

namespace suite {
namespace {

// A 10 × 20 × 30 Å orthorhombic cell, so the direct metric diagonal is 100, 400 and 900 and the
// rebuilt scale diagonal is 0.1, 0.05 and 1/30; the file's SCALE3 row holds 0.033333, a float far
// enough from 1/30 that the tests can tell a row read from a row rebuilt.
const std::string kCryst1 = "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 21 21 21    4";
const std::string kScale1 = "SCALE1      0.100000  0.000000  0.000000        0.00000";
const std::string kScale2 = "SCALE2      0.000000  0.050000  0.000000        0.00000";
const std::string kScale3 = "SCALE3      0.000000  0.000000  0.033333        0.00000";

// A PDB text written to a temporary file, scanned by rdcell.
struct Scanned {
  CrystalArray A;
  CellTrig D;
  // Twelve words indexed from 1, three rows of four, so PB(1), PB(6) and PB(11) are the diagonal
  // and PB(4), PB(8) and PB(12) take each record's last column; -999 marks a row not read.
  ScaleMatrix PB;
  // Holds how the scan ended, whether a metric was formed, and the CRYST1 record and its symbol
  // text, both padded to 80 characters.
  CellScan scan;
  std::string printed;
};

Scanned scanText(const std::string& text) {
  // A file of its own: the tests of this suite may run at the same time in other processes.
  std::string name = (std::filesystem::temp_directory_path() / "cell_test.XXXXXX").string();
  // mkstemp fills the XXXXXX of name in place, hence the writable data(); the descriptor is closed
  // at once because the text goes through an ofstream.
  const int fd = ::mkstemp(name.data());
  ::close(fd);
  const std::filesystem::path path = name;
  // The temporary stream is flushed and closed at the end of this statement, before rdcell opens
  // the file.
  std::ofstream(path, std::ios::binary) << text;
  Scanned s;
  Printer out(&s.printed);
  s.scan = rdcell(path.string(), s.A, s.D, s.PB, out);
  std::filesystem::remove(path);
  return s;
}

// Every line gets its own newline, the last one too.
std::string lines(std::initializer_list<std::string> all) {
  std::string t;
  for (const auto& l : all) t += l + "\n";
  return t;
}

// With all three SCALE rows present, PB keeps the file's values, while the metric still comes from
// CRYST1: A(8) = 10² = 100, A(10) = 30² = 900, A(14) = 1/10² = 0.01.
TEST(Rdcell, CompleteScaleRowsAreTakenAndTheMetricComesFromTheCell) {
  const Scanned s = scanText(lines({"HEADER    TEST", kCryst1, kScale1, kScale2, kScale3, "END"}));
  EXPECT_EQ(s.scan.end, CellScanEnd::scanned);
  EXPECT_TRUE(s.scan.cellUsable);
  EXPECT_FLOAT_EQ(s.PB(1), 0.1f);
  EXPECT_FLOAT_EQ(s.PB(11), 0.033333f);  // the file's row, not 1/30
  EXPECT_FLOAT_EQ(s.PB(12), 0.0f);
  EXPECT_FLOAT_EQ(s.A(8), 100.0f);
  EXPECT_FLOAT_EQ(s.A(10), 900.0f);
  EXPECT_FLOAT_EQ(s.A(14), 0.01f);
  EXPECT_EQ(s.scan.crystRecord, padded(kCryst1, 80));
  EXPECT_EQ(s.scan.symbolText, padded("P 21 21 21    4", 80));
  EXPECT_EQ(s.printed, " The space group is " + padded("P 21 21 21    4", 80) + "\n");
}

// When fewer than three SCALE records are taken, PB is rebuilt from the cell, with 1/a, 1/b and
// 1/c on the diagonal; lower-case scale records are not taken.
TEST(Rdcell, MissingOrPartialScaleRowsAreRebuiltFromTheCell) {
  const std::string variants[] = {
      lines({kCryst1}),                                   // no SCALE lines at all
      lines({kCryst1, kScale1, kScale2}),                 // the file ends before SCALE3
      lines({kCryst1, "scale1      0.5  0.5  0.5  9.0", "scale2", "scale3"}),  // lower case
  };
  for (const auto& text : variants) {
    SCOPED_TRACE(text);
    const Scanned s = scanText(text);
    EXPECT_TRUE(s.scan.cellUsable);
    EXPECT_FLOAT_EQ(s.PB(1), 0.1f);
    EXPECT_FLOAT_EQ(s.PB(6), 0.05f);
    EXPECT_FLOAT_EQ(s.PB(11), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(s.PB(4), 0.0f);  // rows read earlier are discarded
    // The off-diagonal word is near zero, not exactly zero, because cos 90° in float is not zero.
    EXPECT_NEAR(s.PB(2), 0.0f, 1e-6f);
  }
}

// A CRYST1 that follows the complete SCALE set replaces the cell, and the scale rows are rebuilt
// with it as 1/40. A CRYST1 standing between SCALE1 and SCALE2 is not taken, so the first cell and
// the file's rows stay.
TEST(Rdcell, TheLastCryst1TakenWinsAndOneBetweenScaleRowsIsPassedOver) {
  const std::string second = "CRYST1   40.000   50.000   60.000  90.00  90.00  90.00 P 1";
  const std::string between = "CRYST1   70.000   80.000   90.000  90.00  90.00  90.00 P 2";
  const Scanned two = scanText(lines({kCryst1, kScale1, kScale2, kScale3, second}));
  EXPECT_FLOAT_EQ(two.A(2), 40.0f);
  EXPECT_FLOAT_EQ(two.A(8), 1600.0f);
  EXPECT_FLOAT_EQ(two.PB(1), 1.0f / 40.0f);
  EXPECT_EQ(two.scan.symbolText.substr(0, 4), "P 1 ");

  const Scanned passed = scanText(lines({kCryst1, kScale1, between, kScale2, kScale3}));
  EXPECT_FLOAT_EQ(passed.A(2), 10.0f);
  EXPECT_EQ(passed.scan.symbolText.substr(0, 10), "P 21 21 21");
  EXPECT_FLOAT_EQ(passed.PB(11), 0.033333f);
}

// A lower-case CRYST1 followed by a tab is still taken: the stored record starts upper case and
// spaced, and the symbol is upper-cased.
TEST(Rdcell, Cryst1IsCleanedButScaleLinesAreNot) {
  const Scanned s = scanText(lines({"cryst1\t  10.000   20.000   30.000  90.00  90.00  90.00 p 1"}));
  EXPECT_TRUE(s.scan.cellUsable);
  EXPECT_EQ(s.scan.crystRecord.substr(0, 8), "CRYST1  ");
  EXPECT_EQ(s.scan.symbolText.substr(0, 3), "P 1");
}

// A SCALE line with no row number from 1 to 3, or with a number that cannot be read, stops the
// scan there. The scan still ends as scanned, but no metric is formed and PB holds only the rows
// read before it.
TEST(Rdcell, ABadScaleRowNumberEndsTheScanWithoutAMetric) {
  for (const char* bad : {"SCALE       0.1", "SCALE4      0.1", "SCALEx      0.1",
                          "SCALE2      0.1  xyz"}) {
    SCOPED_TRACE(bad);
    const Scanned s = scanText(lines({kCryst1, kScale1, bad, kScale2, kScale3}));
    EXPECT_EQ(s.scan.end, CellScanEnd::scanned);
    EXPECT_FALSE(s.scan.cellUsable);     // no CRYST1 set ever gave a metric
    EXPECT_FLOAT_EQ(s.A(8), 0.0f);
    EXPECT_FLOAT_EQ(s.PB(1), 0.1f);      // the row read so far stays
    EXPECT_FLOAT_EQ(s.PB(8), -999.0f);   // the rows not read keep the marker
    EXPECT_FLOAT_EQ(s.PB(12), -999.0f);
    EXPECT_NE(s.printed.find("The space group is P 21 21 21"), std::string::npos);
  }
}

// These cases sit on the bounds of the checks. Gamma 9.9° fails and 10° passes; a 0.09 Å edge
// fails and 0.1 Å passes. 1.0E19 squared is 1e38, inside the float range of about 3.4e38, while
// 2.0E19 squared is 4e38 and lies outside it. Likewise 1e13 cubed is 1e39 and fails, while 1e12
// cubed is 1e36 and passes.
TEST(Rdcell, EdgeAndAngleChecks) {
  struct Case { const char* cell; bool usable; };
  const Case cases[] = {
      {"   10.000   20.000   30.000  90.00  90.00   9.90", false},
      {"   10.000   20.000   30.000  90.00  90.00  10.00", true},
      {"    0.090   20.000   30.000  90.00  90.00  90.00", false},
      {"    0.100   20.000   30.000  90.00  90.00  90.00", true},
      {"   10.000   20.000   30.000  90.00  90.00 180.00", false},  // no volume
      // Edges whose squares or product leave 32-bit floats: no metric can be formed.
      {"   1.0E19   20.000   30.000  90.00  90.00  90.00", true},
      {"   2.0E19   20.000   30.000  90.00  90.00  90.00", false},
      {"  1.0E+30   20.000   30.000  90.00  90.00  90.00", false},
      {"   1.0E13   1.0E13   1.0E13  90.00  90.00  90.00", false},
      {" 1e30 20 30 90 90 90", false},
      {" 1e20 0.1 0.1 90 90 90", false},
      {" 1e13 1e13 1e13 90 90 90", false},
      {" 1e12 1e12 1e12 90 90 90", true},
      // Flat cells (gamma = alpha + beta) whose rounded volume term is just above zero: no frame
      // for the cell matrices.
      {"   10.000   20.000   30.000  10.00  13.60  23.60", false},
      {"   10.000   20.000   30.000  10.00  26.00  36.00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    // The case texts begin with the spaces that follow CRYST1 in a record, so they are joined
    // without a separator.
    const Scanned s = scanText("CRYST1" + std::string(c.cell) + " P 1\n");
    EXPECT_EQ(s.scan.cellUsable, c.usable);
    if (!c.usable) continue;
    // A usable cell must leave every metric word and both cell matrices finite.
    for (int i = 8; i <= 19; ++i) EXPECT_TRUE(std::isfinite(s.A(i))) << i;
    const UnitCell u = unitCellOf(s.A);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_TRUE(std::isfinite(u.toOrthogonal[i])) << i;
      EXPECT_TRUE(std::isfinite(u.toFractional[i])) << i;
    }
  }
  // The words of the pairs in front of the failing check keep their values.
  const Scanned s = scanText("CRYST1   10.000   20.000   30.000  90.00  90.00   9.90 P 1\n");
  EXPECT_FLOAT_EQ(s.A(8), 100.0f);
  EXPECT_FLOAT_EQ(s.A(9), 400.0f);
  // The third pair, c with gamma, fails its check, so c² is never stored.
  EXPECT_FLOAT_EQ(s.A(10), 0.0f);
}

// In float, cos 90° comes out at about -6.4e-7, and the cross word carries it scaled by the edges:
// 2bc cos α = 2 × 20 × 30 × -6.4e-7 ≈ -7.7e-4.
TEST(Rdcell, RightAnglesGiveSmallNegativeCrossTerms) {
  const Scanned s = scanText(lines({kCryst1}));
  EXPECT_NEAR(s.D(2), -6.4e-7f, 0.1e-7f);
  EXPECT_NEAR(s.A(11), -7.7e-4f, 0.1e-4f);
}

// A file that cannot be opened prints nothing. A file without CRYST1 still prints the space-group
// line, with 80 blanks. A CRYST1 cut off after two edges ends the scan as unreadableCell with the
// reader's endOfInput problem.
TEST(Rdcell, FileFailures) {
  CrystalArray A;
  CellTrig D;
  ScaleMatrix PB;
  std::string printed;
  Printer out(&printed);
  EXPECT_EQ(rdcell("/nonexistent/x.pdb", A, D, PB, out).end, CellScanEnd::cannotOpen);
  EXPECT_EQ(printed, "");
  const Scanned none = scanText("ATOM      1  N   ALA A   1\n");
  EXPECT_FALSE(none.scan.cellUsable);
  EXPECT_EQ(none.printed, " The space group is " + std::string(80, ' ') + "\n");
  const Scanned bad = scanText("CRYST1   10.000   20.000\n");
  EXPECT_EQ(bad.scan.end, CellScanEnd::unreadableCell);
  EXPECT_EQ(bad.scan.cellReadFailure.problem, ReadProblem::endOfInput);
}

// Both matrices hold an upper triangle row by row (words 0, 1, 2; 3, 4; 5), so words 0, 3 and 5
// form the diagonal. With right angles these are the edges 10, 20 and 30, and the first fractional
// word is 1/10.
TEST(Setupf, OrthorhombicCell) {
  UnitCell u;
  u.cell = {10, 20, 30, 90, 90, 90};
  setupf(u);
  EXPECT_FLOAT_EQ(u.toOrthogonal[0], 10.0f);
  EXPECT_FLOAT_EQ(u.toOrthogonal[3], 20.0f);
  EXPECT_FLOAT_EQ(u.toOrthogonal[5], 30.0f);
  EXPECT_FLOAT_EQ(u.toFractional[0], 0.1f);
}

// Independent orthogonalisation in double precision: a along X, b in the XY plane.
void referenceOrthogonal(const double cell[6], const double f[3], double x[3]) {
  const double d = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(cell[3] * d), cb = std::cos(cell[4] * d), cg = std::cos(cell[5] * d);
  const double sg = std::sin(cell[5] * d);
  const double v = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  x[0] = cell[0] * f[0] + cell[1] * cg * f[1] + cell[2] * cb * f[2];
  x[1] = cell[1] * sg * f[1] + cell[2] * (ca - cb * cg) / sg * f[2];
  x[2] = cell[2] * v / sg * f[2];
}

// Orthogonal results must match the double reference to within 2e-3 Å for edges up to about 170 Å;
// the round trip back to fractions must hold to within 1e-5.
TEST(Setupf, TriclinicCellsMatchAnIndependentFrameBothWays) {
  const double cells[][6] = {{20.544, 20.859, 26.055, 101.16, 97.03, 118.06},
                             {50, 60, 70, 70, 80, 100},
                             {105.7, 105.7, 171.6, 90, 90, 120}};
  // The points include negative fractions and fractions beyond 1, so nothing relies on a point
  // lying inside the cell.
  const double points[][3] = {{0.1, 0.2, 0.3}, {-0.7, 1.3, 0.45}, {0.99, 0.01, -2.5}};
  for (const auto& cell : cells) {
    UnitCell frame;
    for (size_t i = 0; i < 6; ++i) frame.cell[i] = static_cast<float>(cell[i]);
    setupf(frame);
    for (const auto& p : points) {
      double ref[3];
      referenceOrthogonal(cell, p, ref);
      const float u = static_cast<float>(p[0]), v = static_cast<float>(p[1]), w = static_cast<float>(p[2]);
      const Coordinates o = frame.orthogonal(u, v, w);
      EXPECT_NEAR(o.x, ref[0], 2e-3);
      EXPECT_NEAR(o.y, ref[1], 2e-3);
      EXPECT_NEAR(o.z, ref[2], 2e-3);
      // Back to fractions with the inverse.
      const Coordinates f = frame.fractional(o.x, o.y, o.z);
      EXPECT_NEAR(f.x, p[0], 1e-5);
      EXPECT_NEAR(f.y, p[1], 1e-5);
      EXPECT_NEAR(f.z, p[2], 1e-5);
    }
  }
}

// The rebuilt rows match toFractional word for word: PB(1..3) match f[0..2], PB(6) and PB(7) match
// f[3] and f[4], and PB(11) matches f[5], leaving out the translation words.
TEST(ScaleFromCell, IsTheInverseOfTheCellMatrix) {
  const Scanned s = scanText("CRYST1   20.544   20.859   26.055 101.16  97.03 118.06 P 1\n");
  const std::array<float, 6> f = unitCellOf(s.A).toFractional;
  EXPECT_NEAR(s.PB(1), f[0], 1e-6);
  EXPECT_NEAR(s.PB(2), f[1], 1e-6);
  EXPECT_NEAR(s.PB(3), f[2], 1e-6);
  EXPECT_NEAR(s.PB(6), f[3], 1e-6);
  EXPECT_NEAR(s.PB(7), f[4], 1e-6);
  EXPECT_NEAR(s.PB(11), f[5], 1e-6);
}

}  // namespace
}  // namespace suite
