// Fuzz target: mirtane's command line (readSwitches, then validateSwitches). The input is the
// argument list, the arguments separated by NUL bytes.
#include <cmath>
#include <optional>

#include "fuzz/fuzz_support.hpp"
#include "mirtane/switches.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> arguments = fuzz::split(fuzz::asText(data, size), '\0');
  std::string printed;
  suite::Printer out(&printed);
  mirtane::Settings s;
  const auto end = fuzz::untilRunEnd([&] { s = mirtane::readSwitches(arguments, out); });
  if (end) {
    // Only a switch value that cannot be read ends the scan: the read diagnostics.
    FUZZ_CHECK(*end == static_cast<int>(suite::ReadDiagnostic::badValue) ||
               *end == static_cast<int>(suite::ReadDiagnostic::endOfInput));
    return 0;
  }
  FUZZ_CHECK(s.stem.empty() || s.stem.back() != ' ');
  const std::optional<mirtane::Settings> valid = mirtane::validateSwitches(s);
  if (!valid) return 0;
  FUZZ_CHECK(valid->cycles >= 1 && valid->cycles <= 999);
  FUZZ_CHECK(valid->seedPosition >= 0);
  FUZZ_CHECK(!valid->compareWithFcf || valid->seedPosition == 0);
  FUZZ_CHECK(valid->resolution >= 0.0001f && valid->resolution <= 20.0f);
  FUZZ_CHECK(std::isfinite(valid->largestS2) && valid->largestS2 > 0.0f);
  FUZZ_CHECK(std::isfinite(valid->phaseTolerance));
  return 0;
}
