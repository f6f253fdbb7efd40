#include "mirtane/symmetry_card.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace mirtane {
namespace {

constexpr int kBufferWidth = 20;         // characters of one number, sign included
constexpr float kNoNumerator = 9.0e9f;   // no numerator pending
constexpr float kNumeratorLimit = 8.0e9f;  // a pending numerator this large counts as none
constexpr float kSmallestDenominator = 0.1f;
constexpr float kDeterminantTolerance = 0.01f;
constexpr int kRows = 3;

// Where the scan of a card stands: the row, the number being gathered and a pending numerator.
struct CardScan {
  int r = 1;
  float numerator = kNoNumerator;
  std::array<char, kBufferWidth> buffer{};
  int length = 0;

  bool empty() const { return length == 0; }
  bool signOnly() const { return length == 1 && buffer[0] == '-'; }
  bool numeratorPending() const { return numerator < kNumeratorLimit; }
  void startNegative() {
    buffer[0] = '-';
    length = 1;
  }
  void append(char c) {
    if (length < kBufferWidth) buffer[static_cast<size_t>(length++)] = c;
  }
};

bool isDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The buffer as a decimal number: an optional "-", digits with at most one decimal point.
std::optional<float> readNumber(const CardScan& s) {
  const char* first = s.buffer.data();
  const char* last = first + s.length;
  int digits = 0;
  int points = 0;
  for (const char* p = first; p != last; ++p) {
    if (*p == '.') ++points;
    if (*p >= '0' && *p <= '9') ++digits;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// Puts V into R(element) unless the element already holds a non-zero value.
bool assign(SymmetryCard& R, int element, float V) {
  if (R(element) != 0.0f) return false;
  R(element) = V;
  return true;
}

// Ends the current term at the character C: finds its value, assigns it to an axis of row r
// or to the row's translation, and prepares the buffer for the next term. False on an error.
bool finishTerm(CardScan& s, char C, SymmetryCard& R) {
  const bool hadNumber = !s.empty();
  float V = s.signOnly() ? -1.0f : 1.0f;
  if (hadNumber && !s.signOnly()) {
    const std::optional<float> number = readNumber(s);
    if (!number) return false;
    if (s.numeratorPending()) {
      if (std::fabs(*number) < kSmallestDenominator) return false;
      V = s.numerator / *number;
      s.numerator = kNoNumerator;
    } else if (C == '/') {
      s.numerator = *number;
      s.length = 0;
      return true;
    } else {
      V = *number;
    }
  }
  int element = 0;
  if (C == 'X') element = 3 * s.r - 2;
  else if (C == 'Y') element = 3 * s.r - 1;
  else if (C == 'Z') element = 3 * s.r;
  else if (hadNumber) element = 9 + s.r;
  if (element != 0 && !assign(R, element, V)) return false;
  if (C == '-') {
    s.startNegative();
  } else {
    s.length = 0;
    if (C == ',') ++s.r;
  }
  return true;
}

// The text's last term when the text ends without a character that ends it. A lone "-" as the
// very last character has nothing to sign: an error. A lone "-" followed by blanks is a
// translation of zero.
bool finishText(CardScan& s, std::string_view text, SymmetryCard& R) {
  if (s.empty()) return true;
  const char last = text.back();
  if (s.signOnly()) return last != '-' && assign(R, 9 + s.r, 0.0f);
  return finishTerm(s, last, R);
}

// Rotation determinant within 0.01 of +1 or -1 (a determinant that is not a number fails).
bool properOrImproper(const SymmetryCard& R) {
  const float d = R(1) * (R(5) * R(9) - R(6) * R(8)) + R(2) * (R(6) * R(7) - R(4) * R(9)) +
                  R(3) * (R(4) * R(8) - R(5) * R(7));
  return std::fabs(1.0f - std::fabs(d)) < kDeterminantTolerance;
}

// The card's terms into R; false on a parse error.
bool scanCard(std::string_view text, SymmetryCard& R) {
  CardScan s;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c == '-' && s.empty()) {
      s.startNegative();
    } else if (isDigitOrPoint(c)) {
      s.append(c);
    } else {
      if (!finishTerm(s, c, R)) return false;
      if (s.r > kRows) return true;
    }
  }
  return finishText(s, text, R);
}

}  // namespace

void xsym(std::string_view text, SymmetryCard& R) {
  R = SymmetryCard{};
  const std::string_view card = text.substr(0, text.find('!'));
  if (!scanCard(card, R) || !properOrImproper(R)) R(1) = kBadCard;
}

}  // namespace mirtane
