// Where a run's standard-output lines go: the process's standard output, or a text (tests).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/record_io.hpp"

namespace suite {

class Printer {
public:
  explicit Printer(std::FILE* file) : file_(file) {}
  explicit Printer(std::string* sink) : sink_(sink) {}

  void line(std::string_view s) {
    if (sink_ != nullptr) {
      sink_->append(s);
      sink_->push_back('\n');
    } else {
      std::fwrite(s.data(), 1, s.size(), file_);
      std::fputc('\n', file_);
    }
  }
  void line(const FreeLine& l) { line(l.str()); }
  // A block of whole lines, each ending in a newline, written at once (one write where the
  // output is line-buffered).
  void lines(std::string_view block) {
    if (sink_ != nullptr) sink_->append(block);
    else std::fwrite(block.data(), 1, block.size(), file_);
  }
  void blank() { line(""); }

private:
  std::FILE* file_ = nullptr;
  std::string* sink_ = nullptr;
};

}  // namespace suite
