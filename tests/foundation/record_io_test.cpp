#include "foundation/record_io.hpp"

#include <gtest/gtest.h>

#include <fenv.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace suite {
namespace {

struct FixedRealCase {
  const char* record;
  int col, width, decimals;
  bool readable;
  float value;
};

TEST(FixedColumns, RealFieldsFollowTheFortranRules) {
  const FixedRealCase cases[] = {
      {"12345", 1, 5, 3, true, 12.345f},         // implied decimals
      {"  12345 ", 1, 8, 3, true, 12.345f},      // blanks around
      {"1 2 3.5", 1, 7, 3, true, 123.5f},        // blanks inside ignored, the point wins
      {"        ", 1, 8, 3, true, 0.0f},         // all blank is zero
      {"", 1, 8, 3, true, 0.0f},                 // past the end of the record is blank
      {"  -1234", 1, 7, 2, true, -12.34f},       // negative with implied decimals
      {"-0.5", 1, 4, 3, true, -0.5f},
      {"1.5E2", 1, 5, 3, true, 150.0f},          // exponent letter
      {"15D1", 1, 4, 1, true, 15.0f},            // implied decimals then the exponent
      {"1.0+2", 1, 5, 3, true, 100.0f},          // signed exponent without letter
      {"ATOM      1  N", 7, 5, 0, true, 1.0f},   // a field in the middle of a record
      {"abc", 1, 3, 2, false, 0.0f},
      {"1.2.3", 1, 5, 2, false, 0.0f},
      {"-", 1, 1, 0, false, 0.0f},
      {"12e", 1, 3, 0, false, 0.0f},
      {"1e99", 1, 4, 0, false, 0.0f},            // beyond the float range
      {"1\t2", 1, 3, 0, false, 0.0f},            // a tab is not a blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto v = readFixedReal(c.record, c.col, c.width, c.decimals);
    ASSERT_EQ(v.has_value(), c.readable);
    if (c.readable) {
      EXPECT_FLOAT_EQ(*v, c.value);
    }
  }
}

// The nearest float to a decimal text, as the C library rounds it (the independent reference).
float nearestFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

TEST(FixedColumns, RealFieldsReadToTheFloatNearestTheirDecimalValue) {
  // Halfway and near-halfway decimals, the limits of exact float mantissas and powers of ten,
  // signed zeros, and many coordinate-like texts in a PDB field of 8 columns with 3 decimals.
  std::vector<std::string> texts = {
      "0.1",        "-0.1",       "0.3",        "16777216",   "16777217",   "16777218",
      "-16777217",  "1677721.7",  "8388609.5",  "0.0000001",  "123456789",  "1.23456789",
      "3.4028235e38", "1e-45",    "1.17549435e-38", "-0.000",  "0.000",     "99999.999",
      "1e10",       "1e11",       "12345e-10",  "12345e-11",  "4.35",       "-2.675"};
  uint32_t state = 12345;
  for (int n = 0; n < 20000; ++n) {
    state = state * 1664525u + 1013904223u;
    const int thousandths = static_cast<int>(state % 2000000u) - 1000000;
    char field[16];
    std::snprintf(field, sizeof field, "%8.3f", thousandths / 1000.0);
    texts.emplace_back(field);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto v = readFixedReal(text, 1, static_cast<int>(text.size()), 0);
    ASSERT_TRUE(v.has_value());
    const float expected = nearestFloat(text);
    EXPECT_EQ(std::bit_cast<uint32_t>(*v), std::bit_cast<uint32_t>(expected));
  }
}

TEST(FixedColumns, ImpliedDecimalsGiveTheSameFloatAsTheWrittenPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"12345", "12.345"}, {"-1", "-0.001"}, {"16777217", "16777.217"}, {"7", "0.007"}};
  for (const auto& [implied, written] : cases) {
    SCOPED_TRACE(implied);
    const auto v = readFixedReal(implied, 1, 10, 3);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(std::bit_cast<uint32_t>(*v), std::bit_cast<uint32_t>(nearestFloat(written)));
  }
}

