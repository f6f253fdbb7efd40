#include "foundation/text_input.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace suite {
namespace {

// A scratch folder for the files read.
class TextFiles : public ::testing::Test {
protected:
  std::string write(const std::string& name, const std::string& content) {
    folder_.write(name, content);
    return (folder_ / name).string();
  }
  testing_support::ScratchFolder folder_;
};

// Every line of the file, read as copies or as views, from the file or from the file read
// whole into memory; the last read's outcome in `last`.
template <typename Line>
std::vector<std::string> readAll(const std::string& name, TextInput::Read& last,
                                 bool readWhole = false) {
  TextInput in;
  std::vector<std::string> lines;
  const WholeFile whole = readWhole ? readWholeFile(name) : WholeFile{};
  if (readWhole) {
    if (whole.end != WholeFileEnd::read) {
      last = TextInput::Read::failed;
      return lines;
    }
    in.openText(whole.text());
  } else if (!in.open(name)) {
    last = TextInput::Read::failed;
    return lines;
  }
  Line line;
  while ((last = in.next(line)) == TextInput::Read::line) lines.emplace_back(line);
  return lines;
}

// Feeds a pipe from a thread of its own: `text`, then the end of the file, or (endless) the
// text again and again until no reader is left.
class PipeFeeder {
public:
  PipeFeeder(std::string text, bool endless) : text_(std::move(text)), endless_(endless) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    thread_ = std::thread([this] { feed(); });
  }
  ~PipeFeeder() {
    if (fds_[0] >= 0) ::close(fds_[0]);  // an endless feeder meets no reader and stops
    thread_.join();
  }
  // The pipe by name, as a shell passes one: /dev/fd/N.
  std::string name() const { return "/dev/fd/" + std::to_string(fds_[0]); }

private:
  void feed() {
    sigset_t pipeSignal;  // a write without a reader fails with EPIPE on this thread
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    do {
      for (size_t at = 0; at < text_.size();) {
        const ssize_t n = ::write(fds_[1], text_.data() + at, text_.size() - at);
        if (n > 0) at += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR)) endless_ = false, at = text_.size();
      }
    } while (endless_);
    ::close(fds_[1]);
  }

  std::string text_;
  bool endless_;
  int fds_[2];
  std::thread thread_;
};

TEST_F(TextFiles, LinesWithoutTheirLineEnds) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"lf", "a b\n\nc\n", {"a b", "", "c"}},
      {"crlf", "a b\r\n\r\nc\r\n", {"a b", "", "c"}},
      {"last line without its end", "a\nlast", {"a", "last"}},
      {"a lone CR at the end of the file", "a\r", {"a"}},
      {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"an empty file", "", {}},
      {"a NUL inside a line", std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("f.txt", c.content);
    TextInput::Read last{};
    EXPECT_EQ(readAll<std::string>(file, last), c.lines);
    EXPECT_EQ(last, TextInput::Read::end);
    EXPECT_EQ(readAll<std::string_view>(file, last), c.lines);
    EXPECT_EQ(last, TextInput::Read::end);
    EXPECT_EQ(readAll<std::string_view>(file, last, true), c.lines);
    EXPECT_EQ(last, TextInput::Read::end);
  }
}

// Lines of every length up to far beyond one read of the file, some across the edges of the
// reads: each comes back whole and in order.
TEST_F(TextFiles, LongFilesAndLongLinesComeBackWhole) {
  std::vector<std::string> lines;
  std::string content;
  for (int i = 0; i < 20000; ++i) {
    const size_t length = static_cast<size_t>((i * 37) % 91);
    lines.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
    content += lines.back() + (i % 3 == 0 ? "\r\n" : "\n");
  }
  lines.push_back(std::string(600000, 'L'));  // longer than any single read
  content += lines.back() + "\n";
  lines.push_back("after the long line");
  content += lines.back();
  const std::string file = write("long.txt", content);
  TextInput::Read last{};
  EXPECT_EQ(readAll<std::string_view>(file, last), lines);
  EXPECT_EQ(last, TextInput::Read::end);
  EXPECT_EQ(readAll<std::string>(file, last), lines);
  EXPECT_EQ(readAll<std::string>(file, last, true), lines);
  EXPECT_EQ(last, TextInput::Read::end);
}

