// Termination signals (SIGTERM, SIGINT, SIGHUP) during a write: the temporary files of the
// output files not yet committed are removed, then the process ends as the signal's default
// action ends it. SIGKILL cannot be caught and may leave a temporary file (the output name then
// ".XXXXXX", six random characters).
#pragma once

#include <csignal>
#include <string>

namespace suite {

// Removes the temporary files held (async-signal-safe: for signal handlers that end the run).
void removePendingFiles();

// Installs the handler of each termination signal that the process does not ignore (a run
// started under nohup keeps ignoring SIGHUP).
void removePendingFilesOnTermination();

// A temporary file that a termination signal removes while the object holds it. Holds nothing
// when every place of the fixed table is taken or the name is longer than a path can be: the
// file is then written unguarded.
class PendingFile {
public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { release(); }

  void hold(const std::string& path);
  void release();  // call once the file is renamed or removed

private:
  int slot_ = -1;
};

// Termination signals wait while the object lives (in the calling thread), so that a file can be
// created and held without a moment in which a signal would leave it behind.
class TerminationSignalsDeferred {
public:
  TerminationSignalsDeferred();
  TerminationSignalsDeferred(const TerminationSignalsDeferred&) = delete;
  TerminationSignalsDeferred& operator=(const TerminationSignalsDeferred&) = delete;
  ~TerminationSignalsDeferred();

private:
  sigset_t previous_;
};

}  // namespace suite