TEST(FixedColumns, ValuesBeyondTheFloatRangeAreUnreadableWhileOverflowTraps) {
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  const auto huge = readFixedReal("3.5e38", 1, 6, 0);
  const auto negative = readFixedReal("-1000000000000000000000000000000000000000", 1, 41, 0);
  const auto largest = readFixedReal("3.4028234e38", 1, 12, 0);
  const auto tiny = readFixedReal("1e-60", 1, 5, 0);
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_FALSE(huge.has_value());
  EXPECT_FALSE(negative.has_value());
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(*largest, nearestFloat("3.4028234e38"));
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, 0.0f);
}

TEST(FixedColumns, IntegerFields) {
  struct Case { const char* record; int col, width; bool readable; int32_t value; };
  const Case cases[] = {
      {"  42", 1, 4, true, 42},   {"    ", 1, 4, true, 0},     {"-999", 1, 4, true, -999},
      {"4 2", 1, 3, true, 42},    {"4.2", 1, 3, false, 0},     {"x", 1, 1, false, 0},
      {"SCALE1", 6, 1, true, 1},  {"SCALE ", 6, 1, true, 0},   {"99999999999", 1, 11, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto v = readFixedInt(c.record, c.col, c.width);
    ASSERT_EQ(v.has_value(), c.readable);
    if (c.readable) {
      EXPECT_EQ(*v, c.value);
    }
  }
}

TEST(FixedColumns, WritingRightAlignsRoundsAndOverflowsToAsterisks) {
  struct Case { float value; int width, decimals; const char* text; };
  const Case cases[] = {
      {12.345f, 8, 3, "  12.345"},  {-1.5f, 8, 3, "  -1.500"},   {0.5f, 6, 2, "  0.50"},
      {1.005f, 6, 2, "  1.00"},     // 1.005f lies below 1.005
      {2.675f, 6, 2, "  2.67"},     // likewise below the half
      {0.125f, 6, 2, "  0.13"},     // an exact half rounds away from zero
      {-0.125f, 6, 2, " -0.13"},    {9999.9995f, 8, 3, "9999.999"},
      {10000.0f, 8, 3, "********"}, {-1000.0f, 8, 3, "********"}, {-999.999f, 8, 3, "-999.999"},
      {999.99f, 6, 2, "999.99"},    {1000.0f, 6, 2, "******"},   {0.5f, 3, 2, ".50"},
      {-0.5f, 4, 2, "-.50"},        {-0.5f, 3, 2, "***"},        {NAN, 6, 2, "******"},
      {INFINITY, 6, 2, "******"},   {0.0f, 6, 2, "  0.00"},      {-0.0004f, 8, 3, "  -0.000"},
      // Without decimals the zero stays: "-." or "." would be no number.
      {-0.2f, 2, 0, "**"},          {0.2f, 2, 0, "0."},          {-0.2f, 3, 0, "-0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.text);
  }
  EXPECT_EQ(formatInt(42, 7), "     42");
  EXPECT_EQ(formatInt(-999, 4), "-999");
  EXPECT_EQ(formatInt(10000, 4), "****");
  EXPECT_EQ(formatInt(-1000, 4), "****");
}

TEST(FixedColumns, WrittenFieldsReadBackToTheSameRoundedValue) {
  for (float v = -999.0f; v < 9999.0f; v += 37.123f) {
    const std::string field = formatFixed(v, 8, 3);
    const auto back = readFixedReal(field, 1, 8, 3);
    ASSERT_TRUE(back.has_value()) << field;
    EXPECT_NEAR(*back, v, 0.0005f + std::fabs(v) * 1e-6f) << field;
  }
}

// A supplier over a fixed list of lines; `i` is shared by every read made from it.
LineSupplier lines(const std::vector<std::string>& all, size_t& i) {
  return [&all, &i](std::string& line) {
    if (i >= all.size()) return false;
    line = all[i++];
    return true;
  };
}

TEST(FreeFormat, ReadsNumbersSeparatedByBlanksAndCommas) {
  float a = 0, b = 0, c = 0;
  int32_t n = 0;
  FreeFormatRead read(" 1.5, -2  3e1,7 rest of line");
  EXPECT_TRUE(read.real(a).real(b).real(c).integer(n).ok());
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, -2.0f);
  EXPECT_FLOAT_EQ(c, 30.0f);
  EXPECT_EQ(n, 7);
}

TEST(FreeFormat, TakesFurtherLinesAndIgnoresTheRestOfTheLastOne) {
  std::vector<std::string> all = {"1 2", "", "3 4 5", "6"};
  size_t used = 0;
  LineSupplier next = lines(all, used);
  float v[3] = {};
  FreeFormatRead first(next);
  EXPECT_TRUE(first.real(v[0]).real(v[1]).real(v[2]).ok());
  EXPECT_FLOAT_EQ(v[2], 3.0f);
  // A new read starts on the next line: 4 and 5 are gone.
  int32_t n = 0;
  FreeFormatRead second(next);
  EXPECT_TRUE(second.integer(n).ok());
  EXPECT_EQ(n, 6);
}

TEST(FreeFormat, NullValuesAndSlashLeaveTargetsUnchanged) {
  float a = 9, b = 9, c = 9;
  EXPECT_TRUE(FreeFormatRead("1,,3").real(a).real(b).real(c).ok());
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 9.0f);
  EXPECT_FLOAT_EQ(c, 3.0f);
  a = b = 9;
  EXPECT_TRUE(FreeFormatRead("5 /").real(a).real(b).ok());
  EXPECT_FLOAT_EQ(a, 5.0f);
  EXPECT_FLOAT_EQ(b, 9.0f);
}

