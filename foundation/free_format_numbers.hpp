// Free-format reading of numeric records without allocation per value: the form of a
// free-format read that long reflection files use, with the rules of FreeFormatRead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/record_io.hpp"

namespace suite {

// Where one value of a read goes: an integer or a real target.
struct NumberTarget {
  int32_t* integer = nullptr;
  float* real = nullptr;
};

// Reads one free-format record of numbers into `targets`, taking further lines from `next`
// when a line is used up; the rest of the last line used is ignored. `next` is called as
// next(line) with a std::string_view& (a view that stays valid until the next call, as
// TextInput gives it) or a std::string&, false at the end of the input. Values are separated
// by blanks or commas; an empty value between two commas leaves its target unchanged; a slash
// ends the read, leaving the later targets unchanged. Returns the failure (problem none when
// every value was read).
template <typename NextLine>
ReadFailure readNumbers(NextLine&& next, std::span<const NumberTarget> targets);

// ---- implementation ----

namespace detail {

// Takes the value text into the target; false when it is not a number of the wanted kind.
bool storeNumber(std::string_view value, const NumberTarget& target);

// The state of one read of numbers, fed one line after another.
class NumberRead {
public:
  explicit NumberRead(std::span<const NumberTarget> targets) : targets_(targets) {}
  // True while values are still wanted from further lines.
  bool wantsLine() const { return !done_ && item_ < targets_.size(); }
  // Reads the values of `line` into the targets until they are all read, the read stops or
  // fails, or the line is used up.
  void take(std::string_view line);
  // The input ended while values were wanted.
  ReadFailure endOfInput() const { return {ReadProblem::endOfInput, static_cast<int>(item_) + 1, ""}; }
  ReadFailure result() { return std::move(failure_); }

private:
  std::span<const NumberTarget> targets_;
  size_t item_ = 0;  // the target being read, 0-based
  bool done_ = false;
  FreeFormatScanner scanner_;
  ReadFailure failure_;
};

}  // namespace detail

template <typename NextLine>
ReadFailure readNumbers(NextLine&& next, std::span<const NumberTarget> targets) {
  detail::NumberRead read(targets);
  if constexpr (std::is_invocable_r_v<bool, NextLine&, std::string_view&>) {
    std::string_view line;
    while (read.wantsLine()) {
      if (!next(line)) return read.endOfInput();
      read.take(line);
    }
  } else {
    thread_local std::string line;
    while (read.wantsLine()) {
      if (!next(line)) return read.endOfInput();
      read.take(line);
    }
  }
  return read.result();
}

}  // namespace suite
