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
using suite::CrystalArray;
using suite::formatFixed;

// Fractional coordinates of the CAs among a range of entries, in table order, as contiguous
// arrays for the search loop.
struct CaList {
  std::vector<float> x, y, z;
  std::vector<int32_t> entry;
  size_t size() const { return entry.size(); }
};

// The CAs (atom name exactly " CA ") among entries first .. last.
CaList gatherCAs(const AtomTable& t, int32_t first, int32_t last) {
  CaList list;
  for (int32_t k = first; k <= last; ++k) {
    if (!t.KN(k).is(" CA ")) continue;
    list.x.push_back(t.XA(k));
    list.y.push_back(t.YA(k));
    list.z.push_back(t.ZA(k));
    list.entry.push_back(k);
  }
  return list;
}

// The direct metric A(8..13): a², b², c², 2bc cos α, 2ac cos β, 2ab cos γ.
struct Metric {
  float aa, bb, cc, bc, ac, ab;
  explicit Metric(const CrystalArray& A) : aa(A(8)), bb(A(9)), cc(A(10)), bc(A(11)), ac(A(12)), ab(A(13)) {}
  // Squared length in Å² of a fractional difference, summed in the metric's order.
  float squaredLength(float dx, float dy, float dz) const {
    return aa * (dx * dx) + bb * (dy * dy) + cc * (dz * dz) + bc * dy * dz + ac * dx * dz + ab * dx * dy;
  }
};

// Where the copies lie in the table and how a copy's number gives its operator and vector.
struct CopyLayout {
  int32_t NA, NPER, NSYM, LY;
  int32_t copyOf(int32_t J) const { return (J - NA - 1) / NPER; }
  int32_t operatorWord(int32_t c) const { return 21 + 12 * (c % NSYM); }
  int32_t centringWord(int32_t c) const { return LY + 12 + 3 * (c / NSYM); }
};

// The contact line of model entry K and copy entry J at squared distance Q.
std::string contactLine(const AtomTable& t, int32_t K, int32_t J, float Q) {
  std::string s = "Interface contact ";
  appendResidueColumns(s, t, K);
  s += " - ";
  appendResidueColumns(s, t, J);
  s += ' ';
  s += formatFixed(std::sqrt(Q), 7, 2);
  return s;
}

// The twelve words of the operator at A(L): rotation by rows, then the translation.
std::string operatorLine(const CrystalArray& A, int32_t L) {
  std::string s;
  for (int32_t w = L; w < L + 12; ++w) s += formatFixed(A(w), 6, 2);
  return s;
}

// "Centering" and the centring vector at A(M), its stored 99.5 taken off.
std::string centringLine(const CrystalArray& A, int32_t M) {
  std::string s = "Centering";
  for (int32_t w = M; w < M + 3; ++w) s += formatFixed(A(w) - suite::kCentringOffset, 6, 2);
  return s;
}

// The operator and centring lines of every copy (each ending in a newline), written once: a
// copy's pairs all print the same two lines.
std::vector<std::string> copyLines(const CrystalArray& A, const CopyLayout& layout, int32_t NS) {
  std::vector<std::string> lines;
  if (layout.NPER <= 0 || NS <= layout.NA) return lines;
  const int32_t copies = layout.copyOf(NS) + 1;
  lines.reserve(static_cast<size_t>(copies));
  for (int32_t c = 0; c < copies; ++c) {
    lines.push_back(operatorLine(A, layout.operatorWord(c)) + '\n' +
                    centringLine(A, layout.centringWord(c)) + '\n');
  }
  return lines;
}

// One listed pair: its three lines appended to `text`, then the marks on both residues.
void reportContact(AtomTable& t, int32_t NS, const CopyLayout& layout,
                   const std::vector<std::string>& copyText, int32_t K, int32_t J, float Q,
                   std::string& text) {
  text += contactLine(t, K, J, Q);
  text += '\n';
  text += copyText[static_cast<size_t>(layout.copyOf(J))];
  forMarkingWindow(K, NS, [&t](int32_t m) { t.OC(m) = kModelContactMark; });
  forMarkingWindow(J, NS, [&t](int32_t m) { t.OC(m) = kCopyContactMark; });
}

// Copy CAs measured in one pass of the inner loop before the pairs below the cut-off are picked.
constexpr size_t kSearchBlock = 512;

// Squared distances from one model CA at (xk, yk, zk) to the copy CAs first .. first+count-1.
// A loop without branches, so that the compiler can run it over several CAs at once; every
// value is computed exactly as for a single pair.
void blockDistances(const Metric& g, const CaList& copies, size_t first, size_t count, float xk, float yk,
                    float zk, float* Q) {
  const float* cx = copies.x.data() + first;
  const float* cy = copies.y.data() + first;
  const float* cz = copies.z.data() + first;
  for (size_t j = 0; j < count; ++j)
    Q[j] = g.squaredLength(lessWholePart(cx[j] - xk), lessWholePart(cy[j] - yk), lessWholePart(cz[j] - zk));
}

// A pair below the cut-off: positions in the model and copy CA lists, and its squared distance.
struct Pair {
  uint32_t model, copy;
  float Q;
};

