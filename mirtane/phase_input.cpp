#include "mirtane/phase_input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#include "foundation/fixed_text.hpp"
#include "foundation/free_format_numbers.hpp"
#include "foundation/parallel.hpp"
#include "foundation/record_io.hpp"
#include "foundation/run_frame.hpp"

namespace mirtane {
namespace {

// Supplies the lines of an open text file to a free-format read; an unreadable line ends it.
auto linesOf(suite::TextInput& in) {
  return [&in](std::string_view& line) { return in.next(line) == suite::TextInput::Read::line; };
}

bool contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// The listfile's lines; false when it does not open. A line that cannot be read ends the run.
bool readListfile(const std::string& name, std::vector<std::string>& lines) {
  suite::TextInput listfile;
  if (!listfile.open(name)) return false;
  std::string line;
  while (listfile.next(line) == suite::TextInput::Read::line) lines.push_back(line);
  if (listfile.failed()) suite::fatalEnd(cannotReadMessage(name));
  return true;
}

// Compares two reflections as the triple (l, k, h): negative, zero or positive.
int compareLKH(int32_t h1, int32_t k1, int32_t l1, int32_t h2, int32_t k2, int32_t l2) {
  if (l1 != l2) return l1 < l2 ? -1 : 1;
  if (k1 != k2) return k1 < k2 ? -1 : 1;
  if (h1 != h2) return h1 < h2 ? -1 : 1;
  return 0;
}

void makeFirstSetTheReference(const SetList& s, ReferenceList& r) {
  r.h = s.h;
  r.k = s.k;
  r.l = s.l;
  r.amplitude = s.amplitude;
  r.phase = s.phase;
  r.amplitudeSigma.assign(static_cast<size_t>(s.NCUR), 0.0001f);
  r.resize(s.NCUR);
}

// False when the storage cannot be had.
bool allocateTable(Run& run, int32_t countedSets) {
  const int64_t elements = int64_t{run.ref.NREF} * std::max(countedSets, 0);
  try {
    PhaseSetTable& table = run.setsOnReference;
    table.NREF = run.ref.NREF;
    table.figureOfMerit = PhaseSetTable::Values(static_cast<size_t>(elements));
    table.phase = PhaseSetTable::Values(static_cast<size_t>(elements));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// One phase file read and put into canonical form, with the correlation of its listing file.
// The slot of a batch keeps its storage for the files of later batches.
struct ParsedSet {
  PhaseFileRead outcome = PhaseFileRead::cannotOpen;
  float CC = 0.0f;
  SetList set;
  SortWork work;
};

// Runs on any thread: storage that cannot be had is reported in the outcome.
void parseSet(const Run& run, const std::string& name, ParsedSet& parsed) {
  SortWork& work = parsed.work;
  try {
    const std::string file(suite::trimmed(name));
    parsed.CC = readCorrelation(lstfileName(file));
    parsed.outcome = readPhaseFile(file, run.cell, run.settings.largestS2, parsed.set);
    if (parsed.outcome != PhaseFileRead::read) return;
    SetList& s = parsed.set;
    canonicalise(s.NCUR, run.group, s.h, s.k, s.l, s.amplitude, s.figureOfMerit, s.phase, work);
  } catch (const std::bad_alloc&) {
    parsed.outcome = PhaseFileRead::outOfMemory;
  }
}

// Set I from a parsed file: its record, the reference list when it is the first set of a
// cluster run, and its column of the table, merged onto the reference list. False when the
// table cannot be had. The parsed set stays in its slot, whose storage a later file uses again.
bool storeSet(Run& run, int32_t I, const std::string& name, const ParsedSet& parsed,
              int32_t countedSets) {
  PhaseSetRecord& record = run.phaseSets.set(I);
  record.fileLine = name;
  record.listingCorrelation = parsed.CC;
  run.phaseSets.order(I) = I;
  if (!run.compareMode() && I == 1) makeFirstSetTheReference(parsed.set, run.ref);
  if (I == 1 && !allocateTable(run, countedSets)) return false;
  mergeOntoReference(run.ref, parsed.set, run.setsOnReference.column(I));
  return true;
}

// The phase files of the listfile, read ahead on all cores and stored one by one in listfile
// order as each becomes ready. A file is read into slot (line number modulo the slots) only
// once the file that held that slot before is stored, so at most `slots` files are held at
// once. Storing happens on one thread at a time and stops at the first failure, which the
// caller reports: a run ends only on its main thread.
class SetReader {
public:
  SetReader(Run& run, size_t slots)
      : run_(run), lines_(run.listfileLines), listed_(run.haveListfile),
        countedSets_(run.phaseSets.capacity()),
        parsed_(slots), ready_(slots, false) {}

  // The work of one thread: reads unclaimed files and stores what is ready, until every line
  // is taken or the storing has stopped.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      slotFree_.wait(lock, [&] {
        return stopped_ || nextToRead_ >= lines_.size() || nextToRead_ < nextToStore_ + parsed_.size();
      });
      if (stopped_ || nextToRead_ >= lines_.size()) return;
      const size_t i = nextToRead_++;
      lock.unlock();
      const std::string& line = lines_[i];
      if (!listed_ || namesPhaseFile(line)) parseSet(run_, line, parsed_[i % parsed_.size()]);
      lock.lock();
      ready_[i % parsed_.size()] = true;
      if (!storing_) storeReady(lock);
    }
  }

