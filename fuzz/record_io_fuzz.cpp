// Fuzz target: the record routines every reader and writer goes through: fixed-column number
// fields, free-format reads of reals, integers and texts over several lines, and the writing of
// fixed-column numbers read back. The first byte chooses the routine, the next bytes its
// settings; the rest is the text.
#include <cmath>
#include <cstring>

#include "foundation/record_io.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

constexpr size_t kSettings = 9;  // bytes after the first that hold the settings

void fixedFields(const uint8_t* s, std::string_view record) {
  const int col = 1 + s[0] % 90, width = s[1] % 16, decimals = s[2] % 8;
  FUZZ_CHECK(suite::columns(record, col, width).size() == static_cast<size_t>(width));
  if (const auto r = suite::readFixedReal(record, col, width, decimals)) FUZZ_CHECK(std::isfinite(*r));
  (void)suite::readFixedInt(record, col, width);
  if (const auto r = suite::readRealValue(record)) FUZZ_CHECK(std::isfinite(*r));
  (void)suite::readIntegerValue(record);
}

// One read of up to 8 items, each a real, an integer or a text, over the lines of the text.
void freeFormat(const uint8_t* s, std::string_view text) {
  const int n = s[0] % 9;
  const std::vector<std::string> lines = fuzz::split(text, '\n');
  size_t fetched = 0;
  suite::FreeFormatRead read([&](std::string& line) {
    if (fetched >= lines.size()) return false;
    line = lines[fetched++];
    return true;
  });
  float real = 0.0f;
  int32_t integer = 0;
  std::string word;
  for (int i = 0; i < n; ++i) {
    switch ((s[1 + i / 4] >> (2 * (i % 4))) & 3) {
      case 0: read.real(real); FUZZ_CHECK(std::isfinite(real)); break;
      case 1: read.integer(integer); break;
      default:
        const int width = 1 + s[3] % 20;
        read.text(word, width);
        FUZZ_CHECK(word.empty() || word.size() == static_cast<size_t>(width));
        break;
    }
  }
  const suite::ReadFailure f = read.failure();
  FUZZ_CHECK(read.ok() == (f.problem == suite::ReadProblem::none));
  if (!read.ok()) FUZZ_CHECK(f.item >= 1 && f.item <= n);
}

// A float written in a fixed field reads back to within the rounding of its last decimal.
void fixedWriting(const uint8_t* s) {
  float value;
  std::memcpy(&value, s, sizeof value);
  const int width = s[4] % 24, decimals = s[5] % 7;
  const std::string field = suite::formatFixed(value, width, decimals);
  FUZZ_CHECK(field.size() == static_cast<size_t>(width));
  if (width == 0 || field.find('*') != std::string::npos) return;  // no room for the number
  FUZZ_CHECK(std::isfinite(value));
  const auto back = suite::readFixedReal(field, 1, width, decimals);
  FUZZ_CHECK(back.has_value());
  const double tolerance = 0.5 * std::pow(10.0, -decimals) + 2.4e-7 * std::fabs(value);
  FUZZ_CHECK(std::fabs(static_cast<double>(*back) - value) <= tolerance * 1.000001);
}

// An integer written in a fixed field reads back the same.
void integerWriting(const uint8_t* s) {
  int64_t value;
  std::memcpy(&value, s, sizeof value);
  if (s[8] & 1) value = static_cast<int32_t>(value);
  const int width = s[8] / 2 % 24;
  const std::string field = suite::formatInt(value, width);
  FUZZ_CHECK(field.size() == static_cast<size_t>(width));
  if (width == 0 || field.find('*') != std::string::npos) return;  // no room for the number
  if (value < INT32_MIN || value > INT32_MAX) return;
  const auto back = suite::readFixedInt(field, 1, width);
  FUZZ_CHECK(back.has_value() && *back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kSettings) return 0;
  const uint8_t* settings = data + 1;
  const std::string_view text = fuzz::asText(data + 1 + kSettings, size - 1 - kSettings);
  switch (data[0] % 4) {
    case 0: fixedFields(settings, text); break;
    case 1: freeFormat(settings, text); break;
    case 2: fixedWriting(settings); break;
    case 3: integerWriting(settings); break;
  }
  return 0;
}