TEST(FreeFormat, FailuresNameTheItemAndTheProblem) {
  // kinds: one letter per item, r a real and i an integer.
  struct Case { const char* text; const char* kinds; ReadProblem problem; int item; const char* value; };
  const Case cases[] = {
      {"1 abc 3", "rrr", ReadProblem::badValue, 2, "abc"},
      {"1 2", "rrr", ReadProblem::endOfInput, 3, ""},
      {"", "r", ReadProblem::endOfInput, 1, ""},
      {"1 2.5 3", "rir", ReadProblem::badValue, 2, "2.5"},
      {"1 2 3", "rir", ReadProblem::none, 0, ""},
      // A quoted value is text, never a number: the quotes belong to the bad value.
      {"'1' 2", "rr", ReadProblem::badValue, 1, "'1'"},
      {"1 \"2 3\"", "ii", ReadProblem::badValue, 2, "\"2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float r = 0;
    int32_t i = 0;
    FreeFormatRead read(c.text);
    for (const char* k = c.kinds; *k != 0; ++k) *k == 'r' ? read.real(r) : read.integer(i);
    EXPECT_EQ(read.problem(), c.problem);
    EXPECT_EQ(read.failure().item, c.item);
    EXPECT_EQ(read.failure().value, c.value);
  }
}

TEST(FreeFormat, TextValuesAreCutOrPadded) {
  std::string s = "+";
  EXPECT_TRUE(FreeFormatRead("AB").text(s, 1).ok());
  EXPECT_EQ(s, "A");
  EXPECT_TRUE(FreeFormatRead("'x y' z").text(s, 5).ok());
  EXPECT_EQ(s, "x y  ");
}

TEST(FreeFormat, WritingStartsWithOneBlankAndKeepsTrailingBlanks) {
  EXPECT_EQ(FreeLine().text("The space group is ").text("P 1  ").str(), " The space group is P 1  ");
  EXPECT_EQ(FreeLine().integer(1234).text(" mainchain atoms").str(), " 1234 mainchain atoms");
  EXPECT_EQ(FreeLine().text("Characteristic V: ").integer(12).text(": ").real(5.4321f, 3).str(),
            " Characteristic V: 12: 5.432");
  EXPECT_EQ(FreeLine().integer(-3).integer(4).str(), " -3 4");
}

}  // namespace
}  // namespace suite
