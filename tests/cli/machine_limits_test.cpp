// Faults of the machine itself, for all three programs: a file-size limit during a write,
// termination signals during a write, storage that cannot be had, an endless input, and the
// address space of a run on many threads. Each ends with its message and the failure status
// (or, for a signal, with that signal), leaves an earlier output file as it was and leaves no
// temporary file behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using clitest::ProgramResult;
using clitest::runProgram;
using clitest::ScratchFolder;

const std::string kData = TEST_DATA_DIR;
const std::string kOld = "an earlier output file\n";
const std::string kNotEnoughMemory = "\n ** Not enough memory - buy some more **\n\n";

// The address-space limit (RLIMIT_AS) cannot be set under AddressSanitizer, which reserves
// terabytes of shadow memory at start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

constexpr rlim_t kMiB = rlim_t{1} << 20;

// Data files to copy into a run's folder: each data file with its name in the folder.
using DataFiles = std::vector<std::pair<std::string, std::string>>;

// One run of a program on copies of test data, and the output file it writes.
struct WritingRun {
  std::string what;
  std::string program;
  std::vector<std::string> args;
  DataFiles inputs;
  std::string output;   // the file the run writes
  std::string message;  // its failure message
};

std::vector<WritingRun> writingRuns() {
  return {
      {"lattrin", LATTRIN_PATH, {"1tii.pdb"}, {{"pdb/1tii.pdb", "1tii.pdb"}}, "1tiipack.pdb",
       "\n ** Wrong command line 1tii.pdb - check file protections **\n\n"},
      {"bourvel", BOURVEL_PATH, {"model.pdb", "target.seq"},
       {{"bourvel/1tii_d30.pdb", "model.pdb"}, {"bourvel/1tii_d30.seq", "target.seq"}},
       "targetseq1.pdb", "\n ** Wrong command line model.pdb - check file protections **\n\n"},
      {"mirtane", MIRTANE_PATH, {"fam"},
       {{"mirtane/p1/fam.ls", "fam.ls"},
        {"mirtane/p1/fam.pda", "fam.pda"},
        {"mirtane/p1/fam_01.phs", "fam_01.phs"},
        {"mirtane/p1/fam_02.phs", "fam_02.phs"},
        {"mirtane/p1/fam_03.phs", "fam_03.phs"},
        {"mirtane/p1/fam_04.phs", "fam_04.phs"}},
       "fam_0.phi", "\n ** Cannot open file fam_0.phi **\n\n"},
  };
}

// Data files copied into the folder, each under its name there.
void copyInputs(const ScratchFolder& f, const DataFiles& inputs) {
  for (const auto& [from, to] : inputs) f.copyIn(kData + "/" + from, to);
}

// The names in the folder that begin with `output` followed by a dot: temporary files.
std::vector<std::string> temporaryFiles(const ScratchFolder& f, const std::string& output) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(f.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(output + ".", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(FileSizeLimit, ACutWriteIsAFailedWriteThatKeepsTheOldFile) {
  for (const WritingRun& run : writingRuns()) {
    SCOPED_TRACE(run.what);
    ScratchFolder f;
    copyInputs(f, run.inputs);
    f.write(run.output, kOld);
    const ProgramResult r =
        runProgram(run.program, run.args, f.path(), {}, clitest::fileSizeLimit(4096));
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(run.message), std::string::npos) << r.out;
    EXPECT_EQ(f.read(run.output), kOld);
    EXPECT_TRUE(temporaryFiles(f, run.output).empty());
  }
}

// Starts lattrin -i -m on 1tii in the folder and sends `signal` the moment its temporary
// symfile is created; the wait status, or nothing when the run ended before the signal.
std::optional<int> signalDuringTheSymfileWrite(const ScratchFolder& f, int signal) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, f.path().c_str(), IN_CREATE) < 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(f.path().c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(LATTRIN_PATH, LATTRIN_PATH, "-i", "-m", "1tii.pdb", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool sent = false;
  int status = 0;
  while (!sent && ::waitpid(pid, &status, WNOHANG) == 0) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n && !sent;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name).rfind("1tiisym.pdb.", 0) == 0)
        sent = ::kill(pid, signal) == 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (sent) ::waitpid(pid, &status, 0);
  ::close(watch);
  if (!sent) return {};
  return status;
}

TEST(TerminationSignals, ASignalDuringAWriteLeavesNoTemporaryFile) {
  ScratchFolder reference;
  reference.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
  ASSERT_EQ(runProgram(LATTRIN_PATH, {"-i", "-m", "1tii.pdb"}, reference.path()).status, 0);
  const std::string complete = reference.read("1tiisym.pdb");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    // The write takes milliseconds; a trial whose run ends before the signal is tried again.
    int signalled = 0;
    for (int trial = 0; trial < 20 && signalled < 3; ++trial) {
      ScratchFolder f;
      f.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
      f.write("1tiisym.pdb", kOld);
      const std::optional<int> status = signalDuringTheSymfileWrite(f, signal);
      if (!status) continue;
      const std::string symfile = f.read("1tiisym.pdb");
      EXPECT_TRUE(symfile == kOld || symfile == complete) << "a partial symfile";
      EXPECT_TRUE(temporaryFiles(f, "1tiisym.pdb").empty());
      if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) continue;  // done before the signal
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), signal);
      ++signalled;
    }
    EXPECT_GT(signalled, 0) << "no run was caught during its write";
  }
}

