#include "foundation/record_io.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace suite {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Converts a cleaned decimal text with strtof. A value that may lie beyond the float range is
// converted with floating-point traps held off, so that it reports as unreadable instead of
// stopping the program; below that range no trap that a run enables can fire.
std::optional<float> convertReal(const std::string& text, bool mayOverflow) {
  char* end = nullptr;
  float v = 0.0f;
  if (mayOverflow) {
    std::fenv_t env;
    std::feholdexcept(&env);
    v = std::strtof(text.c_str(), &end);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&env);
  } else {
    v = std::strtof(text.c_str(), &end);
  }
  if (end == nullptr || *end != '\0' || std::isinf(v)) return std::nullopt;
  return v;
}

// Powers of ten that a float holds exactly (5^10 < 2^24).
constexpr float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int32_t kExactMantissa = 1 << 24;  // every whole number up to this is a float

// The decimal number digits x 10^exponent when a single float operation gives it correctly
// rounded: the digits and the power of ten are both exact floats, so their product or
// quotient is rounded once, as strtof rounds the decimal text. Empty otherwise.
std::optional<float> exactDecimal(int64_t digits, long exponent, bool negative) {
  if (digits > kExactMantissa || exponent < -10 || exponent > 10) return std::nullopt;
  const auto m = static_cast<float>(digits);
  const float v = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
  return negative ? -v : v;
}

// Parses the Fortran form of a real number without blanks: [sign] digits [. digits]
// [exponent], the exponent a letter E, D or Q with optional sign, or a sign alone, then digits.
// With `implied` decimals a number written without a point takes that many digits as fraction.
// The value is the decimal number correctly rounded to a float (as strtof gives it).
std::optional<float> parseReal(std::string_view s, int implied) {
  size_t i = 0;
  std::string mantissa;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    mantissa += s[i++];
  }
  bool point = false;
  int digits = 0;
  int64_t value = 0;        // the digits as a whole number, while it stays small
  long fractionDigits = 0;  // digits after the point
  long wholeDigits = 0;     // significant digits before the point
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      mantissa += s[i];
      ++digits;
      if (value <= kExactMantissa) value = value * 10 + (s[i] - '0');
      if (point) ++fractionDigits;
      else if (wholeDigits > 0 || s[i] != '0') ++wholeDigits;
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
    bool negativeExponent = false;
    if (s[i] == '+' || s[i] == '-') negativeExponent = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (!point) exponent -= implied;
  if (const auto v = exactDecimal(value, exponent - fractionDigits, negative)) return v;
  // The value is below 10^(wholeDigits + exponent): from 10^38 on it may pass the float range.
  const bool mayOverflow = wholeDigits + exponent >= 38;
  return convertReal(mantissa + "e" + std::to_string(exponent), mayOverflow);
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

