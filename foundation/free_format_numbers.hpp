// Free-format reading of numeric records without allocation per value: the form of a
// free-format read that long reflection files use, with the rules of FreeFormatRead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/record_io.hpp"

namespace suite {

// Where one value of a read goes: an integer or a real target.
struct NumberTarget {
  int32_t* integer = nullptr;
  float* real = nullptr;
};

// Reads one free-format record of numbers into `targets`, taking further lines from `next`
// (called as next(line), false at the end of the input) when a line is used up; the rest of
// the last line used is ignored. Values are separated by blanks or commas; an empty value
// between two commas leaves its target unchanged; a slash ends the read, leaving the later
// targets unchanged. Returns the failure (problem none when every value was read).
template <typename NextLine>
ReadFailure readNumbers(NextLine&& next, std::span<const NumberTarget> targets);

// ---- implementation ----

namespace detail {

// Scans the values of one read over successive lines.
class NumberScanner {
public:
  enum class Token { value, null, stop, lineUsedUp };
  // The next token of `line` from the current position.
  Token next(std::string_view line, std::string_view& value);
  void newLine() { pos_ = 0; }

private:
  size_t pos_ = 0;
  bool afterSeparatorComma_ = true;
};

// Takes the value text into the target; false when it is not a number of the wanted kind.
bool storeNumber(std::string_view value, const NumberTarget& target);

}  // namespace detail

template <typename NextLine>
ReadFailure readNumbers(NextLine&& next, std::span<const NumberTarget> targets) {
  thread_local std::string line;
  detail::NumberScanner scanner;
  bool haveLine = false;
  int item = 0;
  for (const NumberTarget& target : targets) {
    ++item;
    for (;;) {
      if (!haveLine) {
        if (!next(line)) return {ReadProblem::endOfInput, item, ""};
        haveLine = true;
        scanner.newLine();
      }
      std::string_view value;
      const auto token = scanner.next(line, value);
      if (token == detail::NumberScanner::Token::lineUsedUp) {
        haveLine = false;
        continue;
      }
      if (token == detail::NumberScanner::Token::stop) return {};
      if (token == detail::NumberScanner::Token::value && !detail::storeNumber(value, target))
        return {ReadProblem::badValue, item, std::string(value)};
      break;
    }
  }
  return {};
}

}  // namespace suite
