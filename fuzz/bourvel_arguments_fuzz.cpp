// Fuzz target: bourvel's command line (rdargs). The input is the argument list, the arguments
// separated by NUL bytes.
#include "bourvel/arguments.hpp"
#include "foundation/fixed_text.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> arguments = fuzz::split(fuzz::asText(data, size), '\0');
  const bourvel::Arguments a = bourvel::rdargs(arguments);
  using Outcome = bourvel::Arguments::Outcome;
  switch (a.outcome) {
    case Outcome::thirdArgument: FUZZ_CHECK(arguments.size() >= 3); break;
    case Outcome::usage: FUZZ_CHECK(arguments.size() <= 2); break;
    case Outcome::names:
      FUZZ_CHECK(arguments.size() == 2);
      FUZZ_CHECK(!a.pdbFile.empty() && !a.seqFile.empty());
      // Both names whole, in either role.
      FUZZ_CHECK((a.pdbFile == suite::trimmed(arguments[0]) &&
                  a.seqFile == suite::trimmed(arguments[1])) ||
                 (a.pdbFile == suite::trimmed(arguments[1]) &&
                  a.seqFile == suite::trimmed(arguments[0])));
      FUZZ_CHECK(a.echoLine.rfind(" The program run: bourvel", 0) == 0);
      break;
  }
  return 0;
}