// The pairs of model CAs first .. end-1 with every copy CA, in model then copy order.
void findPairs(const Metric& g, const CaList& model, const CaList& copies, size_t first, size_t end,
               float cutoff, std::vector<Pair>& pairs) {
  std::array<float, kSearchBlock> Q{};
  const size_t n = copies.size();
  for (size_t k = first; k < end; ++k) {
    for (size_t start = 0; start < n; start += kSearchBlock) {
      const size_t count = std::min(kSearchBlock, n - start);
      blockDistances(g, copies, start, count, model.x[k], model.y[k], model.z[k], Q.data());
      for (size_t j = 0; j < count; ++j)
        if (Q[j] < cutoff) pairs.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(start + j), Q[j]});
    }
  }
}

// Every model CA against every copy CA; each pair below the cut-off is reported in table order.
// Runs of model CAs are searched on all threads, a wave at a time, and their pairs reported in
// order once the wave is done, so the listing and the marks are those of one thread.
void searchContacts(AtomTable& t, int32_t NS, const CrystalArray& A, const CopyLayout& layout,
                    const CaList& model, const CaList& copies, float cutoff, suite::Printer& out) {
  const Metric g(A);
  // A run holds enough pairwise distances to outweigh handing it to a thread.
  const size_t perRun = std::max<size_t>(1, (size_t{1} << 18) / std::max<size_t>(copies.size(), 1));
  const size_t runs = (model.size() + perRun - 1) / perRun;
  constexpr int64_t kPairsPerThread = int64_t{1} << 21;  // a few milliseconds of work
  const int64_t pairCount = static_cast<int64_t>(model.size()) * static_cast<int64_t>(copies.size());
  const int32_t threads = suite::threadsFor(pairCount, kPairsPerThread, suite::threadCount());
  const size_t perWave = static_cast<size_t>(threads) * 4;
  std::vector<std::vector<Pair>> found(perWave);
  const std::vector<std::string> copyText = copyLines(A, layout, NS);
  std::string text;
  for (size_t wave = 0; wave < runs; wave += perWave) {
    const size_t inWave = std::min(perWave, runs - wave);
    std::atomic<bool> outOfMemory{false};
    suite::parallelFor(static_cast<int32_t>(inWave), threads, [&](int32_t r) {
      const size_t first = (wave + static_cast<size_t>(r)) * perRun;
      std::vector<Pair>& pairs = found[static_cast<size_t>(r)];
      pairs.clear();
      try {
        findPairs(g, model, copies, first, std::min(model.size(), first + perRun), cutoff, pairs);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;  // handed to the calling thread below
      }
    });
    if (outOfMemory) throw std::bad_alloc();
    for (size_t r = 0; r < inWave; ++r) {
      text.clear();
      for (const Pair& p : found[r])
        reportContact(t, NS, layout, copyText, model.entry[p.model], copies.entry[p.copy], p.Q, text);
      out.lines(text);
    }
  }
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

IntfacStatus listContacts(AtomTable& t, int32_t NS, const CrystalArray& A, int32_t LY, float cutoff,
                          suite::Printer& out) {
  if (LY < 21 || int64_t{LY} + 11 > A.size()) return IntfacStatus::badSymmetry;
  if (t.NV < 0 || t.NA < t.NV || NS < t.NA || NS > t.capacity()) return IntfacStatus::badModel;
  const CopyLayout layout{t.NA, t.NA - t.NV, operatorCount(LY), LY};
  if (layout.NPER > 0) {
    const int64_t lastCentring = int64_t{layout.centringWord(layout.copyOf(NS))} + 2;
    if (NS > t.NA && lastCentring > A.size()) return IntfacStatus::badSymmetry;
  }
  try {
    const CaList model = gatherCAs(t, t.NV + 1, t.NA);
    const CaList copies = gatherCAs(t, t.NA + 1, NS);
    searchContacts(t, NS, A, layout, model, copies, cutoff, out);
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
                          const suite::CellMatrices& F, int32_t LIMOCC) {
  if (NS < 0 || NS > t.capacity()) return IntfacStatus::badModel;
  suite::OutputFile file;
  if (!file.open(name)) return IntfacStatus::symfileNotCreated;
  file.line(symfileCrystRecord(KZ));
  const auto limit = static_cast<float>(LIMOCC);
  for (int32_t K = 1; K <= NS; ++K)
    if (t.OC(K) < limit) file.line(suite::orthogonalAtomRecord(F, t, K, t.OC(K)));
  return file.commit() ? IntfacStatus::done : IntfacStatus::symfileNotWritten;
}

IntfacStatus intfac(AtomTable& t, const suite::Column<float>& CV, const CrystalArray& A,
                    const suite::CellMatrices& F, int32_t LY, int32_t LV, float RD, int32_t LIMOCC,
                    std::string_view KZ, const std::string& symfileName, suite::Printer& out) {
  const float cutoff = contactCutoff(RD);
  const Expansion expansion = symexp(t, A, LY, LV, out);
  if (expansion.status != SymexpStatus::done) return fromExpansion(expansion.status);
  const IntfacStatus search = listContacts(t, expansion.NS, A, LY, cutoff, out);
  if (search != IntfacStatus::done) return search;
  extendMarks(t, expansion.NS, CV);
  try {
    return writeSymfile(symfileName, KZ, t, expansion.NS, F, LIMOCC);
  } catch (const std::bad_alloc&) {
    return IntfacStatus::outOfMemory;  // the unfinished file is removed, the old one kept
  }
}

}  // namespace lattrin
