// The pair search of the interface mode: model CAs against copy CAs, each fractional difference
// less its whole part taken toward zero, every pair below a squared cut-off. The copy CAs are
// binned by their position modulo one cell, so that a model CA meets only the copy CAs of its
// own and the neighbouring bins instead of all of them; the pairs, their order and their squared
// distances are those of the test of every pair.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/atom_table.hpp"
#include "foundation/unit_cell.hpp"

namespace lattrin {

// A fractional difference less its whole part taken toward zero (so |result| < 1; a difference
// inside (-1, 1) is kept, not brought to the nearest image). Bit for bit d - truncf(d): below
// 2^23 the whole part is the integer conversion with the sign of d, from 2^23 on (and for
// infinities and NaN) d is its own whole part. Written with integer masks instead of branches
// or a call, so that the contact search can run over several pairs at once.
inline float lessWholePart(float d) {
  constexpr uint32_t kWholeExponent = 150;  // biased exponent of 2^23: every float from it is whole
  const uint32_t bits = std::bit_cast<uint32_t>(d);
  const uint32_t below = 0u - static_cast<uint32_t>(((bits >> 23) & 0xffu) < kWholeExponent);
  const float inRange = std::bit_cast<float>(bits & below);  // d, or 0 when d is whole already
  const float whole = std::copysign(static_cast<float>(static_cast<int32_t>(inRange)), d);
  return d - std::bit_cast<float>((std::bit_cast<uint32_t>(whole) & below) | (bits & ~below));
}

// The direct metric of the cell: a², b², c², 2bc cos α, 2ac cos β, 2ab cos γ.
struct Metric {
  float aa, bb, cc, bc, ac, ab;
  explicit Metric(const suite::UnitCell& cell)
      : aa(cell.direct[0]), bb(cell.direct[1]), cc(cell.direct[2]), bc(cell.direct[3]),
        ac(cell.direct[4]), ab(cell.direct[5]) {}
  // Squared length in Å² of a fractional difference, summed in the metric's order.
  float squaredLength(float dx, float dy, float dz) const {
    return aa * (dx * dx) + bb * (dy * dy) + cc * (dz * dz) + bc * dy * dz + ac * dx * dz + ab * dx * dy;
  }
};

// Fractional coordinates of the CAs among a range of entries, in table order, as contiguous
// arrays for the search loops.
struct CaList {
  std::vector<float> x, y, z;
  std::vector<int32_t> entry;
  size_t size() const { return entry.size(); }
};

// The CAs (atom name exactly " CA ") among entries first .. last.
CaList gatherCAs(const suite::AtomTable& t, int32_t first, int32_t last);

// A pair below the cut-off: positions in the model and copy CA lists, and its squared distance.
struct CaPair {
  uint32_t model, copy;
  float Q;
};

// How far, in fractions of each cell edge, a difference cut toward zero can reach from a whole
// number when its squared length under the metric of the cell is below `cutoff`: the cut-off's length
// times the reciprocal edge, widened for the rounding of the 32-bit length and of the
// coordinates' differences (up to 2000 cells). None when the metric is not positive definite or
// the cut-off not finite.
std::optional<std::array<double, 3>> axisReach(const suite::UnitCell& cell, float cutoff);

// The copy CAs sorted into bins of their fractional position modulo 1, at least one reach wide
// on each axis and at least three to an axis, wrapping around the cell; a bin's CAs in copy
// order. Then every pair below the cut-off lies in a bin next to (or in) the model CA's own.
struct CopyBins {
  std::array<int32_t, 3> n{};          // bins along x, y, z (x varies fastest)
  std::vector<uint32_t> start;         // first slot of each bin, then the end of the last
  std::vector<float> x, y, z;          // coordinates of the copy CAs, bin by bin
  std::vector<uint32_t> copy;          // their positions in the copy CA list
};

// The search for one model and its copies. It bins the copies when the reach allows three bins
// on every axis and every coordinate is finite and within 1000 cells of the origin; otherwise it
// compares every model CA with every copy CA.
class PairSearch {
public:
  PairSearch(const suite::UnitCell& cell, const CaList& model, const CaList& copies, float cutoff);

  // Appends the pairs of model CAs first .. end-1, in model then copy order.
  void findPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const;

  // Whether the copies are binned (or every pair is tested).
  bool binned() const { return bins_.has_value(); }

  // The copy CAs that one model CA is measured against, on average.
  double candidatesPerModelCa() const;

private:
  void allPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const;
  void binnedPairs(size_t first, size_t end, std::vector<CaPair>& pairs) const;

  Metric g_;
  const CaList& model_;
  const CaList& copies_;
  float cutoff_;
  std::optional<CopyBins> bins_;
};

}  // namespace lattrin
