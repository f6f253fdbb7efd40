// A model named by a FIFO is read once, like a file: lattrin and bourvel print and write the
// same as they do for the same model in a regular file of the same name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_runner.hpp"

namespace {

using clitest::ProgramResult;
using clitest::runProgram;
using clitest::ScratchFolder;

const std::string kData = TEST_DATA_DIR;

// Feeds a text to a FIFO on a thread of its own: once a reader has the FIFO open, writes the
// whole text and closes it. A later open by a reader is closed at once, so that a program that
// opened the FIFO a second time would meet an empty file instead of waiting for ever.
class FifoFeeder {
public:
  FifoFeeder(std::string path, std::string text)
      : path_(std::move(path)), text_(std::move(text)), thread_([this] { feed(); }) {}
  ~FifoFeeder() {
    stop_ = true;
    thread_.join();
  }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

private:
  void feed() {
    // A reader that has gone makes a write fail with EPIPE on this thread, not a signal.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    bool fed = false;
    while (!stop_) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        if (!fed) writeAll(fd);
        fed = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void writeAll(int fd) {
    ::fcntl(fd, F_SETFL, 0);  // blocking from here: the reader takes the text as it comes
    for (size_t at = 0; at < text_.size();) {
      const ssize_t n = ::write(fd, text_.data() + at, text_.size() - at);
      if (n > 0) at += static_cast<size_t>(n);
      else if (!(n < 0 && errno == EINTR)) return;
    }
  }

  std::string path_;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(FifoModel, GivesTheOutputOfTheSameModelInAFile) {
  struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::string model;      // the model in tests/data, read as model.pdb
    std::string sequence;   // bourvel's seqfile in tests/data, read as model.seq
    std::string output;
  };
  const std::vector<Case> cases = {
      {"lattrin clashes", LATTRIN_PATH, {"model.pdb"}, "pdb/1tii.pdb", "", "modelpack.pdb"},
      {"lattrin chain contacts", LATTRIN_PATH, {"-cA", "-d8", "model.pdb"}, "pdb/1tii.pdb", "",
       "modelpack.pdb"},
      {"lattrin interfaces", LATTRIN_PATH, {"-i", "model.pdb"}, "bourvel/1tii_d30.pdb", "",
       "modelsym.pdb"},
      {"bourvel", BOURVEL_PATH, {"model.pdb", "model.seq"}, "bourvel/1tii_d30.pdb",
       "bourvel/1tii_d30.seq", "modelseq1.pdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder file, fifo;
    for (const ScratchFolder* f : {&file, &fifo})
      if (!c.sequence.empty()) f->copyIn(kData + "/" + c.sequence, "model.seq");
    file.copyIn(kData + "/" + c.model, "model.pdb");
    const ProgramResult fromFile = runProgram(c.program, c.args, file.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.out;

    const std::string fifoPath = (fifo / "model.pdb").string();
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    ProgramResult fromFifo;
    {
      FifoFeeder feeder(fifoPath, file.read("model.pdb"));
      fromFifo = runProgram(c.program, c.args, fifo.path());
    }
    EXPECT_FALSE(fromFifo.signalled);
    EXPECT_EQ(fromFifo.status, 0);
    EXPECT_EQ(fromFifo.out, fromFile.out);
    EXPECT_EQ(fromFifo.err, "");
    ASSERT_TRUE(fifo.exists(c.output));
    EXPECT_TRUE(fifo.read(c.output) == file.read(c.output));
  }
}

}  // namespace
