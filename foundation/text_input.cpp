#include "foundation/text_input.hpp"

#include <cerrno>
#include <cstdlib>
#include <stdio_ext.h>
#include <sys/stat.h>

namespace suite {

bool TextInput::open(const std::string& name) {
  close();
  file_ = std::fopen(name.c_str(), "r");
  if (file_ == nullptr) return false;
  struct stat info {};
  if (::fstat(::fileno(file_), &info) != 0 || S_ISDIR(info.st_mode)) {
    close();
    return false;
  }
  // One TextInput is read by one thread at a time: the stream needs no lock of its own.
  __fsetlocking(file_, FSETLOCKING_BYCALLER);
  return true;
}

void TextInput::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
}

TextInput::Read TextInput::next(std::string& line) {
  if (file_ == nullptr) return Read::failed;
  const ssize_t n = ::getline(&buffer_, &capacity_, file_);
  if (n < 0) return std::ferror(file_) ? Read::failed : Read::end;
  size_t length = static_cast<size_t>(n);
  if (length > 0 && buffer_[length - 1] == '\n') --length;
  if (length > 0 && buffer_[length - 1] == '\r') --length;  // a CR LF line end
  line.assign(buffer_, length);
  return Read::line;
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