  const std::string& failure() const { return failure_; }
  int32_t setsRead() const { return NFREAD_; }

private:
  // Stores the ready files in order until the next one is not ready yet.
  void storeReady(std::unique_lock<std::mutex>& lock) {
    storing_ = true;
    while (!stopped_ && nextToStore_ < lines_.size() && ready_[nextToStore_ % parsed_.size()]) {
      const size_t i = nextToStore_;
      lock.unlock();
      std::string failure = store(lines_[i], parsed_[i % parsed_.size()]);
      lock.lock();
      ready_[i % parsed_.size()] = false;
      ++nextToStore_;
      if (!failure.empty()) {
        failure_ = std::move(failure);
        stopped_ = true;
      }
      slotFree_.notify_all();
    }
    storing_ = false;
  }

  // Echoes the listfile line and stores its set; the message of a failure, else empty.
  std::string store(const std::string& line, ParsedSet& parsed) {
    try {
      if (listed_) run_.out.line(suite::FreeLine().text(suite::trimmed(line)));
      if ((listed_ && !namesPhaseFile(line)) || NFREAD_ >= countedSets_) return {};
      switch (parsed.outcome) {
        case PhaseFileRead::cannotOpen: return listed_ ? "" : kBadCommandLine;
        case PhaseFileRead::readFailed: return cannotReadMessage(suite::trimmed(line));
        case PhaseFileRead::tooManyReflections: return kTooManyReflections;
        case PhaseFileRead::outOfMemory: return suite::kNotEnoughMemory;
        case PhaseFileRead::read:
          return storeSet(run_, ++NFREAD_, line, parsed, countedSets_) ? "" : suite::kNotEnoughMemory;
      }
    } catch (const std::bad_alloc&) {
      return suite::kNotEnoughMemory;
    }
    return {};
  }

  Run& run_;
  const std::vector<std::string>& lines_;
  const bool listed_;
  const int32_t countedSets_;
  std::vector<ParsedSet> parsed_;
  std::vector<bool> ready_;  // per slot: its file is read (or needs no reading)
  std::mutex mutex_;
  std::condition_variable slotFree_;
  size_t nextToRead_ = 0, nextToStore_ = 0;  // listfile lines, 0-based
  bool storing_ = false, stopped_ = false;
  std::string failure_;
  int32_t NFREAD_ = 0;
};

}  // namespace

std::string cannotReadMessage(std::string_view name) {
  return "Cannot read file " + std::string(name);
}

bool namesPhaseFile(std::string_view line) { return contains(line, ".phs") || contains(line, ".phi"); }

std::string lstfileName(std::string_view phaseFile) {
  const std::string_view name = suite::trimmed(phaseFile);
  return std::string(name.substr(0, name.size() > 3 ? name.size() - 3 : 0)) + "lst";
}

std::optional<float> overallCorrelation(std::string_view line) {
  const std::string record = suite::padded(line, suite::kRecordWidth);
  if (record.compare(0, 8, " Overall") != 0) return std::nullopt;
  const size_t percent = record.find('%');
  if (percent == std::string::npos || percent + 1 < 7) return std::nullopt;
  const int column = static_cast<int>(percent) + 1;
  return suite::readFixedReal(record, column - 6, 6, 2);
}

float readCorrelation(const std::string& name) {
  suite::TextInput lst;
  if (!lst.open(name)) return 0.0f;
  std::string line;
  while (lst.next(line) == suite::TextInput::Read::line)
    if (const auto cc = overallCorrelation(line)) return *cc;
  return 0.0f;
}

PhaseFileRead readPhaseFile(const std::string& name, const suite::UnitCell& cell, float S2LIM,
                            SetList& set) {
  suite::TextInput in;
  if (!in.open(name)) return PhaseFileRead::cannotOpen;
  for (auto* v : {&set.h, &set.k, &set.l}) v->clear();
  for (auto* v : {&set.amplitude, &set.figureOfMerit, &set.phase}) v->clear();
  int32_t h = 0, k = 0, l = 0;
  float f = 0.0f, fom = 0.0f, phase = 0.0f;
  const std::array<suite::NumberTarget, 6> record = {{{&h}, {&k}, {&l}, {nullptr, &f},
                                                      {nullptr, &fom}, {nullptr, &phase}}};
  const suite::IndexMetric s2 = cell.sinThetaOverLambdaSquared();
  for (set.NCUR = 0;;) {
    if (set.NCUR + 1 > LD) return PhaseFileRead::tooManyReflections;
    if (suite::readNumbers(linesOf(in), record).problem != suite::ReadProblem::none) break;
    if (s2(h, k, l) > S2LIM) continue;
    set.h.push_back(h), set.k.push_back(k), set.l.push_back(l);
    set.amplitude.push_back(f), set.figureOfMerit.push_back(fom), set.phase.push_back(phase);
    ++set.NCUR;
  }
  return in.failed() ? PhaseFileRead::readFailed : PhaseFileRead::read;
}

