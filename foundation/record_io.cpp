#include "foundation/record_io.hpp"

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace suite {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Converts a cleaned decimal text with strtof, with floating-point traps held off so that a
// value outside the float range reports as unreadable instead of stopping the program.
std::optional<float> convertReal(const std::string& text) {
  std::fenv_t env;
  std::feholdexcept(&env);
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  const bool overflow = std::isinf(v);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(&env);
  if (end == nullptr || *end != '\0' || overflow) return std::nullopt;
  return v;
}

// Parses the Fortran form of a real number without blanks: [sign] digits [. digits]
// [exponent], the exponent a letter E, D or Q with optional sign, or a sign alone, then digits.
// With `implied` decimals a number written without a point takes that many digits as fraction.
std::optional<float> parseReal(std::string_view s, int implied) {
  size_t i = 0;
  std::string mantissa;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) mantissa += s[i++];
  bool point = false;
  int digits = 0;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      mantissa += s[i];
      ++digits;
    } else if (s[i] == '.' && !point) {
      mantissa += '.';
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size()) {
    char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') c = s[++i];
    else if (c != '+' && c != '-') return std::nullopt;
    if (i >= s.size()) return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (!point) exponent -= implied;
  return convertReal(mantissa + "e" + std::to_string(exponent));
}

std::optional<int32_t> parseInt(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string withoutBlanks(std::string_view field) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  return s;
}

std::string stars(int width) { return std::string(static_cast<size_t>(width > 0 ? width : 0), '*'); }

std::string rightAligned(const std::string& s, int width) {
  if (static_cast<int>(s.size()) > width) return stars(width);
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// The digits of |value| rounded to `decimals` decimals, halves away from zero, with the point.
// Empty when the value is too large to be written in any field this suite uses.
std::string fixedDigits(float value, int decimals) {
  double scale = 1.0;
  for (int k = 0; k < decimals; ++k) scale *= 10.0;
  const double t = std::fabs(static_cast<double>(value)) * scale;  // exact for float and d <= 6
  if (!(t < 9.0e18)) return {};
  double whole = std::floor(t);
  if (t - whole >= 0.5) whole += 1.0;
  const auto r = static_cast<uint64_t>(whole);
  const auto divisor = static_cast<uint64_t>(scale);
  std::string s = std::to_string(r / divisor) + ".";
  if (decimals > 0) {
    const std::string frac = std::to_string(r % divisor);
    s += std::string(static_cast<size_t>(decimals) - frac.size(), '0') + frac;
  }
  return s;
}

}  // namespace

std::string columns(std::string_view record, int col, int width) {
  std::string out(static_cast<size_t>(width), ' ');
  for (int k = 0; k < width; ++k) {
    const size_t at = static_cast<size_t>(col - 1 + k);
    if (at < record.size()) out[static_cast<size_t>(k)] = record[at];
  }
  return out;
}

std::optional<float> readFixedReal(std::string_view record, int col, int width, int decimals) {
  const std::string s = withoutBlanks(columns(record, col, width));
  if (s.empty()) return 0.0f;
  return parseReal(s, decimals);
}

std::optional<int32_t> readFixedInt(std::string_view record, int col, int width) {
  const std::string s = withoutBlanks(columns(record, col, width));
  if (s.empty()) return 0;
  return parseInt(s);
}

std::string formatInt(int64_t value, int width) { return rightAligned(std::to_string(value), width); }

std::string formatFixed(float value, int width, int decimals) {
  if (!std::isfinite(value)) return stars(width);
  std::string digits = fixedDigits(value, decimals);
  if (digits.empty()) return stars(width);
  const std::string sign = value < 0.0f ? "-" : "";
  // The zero before the point is optional: dropped when the field is too narrow for it, as long
  // as a digit remains behind the point ("-." would be no number).
  if (static_cast<int>(sign.size() + digits.size()) > width && digits.rfind("0.", 0) == 0 &&
      decimals > 0)
    digits.erase(0, 1);
  return rightAligned(sign + digits, width);
}

// ---- free-format reading ---------------------------------------------------------------------

std::optional<float> readRealValue(std::string_view value) { return parseReal(value, 0); }

std::optional<int32_t> readIntegerValue(std::string_view value) { return parseInt(value); }

FreeFormatRead::FreeFormatRead(LineSupplier next) : next_(std::move(next)) {}

FreeFormatRead::FreeFormatRead(std::string_view text)
    : next_([record = std::string(text), given = false](std::string& line) mutable {
        if (given) return false;
        given = true;
        line = record;
        return true;
      }) {}

void FreeFormatRead::fail(ReadProblem p, const std::string& value) {
  problem_ = p;
  failedItem_ = item_;
  badValue_ = value;
}

FreeFormatRead::Token FreeFormatRead::nextToken(std::string& token, bool quoted) {
  for (;;) {
    if (!haveLine_ || pos_ >= line_.size()) {
      if (!next_(line_)) return Token::end;
      haveLine_ = true;
      pos_ = 0;
      continue;
    }
    const char c = line_[pos_];
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == ',') {
      ++pos_;
      if (afterSeparatorComma_) return Token::null;
      afterSeparatorComma_ = true;
    } else if (c == '/') {
      return Token::stop;
    } else {
      token.clear();
      if (quoted && (c == '\'' || c == '"')) {
        ++pos_;
        while (pos_ < line_.size()) {
          if (line_[pos_] == c) {
            if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
              token += c;
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          token += line_[pos_++];
        }
      } else {
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t' &&
               line_[pos_] != ',' && line_[pos_] != '/')
          token += line_[pos_++];
      }
      // The separator after a value belongs to it: a comma right behind is not a null value,
      // a second one is.
      while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
      afterSeparatorComma_ = pos_ < line_.size() && line_[pos_] == ',';
      if (afterSeparatorComma_) ++pos_;
      return Token::value;
    }
  }
}

template <typename T, typename Parse>
FreeFormatRead& FreeFormatRead::item(T& target, bool quoted, Parse parse) {
  ++item_;
  if (!ok() || stopped_) return *this;
  std::string token;
  switch (nextToken(token, quoted)) {
    case Token::end: fail(ReadProblem::endOfInput, ""); break;
    case Token::stop: stopped_ = true; break;
    case Token::null: break;
    case Token::value:
      if (auto v = parse(token)) target = *v;
      else fail(ReadProblem::badValue, token);
      break;
  }
  return *this;
}

FreeFormatRead& FreeFormatRead::real(float& target) {
  return item(target, false, [](const std::string& token) { return parseReal(token, 0); });
}

FreeFormatRead& FreeFormatRead::integer(int32_t& target) { return item(target, false, parseInt); }

FreeFormatRead& FreeFormatRead::text(std::string& target, int width) {
  return item(target, true, [width](std::string token) {
    token.resize(static_cast<size_t>(width), ' ');
    return std::optional<std::string>(std::move(token));
  });
}

// ---- free-format writing ---------------------------------------------------------------------

void FreeLine::separate() {
  if (line_.back() != ' ') line_ += ' ';
}

FreeLine& FreeLine::text(std::string_view s) {
  line_ += s;
  return *this;
}

FreeLine& FreeLine::integer(int64_t value) {
  separate();
  line_ += std::to_string(value);
  return *this;
}

FreeLine& FreeLine::real(float value, int decimals) {
  separate();
  std::string s = formatFixed(value, 40, decimals);
  line_ += s.substr(s.find_first_not_of(' ') == std::string::npos ? 0 : s.find_first_not_of(' '));
  return *this;
}

}  // namespace suite
