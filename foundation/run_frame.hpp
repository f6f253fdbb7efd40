// The frame of a run shared by lattrin and bourvel: command echo, usage text, the ends of a run
// (normal, wrong command line, bad PDB file, other fatal messages, unreadable values) and the
// naming of output files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/printer.hpp"
#include "foundation/record_io.hpp"

namespace suite {

inline constexpr size_t kArgumentWidth = 80;  // option arguments are read as 80-character fields

// Exit statuses: success, a failure the program reports itself, and the numbered diagnostics
// of a value that cannot be read.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusFailure = 1;
enum class ReadDiagnostic : int { badValue = 2, endOfInput = 3, badField = 4 };

// Process start: subnormal numbers are treated as zero and each output line leaves at once.
void startRun();
// Process start for lattrin: as startRun, and an invalid operation, a division by zero or an
// overflow stops the run with a clear message and the failure status.
void startRunWithFloatingPointStop();

// The command echo KF: " " then each argument taken, whole, after one blank, without trailing
// blanks.
class CommandEcho {
public:
  void add(std::string_view argument);
  // "The program run: <program>" followed by the echo, as a free-format line.
  std::string line(std::string_view program) const;

private:
  std::string KF_ = " ";
};

// Output name: the input name less its last four characters, then the suffix, then ".pdb".
std::string outputName(std::string_view inputName, std::string_view suffix);

// The end of a run as the fuzz targets and their corpus replay see it: built with
// SUITE_RUN_END_THROWS, the ends below throw it instead of leaving the process, so that one
// process can read input after input. The programs are never built so.
struct RunEnd {
  int status;
};

// The ends of a run. Every one flushes standard output and leaves the process.
[[noreturn]] void endRun(int status);
// Usage lines, each between empty lines; failure status.
[[noreturn]] void usageEnd(const std::vector<std::string>& lines);
// " ** Wrong command line <KR> - check file protections **" between empty lines.
[[noreturn]] void wrongCommandLine(std::string_view KR);
// " ** Bad PDB file (space group missing or corrupted?) **" between empty lines.
[[noreturn]] void badPdbFile();
// " ** <message> **" between empty lines.
[[noreturn]] void fatalEnd(std::string_view message);
// A value that could not be read: number and text on standard error, the number as status.
[[noreturn]] void readDiagnostic(ReadDiagnostic number, std::string_view what);
[[noreturn]] void readDiagnostic(const ReadFailure& failure, std::string_view what);

}  // namespace suite