void mergeOntoReference(const ReferenceList& ref, const SetList& set, SetColumn column) {
  std::fill(column.figureOfMerit.begin(), column.figureOfMerit.end(), 0.0f);
  std::fill(column.phase.begin(), column.phase.end(), 0.0f);
  int32_t i = 0;  // reference entry, 1-based
  for (int32_t j = 1; j <= set.NCUR;) {
    if (++i > ref.NREF) break;
    const size_t r = static_cast<size_t>(i - 1), s = static_cast<size_t>(j - 1);
    const int order = compareLKH(set.h[s], set.k[s], set.l[s], ref.h[r], ref.k[r], ref.l[r]);
    if (order < 0) {
      --i;
      ++j;
    } else if (order == 0) {
      column.figureOfMerit[r] = set.figureOfMerit[s];
      column.phase[r] = set.phase[s];
      ++j;
    }
  }
}

void opnlst(Run& run) {
  const std::string& stem = run.settings.stem;
  run.haveListfile = readListfile(stem + ".ls", run.listfileLines);
  if (!run.pdafile.open(stem + ".pda")) suite::fatalEnd(kBadCommandLine);
  int32_t listedSets = 1;  // without a listfile: the one file stem.phs
  if (run.haveListfile) {
    listedSets = static_cast<int32_t>(
        std::count_if(run.listfileLines.begin(), run.listfileLines.end(), namesPhaseFile));
    run.out.line(suite::formatInt(listedSets, 6) + " phase files found in " + stem + ".ls");
  }
  run.phaseSets = PhaseSets(std::max(listedSets, 0));
}

void rdfcf(Run& run) {
  if (!run.compareMode()) return;
  const std::string name = run.settings.stem + ".fcf";
  suite::TextInput in;
  std::string line;
  bool found = in.open(name);
  while (found) {
    if (in.next(line) != suite::TextInput::Read::line) found = false;
    else if (contains(line, "_refln_phase_calc")) break;
  }
  if (!found) suite::fatalEnd(kBadFcf);
  int32_t h = 0, k = 0, l = 0;
  float f2 = 0.0f, sigma = 0.0f, fcalc = 0.0f, phase = 0.0f;
  const std::array<suite::NumberTarget, 7> record = {
      {{&h}, {&k}, {&l}, {nullptr, &f2}, {nullptr, &sigma}, {nullptr, &fcalc}, {nullptr, &phase}}};
  ReferenceList& r = run.ref;
  const suite::IndexMetric s2 = run.cell.sinThetaOverLambdaSquared();
  for (int32_t NREF = 0;;) {
    if (NREF + 1 > LD) suite::fatalEnd(kTooManyReflections);
    if (suite::readNumbers(linesOf(in), record).problem != suite::ReadProblem::none) break;
    if (s2(h, k, l) > run.settings.largestS2) continue;
    const float sigmaF2 = std::max(0.01f, sigma);
    const float F = std::sqrt(std::max(0.0f, f2));
    r.h.push_back(h), r.k.push_back(k), r.l.push_back(l);
    r.amplitude.push_back(F);
    r.amplitudeSigma.push_back(0.5f * sigmaF2 / std::max(0.5f * std::sqrt(sigmaF2), F));
    r.phase.push_back(phase);
    ++NREF;
  }
  if (in.failed()) suite::fatalEnd(kBadFcf);
  r.resize(static_cast<int32_t>(r.h.size()));
  run.out.blank();
  run.out.line(suite::formatInt(r.NREF, 8) + " reflections read from file " + name);
  if (r.NREF == 0) suite::fatalEnd(kNoReferenceInFcf);
  canonicalise(r.NREF, run.group, r.h, r.k, r.l, r.amplitude, r.amplitudeSigma, r.phase,
               run.sortWork);
}

void rdphs(Run& run) {
  if (!run.haveListfile) run.listfileLines = {run.settings.stem + ".phs"};  // the one phase file
  const int32_t threads = suite::threadCount();
  SetReader reader(run, 2 * static_cast<size_t>(threads));
  suite::parallelFor(threads, [&](int32_t) { reader.work(); });
  if (!reader.failure().empty()) suite::fatalEnd(reader.failure());
  run.NF = reader.setsRead();
  if (run.NF == 0) suite::fatalEnd(kNoPhaseSet);
  if (run.ref.NREF == 0) suite::fatalEnd(kNoReferenceInFirstSet);
}

}  // namespace mirtane
