#include "lattrin/interfaces.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/parallel.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/record_io.hpp"
#include "lattrin/marking.hpp"
#include "lattrin/symmetry_expansion.hpp"

namespace lattrin {
namespace {

using suite::AtomTable;
using suite::formatFixed;

// Where the copies lie in the table and how a copy's number gives its operator and vector.
struct CopyLayout {
  int32_t NA, NPER, NSYM;
  int32_t copyOf(int32_t J) const { return (J - NA - 1) / NPER; }
  size_t operatorOf(int32_t c) const { return static_cast<size_t>(c % NSYM); }
  size_t centringOf(int32_t c) const { return static_cast<size_t>(c / NSYM); }
};

// Appends the contact line of model entry K and copy entry J at squared distance Q.
void appendContactLine(std::string& text, const AtomTable& t, int32_t K, int32_t J, float Q) {
  text += "Interface contact ";
  appendResidueColumns(text, t, K);
  text += " - ";
  appendResidueColumns(text, t, J);
  text += ' ';
  text += formatFixed(std::sqrt(Q), 7, 2);
  text += '\n';
}

// The twelve numbers of an operator: rotation by rows, then the translation.
std::string operatorLine(const suite::SymOp& op) {
  std::string s;
  for (const float r : op.R) s += formatFixed(r, 6, 2);
  for (const float t : op.T) s += formatFixed(t, 6, 2);
  return s;
}

// "Centering" and a centring vector in fractions.
std::string centringLine(const suite::CentringVectors::Vector& v) {
  std::string s = "Centering";
  for (const float c : v) s += formatFixed(c, 6, 2);
  return s;
}

// The operator and centring lines of every copy (each ending in a newline), written once: a
// copy's pairs all print the same two lines.
std::vector<std::string> copyLines(const suite::SpaceGroup& group, const CopyLayout& layout,
                                   int32_t NS) {
  std::vector<std::string> lines;
  if (layout.NPER <= 0 || NS <= layout.NA) return lines;
  const int32_t copies = layout.copyOf(NS) + 1;
  lines.reserve(static_cast<size_t>(copies));
  for (int32_t c = 0; c < copies; ++c) {
    lines.push_back(operatorLine(group.ops[layout.operatorOf(c)]) + '\n' +
                    centringLine(group.centrings.fractions()[layout.centringOf(c)]) + '\n');
  }
  return lines;
}

// One listed pair: its three lines appended to `text`, then the marks on both residues.
void reportContact(AtomTable& t, int32_t NS, const CopyLayout& layout,
                   const std::vector<std::string>& copyText, int32_t K, int32_t J, float Q,
                   std::string& text) {
  appendContactLine(text, t, K, J, Q);
  text += copyText[static_cast<size_t>(layout.copyOf(J))];
  forMarkingWindow(K, NS, [&t](int32_t m) { t.OC(m) = kModelContactMark; });
  forMarkingWindow(J, NS, [&t](int32_t m) { t.OC(m) = kCopyContactMark; });
}

// Listing text written at once: large enough for few writes, small enough to stay in the cache.
constexpr size_t kListingBlock = size_t{1} << 16;

// The pairs of every model CA with the copy CAs below the cut-off, reported in table order.
// Runs of model CAs are searched on all threads, a wave at a time, and their pairs reported in
// order once the wave is done, so the listing and the marks are those of one thread.
void searchContacts(AtomTable& t, int32_t NS, const suite::SpaceGroup& group,
                    const suite::UnitCell& cell, const CopyLayout& layout, const CaList& model,
                    const CaList& copies, float cutoff, suite::Printer& out) {
  const PairSearch search(cell, model, copies, cutoff);
  constexpr int64_t kPairsPerThread = int64_t{1} << 21;  // a few milliseconds of work
  const double perModelCa = std::max(1.0, search.candidatesPerModelCa());
  const auto measured = static_cast<int64_t>(static_cast<double>(model.size()) * perModelCa);
  const int32_t threads = suite::threadsFor(measured, kPairsPerThread, suite::threadCount());
  // A run handed to a thread measures enough pairs to outweigh the handing over; binned runs
  // fewer, since a good share of what they measure is listed. On one thread runs are short:
  // their lists, used again run after run, stay small and in the cache.
  const double perRunMeasured = threads == 1      ? double{1 << 12}
                               : search.binned() ? double{1 << 15}
                                                 : double{1 << 18};
  const size_t perRun = std::max<size_t>(1, static_cast<size_t>(perRunMeasured / perModelCa));
  const size_t runs = (model.size() + perRun - 1) / perRun;
  const size_t perWave = static_cast<size_t>(threads) * 4;
  std::vector<std::vector<CaPair>> found(perWave);
  const std::vector<std::string> copyText = copyLines(group, layout, NS);
  std::string text;
  text.reserve(kListingBlock + 512);  // a block and the last pair's lines
  for (size_t wave = 0; wave < runs; wave += perWave) {
    const size_t inWave = std::min(perWave, runs - wave);
    std::atomic<bool> outOfMemory{false};
    suite::parallelFor(static_cast<int32_t>(inWave), threads, [&](int32_t r) {
      const size_t first = (wave + static_cast<size_t>(r)) * perRun;
      std::vector<CaPair>& pairs = found[static_cast<size_t>(r)];
      pairs.clear();
      try {
        search.findPairs(first, std::min(model.size(), first + perRun), pairs);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;  // handed to the calling thread below
      }
    });
    if (outOfMemory) throw std::bad_alloc();
    for (size_t r = 0; r < inWave; ++r) {
      for (const CaPair& p : found[r]) {
        reportContact(t, NS, layout, copyText, model.entry[p.model], copies.entry[p.copy], p.Q, text);
        if (text.size() >= kListingBlock) {
          out.lines(text);
          text.clear();
        }
      }
    }
  }
  out.lines(text);
}

// Characteristic V of entry k, 0.0 outside the CV array.
float cvAt(const suite::Column<float>& CV, int32_t k) { return k >= 1 && k <= CV.size() ? CV(k) : 0.0f; }

// The interface mode's status for a failed expansion.
IntfacStatus fromExpansion(SymexpStatus s) {
  switch (s) {
    case SymexpStatus::done: return IntfacStatus::done;
    case SymexpStatus::badSymmetry: return IntfacStatus::badSymmetry;
    case SymexpStatus::badModel: return IntfacStatus::badModel;
    case SymexpStatus::outOfMemory: return IntfacStatus::outOfMemory;
  }
  return IntfacStatus::badModel;
}

}  // namespace

float contactCutoff(float RD) { return RD > 4.0f ? RD * RD : 100.0f; }

IntfacStatus listContacts(AtomTable& t, int32_t NS, const suite::SpaceGroup& group,
                          const suite::UnitCell& cell, float cutoff, suite::Printer& out) {
  if (group.ops.empty()) return IntfacStatus::badSymmetry;
  if (t.NV < 0 || t.NA < t.NV || NS < t.NA || NS > t.capacity()) return IntfacStatus::badModel;
  const CopyLayout layout{t.NA, t.NA - t.NV, group.operatorCount()};
  if (layout.NPER > 0 && NS > t.NA &&
      layout.centringOf(layout.copyOf(NS)) >= group.centrings.fractions().size())
    return IntfacStatus::badSymmetry;
  try {
    const CaList model = gatherCAs(t, t.NV + 1, t.NA);
    const CaList copies = gatherCAs(t, t.NA + 1, NS);
    searchContacts(t, NS, group, cell, layout, model, copies, cutoff, out);
  } catch (const std::bad_alloc&) {
    return IntfacStatus::outOfMemory;
  }
  return IntfacStatus::done;
}

void extendMarks(AtomTable& t, int32_t NS, const suite::Column<float>& CV) {
  if (t.NA <= t.NV || NS > t.capacity()) return;
  int32_t K = t.NV;
  for (int32_t J = t.NA + 1; J <= NS; ++J) {
    K = K == t.NA ? t.NV + 1 : K + 1;
    if (std::lround(t.OC(J)) == 1 && cvAt(CV, K) - cvAt(CV, K + 1) < 0.3f && J + 1 <= NS)
      t.OC(J + 1) = kCopyContactMark;
  }
}

std::string symfileCrystRecord(std::string_view KZ) { return suite::columns(KZ, 1, 55) + "P 1"; }

IntfacStatus writeSymfile(const std::string& name, std::string_view KZ, AtomTable& t, int32_t NS,
                          const suite::UnitCell& cell, int32_t LIMOCC) {
  if (NS < 0 || NS > t.capacity()) return IntfacStatus::badModel;
  suite::OutputFile file;
  if (!file.open(name)) return IntfacStatus::symfileNotCreated;
  file.line(symfileCrystRecord(KZ));
  const auto limit = static_cast<float>(LIMOCC);
  for (int32_t K = 1; K <= NS; ++K)
    if (t.OC(K) < limit) file.line(suite::orthogonalAtomRecord(cell, t, K, t.OC(K)));
  return file.commit() ? IntfacStatus::done : IntfacStatus::symfileNotWritten;
}

IntfacStatus intfac(AtomTable& t, const suite::Column<float>& CV, const suite::SpaceGroup& group,
                    const suite::UnitCell& cell, float RD, int32_t LIMOCC, std::string_view KZ,
                    const std::string& symfileName, suite::Printer& out) {
  const float cutoff = contactCutoff(RD);
  const Expansion expansion = symexp(t, group, out);
  if (expansion.status != SymexpStatus::done) return fromExpansion(expansion.status);
  const IntfacStatus search = listContacts(t, expansion.NS, group, cell, cutoff, out);
  if (search != IntfacStatus::done) return search;
  extendMarks(t, expansion.NS, CV);
  try {
    return writeSymfile(symfileName, KZ, t, expansion.NS, cell, LIMOCC);
  } catch (const std::bad_alloc&) {
    return IntfacStatus::outOfMemory;  // the unfinished file is removed, the old one kept
  }
}

}  // namespace lattrin
