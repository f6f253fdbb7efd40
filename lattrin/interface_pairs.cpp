#include "lattrin/interface_pairs.hpp"

#include <algorithm>

namespace lattrin {
namespace {

using suite::AtomTable;

// Copy CAs measured in one pass of an inner loop before the pairs below the cut-off are picked.
constexpr size_t kSearchBlock = 512;

// Coordinates farther than this from the origin (in cells) are searched pair by pair: the 32-bit
// differences of larger ones round by more than the reach's margin allows for.
constexpr float kBinnedCoordinateLimit = 1000.0f;

// The bins allowed are this many, or two per copy CA when that is more: sparse copies in a large
// cell then share wider bins instead of spreading over a large, mostly empty index.
constexpr int64_t kFewestBinsAllowed = int64_t{1} << 16;

// Squared distances from one model CA at (xk, yk, zk) to the CAs at cx, cy, cz [0 .. count-1].
// A loop without branches, so that the compiler can run it over several CAs at once; every
// value is computed exactly as for a single pair.
void blockDistances(const Metric& g, const float* cx, const float* cy, const float* cz, size_t count, float xk,
                    float yk, float zk, float* Q) {
  for (size_t j = 0; j < count; ++j)
    Q[j] = g.squaredLength(lessWholePart(cx[j] - xk), lessWholePart(cy[j] - yk), lessWholePart(cz[j] - zk));
}

// Whether every coordinate of the list is finite and within the limit of the binned search.
bool withinBinnedLimit(const CaList& list) {
  const auto inside = [](float u) { return std::fabs(u) <= kBinnedCoordinateLimit; };  // false for NaN
  return std::all_of(list.x.begin(), list.x.end(), inside) && std::all_of(list.y.begin(), list.y.end(), inside) &&
         std::all_of(list.z.begin(), list.z.end(), inside);
}

// The bin, 0 .. n-1, of a fractional coordinate taken modulo 1 (in double: off by a rounding at
// most, which the reach's margin covers; a value that rounds up to 1 goes to the last bin).
int32_t binOf(float u, int32_t n) {
  const double f = double{u} - std::floor(double{u});
  return std::min(n - 1, static_cast<int32_t>(f * n));
}

// Bins per axis for the reach: as many as keep each bin at least one reach wide, fewer when
// their product would pass `most`; none below three to an axis.
std::optional<std::array<int32_t, 3>> binCounts(const std::array<double, 3>& reach, int64_t most) {
  std::array<int32_t, 3> n{};
  for (size_t i = 0; i < 3; ++i) {
    if (!(reach[i] > 0.0) || 1.0 / reach[i] < 3.0) return std::nullopt;
    n[i] = static_cast<int32_t>(std::min(1.0 / reach[i], 1.0e6));
  }
  while (int64_t{n[0]} * n[1] * n[2] > most) {
    int32_t& largest = *std::max_element(n.begin(), n.end());
    if (largest == 3) break;
    largest = std::max(3, largest / 2);  // wider bins are still at least one reach wide
  }
  return n;
}

// The bin of a copy CA, x varying fastest.
size_t binOfCopy(const CaList& copies, size_t j, const std::array<int32_t, 3>& n) {
  return (static_cast<size_t>(binOf(copies.z[j], n[2])) * static_cast<size_t>(n[1]) +
          static_cast<size_t>(binOf(copies.y[j], n[1]))) *
             static_cast<size_t>(n[0]) +
         static_cast<size_t>(binOf(copies.x[j], n[0]));
}

// The copies sorted into their bins (a counting sort, so each bin keeps copy order).
CopyBins sortIntoBins(const CaList& copies, const std::array<int32_t, 3>& n) {
  CopyBins b;
  b.n = n;
  const size_t bins = static_cast<size_t>(n[0]) * static_cast<size_t>(n[1]) * static_cast<size_t>(n[2]);
  b.start.assign(bins + 1, 0);
  for (size_t j = 0; j < copies.size(); ++j) ++b.start[binOfCopy(copies, j, n) + 1];
  for (size_t i = 1; i <= bins; ++i) b.start[i] += b.start[i - 1];
  std::vector<uint32_t> next(b.start.begin(), b.start.end() - 1);
  b.x.resize(copies.size());
  b.y.resize(copies.size());
  b.z.resize(copies.size());
  b.copy.resize(copies.size());
  for (size_t j = 0; j < copies.size(); ++j) {
    const uint32_t slot = next[binOfCopy(copies, j, n)]++;
    b.x[slot] = copies.x[j];
    b.y[slot] = copies.y[j];
    b.z[slot] = copies.z[j];
    b.copy[slot] = static_cast<uint32_t>(j);
  }
  return b;
}

}  // namespace

CaList gatherCAs(const AtomTable& t, int32_t first, int32_t last) {
  CaList list;
  size_t count = 0;
  for (int32_t k = first; k <= last; ++k) count += t.KN(k).is(" CA ") ? 1 : 0;
  list.x.reserve(count);
  list.y.reserve(count);
  list.z.reserve(count);
  list.entry.reserve(count);
  for (int32_t k = first; k <= last; ++k) {
    if (!t.KN(k).is(" CA ")) continue;
    list.x.push_back(t.XA(k));
    list.y.push_back(t.YA(k));
    list.z.push_back(t.ZA(k));
    list.entry.push_back(k);
  }
  return list;
}

std::optional<std::array<double, 3>> axisReach(const suite::UnitCell& cell, float cutoff) {
  // The metric as a symmetric matrix; a difference d of squared length q has |d_i| at most
  // sqrt(q (G^-1)_ii), the reciprocal edge times the length.
  const std::array<float, 6>& G = cell.direct;
  const double g11 = G[0], g22 = G[1], g33 = G[2], g23 = 0.5 * G[3], g13 = 0.5 * G[4], g12 = 0.5 * G[5];
  const double m11 = g22 * g33 - g23 * g23, m22 = g11 * g33 - g13 * g13, m33 = g11 * g22 - g12 * g12;
  const double det = g11 * m11 - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
  const double sum =
      std::fabs(g11) + std::fabs(g22) + std::fabs(g33) + 2 * (std::fabs(g23) + std::fabs(g13) + std::fabs(g12));
  // A nearly flat cell inverts badly: its reach is left to the test of every pair.
  const bool positive = g11 > 0 && m33 > 0 && det > 1e-9 * g11 * g22 * g33;  // false for NaN
  if (!positive || !std::isfinite(det) || !std::isfinite(double{cutoff})) return std::nullopt;
  // The 32-bit length of a difference below one cell is off by at most 7 roundings of its terms'
  // sum (every |d_i| < 1): 1e-6 of that sum covers it.
  const double reachSquared = std::max(0.0, double{cutoff}) + 1e-6 * sum;
  const std::array<double, 3> inverse{m11 / det, m22 / det, m33 / det};
  std::array<double, 3> reach{};
  // 1 % for the inversion; 1e-4 of a cell for the rounding of a 32-bit difference below 2000.
  for (size_t i = 0; i < 3; ++i) reach[i] = std::sqrt(reachSquared * inverse[i]) * 1.01 + 1e-4;
  return reach;
}

PairSearch::PairSearch(const suite::UnitCell& cell, const CaList& model, const CaList& copies,
                       float cutoff)
    : g_(cell), model_(model), copies_(copies), cutoff_(cutoff) {
  if (model.size() == 0 || copies.size() == 0 || !withinBinnedLimit(model) || !withinBinnedLimit(copies)) return;
  const std::optional<std::array<double, 3>> reach = axisReach(cell, cutoff);
  if (!reach) return;
  const int64_t most = std::max<int64_t>(kFewestBinsAllowed, 2 * static_cast<int64_t>(copies.size()));
  const std::optional<std::array<int32_t, 3>> n = binCounts(*reach, most);
  if (n) bins_ = sortIntoBins(copies, *n);
}

double PairSearch::candidatesPerModelCa() const {
  if (!bins_) return static_cast<double>(copies_.size());
  const double bins = static_cast<double>(bins_->start.size() - 1);
  return std::min(static_cast<double>(copies_.size()), 27.0 * static_cast<double>(copies_.size()) / bins) + 27.0;
}

void PairSearch::findPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const {
  if (bins_) binnedPairs(first, end, pairs);
  else allPairs(first, end, pairs);
}

void PairSearch::allPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const {
  std::array<float, kSearchBlock> Q{};
  const size_t n = copies_.size();
  for (size_t k = first; k < end; ++k) {
    for (size_t start = 0; start < n; start += kSearchBlock) {
      const size_t count = std::min(kSearchBlock, n - start);
      blockDistances(g_, copies_.x.data() + start, copies_.y.data() + start, copies_.z.data() + start, count,
                     model_.x[k], model_.y[k], model_.z[k], Q.data());
      for (size_t j = 0; j < count; ++j)
        if (Q[j] < cutoff_) pairs.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(start + j), Q[j]});
    }
  }
}

