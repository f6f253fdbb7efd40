#include "foundation/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {
namespace {

// Reads of 64 KiB: a long reflection file costs few system calls, and the buffer stays below the
// size that the allocator maps afresh (and the system faults in page by page) for every file.
constexpr size_t kChunk = size_t{1} << 16;

}  // namespace

bool TextInput::open(const std::string& name) {
  close();
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    close();
    return false;
  }
  return true;
}

void TextInput::openText(std::string_view text) {
  close();
  fd_ = kInMemory;
  text_ = text.data();
  end_ = text.size();
  atEnd_ = true;  // nothing more to read: refill ends at once
}

void TextInput::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = kClosed;
  failed_ = atEnd_ = false;
  buffer_.reset();
  text_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

bool TextInput::refill() {
  if (atEnd_ || failed_) return false;
  // The unread rest moves to the front; the buffer grows only for a line longer than it.
  if (begin_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (capacity_ - end_ < kChunk / 2) {
    // At most room for the longest line and a read behind it.
    const size_t capacity = std::min(std::max(2 * capacity_, kChunk), longestLine_ + kChunk);
    // Not cleared: only bytes read are used. Storage that cannot be had throws std::bad_alloc,
    // so that the run ends with the memory message rather than as if the file ended here.
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    text_ = buffer_.get();
    capacity_ = capacity;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno != EINTR) {
      failed_ = true;
      return false;
    }
  }
}

TextInput::Read TextInput::next(std::string_view& line) {
  if (fd_ == kClosed) return Read::failed;
  size_t searched = begin_;  // no line end before this
  for (;;) {
    const void* lf =
        searched < end_ ? std::memchr(text_ + searched, '\n', end_ - searched) : nullptr;
    if (lf != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - text_);
      if (at - begin_ > longestLine_) return lineTooLong();
      line = std::string_view(text_ + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const size_t searchedLength = end_ - begin_;
    if (searchedLength > longestLine_) return lineTooLong();
    if (!refill()) {
      if (failed_) return Read::failed;
      if (begin_ == end_) return Read::end;
      line = std::string_view(text_ + begin_, end_ - begin_);  // a last line without LF
      begin_ = end_;
      break;
    }
    searched = begin_ + searchedLength;  // the unread rest now stands at the front
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
  return Read::line;
}

TextInput::Read TextInput::lineTooLong() {
  failed_ = true;
  buffer_.reset();  // the storage of the long line is given back at once
  text_ = nullptr;
  capacity_ = begin_ = end_ = 0;
  return Read::failed;
}

TextInput::Read TextInput::next(std::string& line) {
  std::string_view view;
  const Read r = next(view);
  if (r == Read::line) line.assign(view);
  return r;
}

WholeFile readWholeFile(const std::string& name, size_t largest) {
  WholeFile file;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    file.end = WholeFileEnd::cannotOpen;
    return file;
  }
  // A regular file is read into storage of its size (and one byte more, to meet its end); a
  // FIFO, a pipe or a device grows its storage as it comes, one byte past the largest at most.
  // The storage is not cleared: only bytes read are used.
  const size_t limit = largest + 1;
  size_t capacity = std::min(kChunk, limit);
  if (S_ISREG(info.st_mode) && info.st_size >= 0)
    capacity = std::min(static_cast<size_t>(info.st_size), largest) + 1;
  file.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      if (capacity == limit) break;
      const size_t larger = std::min(std::max(2 * capacity, kChunk), limit);
      std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(grown.get(), file.bytes.get(), used);
      file.bytes = std::move(grown);
      capacity = larger;
    }
    const ssize_t n = ::read(fd, file.bytes.get() + used, capacity - used);
    if (n > 0) {
      used += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      file.end = WholeFileEnd::failed;
      break;
    }
  }
  ::close(fd);
  if (file.end == WholeFileEnd::read && used > largest) file.end = WholeFileEnd::tooLarge;
  if (file.end == WholeFileEnd::read) {
    file.size = used;
  } else {
    file.bytes.reset();
  }
  return file;
}

std::string asRecord(std::string_view line, size_t width) {
  std::string r(line.substr(0, std::min(line.size(), width)));
  r.resize(width, ' ');
  return r;
}

void blankControlCharacters(std::string& record) {
  // Every character is written back, so the loop runs over many characters at once.
  for (char& c : record) c = static_cast<unsigned char>(c) < ' ' ? ' ' : c;
}

}  // namespace suite
