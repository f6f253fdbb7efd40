#include "foundation/free_format_numbers.hpp"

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

// The common short forms [-]digits[.digits] with at most seven significant digits and ten
// decimals: the digits m and the power 10^k are both exact floats, so the one division m / 10^k
// is the correctly rounded value, the same that a full decimal conversion gives.
bool storeShortDecimal(std::string_view s, float& target) {
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr uint32_t kExactLimit = 1u << 24;
  size_t i = s[0] == '-' ? 1 : 0;
  uint32_t m = 0;
  int digits = 0, decimals = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<uint32_t>(c - '0');
      if (m >= kExactLimit || ++digits > 9) return false;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || decimals > 10) return false;
  const float v = static_cast<float>(m) / kPowersOfTen[decimals > 0 ? decimals : 0];
  target = s[0] == '-' ? -v : v;
  return true;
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
  if (s.size() <= 9) {  // at most nine characters: no overflow possible
    size_t i = s[0] == '-' ? 1 : 0;
    int32_t v = 0;
    bool digits = i < s.size();
    for (; i < s.size() && digits; ++i) {
      digits = s[i] >= '0' && s[i] <= '9';
      v = v * 10 + (s[i] - '0');
    }
    if (digits) {
      target = s[0] == '-' ? -v : v;
      return true;
    }
  }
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

bool storeNumber(std::string_view value, const NumberTarget& target) {
  if (value.empty()) return false;
  if (target.integer != nullptr) return storeInteger(value, *target.integer);
  return storeReal(value, *target.real);
}

}  // namespace suite::detail
