// rdopts: lattrin's command line.
#pragma once

#include <string>
#include <vector>

#include "foundation/printer.hpp"
#include "lattrin/run.hpp"

namespace lattrin {

struct CommandLine {
  Options options;
  bool haveFileName = false;
  std::string pdbFile;   // the PDB file name, trailing blanks dropped
  std::string echoLine;  // "The program run: lattrin" and the arguments taken
};

// Reads the options and the PDB file name from the arguments (program name excluded), printing
// a warning for each unknown option letter. A -c or -d value that cannot be read, or a -d value
// not above zero, ends the run with the read diagnostic.
CommandLine rdopts(const std::vector<std::string>& arguments, suite::Printer& out);

}  // namespace lattrin
