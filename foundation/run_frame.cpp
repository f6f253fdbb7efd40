#include "foundation/run_frame.hpp"

#include <csignal>
#include <cstdio>
#include <fenv.h>
#include <malloc.h>
#include <new>
#include <unistd.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "foundation/fixed_text.hpp"
#include "foundation/termination_signals.hpp"

namespace suite {
namespace {

void treatSubnormalsAsZero() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
}

constexpr char kFloatingPointStop[] =
    "\n ** Floating-point error (invalid operation, division by zero or overflow) **\n\n";

extern "C" void onFloatingPointStop(int) {
  // Only async-signal-safe calls here; standard output is line-buffered, so nothing is pending.
  removePendingFiles();
  ssize_t written = ::write(STDOUT_FILENO, kFloatingPointStop, sizeof kFloatingPointStop - 1);
  (void)written;
  ::_exit(kStatusFailure);
}

std::string betweenEmptyLines(std::string_view text) {
  std::string lines = "\n";
  lines.append(text).append("\n\n");
  return lines;
}

void printAndFlush(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The C library's allocator would give each thread its own pool, each reserving 64 MiB or
// more of address space, so that a run with many threads could fail under a memory limit that
// a run with one thread meets. The threads allocate little (their work arrays are kept from
// item to item), so one pool costs no time.
void oneStoragePool() { mallopt(M_ARENA_MAX, 1); }

}  // namespace

void startRun() {
  treatSubnormalsAsZero();
  std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the file-size limit fails with EFBIG
  removePendingFilesOnTermination();
  oneStoragePool();
}

void startRunWithFloatingPointStop() {
  startRun();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction action {};
  action.sa_handler = onFloatingPointStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

void CommandEcho::add(std::string_view argument) {
  KF_ += ' ';
  KF_ += trimmed(argument);
}

std::string CommandEcho::line(std::string_view program) const {
  return FreeLine().text("The program run: ").text(program).text(trimmed(KF_)).str();
}

std::string outputName(std::string_view inputName, std::string_view suffix) {
  const std::string_view name = trimmed(inputName);
  const std::string_view stem = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
  return std::string(stem) + std::string(suffix) + ".pdb";
}

void endRun(int status) { throw RunEnd{status, {}, {}}; }

int runToEnd(const std::function<void()>& steps) {
  int status = kStatusSuccess;
  try {
    steps();
  } catch (const RunEnd& end) {
    printAndFlush(end.out, stdout);
    printAndFlush(end.err, stderr);
    status = end.status;
  } catch (const std::bad_alloc&) {
    // Printed without building a string: there may be no storage left for one.
    std::fputs("\n ** ", stdout);
    std::fputs(kNotEnoughMemory, stdout);
    std::fputs(" **\n\n", stdout);
    status = kStatusFailure;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

void usageEnd(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += betweenEmptyLines(l);
  throw RunEnd{kStatusFailure, std::move(out), {}};
}

void wrongCommandLine(std::string_view name) {
  std::string message = " ** Wrong command line ";
  message.append(trimmed(name)).append(" - check file protections **");
  throw RunEnd{kStatusFailure, betweenEmptyLines(message), {}};
}

void badPdbFile() { fatalEnd("Bad PDB file (space group missing or corrupted?)"); }

void fatalEnd(std::string_view message) {
  throw RunEnd{kStatusFailure, betweenEmptyLines(" ** " + std::string(message) + " **"), {}};
}

void readDiagnostic(ReadDiagnostic number, std::string_view what) {
  std::string err = "Read error " + std::to_string(static_cast<int>(number)) + ": ";
  err.append(what).append("\n");
  throw RunEnd{static_cast<int>(number), {}, std::move(err)};
}

void readDiagnostic(const ReadFailure& failure, std::string_view what) {
  const std::string item = " item " + std::to_string(failure.item) + " of " + std::string(what);
  if (failure.problem == ReadProblem::endOfInput)
    readDiagnostic(ReadDiagnostic::endOfInput, "end of input before" + item);
  readDiagnostic(ReadDiagnostic::badValue, "bad value \"" + failure.value + "\" in" + item);
}

}  // namespace suite
