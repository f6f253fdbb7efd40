// Differential fuzz target: the allocation-free numeric reader (readNumbers) against the general
// free-format read (FreeFormatRead) on the same lines and the same list of targets. Both must
// end with the same problem, item and bad text, take the same number of lines, and leave every
// target with the same bits, with and without subnormals flushed to zero. Input: byte 0 gives
// the number of values (0..15), bytes 1-2 which of them are integers; the rest is the text, its
// lines separated by LF.
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/free_format_numbers.hpp"
#include "foundation/record_io.hpp"
#include "fuzz/fuzz_support.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

constexpr size_t kHeader = 3;

struct Values {
  std::vector<float> reals;
  std::vector<int32_t> integers;
  suite::ReadFailure failure;
  size_t fetched = 0;
};

// Targets preset to values no read produces by chance, so an untouched target shows.
Values preset(size_t n) {
  Values v;
  for (size_t i = 0; i < n; ++i) {
    v.reals.push_back(std::bit_cast<float>(static_cast<uint32_t>(0x3a5a5a00u + i)));
    v.integers.push_back(static_cast<int32_t>(-777777 - static_cast<int32_t>(i)));
  }
  return v;
}

bool isInteger(const uint8_t* data, size_t i) { return ((data[1] | data[2] << 8) >> i) & 1; }

Values general(const uint8_t* data, size_t n, const std::vector<std::string>& lines) {
  Values v = preset(n);
  suite::FreeFormatRead read([&](std::string& line) {
    if (v.fetched >= lines.size()) return false;
    line = lines[v.fetched++];
    return true;
  });
  for (size_t i = 0; i < n; ++i) {
    if (isInteger(data, i)) read.integer(v.integers[i]);
    else read.real(v.reals[i]);
  }
  v.failure = read.failure();
  return v;
}

Values allocationFree(const uint8_t* data, size_t n, const std::vector<std::string>& lines) {
  Values v = preset(n);
  std::vector<suite::NumberTarget> targets(n);
  for (size_t i = 0; i < n; ++i) {
    if (isInteger(data, i)) targets[i].integer = &v.integers[i];
    else targets[i].real = &v.reals[i];
  }
  v.failure = suite::readNumbers(
      [&](std::string& line) {
        if (v.fetched >= lines.size()) return false;
        line = lines[v.fetched++];
        return true;
      },
      std::span<const suite::NumberTarget>(targets));
  return v;
}

void compare(const uint8_t* data, size_t n, const std::vector<std::string>& lines) {
  const Values a = general(data, n, lines);
  const Values b = allocationFree(data, n, lines);
  FUZZ_CHECK(a.failure.problem == b.failure.problem);
  FUZZ_CHECK(a.failure.item == b.failure.item);
  FUZZ_CHECK(a.failure.value == b.failure.value);
  FUZZ_CHECK(a.fetched == b.fetched);
  FUZZ_CHECK(n == 0 || std::memcmp(a.reals.data(), b.reals.data(), n * sizeof(float)) == 0);
  FUZZ_CHECK(a.integers == b.integers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t n = data[0] % 16;
  const std::vector<std::string> lines =
      fuzz::split(fuzz::asText(data + kHeader, size - kHeader), '\n');
  compare(data, n, lines);
#if defined(__x86_64__) || defined(__i386__)
  // Once more with subnormal numbers kept, as the unit tests run.
  const unsigned mode = _mm_getcsr();
  _mm_setcsr(mode & ~0x8040u);
  compare(data, n, lines);
  _mm_setcsr(mode);
#endif
  return 0;
}
