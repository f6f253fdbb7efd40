// What every fuzz target needs: the input as a file the readers open by name, the ends of the
// run frame taken as the end of one input, and checks whose failure is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/run_frame.hpp"

// The entry point of every target, called once per input by libFuzzer or by the replay driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Called once before the first input (defined in fuzz_support.cpp for every target): sets the
// floating-point mode the programs run in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fuzz {

// The bytes of one input as an anonymous in-memory file, open for as long as the object lives;
// name() is a path that opens it from the start.
class InputFile {
public:
  InputFile(const uint8_t* data, size_t size);
  explicit InputFile(std::string_view bytes)
      : InputFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  const std::string& name() const { return name_; }

private:
  int fd_ = -1;
  std::string name_;
};

// Runs one step of a program; a run-frame end inside it becomes its status. Empty when the step
// returned normally.
template <typename Step>
std::optional<int> untilRunEnd(Step&& step) {
  try {
    step();
  } catch (const suite::RunEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

// The input's bytes as text.
inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `text` between the separator bytes (an empty text gives no piece).
std::vector<std::string> split(std::string_view text, char separator);

// A property of the code under test failed: prints what and where, then aborts, which libFuzzer
// and the replay test both take as a finding.
[[noreturn]] void failed(const char* what, const char* file, int line);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::failed(#condition, __FILE__, __LINE__))
