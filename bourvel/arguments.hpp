// rdargs: bourvel's two-file command line.
#pragma once

#include <string>
#include <vector>

namespace bourvel {

struct Arguments {
  enum class Outcome { names, usage, thirdArgument } outcome = Outcome::usage;
  std::string pdbFile;   // the PDB file name
  std::string seqFile;   // the seqfile name
  std::string third;     // a third argument, shown by the wrong-command-line exit
  std::string echoLine;  // "The program run: bourvel" and the two names
};

// Takes the PDB file and the seqfile name from the arguments (program name excluded), each
// whole without trailing blanks; the second is the seqfile when it ends in ".seq"
// (compared exactly), otherwise the two names exchange roles. A third argument ends the scan
// at once; fewer than two names, or an empty one, asks for the usage line.
Arguments rdargs(const std::vector<std::string>& arguments);

}  // namespace bourvel
