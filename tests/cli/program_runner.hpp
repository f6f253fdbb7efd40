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
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

struct ProgramResult {
  int status = -1;     // exit status; -1 when the program did not exit normally
  bool signalled = false;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "clitest.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const { return readFile(path_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  void copyIn(const std::filesystem::path& from, const std::string& name) const {
    std::filesystem::copy_file(from, path_ / name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path_ / name, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
  }

private:
  std::filesystem::path path_;
};

// Runs `program` with `args` in `folder`; `environment` holds NAME=VALUE settings added to the
// program's environment.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::vector<std::string>& environment = {}) {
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
