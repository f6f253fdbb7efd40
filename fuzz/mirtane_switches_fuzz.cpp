// Fuzz target: mirtane's command line (readSwitches, then validateSwitches). The input is the
// argument list, the arguments separated by NUL bytes.
#include <cmath>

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
  FUZZ_CHECK(s.OSMODE >= -1 && s.OSMODE <= 1);
  FUZZ_CHECK(s.KF.empty() || s.KF.back() != ' ');
  if (!mirtane::validateSwitches(s)) return 0;
  FUZZ_CHECK(s.NCYC >= 1 && s.NCYC <= 999);
  FUZZ_CHECK(s.NSEED >= 0);
  FUZZ_CHECK(!s.CMPMOD || s.NSEED == 0);
  FUZZ_CHECK(s.RES >= 0.0001f && s.RES <= 20.0f);
  FUZZ_CHECK(std::isfinite(s.S2LIM) && s.S2LIM > 0.0f);
  FUZZ_CHECK(std::isfinite(s.TOL));
  return 0;
}
