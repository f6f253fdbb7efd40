// Runs a built program in a scratch folder and collects its standard output, standard error and
// exit status, for the command-line tests.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Every occurrence of `from` in `text` replaced by `to` (a run's output under other file names).
inline std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A limit of the machine set for the program alone (setrlimit: RLIMIT_FSIZE, RLIMIT_AS, ...).
struct ResourceLimit {
  int resource;
  rlim_t value;
};

// A file-size limit of `bytes` (none when negative): every write that would pass it fails, as on
// a full file system, for the superuser too.
inline std::vector<ResourceLimit> fileSizeLimit(long bytes) {
  if (bytes < 0) return {};
  return {{RLIMIT_FSIZE, static_cast<rlim_t>(bytes)}};
}

// Reads the two pipes to their ends, whatever order the program writes them in.
inline void drainPipes(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  char buffer[65536];
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Runs `program` with `args` in `folder`; `environment` holds NAME=VALUE settings added to the
// program's environment, `limits` the limits it runs under. Standard output and error come
// through pipes, which no file-size limit touches.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::vector<std::string>& environment = {},
                                const std::vector<ResourceLimit>& limits = {}) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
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
  ::close(out[1]);
  ::close(err[1]);
  ProgramResult r;
  drainPipes(out[0], err[0], r.out, r.err);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.signalled = WIFSIGNALED(wstatus);
  return r;
}

// Runs `program` as runProgram does with its output kept from being written: in `folder` made
// read-only for the run when `readOnlyFolder` (which binds an ordinary user only), under a
// file-size limit of `fileSize` bytes (none when negative), as on a full file system.
inline ProgramResult runWithoutWriting(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::filesystem::path& folder, bool readOnlyFolder,
                                       long fileSize) {
  if (readOnlyFolder) ::chmod(folder.c_str(), 0555);
  const ProgramResult r = runProgram(program, args, folder, {}, fileSizeLimit(fileSize));
  if (readOnlyFolder) ::chmod(folder.c_str(), 0755);
  return r;
}

}  // namespace clitest
