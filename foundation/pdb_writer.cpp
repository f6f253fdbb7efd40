#include "foundation/pdb_writer.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/record_io.hpp"

namespace suite {
namespace {

constexpr char kUniqueTail[] = ".XXXXXX";

// The pattern of the temporary file beside `name`: the name and a unique tail, the name's last
// part cut where the tail would pass the longest name a folder holds, so that every name the
// folder takes can be written.
std::string temporaryPattern(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = NAME_MAX - (sizeof kUniqueTail - 1);
  return name.substr(0, start + std::min(name.size() - start, room)) + kUniqueTail;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  pending_.release();
  temporary_.clear();
}

bool OutputFile::open(const std::string& name) {
  discard();
  name_ = name;
  failed_ = false;
  std::string pattern = temporaryPattern(name);
  int fd = -1;
  {
    const TerminationSignalsDeferred deferred;
    fd = ::mkstemp(pattern.data());
    if (fd >= 0) pending_.hold(pattern);
  }
  if (fd < 0) return false;
  temporary_ = std::move(pattern);  // a move: no allocation can fail once the file exists
  // A new file gets the usual permissions, as if created by name.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

void OutputFile::line(std::string_view record) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() ||
      std::fputc('\n', file_) == EOF)
    failed_ = true;
}

bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed || std::rename(temporary_.c_str(), name_.c_str()) != 0) {
    discard();
    return false;
  }
  pending_.release();
  temporary_.clear();
  return true;
}

std::string atomRecord(int32_t serial, const AtomTable& t, int32_t k, float occupancy) {
  constexpr size_t kRecordColumns = 66;  // every field in its columns (asterisks when too wide)
  std::string r;
  r.reserve(kRecordColumns);
  r += "ATOM";
  r += formatInt(serial, 7);
  r += ' ';
  r += t.KN(k).view();
  r += ' ';
  r += t.KV(k).view();
  r += ' ';
  r += t.KI(k);
  r += formatInt(t.IG(k), 4);
  r += "    ";
  r += formatFixed(t.XA(k), 8, 3);
  r += formatFixed(t.YA(k), 8, 3);
  r += formatFixed(t.ZA(k), 8, 3);
  r += formatFixed(occupancy, 6, 2);
  r += formatFixed(t.BV(k), 6, 2);
  return r;
}

std::string orthogonalAtomRecord(const UnitCell& cell, AtomTable& t, int32_t k, float occupancy) {
  const Coordinates x = cell.orthogonal(t.XA(k), t.YA(k), t.ZA(k));
  t.XA(k) = x.x;
  t.YA(k) = x.y;
  t.ZA(k) = x.z;
  return atomRecord(k, t, k, occupancy);
}

}  // namespace suite
