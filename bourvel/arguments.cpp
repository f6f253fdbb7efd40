/*
 * Reads bourvel's command line into an Arguments: the first two trimmed arguments become the file
 * names and are echoed, and a third returns at once as thirdArgument.
 */
#include "bourvel/arguments.hpp"

#include "foundation/fixed_text.hpp"
#include "foundation/run_frame.hpp"

namespace bourvel {

Arguments rdargs(const std::vector<std::string>& arguments) {
  Arguments a;
  suite::CommandEcho echo;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string KR(suite::trimmed(arguments[i]));
    echo.add(KR);
    if (i == 0) a.pdbFile = KR;
    if (i == 1) a.seqFile = KR;
    if (i == 2) {
      a.third = KR;
      a.outcome = Arguments::Outcome::thirdArgument;
      return a;
    }
  }
  if (a.pdbFile.empty() || a.seqFile.empty()) {
    a.outcome = Arguments::Outcome::usage;
    return a;
  }
  const std::string& second = a.seqFile;
  // For "x.seq model.pdb" the second name lacks ".seq", so the two are swapped and seqFile becomes
  // "x.seq".
  if (!(second.size() >= 4 && second.compare(second.size() - 4, 4, ".seq") == 0))
    std::swap(a.pdbFile, a.seqFile);
  a.outcome = Arguments::Outcome::names;
  a.echoLine = echo.line("bourvel");
  return a;
}

}  // namespace bourvel