// Text built from its last character backwards in a fixed buffer, then right-aligned in a
// field: no intermediate strings for the numbers that every listing and record writes.
class FieldText {
public:
  void prepend(char c) { *--first_ = c; }
  // The digits of v, at least one.
  void prependDigits(uint64_t v) {
    do {
      prepend(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v != 0);
  }
  size_t size() const { return static_cast<size_t>(end() - first_); }
  const char* begin() const { return first_; }
  void dropFirst() { ++first_; }
  // Right-aligned in `width` columns; asterisks when it does not fit.
  std::string field(int width) const {
    if (width <= 0 || size() > static_cast<size_t>(width)) return stars(width);
    std::string out(static_cast<size_t>(width) - size(), ' ');
    out.append(first_, size());
    return out;
  }

private:
  const char* end() const { return buffer_ + sizeof buffer_; }
  char buffer_[96];
  char* first_ = buffer_ + sizeof buffer_;
};

constexpr int kMostDecimals = 18;  // 10^18 still converts to a 64-bit whole number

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

std::string formatInt(int64_t value, int width) {
  FieldText t;
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  t.prependDigits(magnitude);
  if (value < 0) t.prepend('-');
  return t.field(width);
}

std::string formatFixed(float value, int width, int decimals) {
  if (!std::isfinite(value) || decimals > kMostDecimals) return stars(width);
  decimals = std::max(decimals, 0);
  // |value| rounded to `decimals` decimals, halves away from zero (exact in double for a float
  // and the decimals this suite writes).
  double scale = 1.0;
  for (int k = 0; k < decimals; ++k) scale *= 10.0;
  const double t = std::fabs(static_cast<double>(value)) * scale;
  if (!(t < 9.0e18)) return stars(width);
  double whole = std::floor(t);
  if (t - whole >= 0.5) whole += 1.0;
  const auto r = static_cast<uint64_t>(whole);
  const auto divisor = static_cast<uint64_t>(scale);
  FieldText text;
  uint64_t fraction = r % divisor;
  for (int k = 0; k < decimals; ++k) {
    text.prepend(static_cast<char>('0' + fraction % 10));
    fraction /= 10;
  }
  text.prepend('.');
  text.prependDigits(r / divisor);
  const bool negative = value < 0.0f;
  // The zero before the point is optional: dropped when the field is too narrow for it, as long
  // as a digit remains behind the point ("-." would be no number).
  if (text.size() + (negative ? 1 : 0) > static_cast<size_t>(std::max(width, 0)) &&
      text.begin()[0] == '0' && text.begin()[1] == '.' && decimals > 0)
    text.dropFirst();
  if (negative) text.prepend('-');
  return text.field(width);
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

namespace {

// What a character is to the free-format scanner.
enum CharClass : uint8_t { other, blank, comma, slash, quoteMark };

constexpr std::array<uint8_t, 256> charClasses() {
  std::array<uint8_t, 256> c{};
  c[' '] = c['\t'] = blank;
  c[','] = comma;
  c['/'] = slash;
  c['\''] = c['"'] = quoteMark;
  return c;
}
constexpr std::array<uint8_t, 256> kCharClass = charClasses();

uint8_t classOf(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

}  // namespace

FreeFormatScanner::Token FreeFormatScanner::next(std::string_view line, std::string_view& value,
                                                  char& quote, bool quotesDelimit) {
  const size_t size = line.size();
  while (pos_ < size) {
    switch (classOf(line[pos_])) {
      case blank: ++pos_; continue;
      case comma:
        ++pos_;
        if (afterSeparatorComma_) return Token::null;
        afterSeparatorComma_ = true;
        continue;
      case slash: return Token::stop;
      default: break;
    }
    size_t start = pos_, end = pos_;
    quote = quotesDelimit && classOf(line[pos_]) == quoteMark ? line[pos_] : '\0';
    if (quote != '\0') {
      start = ++pos_;
      while (pos_ < size && !(line[pos_] == quote && (pos_ + 1 >= size || line[pos_ + 1] != quote)))
        pos_ += line[pos_] == quote ? 2 : 1;
      end = pos_;
      if (pos_ < size) ++pos_;  // the closing quote
    } else {
      while (pos_ < size && (classOf(line[pos_]) == other || classOf(line[pos_]) == quoteMark)) ++pos_;
      end = pos_;
    }
    value = line.substr(start, end - start);
    passValue(line, pos_);  // past a closing quote too
    return Token::value;
  }
  return Token::lineUsedUp;
}

std::string unquoted(std::string_view value, char quote) {
  std::string s;
  for (size_t i = 0; i < value.size(); ++i) {
    s += value[i];
    if (value[i] == quote) ++i;  // a doubled quote stands for one
  }
  return s;
}

FreeFormatRead::Token FreeFormatRead::nextToken(std::string& token) {
  for (;;) {
    if (!haveLine_) {
      if (!next_(line_)) return Token::end;
      haveLine_ = true;
      scanner_.newLine();
    }
    std::string_view value;
    char quote = '\0';
    switch (scanner_.next(line_, value, quote, textItem_)) {
      case FreeFormatScanner::Token::lineUsedUp: haveLine_ = false; break;
      case FreeFormatScanner::Token::null: return Token::null;
      case FreeFormatScanner::Token::stop: return Token::stop;
      case FreeFormatScanner::Token::value:
        token = quote != '\0' ? unquoted(value, quote) : std::string(value);
        return Token::value;
    }
  }
}

template <typename T, typename Parse>
FreeFormatRead& FreeFormatRead::item(T& target, Parse parse) {
  ++item_;
  if (!ok() || stopped_) return *this;
  std::string token;
  switch (nextToken(token)) {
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
  textItem_ = false;
  return item(target, [](const std::string& token) { return parseReal(token, 0); });
}

FreeFormatRead& FreeFormatRead::integer(int32_t& target) {
  textItem_ = false;
  return item(target, parseInt);
}

FreeFormatRead& FreeFormatRead::text(std::string& target, int width) {
  textItem_ = true;
  return item(target, [width](std::string token) {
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