// A line up to the longest line comes back whole; one character more, with or without its
// line end, is a read failure of the file, and the reading stays failed.
TEST_F(TextFiles, ALineBeyondTheLongestIsAReadFailure) {
  constexpr size_t kLongest = 100000;  // more than one read of the file
  const std::string longest(kLongest, 'x');
  const std::string beyond(kLongest + 1, 'y');
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;  // read before the outcome
    TextInput::Read outcome;
  };
  const Case cases[] = {
      {"the longest line", "a\n" + longest + "\nb\n", {"a", longest, "b"}, TextInput::Read::end},
      {"the longest line last, without LF", "a\n" + longest, {"a", longest}, TextInput::Read::end},
      {"one beyond", "a\n" + beyond + "\nb\n", {"a"}, TextInput::Read::failed},
      {"one beyond, last, without LF", "a\n" + beyond, {"a"}, TextInput::Read::failed},
      {"one beyond after many short lines", std::string(300000, '\n') + beyond + "\n",
       std::vector<std::string>(300000, ""), TextInput::Read::failed},
  };
  for (const Case& c : cases) {
    for (const bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (inMemory ? ", in memory" : ", from the file"));
      const std::string file = write("bound.txt", c.content);
      TextInput in(kLongest);
      if (inMemory) in.openText(c.content);
      else ASSERT_TRUE(in.open(file));
      std::vector<std::string> lines;
      std::string_view line;
      TextInput::Read last{};
      while ((last = in.next(line)) == TextInput::Read::line) lines.emplace_back(line);
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(last, c.outcome);
      EXPECT_EQ(in.failed(), c.outcome == TextInput::Read::failed);
      EXPECT_EQ(in.next(line), c.outcome);
    }
  }
}

// A file is read whole up to the largest size, a regular file or a pipe given by name alike;
// one byte more is too large and comes back empty, and an endless pipe stops there.
TEST_F(TextFiles, AWholeFileIsReadUpToTheLargest) {
  constexpr size_t kLargest = 300000;  // several reads of a pipe
  std::string largest;
  for (size_t i = 0; largest.size() < kLargest; ++i) largest += "ATOM " + std::to_string(i) + "\n";
  largest.resize(kLargest);
  const std::string beyond = largest + "x";
  struct Case {
    const char* what;
    std::string content;
    bool pipe;
    bool endless;
    WholeFileEnd end;
  };
  const Case cases[] = {
      {"an empty file", "", false, false, WholeFileEnd::read},
      {"a file of the largest size", largest, false, false, WholeFileEnd::read},
      {"a file one byte larger", beyond, false, false, WholeFileEnd::tooLarge},
      {"a pipe of the largest size", largest, true, false, WholeFileEnd::read},
      {"a pipe one byte larger", beyond, true, false, WholeFileEnd::tooLarge},
      {"an endless pipe of short lines", "ATOM\n", true, true, WholeFileEnd::tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WholeFile whole;
    if (c.pipe) {
      PipeFeeder feeder(c.content, c.endless);
      whole = readWholeFile(feeder.name(), kLargest);
    } else {
      whole = readWholeFile(write("whole.txt", c.content), kLargest);
    }
    EXPECT_EQ(whole.end, c.end);
    EXPECT_TRUE(whole.text() == (c.end == WholeFileEnd::read ? c.content : ""));
  }
}

TEST_F(TextFiles, AWholeFileThatCannotBeOpenedOrRead) {
  EXPECT_EQ(readWholeFile((folder_ / "missing.txt").string()).end, WholeFileEnd::cannotOpen);
  EXPECT_EQ(readWholeFile(folder_.path().string()).end, WholeFileEnd::cannotOpen);
  // Opens, but no read of it succeeds (the start of the address space is not mapped).
  const WholeFile memory = readWholeFile("/proc/self/mem");
  EXPECT_EQ(memory.end, WholeFileEnd::failed);
  EXPECT_EQ(memory.text(), "");
}

TEST_F(TextFiles, WhatDoesNotOpen) {
  TextInput in;
  EXPECT_FALSE(in.open((folder_ / "missing.txt").string()));
  EXPECT_FALSE(in.open(folder_.path().string()));  // a folder is no text file
  std::string line;
  EXPECT_EQ(in.next(line), TextInput::Read::failed);
  std::string_view view;
  EXPECT_EQ(in.next(view), TextInput::Read::failed);
}

TEST_F(TextFiles, EndStaysEndAndAReopenStartsAgain) {
  const std::string file = write("two.txt", "one\ntwo\n");
  TextInput in;
  ASSERT_TRUE(in.open(file));
  std::string_view line;
  EXPECT_EQ(in.next(line), TextInput::Read::line);
  EXPECT_EQ(in.next(line), TextInput::Read::line);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(in.next(line), TextInput::Read::end);
  EXPECT_EQ(in.next(line), TextInput::Read::end);
  ASSERT_TRUE(in.open(file));
  EXPECT_EQ(in.next(line), TextInput::Read::line);
  EXPECT_EQ(line, "one");
}

}  // namespace
}  // namespace suite
