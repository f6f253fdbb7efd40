// Fortran-style record input and output: fixed-column number fields with implied decimals,
// asterisk-filled overflow on writing, and free-format (list-directed) reading and writing.
// Every reader and writer of the suite goes through these routines.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

// ---- fixed columns -------------------------------------------------------------------------

// Characters `col` .. `col`+`width`-1 (1-based) of a record, blank-padded past its end.
std::string columns(std::string_view record, int col, int width);

// A real number field of `width` columns starting at column `col` (1-based). Blanks inside are
// ignored, an all-blank field reads as zero, and a field without a decimal point takes its last
// `decimals` digits as the fraction. Empty result: the field is not a number.
std::optional<float> readFixedReal(std::string_view record, int col, int width, int decimals);

// An integer field of `width` columns starting at column `col` (1-based); blanks ignored,
// all blank reads as zero. Empty result: not an integer, or outside 32 bits.
std::optional<int32_t> readFixedInt(std::string_view record, int col, int width);

// An integer right-aligned in `width` columns; asterisks when it does not fit.
std::string formatInt(int64_t value, int width);

// A fixed-point real right-aligned in `width` columns with `decimals` decimals, rounded at the
// last decimal; asterisks when it does not fit (or is not finite).
std::string formatFixed(float value, int width, int decimals);

// ---- free format: reading ------------------------------------------------------------------

// One free-format value, without blanks: a real in any Fortran form ([sign] digits [. digits]
// [exponent]), or a 32-bit integer. Empty result: not a number of that kind.
std::optional<float> readRealValue(std::string_view value);
std::optional<int32_t> readIntegerValue(std::string_view value);

// Why a free-format read failed: a value not of the wanted kind, or the input ended first.
enum class ReadProblem { none, badValue, endOfInput };

// What a failed read leaves for the diagnostic: the problem, the 1-based item, the bad text.
struct ReadFailure {
  ReadProblem problem = ReadProblem::none;
  int item = 0;
  std::string value;
};

// The values of one free-format read on one line after another: blanks (and TABs) or a comma
// separate values, two commas enclose an empty (null) value, a slash ends the read. A value in
// quotes (' or ") may hold blanks, commas and slashes; a doubled quote inside stands for one.
// Quotes delimit text values only: for a number a quote is a character like any other, so
// '1' is not a number.
class FreeFormatScanner {
public:
  enum class Token { value, null, stop, lineUsedUp };
  // The next token of `line` from the current position; a value's text in `value` (with
  // quotesDelimit, a value in quotes: the text between them, doubled quotes still doubled, and
  // `quote` set; otherwise `quote` is '\0').
  Token next(std::string_view line, std::string_view& value, char& quote, bool quotesDelimit);
  void newLine() { pos_ = 0; }
  // Moves past blanks; the position of the next character (the line's size when used up). A
  // reader of its own value forms starts there and hands the value's end to passValue.
  size_t skipBlanks(std::string_view line) {
    size_t p = pos_;  // a local: the character loads need not reload it
    if constexpr (std::endian::native == std::endian::little) {
      // Eight characters at a time while they are all blanks (the columns of aligned numbers).
      constexpr uint64_t kBlanks = 0x2020202020202020u;
      for (uint64_t w = 0; p + 8 <= line.size(); p += 8) {
        std::memcpy(&w, line.data() + p, 8);
        if (const uint64_t other = w ^ kBlanks; other != 0) {
          p += static_cast<size_t>(std::countr_zero(other)) / 8;  // the first that is no blank
          break;
        }
      }
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    return pos_ = p;
  }
  // Moves past a value that ends at `end` and past its separator, as next() does: a comma right
  // behind a value is its separator, not a null value; a second one is. Returns the position of
  // the next character that is no blank (after a comma: the comma's next character).
  size_t passValue(std::string_view line, size_t end) {
    pos_ = end;
    skipBlanks(line);
    afterSeparatorComma_ = pos_ < line.size() && line[pos_] == ',';
    if (afterSeparatorComma_) {
      ++pos_;
      skipBlanks(line);
    }
    return pos_;
  }

private:
  size_t pos_ = 0;
  bool afterSeparatorComma_ = true;  // a comma first in the read gives a null value
};

// The text of a quoted value with each doubled quote made single.
std::string unquoted(std::string_view value, char quote);

// Supplies the next line of the input; false at its end.
using LineSupplier = std::function<bool(std::string&)>;

// One free-format read statement: each call takes the next value, fetching further lines when
// the current one is used up. Values are separated by blanks or commas; an empty value between
// two commas leaves its target unchanged; a slash ends the read, leaving later targets unchanged.
// The rest of the last line used is ignored. After the first failure every further item fails.
class FreeFormatRead {
public:
  explicit FreeFormatRead(LineSupplier next);
  explicit FreeFormatRead(std::string_view text);  // an in-memory text of one record

  FreeFormatRead& real(float& target);
  FreeFormatRead& integer(int32_t& target);
  // A text value (quoted with ' or ", or undelimited), cut or blank-padded to `width`.
  FreeFormatRead& text(std::string& target, int width);

  bool ok() const { return problem_ == ReadProblem::none; }
  ReadProblem problem() const { return problem_; }
  ReadFailure failure() const { return {problem_, failedItem_, badValue_}; }

private:
  enum class Token { value, null, stop, end };
  Token nextToken(std::string& token);
  // Takes the next value into `target` with `parse` (an empty result is a bad value).
  template <typename T, typename Parse>
  FreeFormatRead& item(T& target, Parse parse);
  void fail(ReadProblem p, const std::string& value);

  LineSupplier next_;
  std::string line_;
  FreeFormatScanner scanner_;
  bool haveLine_ = false;
  bool textItem_ = false;  // the item being read is text: quotes delimit its value
  bool stopped_ = false;
  int item_ = 0;
  ReadProblem problem_ = ReadProblem::none;
  int failedItem_ = 0;
  std::string badValue_;
};

// ---- free format: writing ------------------------------------------------------------------

// One free-format output line: it begins with one blank; text items keep all their characters,
// trailing blanks included; a number follows the line so far after one blank (none when the
// line already ends in a blank).
class FreeLine {
public:
  FreeLine& text(std::string_view s);
  FreeLine& integer(int64_t value);
  FreeLine& real(float value, int decimals);
  const std::string& str() const { return line_; }

private:
  void separate();
  std::string line_ = " ";
};

}  // namespace suite
