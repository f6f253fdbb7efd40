/*
 * Tests the space-group symbol table and the routines built on it. spagnm turns a symbol into
 * 12-word operator blocks in a crystal array, and with a centring position it names a set of
 * operators back. mkcent appends centring vectors behind the last block, and spaceGroupOf reads
 * blocks and vectors back into a SpaceGroup. The helpers fill arrays with a sentinel so any stray
 * write shows, decode with LY = -1, and redo operator arithmetic in whole twelfths so stored
 * operators are checked by separate means. Calls go in order: decode first, then mkcent for LV,
 * then the reverse mode or spaceGroupOf.
 */
#include "foundation/space_group.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fixed_text.hpp"

namespace suite {
namespace {

// The symbol table as published: entry number, stored text, symbol, operators, lattice code,
// class code.
struct TableRow {
  // Table entry number; the table holds entries 1 through 81, and spaceGroupEntry gives an empty
  // text for 0 and 82.
  int32_t NG;
  const char* stored;
  const char* symbol;
  // Operator count; a decoded symbol must give LY = 12 * nsym + 9, so 1 operator gives 21 and 24
  // give 297.
  int32_t nsym;
  Lattice lattice;
  // Class code spagnm must write to MO for this symbol, whether decoding it or naming it back in
  // reverse mode.
  OriginClass MO;
};

using L = Lattice;
using C = OriginClass;

// Each row drives several table-wide tests: stored text, decoding, centring, reverse round trip
// and SpaceGroup contents.
constexpr TableRow kTable[] = {
    {1, "P1", "P 1", 1, L::primitive, C::triclinic},
    {2, "A1", "A 1", 1, L::aCentred, C::triclinic},
    {3, "B1", "B 1", 1, L::bCentred, C::triclinic},
    {4, "C1", "C 1", 1, L::cCentred, C::triclinic},
    {5, "I1", "I 1", 1, L::bodyCentred, C::triclinic},
    {6, "F1", "F 1", 1, L::faceCentred, C::triclinic},
    {7, "P1 2 1UYW", "P 1 2 1", 2, L::primitive, C::monoclinicPrimitive},
    {8, "P1 21 1UEW", "P 1 21 1", 2, L::primitive, C::monoclinicPrimitive},
    {9, "C1 2 1UYW", "C 1 2 1", 2, L::cCentred, C::monoclinicCentred},
    {10, "I1 2 1UYW", "I 1 2 1", 2, L::bodyCentred, C::monoclinicCentred},
    {11, "P2 2 2UVZUYW", "P 2 2 2", 4, L::primitive, C::orthorhombicPrimitive},
    {12, "P2 2 21UVFUYC", "P 2 2 21", 4, L::primitive, C::orthorhombicPrimitive},
    {13, "P21 2 2DVWAVZ", "P 21 2 2", 4, L::primitive, C::orthorhombicPrimitive},
    {14, "P2 21 2UEWXBW", "P 2 21 2", 4, L::primitive, C::orthorhombicPrimitive},
    {15, "P21 21 2UVZAEW", "P 21 21 2", 4, L::primitive, C::orthorhombicPrimitive},
    {16, "P2 21 21XVWUBF", "P 2 21 21", 4, L::primitive, C::orthorhombicPrimitive},
    {17, "P21 2 21UYWDVC", "P 21 2 21", 4, L::primitive, C::orthorhombicPrimitive},
    {18, "P21 21 21AVFUEC", "P 21 21 21", 4, L::primitive, C::orthorhombicPrimitive},
    {19, "C2 2 21UVFUYC", "C 2 2 21", 4, L::cCentred, C::orthorhombicAOrCCentred},
    {20, "A21 2 2DVWAVZ", "A 21 2 2", 4, L::aCentred, C::orthorhombicAOrCCentred},
    {21, "B2 21 2UEWXBW", "B 2 21 2", 4, L::bCentred, C::orthorhombicPrimitive},
    {22, "C2 2 2UVZUYW", "C 2 2 2", 4, L::cCentred, C::orthorhombicAOrCCentred},
    {23, "A2 2 2XVWUVZ", "A 2 2 2", 4, L::aCentred, C::orthorhombicAOrCCentred},
    {24, "B2 2 2UYWXVW", "B 2 2 2", 4, L::bCentred, C::orthorhombicPrimitive},
    {25, "F2 2 2UVZUYW", "F 2 2 2", 4, L::faceCentred, C::faceCentredQuarterShifts},
    {26, "I2 2 2UVZUYW", "I 2 2 2", 4, L::bodyCentred, C::orthorhombicBodyCentred},
    {27, "I21 21 21AVFUEC", "I 21 21 21", 4, L::bodyCentred, C::orthorhombicBodyCentred},
    {28, "P4VXZ", "P 4", 4, L::primitive, C::tetragonalPrimitive},
    {29, "P42VXF", "P 42", 4, L::primitive, C::tetragonalPrimitive},
    {30, "P41VX1Z", "P 41", 4, L::primitive, C::tetragonalPrimitive},
    {31, "P43VX3Z", "P 43", 4, L::primitive, C::tetragonalPrimitive},
    {32, "I4VXZ", "I 4", 4, L::bodyCentred, C::polarAlongC},
    {33, "I41VD1Z", "I 41", 4, L::bodyCentred, C::polarAlongC},
    {34, "P4 2 2VXZUYW", "P 4 2 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {35, "P4 21 2BDZAEW", "P 4 21 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {36, "P42 2 2VXFUYW", "P 42 2 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {37, "P42 21 2BDFAEC", "P 42 21 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {38, "P41 2 2VX1ZUYW", "P 41 2 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {39, "P43 2 2VX3ZUYW", "P 43 2 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {40, "P41 21 2BD1ZAE1W", "P 41 21 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {41, "P43 21 2BD3ZAE3W", "P 43 21 2", 8, L::primitive, C::tetragonalPrimitiveDihedral},
    {42, "I4 2 2VXZUYW", "I 4 2 2", 8, L::bodyCentred, C::halfAlongC},
    {43, "I41 2 2VD1ZAY3W", "I 41 2 2", 8, L::bodyCentred, C::halfAlongC},
    {44, "P3VTZ", "P 3", 3, L::primitive, C::trigonalPrimitive},
    {45, "P31VT4Z", "P 31", 3, L::primitive, C::trigonalPrimitive},
    {46, "P32VT5Z", "P 32", 3, L::primitive, C::trigonalPrimitive},
    {47, "H3VTZ", "H 3", 3, L::rhombohedralOnHexagonalAxes, C::polarAlongC},
    {48, "R3ZXY", "R 3", 3, L::primitive, C::rhombohedral},
    {49, "P3 2 1VTZYXW", "P 3 2 1", 6, L::primitive, C::halfAlongC},
    {50, "P31 2 1VT4ZYXW", "P 31 2 1", 6, L::primitive, C::halfAlongC},
    {51, "P32 2 1VT5ZYXW", "P 32 2 1", 6, L::primitive, C::halfAlongC},
    {52, "H3 2VTZYXW", "H 3 2", 6, L::rhombohedralOnHexagonalAxes, C::halfAlongC},
    {53, "R3 2ZXYVUW", "R 3 2", 6, L::primitive, C::halfAlongDiagonal},
    {54, "P3 1 2VTZVUW", "P 3 1 2", 6, L::primitive, C::trigonalPrimitiveDihedral},
    {55, "P31 1 2VT4ZVU5W", "P 31 1 2", 6, L::primitive, C::trigonalPrimitiveDihedral},
    {56, "P32 1 2VT5ZVU4W", "P 32 1 2", 6, L::primitive, C::trigonalPrimitiveDihedral},
    {57, "P6VTZUVZ", "P 6", 6, L::primitive, C::polarAlongC},
    {58, "P63VTZUVF", "P 63", 6, L::primitive, C::polarAlongC},
    {59, "P62VT5ZUVZ", "P 62", 6, L::primitive, C::polarAlongC},
    {60, "P64VT4ZUVZ", "P 64", 6, L::primitive, C::polarAlongC},
    {61, "P61VT4ZUVF", "P 61", 6, L::primitive, C::polarAlongC},
    {62, "P65VT5ZUVF", "P 65", 6, L::primitive, C::polarAlongC},
    {63, "P6 2 2VTZUVZYXW", "P 6 2 2", 12, L::primitive, C::halfAlongC},
    {64, "P63 2 2VTZUVFYXW", "P 63 2 2", 12, L::primitive, C::halfAlongC},
    {65, "P62 2 2VT5ZUVZYX5W", "P 62 2 2", 12, L::primitive, C::halfAlongC},
    {66, "P64 2 2VT4ZUVZYX4W", "P 64 2 2", 12, L::primitive, C::halfAlongC},
    {67, "P61 2 2VT4ZUVFYX4W", "P 61 2 2", 12, L::primitive, C::halfAlongC},
    {68, "P65 2 2VT5ZUVFYX5W", "P 65 2 2", 12, L::primitive, C::halfAlongC},
    {69, "P2 3UVZUYWZXY", "P 2 3", 12, L::primitive, C::halfAlongDiagonal},
    {70, "P21 3AVFUECZXY", "P 21 3", 12, L::primitive, C::halfAlongDiagonal},
    {71, "I2 3UVZUYWZXY", "I 2 3", 12, L::bodyCentred, C::originFixed},
    {72, "I21 3AVFUECZXY", "I 21 3", 12, L::bodyCentred, C::originFixed},
    {73, "F2 3UVZUYWZXY", "F 2 3", 12, L::faceCentred, C::faceCentredQuarterShifts},
    {74, "P4 3 2UVZUYWZXYYXW", "P 4 3 2", 24, L::primitive, C::halfAlongDiagonal},
    {75, "P42 3 2UVZUYWZXYEDC", "P 42 3 2", 24, L::primitive, C::halfAlongDiagonal},
    {76, "P41 3 2AVFUECZXY3Y1X1W", "P 41 3 2", 24, L::primitive, C::halfAlongDiagonal},
    {77, "P43 3 2AVFUECZXY1Y3X3W", "P 43 3 2", 24, L::primitive, C::halfAlongDiagonal},
    {78, "I4 3 2UVZUYWZXYYXW", "I 4 3 2", 24, L::bodyCentred, C::originFixed},
    {79, "I41 3 2AVFUECZXY3Y1X1W", "I 41 3 2", 24, L::bodyCentred, C::originFixed},
    {80, "F4 3 2UVZUYWZXYYXW", "F 4 3 2", 24, L::faceCentred, C::halfAlongDiagonal},
    {81, "F41 3 2UBFAEWZXY3Y1X3W", "F 41 3 2", 24, L::faceCentred, C::halfAlongDiagonal},
};

// Fill value for every word of a test array; a word still equal to it, or to a copy taken before a
// call, was not written by that call.
constexpr float kSentinel = 7.25f;

// A crystal array of `words` words, every word a sentinel, with cell angles that suit the
// symbol's lattice letter: rhombohedral axes for R, hexagonal ones otherwise.
CrystalArray crystalFor(std::string_view symbol, int32_t words = kCrystalWordsModel) {
  // Every word, including ones spagnm and mkcent never touch, starts as the sentinel, so
  // comparisons against a copy catch any write outside the expected ranges.
  CrystalArray A(words);
  for (float& w : A.w) w = kSentinel;
  // An empty symbol, as passed by the normalisation tests, takes hexagonal angles; those tests
  // overwrite them with setAngles anyway.
  const bool rhombohedral = !symbol.empty() && symbol[0] == 'R';
  A(5) = rhombohedral ? 80.0f : 90.0f;
  A(6) = rhombohedral ? 80.0f : 90.0f;
  A(7) = rhombohedral ? 80.0f : 120.0f;
  return A;
}

// Sets the cell angles alpha, beta, gamma in A(5..7).
void setAngles(CrystalArray& A, float alpha, float beta, float gamma) {
  A(5) = alpha;
  A(6) = beta;
  A(7) = gamma;
}

// A class code no table entry has: whatever spagnm leaves in MO, it wrote.
constexpr auto kClassNotWritten = static_cast<OriginClass>(-99);

struct Decoded {
  std::string KR;
  // Passed in as -1, the value the tests use for decoding; spagnm returns the first word of the
  // last operator block here, or leaves -1 on failure.
  int32_t LY = -1;
  OriginClass MO = kClassNotWritten;
};

// Decodes a symbol text with LY = -1 as the programs do.
Decoded decode(std::string_view text, CrystalArray& A) {
  Decoded d;
  // spagnm reads a fixed-width field, so the text is blank-padded first; a short string gives the
  // same result, as ShortSymbolTextIsReadAsBlankPadded checks.
  d.KR = padded(text, kSymbolFieldWidth);
  // A third argument of 0 asks for decoding; the reverse helper passes the LV returned by mkcent
  // instead.
  spagnm(d.KR, d.LY, 0, A, d.MO);
  return d;
}

// --- Independent arithmetic on operators: integer rotations and translations in twelfths.

struct IntOp {
  // Row-major 3x3 rotation, so R[3 * i + j] is row i, column j, the same layout parseTriplet
  // fills.
  std::array<int, 9> R{};
  std::array<int, 3> T{};  // twelfths of the cell edges, not reduced
};

// The operator in whole numbers; fails the test when it is not a rotation of whole numbers
// with a translation in twelfths.
IntOp exact(const SymOp& op) {
  IntOp e;
  for (size_t i = 0; i < 9; ++i) {
    // Rounds and then compares exactly, so a stored element such as 0.999 fails rather than being
    // taken as 1.
    e.R[i] = static_cast<int>(std::lround(op.R[i]));
    EXPECT_EQ(static_cast<float>(e.R[i]), op.R[i]) << "rotation element not whole";
  }
  for (size_t i = 0; i < 3; ++i) {
    // Scaled to twelfths in double; a third, 0.3333333f, gives 3.9999996, within 1e-4 of 4, while
    // an eighth gives 1.5 and fails.
    const double twelfths = 12.0 * op.T[i];
    e.T[i] = static_cast<int>(std::lround(twelfths));
    EXPECT_NEAR(twelfths, e.T[i], 1e-4) << "translation not a multiple of 1/12";
  }
  return e;
}

// p applied after k.
IntOp product(const IntOp& p, const IntOp& k) {
  // Starts from zeroed arrays, so the rotation sums below accumulate from zero.
  IntOp c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int m = 0; m < 3; ++m) c.R[3 * i + j] += p.R[3 * i + m] * k.R[3 * m + j];
    // Composition x -> p(k(x)) has rotation Rp * Rk and translation Tp + Rp * Tk; the translation
    // is left unreduced, so sameModulo does the reduction.
    c.T[i] = p.T[i];
    for (int m = 0; m < 3; ++m) c.T[i] += p.R[3 * i + m] * k.T[m];
  }
  return c;
}

// Determinant of the rotation.
int determinant(const IntOp& o) {
  const auto& r = o.R;
  // Cofactor expansion along the first row; the table test expects 1 for every operator, so no
  // stored operator may be an inversion or mirror.
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

using Translation12 = std::array<int, 3>;

// Lattice translations in twelfths (besides the whole cells) for each lattice.
std::vector<Translation12> centringTwelfths(Lattice lattice) {
  switch (lattice) {
    // Vectors in twelfths; body centring is (1/2, 1/2, 1/2), stored as 6, 6, 6.
    case Lattice::bodyCentred: return {{0, 0, 0}, {6, 6, 6}};
    // Rhombohedral centring on hexagonal axes: (2/3, 1/3, 1/3) and (1/3, 2/3, 2/3); the H 3 layout
    // test reads 0.6666667 and 0.3333333 from the first of these.
    case Lattice::rhombohedralOnHexagonalAxes: return {{0, 0, 0}, {8, 4, 4}, {4, 8, 8}};
    case Lattice::faceCentred: return {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}};
    case Lattice::aCentred: return {{0, 0, 0}, {0, 6, 6}};
    case Lattice::bCentred: return {{0, 0, 0}, {6, 0, 6}};
    case Lattice::cCentred: return {{0, 0, 0}, {6, 6, 0}};
    // Primitive and any other lattice carry only the origin vector.
    default: return {{0, 0, 0}};
  }
}

// Same rotation and translations that differ by a lattice translation.
bool sameModulo(const IntOp& a, const IntOp& b, const std::vector<Translation12>& lattice) {
  // Rotations must match exactly; only translations are compared up to a lattice vector.
  if (a.R != b.R) return false;
  for (const auto& c : lattice) {
    bool equal = true;
    // Checks divisibility only, so negative differences work: -12 % 12 is 0 in C++, and a
    // difference of -6 with centring 6 gives -12.
    for (int i = 0; i < 3; ++i) equal = equal && ((a.T[i] - b.T[i] - c[i]) % 12 == 0);
    if (equal) return true;
  }
  return false;
}

// The NSYM operators in A.
std::vector<IntOp> operatorsOf(const CrystalArray& A, int32_t LY) {
  std::vector<IntOp> ops;
  // Operators are numbered from 1; symOpCount(LY) gives the block count from the LY position.
  for (int32_t i = 1; i <= symOpCount(LY); ++i) ops.push_back(exact(A.symOp(i)));
  return ops;
}

// --- Operators written as coordinate triplets, e.g. "-y+7/4,x+3/4,z+5/4".

// An operator from its coordinate triplet.
SymOp parseTriplet(std::string_view xyz) {
  SymOp op;
  int row = 0;
  size_t i = 0;
  // A comma moves to the next row; each row collects signed variables into R and at most one
  // signed number or fraction into T.
  while (i < xyz.size()) {
    if (xyz[i] == ',') {
      ++row;
      ++i;
      continue;
    }
    float sign = 1.0f;
    // A sign applies to the next term only; an unsigned first term keeps +1.
    if (xyz[i] == '+' || xyz[i] == '-') sign = xyz[i++] == '-' ? -1.0f : 1.0f;
    const char c = xyz[i];
    if (c >= 'x' && c <= 'z') {
      // Sets the coefficient to +1 or -1; "x-y" in row 0 gives R[0] = 1 and R[1] = -1.
      op.R[static_cast<size_t>(3 * row + (c - 'x'))] = sign;
      ++i;
      continue;
    }
    // Digits and an optional "/denominator"; "+7/4" gives 1.75, kept above 1 since translations
    // are compared unreduced.
    int num = 0, den = 0;
    while (i < xyz.size() && xyz[i] >= '0' && xyz[i] <= '9') num = 10 * num + (xyz[i++] - '0');
    if (i < xyz.size() && xyz[i] == '/') {
      ++i;
      while (i < xyz.size() && xyz[i] >= '0' && xyz[i] <= '9') den = 10 * den + (xyz[i++] - '0');
    } else {
      // A whole number with no slash, such as a "+1" term, divides by 1.
      den = 1;
    }
    op.T[static_cast<size_t>(row)] = sign * static_cast<float>(num) / static_cast<float>(den);
  }
  return op;
}

// Operator i in A equals the triplet, translations unreduced.
void expectOperator(const CrystalArray& A, int32_t i, std::string_view xyz) {
  // Labels any failure below with the operator number and its expected triplet.
  SCOPED_TRACE(::testing::Message() << "operator " << i << " = " << xyz);
  const SymOp want = parseTriplet(xyz);
  const SymOp got = A.symOp(i);
  EXPECT_EQ(got.R, want.R);
  // Translations are compared with a tolerance, since thirds and sixths are not exact in float;
  // rotations are compared exactly.
  for (size_t t = 0; t < 3; ++t) EXPECT_NEAR(got.T[t], want.T[t], 1e-6f);
}

// --- The table and its decoding.

TEST(SpaceGroupTable, EntriesAreStoredAsPublished) {
  for (const TableRow& row : kTable) {
    // The stored text is compared at kSpaceGroupEntryWidth, blank-padded, so trailing spaces
    // count.
    EXPECT_EQ(spaceGroupEntry(row.NG), padded(row.stored, kSpaceGroupEntryWidth)) << row.NG;
  }
  // Entries outside 1 to 81 give an empty text rather than a neighbouring row.
  EXPECT_TRUE(spaceGroupEntry(0).empty());
  EXPECT_TRUE(spaceGroupEntry(82).empty());
}

// The parameter is the crystal array size in words, so decoding is run once per array size.
class SpaceGroupEntries : public ::testing::TestWithParam<int32_t> {};

TEST_P(SpaceGroupEntries, DecodeToAClosedGroupOfTheStatedSize) {
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(row.symbol);
    // A copy taken before decoding is the reference for checking that words outside the lattice
    // code and operator blocks stay as they were.
    CrystalArray A = crystalFor(row.symbol, GetParam());
    const CrystalArray before = A;
    const Decoded d = decode(row.symbol, A);
    // ASSERT, because the loops below index operators by LY; a wrong count would read the wrong
    // words.
    ASSERT_EQ(d.LY, 12 * row.nsym + 9);
    EXPECT_EQ(d.KR, padded(row.symbol, kSymbolFieldWidth));
    // The lattice code sits in word 20; for C 2 2 21 it is storedLatticeCode(cCentred), which is
    // -7.
    EXPECT_EQ(A(20), storedLatticeCode(row.lattice));
    EXPECT_EQ(d.MO, row.MO);
    for (int32_t i = 1; i <= A.size(); ++i) {
      // Skips the lattice word and the operator blocks: with nsym blocks from word 21, the last
      // ends at 20 + 12 * nsym = LY + 11, so 33 for P 1.
      if (i == 20 || (i >= 21 && i <= d.LY + 11)) continue;
      ASSERT_EQ(A(i), before(i)) << "word " << i << " touched";
    }

    // Each operator is converted to whole twelfths, which also fails the test if any stored value
    // is not exact.
    const std::vector<IntOp> ops = operatorsOf(A, d.LY);
    const std::vector<Translation12> wholeCells = {{0, 0, 0}};
    const IntOp identity = exact(parseTriplet("x,y,z"));
    // The identity must come first, with zero translation.
    EXPECT_EQ(ops[0].R, identity.R);
    EXPECT_EQ(ops[0].T, identity.T);
    for (size_t a = 0; a < ops.size(); ++a) {
      // Every operator has determinant 1, and no two share a rotation, so each rotation appears
      // once in the set.
      EXPECT_EQ(determinant(ops[a]), 1) << "operator " << a + 1;
      for (size_t b = a + 1; b < ops.size(); ++b)
        EXPECT_NE(ops[a].R, ops[b].R) << "operators " << a + 1 << " and " << b + 1;
    }
    // Closed under composition modulo whole-cell translations (the centring vectors are not
    // even needed for the centred lattices).
    for (const IntOp& a : ops)
      for (const IntOp& b : ops) {
        // Every product a after b must equal some listed operator up to whole cells; with 24
        // operators that is 576 checks per symbol.
        const IntOp c = product(a, b);
        bool found = false;
        for (const IntOp& d2 : ops) found = found || sameModulo(c, d2, wholeCells);
        EXPECT_TRUE(found);
      }
  }
}

// Runs the table test with the model-sized array and the phase-sized one.
INSTANTIATE_TEST_SUITE_P(LatticeAndPhaseArrays, SpaceGroupEntries,
                         ::testing::Values(kCrystalWordsModel, kCrystalWordsPhases));

TEST(SpaceGroupOperators, MatchThePublishedListsInOrder) {
  struct Case {
    const char* symbol;
    std::vector<const char*> ops;
  };
  // Expected operators in stored order and with the stored translations; P 21 21 21 keeps x-1/2,
  // not x+1/2.
  const Case cases[] = {
      {"P 21 21 21", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x-1/2,-y+1/2,-z"}},
      {"P 1 21 1", {"x,y,z", "-x,y+1/2,-z"}},
      {"H 3", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}},
      {"R 3", {"x,y,z", "z,x,y", "y,z,x"}},
      {"P 41", {"x,y,z", "-y,x,z+1/4", "-x,-y,z+1/2", "y,-x,z+3/4"}},
      {"P 6", {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z", "y,-x+y,z", "x-y,x,z"}},
      {"P 31", {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    CrystalArray A = crystalFor(c.symbol);
    const Decoded d = decode(c.symbol, A);
    // LY follows from the operator count: 4 operators give 57, 3 give 45.
    ASSERT_EQ(d.LY, 12 * static_cast<int32_t>(c.ops.size()) + 9);
    for (size_t i = 0; i < c.ops.size(); ++i) expectOperator(A, static_cast<int32_t>(i + 1), c.ops[i]);
  }
}

TEST(SpaceGroupOperators, F4132KeepsItsTranslationsUnreduced) {
  CrystalArray A = crystalFor("F 41 3 2");
  const Decoded d = decode("F 41 3 2", A);
  // 24 operators give 12 * 24 + 9 = 297, the largest LY in the table.
  ASSERT_EQ(d.LY, 297);
  // Face centring has lattice code 4, stored negated.
  EXPECT_EQ(A(20), -4.0f);
  EXPECT_EQ(d.MO, OriginClass::halfAlongDiagonal);
  // Operator 16 keeps translations above 1, such as 7/4; expectOperator compares them unreduced.
  expectOperator(A, 16, "-y+7/4,x+3/4,z+5/4");
  expectOperator(A, 2, "-x,-y+1/2,z+1/2");
  expectOperator(A, 3, "-x+1/2,y+1/2,-z");
}

// --- Normalisation of the symbol text.

TEST(SpaceGroupSymbols, NormalisedBeforeMatching) {
  // One row per input text, with the cell angles to set and the expected LY, lattice word, class
  // and optionally operator 2.
  struct Case {
    const char* text;
    float beta, gamma;
    int32_t LY;
    float lattice;
    OriginClass MO;
    const char* secondOperator;  // nullptr: not checked
  };
  // Each row reads: text, angles beta and gamma (alpha takes beta too), expected LY, A(20), MO and
  // the second operator.
  const Case cases[] = {
      {"P 21 21 21", 90, 90, 57, -1, C::orthorhombicPrimitive, "-x+1/2,-y,z+1/2"},
      {"P21 21 21", 90, 90, 57, -1, C::orthorhombicPrimitive, "-x+1/2,-y,z+1/2"},
      {"p 21 21 21", 90, 90, 57, -1, C::orthorhombicPrimitive, "-x+1/2,-y,z+1/2"},
      // Character 11 dropped; characters beyond 11 unread.
      {"P21 21 21 Z", 90, 90, 57, -1, C::orthorhombicPrimitive, nullptr},
      {"P 21 21 21          8", 90, 90, 57, -1, C::orthorhombicPrimitive, nullptr},
      {"P 2", 90, 90, 33, -1, C::monoclinicPrimitive, "-x,y,-z"},
      {"P21", 90, 90, 33, -1, C::monoclinicPrimitive, "-x,y+1/2,-z"},
      {"P 21", 90, 90, 33, -1, C::monoclinicPrimitive, "-x,y+1/2,-z"},
      {"P 1 21 1", 90, 90, 33, -1, C::monoclinicPrimitive, "-x,y+1/2,-z"},
      {"C2", 90, 90, 33, -7, C::monoclinicCentred, "-x,y,-z"},
      {"c2", 90, 90, 33, -7, C::monoclinicCentred, nullptr},
      {"I 2", 90, 90, 33, -2, C::monoclinicCentred, nullptr},
      {"P 1 21 1:b", 90, 90, 33, -1, C::monoclinicPrimitive, nullptr},
      {"R 3 :H", 90, 120, 45, -3, C::polarAlongC, "-y,x-y,z"},
      {"h 3", 90, 120, 45, -3, C::polarAlongC, nullptr},
      {"H 3", 80, 80, 45, -1, C::rhombohedral, "z,x,y"},
      // A difference of exactly 2 changes nothing.
      {"H 3", 90, 92, 45, -3, C::polarAlongC, nullptr},
      {"R 3", 90, 92, 45, -1, C::rhombohedral, nullptr},
      {"H 3", 90, 91.5f, 45, -1, C::rhombohedral, nullptr},  // below 2: rhombohedral axes
      {"R 3", 90, 92.5f, 45, -3, C::polarAlongC, nullptr},   // above 2: hexagonal axes
      {"R 3 2 :R", 60, 60, 81, -1, C::halfAlongDiagonal, "z,x,y"},
      {"H 3 2", 90, 120, 81, -3, C::halfAlongC, nullptr},
      {"F41 3 2", 90, 90, 297, -4, C::halfAlongDiagonal, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CrystalArray A = crystalFor("");
    // Alpha is set equal to beta; only gamma varies.
    setAngles(A, c.beta, c.beta, c.gamma);
    const Decoded d = decode(c.text, A);
    // KR is given back as the input text padded, not as the table symbol, whenever the symbol is
    // matched.
    EXPECT_EQ(d.KR, padded(c.text, kSymbolFieldWidth));
    EXPECT_EQ(d.LY, c.LY);
    EXPECT_EQ(A(20), c.lattice);
    EXPECT_EQ(d.MO, c.MO);
    if (c.secondOperator != nullptr) expectOperator(A, 2, c.secondOperator);
  }
}

// Each text fails to match, including a spaceless "P212121" and extra trailing characters within
// the field.
TEST(SpaceGroupSymbols, UnknownSymbolsLeaveEverythingButKRAndMO) {
  const char* texts[] = {"", "X 1", "P212121", "P 1 1 21", "P", "P 21 21 21Z", "P 2 1",
                         "H 3 2 1", "I 61"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CrystalArray A = crystalFor("");
    // A known value in word 20, so the whole-array comparison below also shows that no lattice
    // code was written.
    A(20) = 1.0f;
    const CrystalArray before = A;
    const Decoded d = decode(text, A);
    EXPECT_EQ(d.KR, padded("???", kSymbolFieldWidth));
    EXPECT_EQ(d.LY, -1);
    EXPECT_EQ(d.MO, kClassNoMatch);
    EXPECT_EQ(A.w, before.w);
  }
}

TEST(SpaceGroupSymbols, ShortSymbolTextIsReadAsBlankPadded) {
  struct Case {
    const char* text;
    const char* KR;
    int32_t LY;
  };
  const Case cases[] = {{"P21", "P21", 33}, {"Q", "???", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CrystalArray A = crystalFor("");
    std::string KR(c.text);
    int32_t LY = -1;
    suite::OriginClass MO = suite::kClassNoMatch;
    spagnm(KR, LY, 0, A, MO);
    EXPECT_EQ(trimmed(KR), c.KR);
    EXPECT_EQ(LY, c.LY);
  }
}

TEST(SpaceGroupSymbols, ArrayMustHoldEveryOperatorBlock) {
  struct Case {
    const char* symbol;
    int32_t words;
    bool fits;
    int32_t LY;
  };
  // Operator blocks end at word LY + 11, so F 41 3 2 needs 297 + 11 = 308 words and P 1 needs 32;
  // 307 or 31 words fail whole.
  const Case cases[] = {
      {"F 41 3 2", 308, true, 297}, {"F 41 3 2", 307, false, -1}, {"P 1", 32, true, 21},
      {"P 1", 31, false, -1},       {"P 1", 19, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.symbol << " in " << c.words << " words");
    // Unfilled array, so words start as CrystalArray's own initial values; the copy still catches
    // any write.
    CrystalArray A(c.words);
    const CrystalArray before = A;
    const Decoded d = decode(c.symbol, A);
    if (c.fits) {
      EXPECT_EQ(d.LY, c.LY);
      EXPECT_EQ(d.KR, padded(c.symbol, kSymbolFieldWidth));
    } else {
      EXPECT_EQ(d.LY, -1);
      EXPECT_EQ(trimmed(d.KR), "???");
      EXPECT_EQ(d.MO, kClassNoMatch);
      EXPECT_EQ(A.w, before.w);
    }
  }
}

// --- Centring vectors.

// NCEN of a lattice.
int32_t centringCount(Lattice lattice) {
  switch (lattice) {
    case Lattice::primitive: return 1;
    case Lattice::rhombohedralOnHexagonalAxes: return 3;
    case Lattice::faceCentred: return 4;
    default: return 2;
  }
}

TEST(CentringVectors, StoredBehindTheLastBlockForEveryEntry) {
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(row.symbol);
    CrystalArray A = crystalFor(row.symbol);
    const Decoded d = decode(row.symbol, A);
    // Copied after decoding, so the comparison below checks only mkcent's writes.
    const CrystalArray before = A;
    // A value mkcent must overwrite on success.
    int32_t LV = -5;
    Words<12> EP;
    // The first vector goes right after the last block, at LY + 12, with 3 words per vector, so
    // the last one starts at LY + 9 + 3 * NCEN and that is LV.
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    const int32_t NCEN = centringCount(row.lattice);
    EXPECT_EQ(LV, d.LY + 9 + 3 * NCEN);
    const std::vector<Translation12> expected = centringTwelfths(row.lattice);
    ASSERT_EQ(static_cast<int32_t>(expected.size()), NCEN);
    for (int32_t k = 1; k <= NCEN; ++k)
      for (int32_t c = 0; c < 3; ++c) {
        // Stored words carry kCentringOffset added to the fraction; subtracting it gives back the
        // vector, such as 0.5 from 100.0.
        const float component = A(d.LY + 9 + 3 * k + c) - kCentringOffset;
        EXPECT_NEAR(component, expected[static_cast<size_t>(k - 1)][static_cast<size_t>(c)] / 12.0f,
                    1e-5f);
        // EP holds the same vectors without the offset, 1-based and 3 words per vector, so vector
        // k, component c is EP(3k - 2 + c).
        EXPECT_EQ(A(d.LY + 9 + 3 * k + c), EP(3 * k - 2 + c) + kCentringOffset);
      }
    for (int32_t i = 1; i <= A.size(); ++i) {
      // mkcent may write only LY + 12 through LV + 2, the vector words.
      if (i < d.LY + 12 || i > LV + 2) {
        ASSERT_EQ(A(i), before(i)) << "word " << i;
      }
    }
  }
}

TEST(CentringVectors, PublishedLayouts) {
  Words<12> EP;
  // LV is reused across the blocks below; each mkcent call sets it afresh.
  int32_t LV = 0;
  {
    CrystalArray A = crystalFor("P 1");
    const Decoded d = decode("P 1", A);
    ASSERT_EQ(d.LY, 21);
    EXPECT_EQ(d.MO, OriginClass::triclinic);
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    // For P 1, 21 + 9 + 3 * 1 = 33; the origin vector is stored as 99.5 three times, and word 36
    // is still the sentinel.
    EXPECT_EQ(LV, 33);
    for (int32_t i = 33; i <= 35; ++i) EXPECT_EQ(A(i), 99.5f);
    EXPECT_EQ(A(36), kSentinel);
  }
  {
    CrystalArray A = crystalFor("C 2 2 21");
    const Decoded d = decode("C 2 2 21", A);
    ASSERT_EQ(d.LY, 57);
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    // 57 + 9 + 6 = 72; the second vector, (1/2, 1/2, 0), is stored as 100.0, 100.0, 99.5 in words
    // 72 to 74.
    EXPECT_EQ(LV, 72);
    const float stored[] = {99.5f, 99.5f, 99.5f, 100.0f, 100.0f, 99.5f};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(A(69 + i), stored[i]);
  }
  {
    CrystalArray A = crystalFor("F 41 3 2");
    const Decoded d = decode("F 41 3 2", A);
    ASSERT_EQ(d.LY, 297);
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    // 297 + 9 + 12 = 318; vectors fill words 309 to 320, and word 321 is still the sentinel.
    EXPECT_EQ(LV, 318);
    const float stored[] = {99.5f, 99.5f,  99.5f,  99.5f,  100.0f, 100.0f,
                            100.0f, 99.5f, 100.0f, 100.0f, 100.0f, 99.5f};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(A(309 + i), stored[i]);
    EXPECT_EQ(A(321), kSentinel);
  }
  {
    CrystalArray A = crystalFor("H 3");
    const Decoded d = decode("H 3", A);
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    EXPECT_EQ(LV, d.LY + 18);
    EXPECT_EQ(EP(4), 0.6666667f);
    EXPECT_EQ(EP(5), 0.3333333f);
    // LY + 15 is the first word of vector 2, 2/3 plus the offset; LY + 19 is the second word of
    // vector 3, also 2/3.
    EXPECT_EQ(A(d.LY + 15), 0.6666667f + 99.5f);
    EXPECT_EQ(A(d.LY + 19), 0.6666667f + 99.5f);
  }
}

TEST(CentringVectors, NothingWrittenWithoutRoom) {
  Words<12> EP;
  {
    // After a failed decoding there are no operators to append to.
    CrystalArray A = crystalFor("");
    A(20) = 1.0f;
    // "X 1" leaves LY at -1, which mkcent rejects without writing LV or any word.
    const Decoded d = decode("X 1", A);
    const CrystalArray before = A;
    int32_t LV = -7;
    EXPECT_FALSE(mkcent(A, d.LY, LV, EP));
    EXPECT_EQ(LV, -7);
    EXPECT_EQ(A.w, before.w);
  }
  // F 41 3 2 ends its vectors at word 320, so 319 words fail and 320 succeed with LV = 318.
  for (const int32_t words : {319, 320}) {
    CrystalArray A(words);
    const Decoded d = decode("F 41 3 2", A);
    ASSERT_EQ(d.LY, 297);
    int32_t LV = -7;
    EXPECT_EQ(mkcent(A, d.LY, LV, EP), words == 320);
    EXPECT_EQ(LV, words == 320 ? 318 : -7);
  }
  {
    CrystalArray A = crystalFor("P 1");
    const Decoded d = decode("P 1", A);
    int32_t LV = -7;
    // mkcent reads the lattice from word 20; codes 8 and 0 name none, so it fails and leaves LV as
    // it was.
    A(20) = 8.0f;  // no such lattice
    EXPECT_FALSE(mkcent(A, d.LY, LV, EP));
    A(20) = 0.0f;
    EXPECT_FALSE(mkcent(A, d.LY, LV, EP));
    EXPECT_EQ(LV, -7);
  }
}

// --- Reverse mode: operators back to a symbol.

struct Reversed {
  std::string KR;
  OriginClass MO = kClassNotWritten;
};

// Runs the reverse mode and checks that LY is left alone.
Reversed reverse(CrystalArray& A, int32_t LY, int32_t LV) {
  Reversed r;
  // Set to a non-blank text so the test sees that the reverse mode writes KR in full.
  r.KR = padded("junk", kSymbolFieldWidth);
  int32_t ly = LY;
  // Passing LV puts spagnm in reverse mode; it writes KR and MO and must leave LY as given.
  spagnm(r.KR, ly, LV, A, r.MO);
  EXPECT_EQ(ly, LY);
  return r;
}

TEST(SpaceGroupReverse, EveryEntryRoundTrips) {
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(row.symbol);
    CrystalArray A = crystalFor(row.symbol);
    const Decoded d = decode(row.symbol, A);
    int32_t LV = 0;
    Words<12> EP;
    ASSERT_TRUE(mkcent(A, d.LY, LV, EP));
    // Reverse mode only reads the array; every word must match this copy.
    const CrystalArray before = A;
    const Reversed r = reverse(A, d.LY, LV);
    EXPECT_EQ(r.KR, padded(row.symbol, kSymbolFieldWidth));
    EXPECT_EQ(r.MO, row.MO);
    EXPECT_EQ(A.w, before.w);
  }
}

// Decodes and appends the centring vectors; returns LV.
int32_t decodeWithCentring(std::string_view symbol, CrystalArray& A, int32_t& LY) {
  // Decodes with LY = -1 and returns the resulting LY through the reference.
  LY = decode(symbol, A).LY;
  int32_t LV = 0;
  Words<12> EP;
  EXPECT_TRUE(mkcent(A, LY, LV, EP));
  return LV;
}

TEST(SpaceGroupReverse, NamesTheSetWhateverItsOrderAndTranslationRepresentatives) {
  {
    // P 21 21 21 with the operators in another order and translations reduced into [0, 1).
    CrystalArray A = crystalFor("P 21 21 21");
    int32_t LY = 0;
    const int32_t LV = decodeWithCentring("P 21 21 21", A, LY);
    // Operator 2 is x+1/2 rather than the stored x-1/2, and operator 4 has -z+3/2 for -z+1/2; each
    // differs by a whole cell, and operators 2 to 4 are also shuffled.
    A.setSymOp(2, parseTriplet("x+1/2,-y+1/2,-z"));
    A.setSymOp(3, parseTriplet("-x+1/2,-y,z+1/2"));
    A.setSymOp(4, parseTriplet("-x,y+1/2,-z+3/2"));
    const Reversed r = reverse(A, LY, LV);
    EXPECT_EQ(trimmed(r.KR), "P 21 21 21");
    EXPECT_EQ(r.MO, OriginClass::orthorhombicPrimitive);
  }
  {
    // C 2 2 21 with one operator moved by the centring vector.
    CrystalArray A = crystalFor("C 2 2 21");
    int32_t LY = 0;
    const int32_t LV = decodeWithCentring("C 2 2 21", A, LY);
    A.setSymOp(2, parseTriplet("-x+1/2,-y+1/2,z+1/2"));
    const Reversed r = reverse(A, LY, LV);
    EXPECT_EQ(trimmed(r.KR), "C 2 2 21");
    EXPECT_EQ(r.MO, OriginClass::orthorhombicAOrCCentred);
  }
  {
    // A screw axis turned into a plain twofold is another group.
    CrystalArray A = crystalFor("P 1 21 1");
    int32_t LY = 0;
    const int32_t LV = decodeWithCentring("P 1 21 1", A, LY);
    // Dropping the 1/2 along y removes the screw, so the set now matches P 1 2 1 instead.
    A.setSymOp(2, parseTriplet("-x,y,-z"));
    EXPECT_EQ(trimmed(reverse(A, LY, LV).KR), "P 1 2 1");
  }
}

TEST(SpaceGroupReverse, LatticeLetterFromTheCentringAndTheCell) {
  // One operator: the letter alone names the group.
  for (const char* symbol : {"P 1", "A 1", "B 1", "C 1", "I 1", "F 1"}) {
    SCOPED_TRACE(symbol);
    CrystalArray A = crystalFor(symbol);
    int32_t LY = 0;
    const int32_t LV = decodeWithCentring(symbol, A, LY);
    const Reversed r = reverse(A, LY, LV);
    EXPECT_EQ(trimmed(r.KR), symbol);
    EXPECT_EQ(r.MO, OriginClass::triclinic);
  }
  // P 3 on rhombohedral-looking angles is read as an R lattice, which has no such group.
  CrystalArray A = crystalFor("P 3");
  int32_t LY = 0;
  const int32_t LV = decodeWithCentring("P 3", A, LY);
  setAngles(A, 90, 90, 91);
  const Reversed r = reverse(A, LY, LV);
  EXPECT_EQ(trimmed(r.KR), "???");
  EXPECT_EQ(r.MO, kClassNoMatch);
}

TEST(SpaceGroupReverse, UnknownSetsAndBadLayoutsGiveNoSymbol) {
  CrystalArray A = crystalFor("P 1 2 1");
  int32_t LY = 0;
  // P 1 2 1 has 2 operators and one vector: LY = 33 and LV = 33 + 9 + 3 = 45.
  const int32_t LV = decodeWithCentring("P 1 2 1", A, LY);
  ASSERT_EQ(LY, 33);
  ASSERT_EQ(LV, 45);
  struct Case {
    const char* what;
    int32_t LY, LV;
    const char* secondOperator;  // nullptr: A as decoded
  };
  // Each row gives either a changed operator 2 or an LY/LV pair off the layout; LY 34 is not 12n +
  // 9, LV 42 is below LY + 12, LV 46 is not LY + 9 + 3k, and 25 blocks exceed the 24 of the
  // largest group.
  const Case cases[] = {
      {"inversion (P -1), no chiral group", 33, 45, "-x,-y,-z"},
      {"twofold along c, not a b-unique setting", 33, 45, "-x,-y,z"},
      {"LY not at a block", 34, 46, nullptr},
      {"no centring vector", 33, 42, nullptr},
      {"LV not at a vector", 33, 46, nullptr},
      {"vectors beyond A", 33, kCrystalWordsModel - 1, nullptr},
      {"more operators than any group", 12 * 25 + 9, 12 * 25 + 21, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrystalArray B = A;
    if (c.secondOperator != nullptr) B.setSymOp(2, parseTriplet(c.secondOperator));
    const CrystalArray before = B;
    const Reversed r = reverse(B, c.LY, c.LV);
    EXPECT_EQ(r.KR, padded("???", kSymbolFieldWidth));
    EXPECT_EQ(r.MO, kClassNoMatch);
    EXPECT_EQ(B.w, before.w);
  }
  {
    // A word that no operator can hold.
    CrystalArray B = A;
    // Word 40 lies in operator 2's block, words 33 to 44; NaN and a huge value cannot round to an
    // operator element.
    B(40) = std::nanf("");
    EXPECT_EQ(trimmed(reverse(B, LY, LV).KR), "???");
    B(40) = 1.0e30f;
    EXPECT_EQ(trimmed(reverse(B, LY, LV).KR), "???");
  }
}

}  // namespace
}  // namespace suite

// --- The space group read from the crystal array.

namespace suite {
namespace {

// The group of a decoded symbol with its centring vectors, read back as a SpaceGroup.
SpaceGroup groupOf(std::string_view symbol, CrystalArray& A, int32_t& LY, int32_t& LV) {
  // Decodes with LY = -1, appends the vectors, and passes the decoded MO so the group carries the
  // table's class code.
  const Decoded d = decode(symbol, A);
  LY = d.LY;
  LV = 0;
  Words<12> EP;
  EXPECT_TRUE(mkcent(A, LY, LV, EP));
  return spaceGroupOf(A, LY, LV, d.MO);
}

TEST(SpaceGroupType, CarriesEveryOperatorAndCentringVectorOfTheTable) {
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(row.symbol);
    CrystalArray A = crystalFor(row.symbol);
    int32_t LY = 0, LV = 0;
    // Runs decode, mkcent and spaceGroupOf in that order; LY and LV come back for the word checks
    // below.
    const SpaceGroup g = groupOf(row.symbol, A, LY, LV);
    EXPECT_EQ(g.operatorCount(), row.nsym);
    EXPECT_EQ(g.operatorCount(), symOpCount(LY));
    EXPECT_EQ(g.centringCount(), centringCount(row.lattice));
    EXPECT_EQ(g.lattice, row.lattice);
    EXPECT_EQ(g.classCode, row.MO);
    for (int32_t i = 1; i <= g.operatorCount(); ++i) {
      // Operators are compared exactly with the array, including unreduced translations.
      EXPECT_EQ(g.ops[static_cast<size_t>(i - 1)].R, A.symOp(i).R);
      EXPECT_EQ(g.ops[static_cast<size_t>(i - 1)].T, A.symOp(i).T);
    }
    ASSERT_GE(g.centringCount(), 1);
    // The first vector is always the origin: 0 in fractions, 99.5 in offset form.
    EXPECT_EQ(g.centrings.fractions()[0], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(g.centrings.offsetForm()[0], (std::array<float, 3>{99.5f, 99.5f, 99.5f}));
    // Each vector in fractions is the lattice translation; its offset form is the stored word.
    const std::vector<Translation12> expected = centringTwelfths(row.lattice);
    ASSERT_EQ(g.centringCount(), static_cast<int32_t>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k)
      for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(g.centrings.fractions()[k][c], expected[k][c] / 12.0f, 1e-5f);
        // Vector k, component c of the group matches word LY + 12 + 3k + c, the layout mkcent
        // writes.
        EXPECT_EQ(g.centrings.offsetForm()[k][c],
                  A(LY + 12 + 3 * static_cast<int32_t>(k) + static_cast<int32_t>(c)));
        // The fraction gives back the stored word exactly: the loops may use either form.
        EXPECT_EQ(g.centrings.fractions()[k][c] + kCentringOffset, g.centrings.offsetForm()[k][c]);
      }
  }
}

// The lattice codes as a LATT instruction numbers them, the word A(20) of each, and the lattice
// a group reads from the whole part of |A(20)| (any other value names none).
TEST(SpaceGroupType, LatticeCodesAreThoseOfALattInstruction) {
  struct Code {
    int64_t code;
    Lattice lattice;
  };
  // Codes 1 to 7 name lattices; 0, 8 and negatives name none.
  const Code codes[] = {{1, Lattice::primitive},   {2, Lattice::bodyCentred},
                        {3, Lattice::rhombohedralOnHexagonalAxes},
                        {4, Lattice::faceCentred}, {5, Lattice::aCentred},
                        {6, Lattice::bCentred},    {7, Lattice::cCentred},
                        {0, Lattice::unnamed},     {8, Lattice::unnamed},
                        {-2, Lattice::unnamed}};
  for (const Code& c : codes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(latticeOfCode(c.code), c.lattice);
    if (c.lattice != Lattice::unnamed) {
      // Word 20 stores the code negated, as -4.0f for face centring.
      EXPECT_EQ(storedLatticeCode(c.lattice), -static_cast<float>(c.code));
    }
  }
  struct Word {
    float word;
    Lattice lattice;
  };
  // The whole part of the absolute value is taken: -6.9 gives 6, 7.99 gives 7, -0.5 gives 0 and so
  // none; NaN and 1e30 also give none.
  const Word words[] = {{-4.0f, Lattice::faceCentred}, {4.0f, Lattice::faceCentred},
                        {-6.9f, Lattice::bCentred},    {1.9f, Lattice::primitive},
                        {-0.5f, Lattice::unnamed},     {7.99f, Lattice::cCentred},
                        {8.0f, Lattice::unnamed},      {1.0e30f, Lattice::unnamed},
                        {std::nanf(""), Lattice::unnamed}};
  for (const Word& w : words) {
    SCOPED_TRACE(w.word);
    CrystalArray A = crystalFor("P 1");
    const Decoded d = decode("P 1", A);
    A(20) = w.word;
    // The two-argument form reads operators only; no centring position is given.
    EXPECT_EQ(spaceGroupOf(A, d.LY).lattice, w.lattice);
  }
}

TEST(SpaceGroupType, DamagedLayoutsGiveOnlyWhatLiesInsideTheArray) {
  // 24 blocks end at word 308 and 4 vectors at 320, so LV = 318 = size - 2.
  CrystalArray A = crystalFor("F 41 3 2", 320);  // just room for 24 blocks and 4 vectors
  int32_t LY = 0, LV = 0;
  const SpaceGroup whole = groupOf("F 41 3 2", A, LY, LV);
  ASSERT_EQ(whole.operatorCount(), 24);
  ASSERT_EQ(whole.centringCount(), 4);
  ASSERT_EQ(LV, A.size() - 2);
  struct Case {
    const char* what;
    int32_t LY, LV, operators, centrings;
  };
  // Counts are limited to blocks and vectors that lie inside the array and at valid positions: LY
  // = 20 is before the first block, and an LV of LV - 3 keeps 3 vectors.
  const Case cases[] = {
      {"no operators", -1, LV, 0, 0},
      {"LY below the first block", 20, LV, 0, 0},
      {"no centring vector", LY, LY + 11, 24, 0},
      {"LV before the last vector", LY, LV - 3, 24, 3},
      {"LY past the array", 12 * 30 + 9, 12 * 30 + 9 + 12, (320 - 20) / 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpaceGroup g = spaceGroupOf(A, c.LY, c.LV);
    EXPECT_EQ(g.operatorCount(), c.operators);
    EXPECT_EQ(g.centringCount(), c.centrings);
  }
}

// The image of an index is the row vector times the rotation; the upper half is where the
// standard equivalent lies. A 4-fold about c (x, y, z -> -y, x, z) takes (1, 2, 3) to (2, -1, 3).
TEST(SpaceGroupType, ImageOfAnIndexAndTheUpperHalf) {
  const SymOp fourFold = parseTriplet("-y,x,z");
  // Row vector (1, 2, 3) times rows (0, -1, 0), (1, 0, 0), (0, 0, 1) gives h = 2, k = -1, l = 3.
  const IndexImage im = imageOf(fourFold, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(im.h, 2.0f);
  EXPECT_EQ(im.k, -1.0f);
  EXPECT_EQ(im.l, 3.0f);
  struct Case {
    int h, k, l;
    bool upper;
  };
  // The cases test the sign of l first, then k when l is 0, then h; (0, 0, 0) counts as upper.
  const Case cases[] = {{0, 0, 0, true},  {1, 0, 0, true},  {-1, 0, 0, false}, {-5, 1, 0, true},
                        {5, -1, 0, false}, {-5, -7, 1, true}, {5, 7, -1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(inUpperHalf(c.h, c.k, c.l), c.upper) << c.h << " " << c.k << " " << c.l;
    if (c.h != 0 || c.k != 0 || c.l != 0) {  // a reflection or its Friedel mate, never both
      // For every non-zero index, exactly one of it and its negation is in the upper half.
      EXPECT_NE(inUpperHalf(c.h, c.k, c.l), inUpperHalf(-c.h, -c.k, -c.l));
    }
  }
}

}  // namespace
}  // namespace suite
