// Runs a built program in a scratch folder and collects its standard output, standard error and
// exit status, for the command-line tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_folder.hpp"

namespace clitest {

struct ProgramResult {
  int status = -1;     // exit status; -1 when the program did not exit normally
  bool signalled = false;
  std::string out;
  std::string err;
};

using testing_support::readFile;
using testing_support::ScratchFolder;

// A limit of the machine set for the program alone (setrlimit: RLIMIT_FSIZE, RLIMIT_AS, ...).
struct ResourceLimit {
  int resource;
  rlim_t value;
};

// Runs `program` with `args` in `folder`; `environment` holds NAME=VALUE settings added to the
// program's environment, `limits` the limits it runs under.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::vector<std::string>& environment = {},
                                const std::vector<ResourceLimit>& limits = {}) {
  // The captures live outside the folder, which a test may make read-only.
  const ScratchFolder capture;
  const std::string outName = (capture / "stdout").string();
  const std::string errName = (capture / "stderr").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    const int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(in, 0);
    for (const auto& l : limits) {
      const rlimit limit{l.value, l.value};
      if (::setrlimit(l.resource, &limit) != 0) ::_exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramResult r;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.signalled = WIFSIGNALED(wstatus);
  r.out = readFile(outName);
  r.err = readFile(errName);
  return r;
}

}  // namespace clitest
