// Sequential reading of a text file line by line, telling the end of the file from a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace suite {

inline constexpr size_t kRecordWidth = 80;  // lines read as text are handled as 80 columns

// The longest line read: 64 MiB before its LF. The longest line of a real input is far shorter
// (a 100,000-residue sequence written on one line is 100 kB; models, reflection files and
// listfiles have short lines), and the bound keeps what an endless input such as /dev/zero can
// take to about 100 MB of storage per file being read. A longer line is a read failure of its
// file.
inline constexpr size_t kLongestLine = size_t{1} << 26;

// The largest file read whole: 128 MiB. A PDB model that the 100,000-entry atom table can hold
// is about 8 MB (an 81-byte record per atom), so real models lie far below it; an endless
// input such as /dev/urandom stops there instead of running for ever.
inline constexpr size_t kLargestWholeFile = size_t{1} << 27;

class TextInput {
public:
  enum class Read { line, end, failed };

  TextInput() = default;
  explicit TextInput(size_t longestLine) : longestLine_(longestLine) {}
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput() { close(); }

  bool open(const std::string& name);
  // Serves the lines of a text held in memory, read once by readWholeFile; the text must
  // outlive the reading. Nothing is copied.
  void openText(std::string_view text);
  void close();
  // The next line without its line end (LF, or CR LF as written on other systems). A line
  // longer than the longest line or a failed read is `failed`; storage that cannot be had
  // throws std::bad_alloc.
  Read next(std::string& line);
  // The same without a copy: `line` views the input buffer and stays valid until the next call.
  Read next(std::string_view& line);
  // Whether a read has failed (the last `next` gave `failed`).
  bool failed() const { return failed_; }

private:
  // Reads more of the file behind the unread rest of the buffer; false at the end or a failure.
  bool refill();
  // A line beyond the longest line: the file's read failure.
  Read lineTooLong();

  static constexpr int kClosed = -1;
  static constexpr int kInMemory = -2;  // fd_ of a text held in memory

  size_t longestLine_ = kLongestLine;
  int fd_ = kClosed;
  bool failed_ = false;
  bool atEnd_ = false;
  std::unique_ptr<char[]> buffer_;
  const char* text_ = nullptr;  // the characters served: buffer_, or a text held in memory
  size_t capacity_ = 0;
  size_t begin_ = 0;  // the first unread character of the buffer
  size_t end_ = 0;    // behind the last character read from the file
};

// How a whole file was read.
enum class WholeFileEnd {
  read,        // the text holds the whole file
  cannotOpen,  // the file could not be opened, or is a folder
  failed,      // a read failed
  tooLarge,    // the file holds more than the largest whole file
};

struct WholeFile {
  WholeFileEnd end = WholeFileEnd::read;
  std::unique_ptr<char[]> bytes;  // the file's bytes as read (none unless read)
  size_t size = 0;
  std::string_view text() const { return {bytes.get(), size}; }
};

// Reads the file `name` once from its start to its end: a regular file, a FIFO or a pipe given
// by name (/dev/fd/N) alike, so that every later step works on this one reading. A file of
// more than `largest` bytes is not read to its end.
WholeFile readWholeFile(const std::string& name, size_t largest = kLargestWholeFile);

// A line cut or blank-padded to a record of `width` columns.
std::string asRecord(std::string_view line, size_t width = kRecordWidth);

// Every character below the blank becomes a blank (tabs, carriage returns, other controls).
void blankControlCharacters(std::string& record);

// Every letter a-z becomes its capital; other bytes stay.
inline void upperCase(std::string& record) {
  for (char& c : record)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace suite
