#include "foundation/free_format_numbers.hpp"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace suite::detail {
namespace {

// An optional minus sign, then a digit or a point: from_chars would also take "-inf" and
// "-nan", which are no Fortran numbers.
bool startsNumber(std::string_view s) {
  const size_t i = s.front() == '-' ? 1 : 0;
  return i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.');
}

// Takes the run of digits from p on into m (m = 10 m + digit for each); the end of the run.
// m wraps on a long run, which the callers refuse by its length.
const char* digitRun(const char* p, const char* end, uint32_t& m) {
  for (; p < end; ++p) {
    const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) break;
    m = m * 10 + digit;
  }
  return p;
}

// The common short forms [-]digits[.digits] with at most nine digits, their whole number below
// 2^24, and at most ten decimals, read from `first` on up to the first character that does not
// continue the form; the position of that character, or null when the text there is not of
// this form. The digits m and the power 10^k are both exact floats, so the one division
// m / 10^k is the correctly rounded value, the same that a full decimal conversion gives. As m
// only grows digit by digit, its final value tells whether it ever reached 2^24.
const char* scanShortDecimal(const char* first, const char* end, float& target) {
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr uint32_t kExactLimit = 1u << 24;
  const bool negative = *first == '-';
  const char* const whole = first + (negative ? 1 : 0);
  uint32_t m = 0;
  const char* p = digitRun(whole, end, m);
  ptrdiff_t digits = p - whole, decimals = 0;
  if (p < end && *p == '.') {
    const char* const fraction = p + 1;
    p = digitRun(fraction, end, m);
    decimals = p - fraction;
    digits += decimals;
  }
  if (digits == 0 || digits > 9 || m >= kExactLimit || decimals > 10) return nullptr;
  const float v = static_cast<float>(m) / kPowersOfTen[decimals];
  target = negative ? -v : v;
  return p;
}

bool storeShortDecimal(std::string_view s, float& target) {
  const char* const end = s.data() + s.size();
  float v = 0.0f;
  if (scanShortDecimal(s.data(), end, v) != end) return false;
  target = v;
  return true;
}

// A whole number [-]digits of at most nine characters (no overflow possible) from `first` on;
// the position behind it, or null when the text there is not of this form.
const char* scanShortInteger(const char* first, const char* end, int32_t& target) {
  const bool negative = *first == '-';
  const char* const digits = first + (negative ? 1 : 0);
  uint32_t m = 0;
  const char* const p = digitRun(digits, end, m);
  if (p == digits || p - first > 9) return nullptr;
  target = negative ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
  return p;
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
  if (scanShortInteger(s.data(), s.data() + s.size(), v) == s.data() + s.size()) {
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
bool endsValue(const char* p, const char* end) {
  return p == end || *p == ' ' || *p == '\t' || *p == ',' || *p == '/';
}

// The value at `first` when it has one of the short forms, read in the same pass that finds
// its end; the position behind it, or null when the full reader must take it.
const char* scanShortNumber(const char* first, const char* end, const NumberTarget& target) {
  if (target.integer != nullptr) {
    int32_t v = 0;
    const char* const p = scanShortInteger(first, end, v);
    if (p == nullptr || !endsValue(p, end)) return nullptr;
    *target.integer = v;
    return p;
  }
  float v = 0.0f;
  const char* const p = scanShortDecimal(first, end, v);
  if (p == nullptr || !endsValue(p, end)) return nullptr;
  *target.real = v;
  return p;
}

}  // namespace

void NumberRead::take(std::string_view line) {
  scanner_.newLine();
  const char* const first = line.data();
  const char* const last = first + line.size();
  size_t start = scanner_.skipBlanks(line);
  while (item_ < targets_.size()) {
    if (start >= line.size()) return;
    const NumberTarget& target = targets_[item_];
    // Most values are short numbers: read in the pass that finds their end.
    if (const char* end = scanShortNumber(first + start, last, target)) {
      start = scanner_.passValue(line, static_cast<size_t>(end - first));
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
    start = scanner_.skipBlanks(line);
  }
}

bool storeNumber(std::string_view value, const NumberTarget& target) {
  if (value.empty()) return false;
  if (target.integer != nullptr) return storeInteger(value, *target.integer);
  return storeReal(value, *target.real);
}

}  // namespace suite::detail
