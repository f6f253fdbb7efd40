#include "mirtane/symmetry_card.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/crystal.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/space_group.hpp"

namespace mirtane {
namespace {

using Card = std::array<float, 12>;

Card parsed(std::string_view text) {
  SymmetryCard R;
  R.w.fill(-123.0f);  // every word must be written
  xsym(text, R);
  return R.w;
}

constexpr float kThird = 1.0f / 3.0f;

struct CardCase {
  const char* text;
  Card expected;
};

// Texts that parse, with the rotation rows and the translation they give.
const CardCase kGoodCards[] = {
    {"-X, 1/2+Y, -Z", {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0.5f, 0}},
    {"Y-X, -X, Z+1/3", {-1, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, kThird}},
    {"0.5-X, Y, Z", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, 0}},
    {"1/2-X, Y, Z", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, 0}},
    {"-1/2+X, Y, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, -0.5f, 0, 0}},
    {"X-1/2, Y, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, -0.5f, 0, 0}},
    {"X, Y, Z ! comment", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"X, Y, Z, -X+1/0", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"-X,-Y,-Z", {-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0}},
    {"x-X,Y,Z+.25", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.25f}},
    {"X,Y,Z-1", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1}},
    {"Z,X,Y+7/4", {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1.75f}},
    {"  X  ,\tY , Z + 3 / 4  ", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.75f}},
    // A trailing translation before a comment is kept, as at the end of the text.
    {"X, Y, Z+1/2 ! screw", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5f}},
    // A lone sign followed by blanks at the end is a translation of zero.
    {"X, Y, Z- ", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    // A +1 from an empty buffer is not divided; the numerator waits for the next number.
    {"1/X, Y+2, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 0}},
    // A numerator of 8e9 or more counts as none: 2 stands alone.
    {"9000000000/2+X, Y, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}},
    {"7000000000/2+X, Y, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, 3.5e9f, 0, 0}},
    // Digits past the twentieth character of a number are dropped.
    {"X+0.12345678901234567899999, Y, Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.123456789012345678f, 0, 0}},
    {"2X-Y, X, -Z", {2, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0}},
};

TEST(xsym, ParsesCoordinateExpressions) {
  for (const CardCase& c : kGoodCards) {
    const Card R = parsed(c.text);
    for (size_t i = 0; i < 12; ++i)
      EXPECT_EQ(R[i], c.expected[i]) << '"' << c.text << "\" word " << i + 1;
  }
}

// Texts that fail: R(1) = 999.0, the words parsed before the error kept, the rest zero.
const CardCase kBadCards[] = {
    {"X+X, Y, Z", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Y, X+X, Z", {999, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"1/0.05+X, Y, Z", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"-X, Y+1/2+1/4, Z", {999, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0}},
    {"x, y, z", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"X, X, Z", {999, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
    {"X, Y", {999, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"X, Y, Z+1.2.3", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"X+., Y, Z", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"X, Y, Z-", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"-X, -Y, -", {999, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}},
    {"X, Y, Z+1/2-", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5f}},
    {"X, Y, Z-!", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    {"X, Y, Z+1/2- ", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5f}},
    {"", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"!X, Y, Z", {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"0.5X, Y, Z", {999, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
};

TEST(xsym, RejectsBadCards) {
  for (const CardCase& c : kBadCards) {
    const Card R = parsed(c.text);
    for (size_t i = 0; i < 12; ++i)
      EXPECT_EQ(R[i], c.expected[i]) << '"' << c.text << "\" word " << i + 1;
  }
}

// A determinant that overflows to not-a-number fails the test like any other bad determinant.
TEST(xsym, RejectsADeterminantThatIsNotANumber) {
  const std::string big(20, '9');
  const Card R = parsed(big + "X+" + big + "Y," + big + "X+" + big + "Y,Z");
  EXPECT_EQ(R[0], kBadCard);
  EXPECT_EQ(R[1], 1e20f);  // 99999999999999999999 in 32 bits
}

// --- Round trip over the symbol table.

// The symbol of table entry NG: the lattice letter, a blank, then the characters up to the
// first one above "9".
std::string symbolOf(int32_t NG) {
  const std::string_view entry = suite::spaceGroupEntry(NG);
  size_t k = 1;
  while (k < entry.size() && entry[k] <= '9') ++k;
  return std::string(1, entry[0]) + " " + std::string(suite::trimmed(entry.substr(1, k - 1)));
}

// A translation as a fraction n/d that the parser's 32-bit division gives back exactly: the
// plain fraction with the least d <= 12 when there is one; otherwise, for the few sums that
// rounding moved off a twelfth, the float's own binary fraction n/2^k (n below 2^24).
std::string translationText(float t, int& binary) {
  for (int d = 1; d <= 12; ++d) {
    const long n = std::lround(static_cast<double>(t) * d);
    if (static_cast<float>(n) / static_cast<float>(d) != t) continue;
    return d == 1 ? std::to_string(n) : std::to_string(n) + "/" + std::to_string(d);
  }
  ++binary;
  long long d = 1;
  while (std::trunc(static_cast<double>(t) * d) != static_cast<double>(t) * d) d *= 2;
  return std::to_string(std::llround(static_cast<double>(t) * d)) + "/" + std::to_string(d);
}

// One row as an expression: the axis terms with their signs and the translation, the
// translation first in odd styles and last in even ones, blanks between terms in styles 2, 3.
std::string rowText(const suite::SymOp& op, int row, int style, int& binary) {
  std::vector<std::string> terms;
  for (int col = 1; col <= 3; ++col) {
    const float c = op.r(row, col);
    EXPECT_TRUE(c == 0.0f || c == 1.0f || c == -1.0f);
    if (c == 0.0f) continue;
    std::string term(1, c < 0.0f ? '-' : '+');
    term.push_back(static_cast<char>('X' + col - 1));
    terms.push_back(term);
  }
  const float t = op.T[static_cast<size_t>(row - 1)];
  if (t != 0.0f) {
    std::string tr = t > 0.0f ? "+" : "";
    tr += translationText(t, binary);
    if (style % 2 == 1) terms.insert(terms.begin(), tr);
    else terms.push_back(tr);
  }
  if (terms.front()[0] == '+') terms.front().erase(0, 1);
  std::string text;
  for (const std::string& term : terms) {
    if (style >= 2) text.push_back(' ');
    text += term;
  }
  return text;
}

TEST(xsym, ReadsBackEveryOperatorOfTheSymbolTable) {
  int operators = 0;
  int binary = 0;
  for (int32_t NG = 1; NG <= suite::kSpaceGroupEntries; ++NG) {
    const std::string symbol = symbolOf(NG);
    suite::CrystalArray A(suite::kCrystalWordsModel);
    const bool rhombohedral = symbol[0] == 'R';
    A(6) = rhombohedral ? 80.0f : 90.0f;
    A(7) = rhombohedral ? 80.0f : 120.0f;
    std::string symbolField = suite::padded(symbol, suite::kSymbolFieldWidth);
    int32_t LY = -1;
    suite::OriginClass MO = suite::kClassNoMatch;
    suite::spagnm(symbolField, LY, 0, A, MO);
    ASSERT_GT(LY, 0) << symbol;
    for (int32_t i = 1; i <= suite::symOpCount(LY); ++i) {
      const suite::SymOp op = A.symOp(i);
      const int style = i % 4;
      const std::string text = rowText(op, 1, style, binary) + "," +
                               rowText(op, 2, style, binary) + "," +
                               rowText(op, 3, style, binary);
      const Card R = parsed(text);
      for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(R[k], op.R[k]) << symbol << " operator " << i << " \"" << text << '"';
      for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(R[9 + k], op.T[k]) << symbol << " operator " << i << " \"" << text << '"';
      ++operators;
    }
  }
  EXPECT_GT(operators, 600);
  EXPECT_LT(binary, 20);  // sums such as 1/3 + 5/6 that came out a rounding away from a twelfth
}

// --- Texts of any length and content return, reading and writing nothing outside their
// buffers; whatever passes has a determinant of magnitude one.

bool determinantOfOne(const Card& R) {
  const double d = R[0] * (R[4] * R[8] - R[5] * R[7]) + R[1] * (R[5] * R[6] - R[3] * R[8]) +
                   R[2] * (R[3] * R[7] - R[4] * R[6]);
  return std::fabs(1.0 - std::fabs(d)) < 0.011;
}

TEST(xsym, SurvivesNastyTexts) {
  const std::string nasty[] = {
      std::string(10000, '-'),
      std::string(10000, '9'),
      std::string(10000, '/'),
      std::string(10000, ','),
      std::string(10000, ' '),
      std::string(10000, '.'),
      std::string(10000, 'X'),
      std::string(5000, '1') + "/" + std::string(5000, '0') + "X,Y,Z",
      std::string("\0\0X,\0Y,Z", 9),
      "\xff\xfe\x80X,\xc3\xa9Y,\x7fZ\xff",
      "-X\xe2\x88\x92,Y,Z",
      "X,Y,Z+1/" + std::string(30, '0') + "1",
      "X,Y,Z+" + std::string(40, '9') + "/" + std::string(40, '9'),
  };
  for (const std::string& text : nasty) {
    const Card R = parsed(text);
    if (R[0] != kBadCard) {
      EXPECT_TRUE(determinantOfOne(R)) << text.substr(0, 40);
    }
  }
  EXPECT_EQ(parsed(std::string(10000, '-'))[0], kBadCard);
  // High bytes act like "+": the card above reads as X, Y, Z.
  const Card R = parsed("\xff\xfe\x80X,\xc3\xa9Y,\x7fZ\xff");
  const Card identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(R, identity);

  std::mt19937 random(2543);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 300);
  const std::string alphabet = "XYZ+-/.,!0123456789 xyz";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 3000; ++n) {
    std::string text(static_cast<size_t>(length(random)), ' ');
    const bool bytes = n % 2 == 0;
    for (char& c : text) c = bytes ? static_cast<char>(byte(random)) : alphabet[pick(random)];
    const Card R = parsed(text);
    if (R[0] == kBadCard) continue;
    EXPECT_TRUE(determinantOfOne(R)) << text;
  }
}

}  // namespace
}  // namespace mirtane
