#include "foundation/free_format_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace suite::detail {
namespace {

// An optional minus sign, then a digit or a point: from_chars would also take "-inf" and
// "-nan", which are no Fortran numbers.
bool startsNumber(std::string_view s) {
  const size_t i = s.front() == '-' ? 1 : 0;
  return i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The common short forms [-]digits[.digits] with at most seven significant digits and ten
// decimals, read from s[begin] on up to the first character that does not continue the form;
// the position of that character, or 0 when the text there is not of this form. The digits m
// and the power 10^k are both exact floats, so the one division m / 10^k is the correctly
// rounded value, the same that a full decimal conversion gives.
size_t scanShortDecimal(std::string_view s, size_t begin, float& target) {
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr uint32_t kExactLimit = 1u << 24;
  const bool negative = s[begin] == '-';
  size_t i = negative ? begin + 1 : begin;
  uint32_t m = 0;
  int digits = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    m = m * 10 + static_cast<uint32_t>(s[i] - '0');
    if (m >= kExactLimit || ++digits > 9) return 0;
  }
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && isDigit(s[i]); ++i) {
      m = m * 10 + static_cast<uint32_t>(s[i] - '0');
      if (m >= kExactLimit || ++digits > 9) return 0;
      ++decimals;
    }
  }
  if (digits == 0 || decimals > 10) return 0;
  const float v = static_cast<float>(m) / kPowersOfTen[decimals];
  target = negative ? -v : v;
  return i;
}

bool storeShortDecimal(std::string_view s, float& target) {
  float v = 0.0f;
  if (scanShortDecimal(s, 0, v) != s.size()) return false;
  target = v;
  return true;
}

// A whole number [-]digits of at most nine characters (no overflow possible) from s[begin] on;
// the position behind it, or 0 when the text there is not of this form.
size_t scanShortInteger(std::string_view s, size_t begin, int32_t& target) {
  const bool negative = s[begin] == '-';
  const size_t first = negative ? begin + 1 : begin;
  const size_t last = std::min(s.size(), begin + 9);  // beyond the nine characters
  int32_t v = 0;
  size_t i = first;
  for (; i < last && isDigit(s[i]); ++i) v = v * 10 + (s[i] - '0');
  if (i == first || (i < s.size() && isDigit(s[i]))) return 0;
  target = negative ? -v : v;
  return i;
}

// The plain decimal forms go through from_chars; every other form (a plus sign, a Fortran
// exponent letter D or Q, an exponent without a letter) through the full Fortran reader.
// All round correctly, so a value reads the same on every path.
bool storeReal(std::string_view s, float& target) {
  if (storeShortDecimal(s, target)) return true;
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
  if (scanShortInteger(s, 0, v) == s.size()) {
    target = v;
    return true;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc() && end == s.data() + s.size()) {
    target = v;
    return true;
  }
  const auto slow = readIntegerValue(s);
  if (slow) target = *slow;
  return slow.has_value();
}

// Ends a value in the free-format read of numbers: a blank, a comma, a slash, the line's end.
bool endsValue(std::string_view s, size_t i) {
  return i >= s.size() || s[i] == ' ' || s[i] == '\t' || s[i] == ',' || s[i] == '/';
}

// The value at s[begin] when it has one of the short forms, read in the same pass that finds
// its end; the position behind it, or 0 when the full reader must take it.
size_t scanShortNumber(std::string_view s, size_t begin, const NumberTarget& target) {
  size_t end = 0;
  if (target.integer != nullptr) {
    int32_t v = 0;
    end = scanShortInteger(s, begin, v);
    if (end == 0 || !endsValue(s, end)) return 0;
    *target.integer = v;
  } else {
    float v = 0.0f;
    end = scanShortDecimal(s, begin, v);
    if (end == 0 || !endsValue(s, end)) return 0;
    *target.real = v;
  }
  return end;
}

}  // namespace

void NumberRead::take(std::string_view line) {
  scanner_.newLine();
  while (item_ < targets_.size()) {
    const NumberTarget& target = targets_[item_];
    const size_t start = scanner_.skipBlanks(line);
    if (start >= line.size()) return;
    if (const size_t end = scanShortNumber(line, start, target)) {
      scanner_.passValue(line, end);
      ++item_;
      continue;
    }
    std::string_view value;
    char quote = '\0';
    switch (scanner_.next(line, value, quote, false)) {
      case FreeFormatScanner::Token::lineUsedUp: return;
      case FreeFormatScanner::Token::stop: done_ = true; return;
      case FreeFormatScanner::Token::null: break;
      case FreeFormatScanner::Token::value:
        if (!storeNumber(value, target)) {
          failure_ = {ReadProblem::badValue, static_cast<int>(item_) + 1, std::string(value)};
          done_ = true;
          return;
        }
        break;
    }
    ++item_;
  }
}

bool storeNumber(std::string_view value, const NumberTarget& target) {
  if (value.empty()) return false;
  if (target.integer != nullptr) return storeInteger(value, *target.integer);
  return storeReal(value, *target.real);
}

}  // namespace suite::detail
