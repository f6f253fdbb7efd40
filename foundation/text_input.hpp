// Sequential reading of a text file line by line, telling the end of the file from a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace suite {

inline constexpr size_t kRecordWidth = 80;  // lines read as text are handled as 80 columns

class TextInput {
public:
  enum class Read { line, end, failed };

  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput() { close(); }

  bool open(const std::string& name);
  void close();
  // The next line without its line end (LF, or CR LF as written on other systems).
  Read next(std::string& line);
  // The same without a copy: `line` views the input buffer and stays valid until the next call.
  Read next(std::string_view& line);

private:
  // Reads more of the file behind the unread rest of the buffer; false at the end or a failure.
  bool refill();

  int fd_ = -1;
  bool failed_ = false;
  bool atEnd_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0;  // the first unread character of the buffer
  size_t end_ = 0;    // behind the last character read from the file
};

// A line cut or blank-padded to a record of `width` columns.
std::string asRecord(std::string_view line, size_t width = kRecordWidth);

// Every character below the blank becomes a blank (tabs, carriage returns, other controls).
void blankControlCharacters(std::string& record);

}  // namespace suite
