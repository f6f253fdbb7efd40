#include "foundation/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {
namespace {

// Large reads: a long reflection file then costs few system calls.
constexpr size_t kChunk = size_t{1} << 17;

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

void TextInput::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  failed_ = atEnd_ = false;
  std::string().swap(buffer_);
  begin_ = end_ = 0;
}

bool TextInput::refill() {
  if (atEnd_ || failed_) return false;
  // The unread rest moves to the front; the buffer grows only for a line longer than it.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (buffer_.size() - end_ < kChunk) buffer_.resize(end_ + kChunk);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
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
  if (fd_ < 0) return Read::failed;
  size_t searched = begin_;  // no line end before this
  for (;;) {
    const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (lf != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const size_t searchedLength = end_ - begin_;
    if (!refill()) {
      if (failed_) return Read::failed;
      if (begin_ == end_) return Read::end;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);  // a last line without LF
      begin_ = end_;
      break;
    }
    searched = begin_ + searchedLength;  // the unread rest now stands at the front
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
  return Read::line;
}

TextInput::Read TextInput::next(std::string& line) {
  std::string_view view;
  const Read r = next(view);
  if (r == Read::line) line.assign(view);
  return r;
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
