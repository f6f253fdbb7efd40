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

// Takes the value text into the target; false when it is not a number of the wanted kind.
bool storeNumber(std::string_view value, const NumberTarget& target);

}  // namespace detail

template <typename NextLine>
ReadFailure readNumbers(NextLine&& next, std::span<const NumberTarget> targets) {
  thread_local std::string line;
  FreeFormatScanner scanner;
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
      char quote = '\0';
      const auto token = scanner.next(line, value, quote, false);
      if (token == FreeFormatScanner::Token::lineUsedUp) {
        haveLine = false;
        continue;
      }
      if (token == FreeFormatScanner::Token::stop) return {};
      if (token == FreeFormatScanner::Token::value && !detail::storeNumber(value, target))
        return {ReadProblem::badValue, item, std::string(value)};
      break;
    }
  }
  return {};
}

}  // namespace suite
