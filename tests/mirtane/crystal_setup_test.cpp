/*
 * Tests for rdcrys, which reads the first CRYST1 record of a file into the crystal array A with
 * the last block LY and class code MO, for mkeval, which fills sqrtEpsilon, stolSquared and
 * normalisedE of a reference list, and for readCrystal, which builds the run's space group. Each
 * input is written to a temporary file and read back through TextInput. The expected metrics,
 * multiplicities and curves come from independent double-precision helpers, so they do not reuse
 * the code under test. Files that must end the run go through death tests, and each such child
 * process ends with the run's exit status.
 */
#include "mirtane/crystal_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "foundation/run_frame.hpp"
#include "mirtane/steps.hpp"
#include "tests/mirtane/integer_groups.hpp"

namespace mirtane {
namespace {

// A CRYST1 record in its columns: cell in 7-54, the space-group symbol from column 56.
std::string cryst1(double a, double b, double c, double alpha, double beta, double gamma,
                   const char* symbol) {
  // Fields of 9 and 7 characters place a, b, c from column 7 and the angles after them, then a
  // blank, the symbol left-justified in 11 columns from column 56, and a count of 4; the 70
  // characters fit the buffer.
  char text[100];
  std::snprintf(text, sizeof text, "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s%4d", a, b, c,
                alpha, beta, gamma, symbol, 4);
  return text;
}

// A pdafile of the given text in the temporary folder, removed with this object.
struct TemporaryFile {
  std::filesystem::path path;
  explicit TemporaryFile(const std::string& text) {
    std::string name =
        (std::filesystem::temp_directory_path() / "crystal_setup_test.XXXXXX").string();
    // mkstemp replaces XXXXXX in name in place and creates the file, so the name is unique; the
    // descriptor is closed at once and the text is written through ofstream.
    const int fd = ::mkstemp(name.data());
    ::close(fd);
    path = name;
    // Binary mode keeps "\r\n" and control characters exactly as the tests write them.
    std::ofstream(path, std::ios::binary) << text;
  }
  // The file lives as long as this object, so readCrystal keeps it until rdcrys and the closing
  // check are done.
  ~TemporaryFile() { std::filesystem::remove(path); }
};

// Holds the three fields that decodedGroup and decodedCell read, plus what rdcrys printed and
// whether it left the file closed.
struct Crystal {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  std::string printed;
  bool fileClosed = false;
};

Crystal readCrystal(const std::string& text) {
  const TemporaryFile file(text);
  suite::TextInput pdafile;
  EXPECT_TRUE(pdafile.open(file.path.string()));
  Crystal c;
  suite::Printer out(&c.printed);
  rdcrys(pdafile, c.A, c.LY, c.MO, out);
  std::string line;
  // A failed read after rdcrys is taken to mean that rdcrys closed the file.
  c.fileClosed = pdafile.next(line) == suite::TextInput::Read::failed;
  return c;
}

// rdcrys on a file that must end the run: its standard output goes to standard error, where
// the death test can see it.
void readCrystalToTheEnd(const std::string& path) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  suite::TextInput pdafile;
  // Status 99 cannot be mistaken for the statuses 1 to 3 the death tests expect.
  if (!pdafile.open(path)) std::_Exit(99);
  suite::CrystalArray A(suite::kCrystalWordsPhases);
  int32_t LY = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::Printer out(stdout);
  // runToEnd returns the status with which rdcrys ended the run, and _Exit hands it to
  // EXPECT_EXIT.
  std::_Exit(suite::runToEnd([&] { rdcrys(pdafile, A, LY, MO, out); }));
}

using Matrix = std::array<std::array<double, 3>, 3>;

// The direct metric tensor of the cell, in double precision.
Matrix directMetric(const std::array<double, 6>& cell) {
  const double d = M_PI / 180.0;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * d), cb = std::cos(cell[4] * d), cg = std::cos(cell[5] * d);
  // The full symmetric 3 × 3 metric: diagonal a², b², c², off-diagonal products such as ab cos
  // gamma.
  return {{{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

Matrix inverse(const Matrix& m) {
  Matrix r{};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices pick the 2 × 2 minor of element (j, i) with its sign already included,
      // so r is the adjugate over the determinant.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  return r;
}

TEST(Rdcrys, MetricsAreThoseOfTheCellAndItsReciprocal) {
  struct Case {
    std::array<double, 6> cell;
    const char* symbol;
  };
  // Orthorhombic, monoclinic, hexagonal, triclinic and rhombohedral cells, and an alpha of 170
  // degrees whose metric is nearly singular.
  const Case cases[] = {
      {{50, 60, 70, 90, 90, 90}, "P 21 21 21"}, {{40.1, 55.2, 61.7, 90, 103.5, 90}, "P 1 21 1"},
      {{80, 80, 100, 90, 90, 120}, "P 61 2 2"},  {{31.2, 42.5, 55.7, 78.3, 101.4, 95.6}, "P 1"},
      {{60, 60, 60, 80, 80, 80}, "R 3"},         {{20, 30, 40, 170, 90, 90}, "P 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.symbol);
    const auto& p = k.cell;
    const Crystal c = readCrystal(cryst1(p[0], p[1], p[2], p[3], p[4], p[5], k.symbol) + "\n");
    // A(2..7) must hold the six cell numbers as read.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c.A(2 + i), static_cast<float>(p[i]));
    const Matrix G = directMetric(p);
    const Matrix R = inverse(G);
    // Packed as A stores them: the three squared edges, then 2bc cos alpha, 2ac cos beta, 2ab cos
    // gamma; the reciprocal form goes in A(14..19).
    const double direct[6] = {G[0][0], G[1][1], G[2][2], 2 * G[1][2], 2 * G[0][2], 2 * G[0][1]};
    const double reciprocal[6] = {R[0][0],     R[1][1],     R[2][2],
                                  2 * R[1][2], 2 * R[0][2], 2 * R[0][1]};
    for (int i = 0; i < 6; ++i) {
      // Tolerances scale with c² and the largest reciprocal diagonal, since single-precision error
      // grows with the size of the terms.
      EXPECT_NEAR(c.A(8 + i), direct[i], 2e-5 * G[2][2]) << i;
      EXPECT_NEAR(c.A(14 + i), reciprocal[i], 8e-5 * std::max(R[0][0], R[2][2])) << i;
    }
    // s^2 = 1 / (4 d^2) for a general reflection.
    const int h[3] = {3, -5, 7};
    double s2 = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s2 += h[i] * R[i][j] * h[j];
    // h R h is 1/d² for (3, -5, 7); the cell's sin²θ/λ² must be a quarter of it.
    EXPECT_NEAR(decodedCell(c).inverseDSquared()(3, -5, 7), s2, 4e-4 * s2);
    EXPECT_NEAR(decodedCell(c).sinThetaOverLambdaSquared()(3, -5, 7), s2 / 4, 1e-4 * s2);
  }
}

TEST(Rdcrys, OrthorhombicCellGivesTheReciprocalMetricAndTheOperators) {
  const Crystal c =
      readCrystal("HEADER    PHASES\n" + cryst1(50, 60, 70, 90, 90, 90, "P 21 21 21") + "\nEND\n");
  // 1/50² = 0.0004, and the reciprocal cross terms of a right-angled cell vanish up to rounding.
  EXPECT_FLOAT_EQ(c.A(14), 0.0004f);
  EXPECT_FLOAT_EQ(c.A(15), 1.0f / 3600.0f);
  EXPECT_FLOAT_EQ(c.A(16), 1.0f / 4900.0f);
  for (int i = 17; i <= 19; ++i) EXPECT_NEAR(c.A(i), 0.0f, 4e-9f) << i;
  EXPECT_FLOAT_EQ(decodedCell(c).inverseDSquared()(1, 0, 0), 0.0004f);
  // For (1, 0, 0): 0.0004 / 4 = 0.0001.
  EXPECT_FLOAT_EQ(decodedCell(c).sinThetaOverLambdaSquared()(1, 0, 0), 0.0001f);
  EXPECT_EQ(c.A(1), 0.0f);
  EXPECT_EQ(c.A(20), -1.0f);
  EXPECT_EQ(c.LY, 12 * 4 + 9);
  EXPECT_EQ(c.MO, suite::OriginClass::orthorhombicPrimitive);
  const suite::SymOp identity = c.A.symOp(1);
  // The first operator must be the identity rotation.
  EXPECT_EQ(identity.R, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // The only line rdcrys prints for a good file is the space group code.
  EXPECT_EQ(c.printed, "  spacegroup code 4\n");
  EXPECT_TRUE(c.fileClosed);
}

TEST(Rdcrys, TakesTheFirstCellRecordInAnyCaseWithControlCharactersAsBlanks) {
  // Lower-case keyword and symbol, a tab and a control byte inside the cell columns, a tab before
  // the symbol and CRLF line ends must all still read as the P 21 21 21 cell.
  std::string record = cryst1(50, 60, 70, 90, 90, 90, "p 21 21 21");
  record.replace(0, 6, "cryst1");
  record[6] = '\t';
  record[15] = '\x01';
  record[54] = '\t';
  const Crystal c = readCrystal("REMARK cell follows\r\n" + record + "\r\n" +
                                cryst1(10, 10, 10, 90, 90, 90, "P 1") + "\r\n");
  // 50 and 70 come from the first record; the later 10 Å P 1 record is ignored.
  EXPECT_EQ(c.A(2), 50.0f);
  EXPECT_EQ(c.A(4), 70.0f);
  EXPECT_EQ(c.MO, suite::OriginClass::orthorhombicPrimitive);
  EXPECT_EQ(c.LY, 57);
}

TEST(Rdcrys, HexagonalAndRhombohedralAxesFollowTheCellAngles) {
  // The same kind of symbol takes hexagonal axes with gamma 120 and rhombohedral axes with equal
  // angles of 80; both groups have 6 operators.
  const Crystal h = readCrystal(cryst1(80, 80, 100, 90, 90, 120, "H 3 2") + "\n");
  EXPECT_EQ(h.A(20), -3.0f);
  EXPECT_EQ(suite::symOpCount(h.LY), 6);
  const Crystal r = readCrystal(cryst1(60, 60, 60, 80, 80, 80, "R 3 2") + "\n");
  EXPECT_EQ(r.A(20), -1.0f);
  EXPECT_EQ(suite::symOpCount(r.LY), 6);
}

// The record one column to the right, as a line of a file.
std::string shifted(std::string record) {
  // Moves "CRYST1" to columns 2 to 7, where it is no longer recognised.
  record.insert(record.begin(), ' ');
  record.push_back('\n');
  return record;
}

struct FailingFile {
  const char* what;
  std::string text;
  int status;
  const char* message;  // expected in the output
};

TEST(RdcrysDeathTest, FilesWithoutAUsableCellOrSymbolEndTheRun) {
  // EXPECT_EXIT matches the output as a regular expression, so the brackets and question mark are
  // escaped.
  const char* bad = "Bad PDB file \\(space group missing or corrupted\\?\\)";
  // Status 1 ends on an unusable cell or symbol; 2 and 3 on numbers that cannot be read. Three
  // angles of 120 give 1 − 3 × 0.25 + 2 × (−0.125) = 0 under the volume root.
  const FailingFile cases[] = {
      {"no CRYST1 record", "HEADER\nATOM\nEND\n", 1, bad},
      {"empty file", "", 1, bad},
      {"CRYST1 not in columns 1-6", shifted(cryst1(50, 60, 70, 90, 90, 90, "P 1")), 1, bad},
      {"edge below 0.1", cryst1(50, 0.05, 70, 90, 90, 90, "P 1") + "\n", 1, bad},
      {"angle below 10", cryst1(50, 60, 70, 90, 90, 9.9, "P 1") + "\n", 1, bad},
      {"angles that enclose no volume", cryst1(50, 60, 70, 120, 120, 120, "P 1") + "\n", 1, bad},
      {"unknown symbol: class code printed first", cryst1(50, 60, 70, 90, 90, 90, "Q 7") + "\n",
       1, "spacegroup code 14.*Bad PDB file"},
      {"a cell number that is no number",
       "CRYST1   50.0x0   60.000   70.000  90.00  90.00  90.00 P 1\n", 2, "Read error 2"},
      {"fewer than six cell numbers", "CRYST1   50.000   60.000   70.000  90.00\n", 3,
       "Read error 3"},
  };
  for (const FailingFile& f : cases) {
    SCOPED_TRACE(f.what);
    const TemporaryFile file(f.text);
    EXPECT_EXIT(readCrystalToTheEnd(file.path.string()), ::testing::ExitedWithCode(f.status),
                f.message);
  }
}

// A reference list of the given reflections with the amplitudes of `amplitude`.
template <typename Amplitude>
ReferenceList referenceList(const std::vector<testing::Index>& hkl, Amplitude amplitude) {
  ReferenceList ref;
  // Sized first so that every array of the list has one entry per reflection before it is filled.
  ref.resize(static_cast<int32_t>(hkl.size()));
  for (size_t i = 0; i < hkl.size(); ++i) {
    ref.h[i] = hkl[i][0];
    ref.k[i] = hkl[i][1];
    ref.l[i] = hkl[i][2];
    ref.amplitude[i] = amplitude(hkl[i]);
  }
  return ref;
}

std::vector<testing::Index> indicesUpTo(int n) {
  // All (2n + 1)³ indices, the origin included: 2197 for n = 6.
  std::vector<testing::Index> all;
  for (int h = -n; h <= n; ++h)
    for (int k = -n; k <= n; ++k)
      for (int l = -n; l <= n; ++l) all.push_back({h, k, l});
  return all;
}

TEST(Mkeval, EpsilonCountsTheRotationsThatMapAReflectionOntoItself) {
  for (const testing::TestGroup& g : testing::testGroups()) {
    SCOPED_TRACE(g.symbol);
    const testing::DecodedCrystal c = testing::decoded(g);
    // The full group is closed from the generators, and epsilon for h counts the matrices that map
    // h onto itself.
    const std::vector<testing::IntMatrix> group = testing::closure(g.generators);
    const std::vector<testing::Index> all = indicesUpTo(6);
    ReferenceList ref = referenceList(all, [](const testing::Index&) { return 1.0f; });
    mkeval(ref, decodedGroup(c), decodedCell(c));
    for (size_t i = 0; i < all.size(); ++i) {
      int epsilon = 0;
      for (const auto& M : group) epsilon += testing::image(all[i], M) == all[i];
      // Exact equality: sqrtEpsilon is the square root of a small integer count.
      ASSERT_EQ(ref.sqrtEpsilon[i], std::sqrt(static_cast<float>(epsilon)))
          << all[i][0] << " " << all[i][1] << " " << all[i][2];
    }
  }
  // The examples of a monoclinic crystal with b unique.
  const testing::DecodedCrystal c = testing::decoded(testing::testGroups()[1]);
  ReferenceList ref = referenceList({{0, 3, 0}, {2, 0, 1}, {1, 2, 3}},
                                    [](const testing::Index&) { return 1.0f; });
  mkeval(ref, decodedGroup(c), decodedCell(c));
  // (0, 3, 0) lies on the b axis and is fixed by the 2-fold, so epsilon is 2; the other two are
  // general.
  EXPECT_EQ(ref.sqrtEpsilon, (std::vector<float>{std::sqrt(2.0f), 1.0f, 1.0f}));
}

// The mean intensity over s^2 of a crystal, a Wilson-like fall-off.
double meanIntensity(double s2) { return 1000.0 * std::exp(-2.0 * 25.0 * s2); }

// ET for an exact E, in double precision.
double softLimited(double E) { return std::pow(std::pow(E, -4.0) + 1.0 / 256.0, -0.25); }

// Every reflection of the upper half to 2 Å in the crystal, F^2 = epsilon x the mean
// intensity, so that every E is 1.
struct WilsonList {
  Crystal crystal;
  ReferenceList ref;
};

WilsonList wilsonList(const char* symbol, float beta) {
  WilsonList w{readCrystal(cryst1(40, 50, 60, 90, beta, 90, symbol) + "\n"), {}};
  // Entry 0 of testGroups is taken for P 1 and entry 1, the b-unique monoclinic group, for the
  // other symbol.
  const testing::TestGroup& g = testing::testGroups()[std::string(symbol) == "P 1" ? 0 : 1];
  const std::vector<testing::IntMatrix> group = testing::closure(g.generators);
  std::vector<testing::Index> list;
  const suite::IndexMetric s2 = decodedCell(w.crystal).sinThetaOverLambdaSquared();
  for (const testing::Index& h : indicesUpTo(40)) {
    // Keeps one reflection of each Friedel pair: l > 0, else k > 0 on l = 0, else h ≥ 0 on the
    // line k = l = 0.
    const bool upper = h[2] > 0 || (h[2] == 0 && (h[1] > 0 || (h[1] == 0 && h[0] >= 0)));
    // s² = 1/(4d²) ≤ 0.0625 keeps d ≥ 2 Å; with c = 60 this needs |l| ≤ 30, within the box of 40.
    if (upper && s2(h[0], h[1], h[2]) <= 0.0625f) list.push_back(h);
  }
  w.ref = referenceList(list, [&](const testing::Index& h) {
    int epsilon = 0;
    for (const auto& M : group) epsilon += testing::image(h, M) == h;
    // F = sqrt(epsilon × mean intensity) makes F²/(epsilon × mean) exactly 1 for every reflection.
    return static_cast<float>(std::sqrt(epsilon * meanIntensity(s2(h[0], h[1], h[2]))));
  });
  return w;
}

TEST(Mkeval, ReflectionsFollowingTheMeanIntensityCurveGetENearOne) {
  for (const auto& [symbol, beta] : {std::pair{"P 1", 90.0f}, std::pair{"P 1 21 1", 104.0f}}) {
    SCOPED_TRACE(symbol);
    WilsonList w = wilsonList(symbol, beta);
    // More than 10000 reflections give the mean-intensity curve dense sampling across the range.
    ASSERT_GT(w.ref.NREF, 10000);
    mkeval(w.ref, decodedGroup(w.crystal), decodedCell(w.crystal));
    // The curve is a local mean: a little off where the reflections thin out at both ends of
    // the range, close everywhere between.
    const float smax = *std::max_element(w.ref.stolSquared.begin(), w.ref.stolSquared.end());
    const suite::IndexMetric s2 = decodedCell(w.crystal).sinThetaOverLambdaSquared();
    double sum = 0;
    for (size_t i = 0; i < w.ref.stolSquared.size(); ++i) {
      // stolSquared must equal the cell's s² exactly for each reflection.
      ASSERT_EQ(w.ref.stolSquared[i], s2(w.ref.h[i], w.ref.k[i], w.ref.l[i]));
      // Reflections between 10 % and 90 % of the largest s² must be within 0.005 of the
      // soft-limited value; the rest within 0.04.
      const bool inner = w.ref.stolSquared[i] > 0.1f * smax && w.ref.stolSquared[i] < 0.9f * smax;
      ASSERT_NEAR(w.ref.normalisedE[i], softLimited(1.0), inner ? 0.005 : 0.04) << i;
      sum += w.ref.normalisedE[i];
    }
    // The list mean is checked more tightly than the outer reflections alone.
    EXPECT_NEAR(sum / w.ref.NREF, softLimited(1.0), 0.003);
  }
}

TEST(Mkeval, StrongAndAbsentReflectionsStandOutFromTheCurve) {
  WilsonList w = wilsonList("P 1", 90.0f);
  const size_t strong = 1000, absent = 2000, veryStrong = 3000;
  w.ref.amplitude[strong] *= 3.0f;
  w.ref.amplitude[absent] = 0.0f;
  w.ref.amplitude[veryStrong] *= 1000.0f;
  mkeval(w.ref, decodedGroup(w.crystal), decodedCell(w.crystal));
  // Tripling one amplitude in a list of thousands barely moves the local mean, so E stays near
  // softLimited(3).
  EXPECT_NEAR(w.ref.normalisedE[strong], softLimited(3.0), 0.05);
  // A zero amplitude gives an E of exactly 0.01 rather than 0.
  EXPECT_EQ(w.ref.normalisedE[absent], 0.01f);
  // An amplitude 1000 times the curve gives an E just below 4: (1000⁻⁴ + 1/256)^(−1/4) is almost
  // 256^(1/4) = 4.
  EXPECT_LT(w.ref.normalisedE[veryStrong], 4.0f);
  EXPECT_GT(w.ref.normalisedE[veryStrong], 3.99f);
}

TEST(Mkeval, TheOutermostReflectionLiesWholeOnTheLastCurvePoint) {
  // Two reflections only: the origin on point 0 and the outermost on point 20. Their curve
  // points hold their own intensities, so both E are 1 whatever their amplitudes.
  const Crystal c = readCrystal(cryst1(50, 60, 70, 90, 90, 90, "P 1") + "\n");
  // The two amplitudes differ by a large factor, so both E of 1 show that each curve point holds
  // its own reflection.
  ReferenceList ref = referenceList({{0, 0, 0}, {0, 0, 7}}, [](const testing::Index& h) {
    return h[2] == 0 ? 250.0f : 3.0f;
  });
  mkeval(ref, decodedGroup(c), decodedCell(c));
  EXPECT_NEAR(ref.normalisedE[0], softLimited(1.0), 1e-5);
  EXPECT_NEAR(ref.normalisedE[1], softLimited(1.0), 1e-5);
}

TEST(Mkeval, AnEmptyListIsLeftAlone) {
  const Crystal c = readCrystal(cryst1(50, 60, 70, 90, 90, 90, "P 1") + "\n");
  ReferenceList ref;
  // Called first with no storage, then with storage for 2 and NREF 0; E must stay at zero.
  mkeval(ref, decodedGroup(c), decodedCell(c));
  ref.resize(2);
  ref.NREF = 0;
  mkeval(ref, decodedGroup(c), decodedCell(c));
  EXPECT_EQ(ref.normalisedE, std::vector<float>(2, 0.0f));
}

}  // namespace
}  // namespace mirtane

// --- The space group of the run, as readCrystal builds it.

namespace mirtane {
namespace {

// The group of a run carries the operators, the lattice and the centring vectors of its
// symbol: the lattice translations, in fractions of the cell edges.
TEST(ReadCrystal, TheGroupCarriesTheCentringVectorsOfItsLattice) {
  struct Case {
    const char* symbol;
    double alpha, gamma;
    suite::Lattice lattice;
    std::vector<std::array<float, 3>> centrings;
  };
  // Centring fractions of a half and a third.
  const float h = 0.5f, t = 1.0f / 3.0f;
  const Case cases[] = {
      {"P 21 21 21", 90, 90, suite::Lattice::primitive, {{0, 0, 0}}},
      {"C 2 2 21", 90, 90, suite::Lattice::cCentred, {{0, 0, 0}, {h, h, 0}}},
      {"I 41", 90, 90, suite::Lattice::bodyCentred, {{0, 0, 0}, {h, h, h}}},
      {"F 4 3 2", 90, 90, suite::Lattice::faceCentred,
       {{0, 0, 0}, {0, h, h}, {h, 0, h}, {h, h, 0}}},
      {"H 3", 90, 120, suite::Lattice::rhombohedralOnHexagonalAxes,
       {{0, 0, 0}, {2 * t, t, t}, {t, 2 * t, 2 * t}}},
      {"R 3", 80, 80, suite::Lattice::primitive, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const TemporaryFile file(cryst1(60, 60, 60, c.alpha, c.alpha, c.gamma, c.symbol) + "\n");
    mirtane::Run run{RunStart{}};
    ASSERT_TRUE(run.pdafile.open(file.path.string()));
    std::string printed;
    run.out = suite::Printer(&printed);
    // This readCrystal takes the whole run and builds run.group from the file opened on
    // run.pdafile.
    readCrystal(run);
    EXPECT_EQ(run.group.lattice, c.lattice);
    ASSERT_EQ(run.group.centringCount(), static_cast<int32_t>(c.centrings.size()));
    for (size_t k = 0; k < c.centrings.size(); ++k)
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(run.group.centrings.fractions()[k][i], c.centrings[k][i], 1e-5f);
        // The offset form must be the fraction plus kCentringOffset exactly, not just within
        // rounding.
        EXPECT_EQ(run.group.centrings.offsetForm()[k][i],
                  run.group.centrings.fractions()[k][i] + suite::kCentringOffset);
      }
  }
}

}  // namespace
}  // namespace mirtane