TEST(AddressSpaceLimit, StorageThatCannotBeHadEndsWithTheMemoryMessage) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  std::vector<WritingRun> runs = writingRuns();
  // mirtane's listfile: 300 lines of 100 kB that 16 MiB cannot hold.
  const std::string longLine = std::string(100000, 'x') + ".txt\n";
  std::string listfile;
  for (int i = 0; i < 300; ++i) listfile += longLine;
  const std::vector<rlim_t> limits = {6 * kMiB, 6 * kMiB, 16 * kMiB};
  for (size_t i = 0; i < runs.size(); ++i) {
    const WritingRun& run = runs[i];
    SCOPED_TRACE(run.what);
    ScratchFolder f;
    copyInputs(f, run.inputs);
    if (run.what == "mirtane") f.write("fam.ls", listfile);
    f.write(run.output, kOld);
    const ProgramResult r = runProgram(run.program, run.args, f.path(), {}, {{RLIMIT_AS, limits[i]}});
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1);
    const size_t at = r.out.rfind(kNotEnoughMemory);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(at + kNotEnoughMemory.size(), r.out.size()) << "the message ends the output";
    EXPECT_EQ(f.read(run.output), kOld);
    EXPECT_TRUE(temporaryFiles(f, run.output).empty());
  }
}

TEST(AddressSpaceLimit, ARunThatFitsOnOneThreadFitsOnEight) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  ScratchFolder f;
  const ProgramResult made =
      runProgram(MAKE_PHASE_FAMILY_PATH,
                 {"--stem", "fam", "--sets", "8", "--resolution", "1.5", "--atoms", "60", "--seed", "3"},
                 f.path());
  ASSERT_EQ(made.status, 0) << made.err;
  // About 20,000 reflections a set: one thread needs about 5 MiB, eight about 23 MiB. The C
  // library's per-thread pools (64 MiB of address space each, taken or not as the limit
  // allows) and 8 MiB thread stacks once made eight threads fail under both limits.
  for (const rlim_t limit : {32 * kMiB, 64 * kMiB}) {
    SCOPED_TRACE(limit / kMiB);
    std::string phases[2];
    const char* threads[] = {"SUITE_THREADS=1", "SUITE_THREADS=8"};
    for (int t = 0; t < 2; ++t) {
      SCOPED_TRACE(threads[t]);
      const ProgramResult r =
          runProgram(MIRTANE_PATH, {"fam"}, f.path(), {threads[t]}, {{RLIMIT_AS, limit}});
      ASSERT_EQ(r.status, 0) << r.out;
      phases[t] = f.read("fam_0.phi");
    }
    EXPECT_FALSE(phases[0].empty());
    EXPECT_EQ(phases[0], phases[1]);
  }
}

// An endless input under the input's name is read up to its bound and then ends as a file that
// cannot be read: /dev/zero, one endless line, up to the longest line; /dev/urandom, endless
// short lines, up to the largest model read whole.
TEST(EndlessInput, EndsAsAFileThatCannotBeRead) {
  struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    DataFiles inputs;
    std::string endless;  // the input that is endless
    std::string source;   // the device behind it
    std::string message;
  };
  const std::vector<Case> cases = {
      {"lattrin model", LATTRIN_PATH, {"zero.pdb"}, {}, "zero.pdb", "/dev/zero",
       "\n ** Wrong command line zero.pdb - check file protections **\n\n"},
      {"lattrin model of short lines", LATTRIN_PATH, {"random.pdb"}, {}, "random.pdb",
       "/dev/urandom", "\n ** Wrong command line random.pdb - check file protections **\n\n"},
      {"bourvel model of short lines", BOURVEL_PATH, {"random.pdb", "model.seq"},
       {{"bourvel/1tii_d30.seq", "model.seq"}}, "random.pdb", "/dev/urandom",
       "\n ** Wrong command line random.pdb - check file protections **\n\n"},
      {"bourvel sequence", BOURVEL_PATH, {"model.pdb", "zero.seq"},
       {{"bourvel/1tii_d30.pdb", "model.pdb"}}, "zero.seq", "/dev/zero",
       "\n ** Wrong command line model.pdb - check file protections **\n\n"},
      {"mirtane listfile", MIRTANE_PATH, {"fam"}, {{"mirtane/p1/fam.pda", "fam.pda"}}, "fam.ls",
       "/dev/zero", "\n ** Cannot read file fam.ls **\n\n"},
      {"mirtane phase file", MIRTANE_PATH, {"fam"},
       {{"mirtane/p1/fam.pda", "fam.pda"}, {"mirtane/p1/fam_01.phs", "fam_01.phs"}}, "zero.phs",
       "/dev/zero", "\n ** Cannot read file zero.phs **\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder f;
    copyInputs(f, c.inputs);
    if (c.endless == "zero.phs") f.write("fam.ls", "fam_01.phs\nzero.phs\n");
    fs::create_symlink(c.source, f / c.endless);
    const ProgramResult r = runProgram(c.program, c.args, f.path());
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
  }
}

}  // namespace
