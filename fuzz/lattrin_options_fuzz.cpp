// Fuzz target: lattrin's command line (rdopts). The input is the argument list, the arguments
// separated by NUL bytes.
#include <cmath>

#include "fuzz/fuzz_support.hpp"
#include "lattrin/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> arguments = fuzz::split(fuzz::asText(data, size), '\0');
  std::string printed;
  suite::Printer out(&printed);
  lattrin::CommandLine cl;
  const auto end = fuzz::untilRunEnd([&] { cl = lattrin::rdopts(arguments, out); });
  if (end) {
    // Only an unreadable -c or -d value, or a -d value not above zero, ends the scan: the read
    // diagnostics.
    FUZZ_CHECK(*end == static_cast<int>(suite::ReadDiagnostic::badValue) ||
               *end == static_cast<int>(suite::ReadDiagnostic::endOfInput));
    return 0;
  }
  const lattrin::Options& o = cl.options;
  FUZZ_CHECK(o.interfaceFlag == 0 || o.interfaceFlag == 1);
  FUZZ_CHECK(o.LIMOCC == 2 || o.LIMOCC == 5);
  FUZZ_CHECK(std::isfinite(o.RD) && o.RD > 0.0f);
  FUZZ_CHECK(cl.echoLine.rfind(" The program run: lattrin", 0) == 0);
  // The file name is taken whole, and the echo ends with it.
  if (cl.haveFileName) FUZZ_CHECK(cl.echoLine.ends_with(cl.pdbFile));
  return 0;
}
