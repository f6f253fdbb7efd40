/*
 * Gives each fuzz input a file name the readers can open, splits inputs into pieces and ends the
 * run on a failed check; LLVMFuzzerInitialize calls startRun once before the first input.
 */
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  suite::startRun();
  return 0;
}

namespace fuzz {

InputFile::InputFile(const uint8_t* data, size_t size) {
  // The file lives only in memory and the destructor closes it; opening it through /proc/self/fd
  // gives a reader a fresh start, wherever the writes left the offset.
  fd_ = ::memfd_create("fuzz-input", 0);
  if (fd_ < 0) failed("memfd_create", __FILE__, __LINE__);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    // A short write loops on; a zero or failed write aborts, as the input could not be given
    // whole.
    if (n <= 0) failed("write to the in-memory file", __FILE__, __LINE__);
    written += static_cast<size_t>(n);
  }
  name_ = "/proc/self/fd/" + std::to_string(fd_);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  // A text ending in the separator still gives a last empty piece: "a\0" splits into "a" and "".
  if (text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

void failed(const char* what, const char* file, int line) {
  // Flushed first, so what the target printed appears before the message.
  std::fflush(stdout);
  std::fprintf(stderr, "\nFUZZ CHECK FAILED at %s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz
