// The frame of a run: the process start and runToEnd, through which every program's main runs its
// steps, and the ends of a run (normal, bad PDB file, other fatal messages, unreadable values),
// shared by all three programs; the command echo, usage text, wrong-command-line end and the
// naming of output files of lattrin and bourvel.
#pragma once

#include <cstdint>
#include <functional>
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

// Process start: subnormal numbers are treated as zero; a write cut by a file-size limit is a
// failed write; a termination signal removes the pending temporary output files and ends the
// process as that signal does; the C library keeps one storage pool for all threads.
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

// The end of a run: every end below throws it, with the messages it ends with. Only runToEnd
// (each program's main) and the fuzz drivers catch it, so a step decides that the run ends and
// the main decides how the process ends; the messages are printed there, once, also when the
// end was raised on several threads of a parallel loop.
struct RunEnd {
  int status;
  std::string out;  // printed on standard output
  std::string err;  // printed on standard error, after it
};

// The message of storage that cannot be had, printed by runToEnd for every allocation failure.
inline constexpr char kNotEnoughMemory[] = "Not enough memory - buy some more";

// Runs the steps of a program and gives the status its main returns: success when the steps
// return, the messages and status of a RunEnd, or the memory message and the failure status
// when storage cannot be had (std::bad_alloc). Standard output and error are flushed.
int runToEnd(const std::function<void()>& steps);

// The ends of a run: each throws RunEnd with its messages.
[[noreturn]] void endRun(int status);
// Usage lines, each between empty lines; failure status.
[[noreturn]] void usageEnd(const std::vector<std::string>& lines);
// " ** Wrong command line <name> - check file protections **" between empty lines.
[[noreturn]] void wrongCommandLine(std::string_view name);
// " ** Bad PDB file (space group missing or corrupted?) **" between empty lines.
[[noreturn]] void badPdbFile();
// " ** <message> **" between empty lines.
[[noreturn]] void fatalEnd(std::string_view message);
// A value that could not be read: number and text on standard error, the number as status.
[[noreturn]] void readDiagnostic(ReadDiagnostic number, std::string_view what);
[[noreturn]] void readDiagnostic(const ReadFailure& failure, std::string_view what);

}  // namespace suite