void PairSearch::binnedPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const {
  const CopyBins& b = *bins_;
  std::array<float, kSearchBlock> Q{};
  const auto wrap = [](int32_t i, int32_t n) { return i < 0 ? i + n : i >= n ? i - n : i; };
  for (size_t k = first; k < end; ++k) {
    const float xk = model_.x[k], yk = model_.y[k], zk = model_.z[k];
    const size_t found = pairs.size();
    // The copies in slots from .. to-1, measured a block at a time.
    const auto measure = [&](uint32_t from, uint32_t to) {
      for (uint32_t s = from; s < to; s += kSearchBlock) {
        const size_t count = std::min<size_t>(kSearchBlock, to - s);
        blockDistances(g_, b.x.data() + s, b.y.data() + s, b.z.data() + s, count, xk, yk, zk, Q.data());
        for (size_t j = 0; j < count; ++j)
          if (Q[j] < cutoff_) pairs.push_back({static_cast<uint32_t>(k), b.copy[s + j], Q[j]});
      }
    };
    const int32_t bx = binOf(xk, b.n[0]), by = binOf(yk, b.n[1]), bz = binOf(zk, b.n[2]);
    for (int32_t dz = -1; dz <= 1; ++dz) {
      for (int32_t dy = -1; dy <= 1; ++dy) {
        const size_t row = (static_cast<size_t>(wrap(bz + dz, b.n[2])) * static_cast<size_t>(b.n[1]) +
                            static_cast<size_t>(wrap(by + dy, b.n[1]))) *
                           static_cast<size_t>(b.n[0]);
        // Bins bx-1 .. bx+1 of the row lie side by side unless one of them wraps around.
        const int32_t lo = std::max(bx - 1, 0), hi = std::min(bx + 1, b.n[0] - 1);
        measure(b.start[row + static_cast<size_t>(lo)], b.start[row + static_cast<size_t>(hi) + 1]);
        const size_t rowEnd = row + static_cast<size_t>(b.n[0]);
        if (bx - 1 < 0) measure(b.start[rowEnd - 1], b.start[rowEnd]);
        if (bx + 1 >= b.n[0]) measure(b.start[row], b.start[row + 1]);
      }
    }
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(found), pairs.end(),
              [](const CaPair& p, const CaPair& q) { return p.copy < q.copy; });
  }
}

}  // namespace lattrin
