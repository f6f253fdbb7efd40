#include "foundation/free_format_numbers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "scratch_folder.hpp"

namespace suite {
namespace {

using testing_support::linesOf;

// The record h k l F FOM phase of a phase file, read by both free-format readers.
struct Record {
  int32_t h = -7, k = -7, l = -7;
  float f = -7.0f, fom = -7.0f, phase = -7.0f;
  bool operator==(const Record& o) const {
    return h == o.h && k == o.k && l == o.l && std::memcmp(&f, &o.f, sizeof f) == 0 &&
           std::memcmp(&fom, &o.fom, sizeof fom) == 0 && std::memcmp(&phase, &o.phase, sizeof phase) == 0;
  }
};

auto supplier(const std::vector<std::string>& lines, size_t& next) {
  return [&lines, &next](std::string& line) {
    if (next >= lines.size()) return false;
    line = lines[next++];
    return true;
  };
}

// The same lines as views, as a file reader without a line copy supplies them.
auto viewSupplier(const std::vector<std::string>& lines, size_t& next) {
  return [&lines, &next](std::string_view& line) {
    if (next >= lines.size()) return false;
    line = lines[next++];
    return true;
  };
}

// Reads one record with the fast reader; the problem and the record. The lines come as copies
// and as views: both must read alike.
std::pair<ReadFailure, Record> fastRead(const std::string& text) {
  const auto lines = linesOf(text);
  size_t next = 0;
  Record r;
  const std::array<NumberTarget, 6> targets = {
      {{&r.h}, {&r.k}, {&r.l}, {nullptr, &r.f}, {nullptr, &r.fom}, {nullptr, &r.phase}}};
  const ReadFailure failure = readNumbers(supplier(lines, next), targets);
  size_t viewNext = 0;
  Record viewed;
  const std::array<NumberTarget, 6> viewTargets = {{{&viewed.h},
                                                    {&viewed.k},
                                                    {&viewed.l},
                                                    {nullptr, &viewed.f},
                                                    {nullptr, &viewed.fom},
                                                    {nullptr, &viewed.phase}}};
  const ReadFailure viewFailure = readNumbers(viewSupplier(lines, viewNext), viewTargets);
  EXPECT_EQ(viewFailure.problem, failure.problem);
  EXPECT_EQ(viewFailure.item, failure.item);
  EXPECT_EQ(viewFailure.value, failure.value);
  EXPECT_EQ(viewNext, next);
  EXPECT_TRUE(viewed == r);
  return {failure, r};
}

// The same record with the general free-format reader.
std::pair<ReadFailure, Record> generalRead(const std::string& text) {
  const auto lines = linesOf(text);
  size_t next = 0;
  Record r;
  FreeFormatRead read(LineSupplier(supplier(lines, next)));
  read.integer(r.h).integer(r.k).integer(r.l).real(r.f).real(r.fom).real(r.phase);
  return {read.failure(), r};
}

TEST(FreeFormatNumbers, ReadsRecordsAsTheGeneralReaderDoes) {
  const char* texts[] = {
      "   1   2   3   123.45  0.8123   271.3",
      "1,2,3,4.5,0.5,90",
      "1 2 3\n4.5 0.5 90 ignored",        // a record continued on the next line
      "1 2 3 4.5 0.5",                    // the file ends first
      "1 2 3 4.5 x 90",                   // not a number
      "1 2 3.0 4.5 0.5 90",               // an index written as a real
      "1,,3 4.5 0.5 90",                  // a null value keeps its target
      "1 2 3 4.5 / 0.5 90",               // a slash ends the read
      "+1 -2 +3 1.5D2 5E-1 -1.0+2",       // Fortran forms of numbers
      "1 2 3 .5 5. 1e39",                 // a real beyond the float range
      "1 2 3 1e-50 0 -0",                 // below the float range
      "2147483648 0 0 1 1 1",             // beyond 32 bits
      "-2147483648 0 0 1 1 1",
      "1\t2\t3\t4\t5\t6",                 // tabs separate
      "1 2 3 inf nan 0x10",               // none of these is a Fortran number
      "'1' \"2\" 3 '4.5' 0.5 90",         // quoted values are text, not numbers
      "1 2 3 -inf -nan 1",                // from_chars forms that are no Fortran numbers
      "'' 2 3 4.5 0.5 90",                // an empty quoted value
      "'1'' 2 3 4.5 0.5 90",              // an unclosed quote takes the rest of the line
      "1 2 3 -inf 0 0", "1 2 3 -nan 0 0", // nor are these, with or without a sign
      "1 2 3 -infinity 0 0",
      // The edges of the forms read in one pass: nine characters of an integer, 2^24 and nine
      // digits of a real, ten decimals, a point first or last, and what may follow a number.
      "123456789 -12345678 1234567890 16777215 1.2345678 0.0000000001",
      "-123456789 0 0 16777216 123456789. 0.00000000001",
      "1 2 3 5. .5 -.5",
      "1 2 3 - 1 1", "1 2 3 . 1 1", "1 2 3 -. 1 1", "1 2 3 1.5.3 1 1",
      "1 2 3x 4 5 6", "1 2 3 4.5e 0.5 90", "1 2 3 4.5- 1 1", "1 2 3 4.5'' 1 1",
      "1,2 ,3 , 4.5,,90",                 // commas behind values and a null value
      ",1 2 3 4.5 0.5 90",                // a comma first is a null value
      "1 2 3 4.5 0.5 90/", "1 2 3/4.5 0.5 90", "1 2 3 4.5 0.5/",
      "1 2 3,\n,4.5 0.5 90",              // a comma closing a line, another opening the next
      "1 2\n\n 3\t4.5\n0.5\n90",          // a record over several lines and an empty one
      "-0 -0 -0 -0 -0.0 -0.",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto fast = fastRead(text);
    const auto general = generalRead(text);
    EXPECT_EQ(fast.first.problem, general.first.problem);
    EXPECT_EQ(fast.first.item, general.first.item);
    EXPECT_EQ(fast.first.value, general.first.value);
    EXPECT_TRUE(fast.second == general.second);
  }
}

TEST(FreeFormatNumbers, RandomRealsReadBitForBitAsTheGeneralReader) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> magnitude(-30.0, 30.0);
  for (int trial = 0; trial < 20000; ++trial) {
    std::ostringstream text;
    text.precision(3 + static_cast<int>(random() % 9));
    text << "1 2 3";
    for (int v = 0; v < 3; ++v) text << ' ' << (random() % 2 ? -1.0 : 1.0) * std::pow(10.0, magnitude(random) / 3.0);
    const auto fast = fastRead(text.str());
    const auto general = generalRead(text.str());
    ASSERT_EQ(fast.first.problem, general.first.problem) << text.str();
    ASSERT_TRUE(fast.second == general.second) << text.str();
  }
}

}  // namespace
}  // namespace suite
