#include "foundation/free_format_numbers.hpp"

#include <charconv>
#include <system_error>

namespace suite::detail {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsValue(char c) { return isBlank(c) || c == ',' || c == '/'; }
// An optional minus sign, then a digit or a point: from_chars would also take "-inf" and
// "-nan", which are no Fortran numbers.
bool startsNumber(std::string_view s) {
  const size_t i = s.front() == '-' ? 1 : 0;
  return i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.');
}

// The plain decimal forms go through from_chars; every other form (a plus sign, a Fortran
// exponent letter D or Q, an exponent without a letter) through the full Fortran reader.
// Both round correctly, so a value reads the same on either path.
bool storeReal(std::string_view s, float& target) {
  if (startsNumber(s)) {
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) {
      target = v;
      return true;
    }
  }
  const auto v = readRealValue(s);
  if (v) target = *v;
  return v.has_value();
}

bool storeInteger(std::string_view s, int32_t& target) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc() && end == s.data() + s.size()) {
    target = v;
    return true;
  }
  const auto slow = readIntegerValue(s);
  if (slow) target = *slow;
  return slow.has_value();
}

}  // namespace

NumberScanner::Token NumberScanner::next(std::string_view line, std::string_view& value) {
  while (pos_ < line.size()) {
    const char c = line[pos_];
    if (isBlank(c)) {
      ++pos_;
    } else if (c == ',') {
      ++pos_;
      if (afterSeparatorComma_) return Token::null;
      afterSeparatorComma_ = true;
    } else if (c == '/') {
      return Token::stop;
    } else {
      const size_t start = pos_;
      while (pos_ < line.size() && !endsValue(line[pos_])) ++pos_;
      value = line.substr(start, pos_ - start);
      // The separator after a value belongs to it: a comma right behind is not a null value.
      while (pos_ < line.size() && isBlank(line[pos_])) ++pos_;
      afterSeparatorComma_ = pos_ < line.size() && line[pos_] == ',';
      if (afterSeparatorComma_) ++pos_;
      return Token::value;
    }
  }
  return Token::lineUsedUp;
}

bool storeNumber(std::string_view value, const NumberTarget& target) {
  if (target.integer != nullptr) return storeInteger(value, *target.integer);
  return storeReal(value, *target.real);
}

}  // namespace suite::detail
