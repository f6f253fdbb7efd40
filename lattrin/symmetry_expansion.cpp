#include "lattrin/symmetry_expansion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "foundation/record_io.hpp"

namespace lattrin {
namespace {

using suite::AtomTable;

using Triple = std::array<float, 3>;

// Mid-point of the smallest and largest fractional coordinate on each axis over the model.
Triple modelCentre(const AtomTable& t) {
  Triple lo{999.0f, 999.0f, 999.0f};
  Triple hi{-999.0f, -999.0f, -999.0f};
  for (int32_t m = t.NV + 1; m <= t.NA; ++m) {
    const Triple p{t.XA(m), t.YA(m), t.ZA(m)};
    for (size_t k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  return {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
}

using Centring = suite::CentringVectors::Vector;

// The chain block of one copy: its letter, the operator rows, translation and centring vector
// (in fractions).
void printChainBlock(suite::Printer& out, const suite::SymOp& op, const Centring& v, char KC) {
  using suite::formatFixed;
  const auto triple = [](float a, float b, float c) {
    return formatFixed(a, 7, 2) + formatFixed(b, 7, 2) + formatFixed(c, 7, 2);
  };
  out.blank();
  out.line(std::string(1, KC) + " is chain for op ");
  for (size_t row = 0; row < 3; ++row)
    out.line(triple(op.R[3 * row], op.R[3 * row + 1], op.R[3 * row + 2]));
  out.line(triple(op.T[0], op.T[1], op.T[2]));
  out.line(triple(v[0], v[1], v[2]));
}

// Whole-cell shift that brings the image P of the centre C to C + s, s in [-0.5, 0.5) (for an
// image above C - 99.5, which the stored 99.5 of the centring vector guarantees).
Triple wholeCellShift(const Triple& C, const Triple& P) {
  Triple H{};
  for (size_t k = 0; k < 3; ++k) {
    const float d = P[k] - C[k];
    const float s = d - std::truncf(d) - 0.5f;
    H[k] = C[k] - P[k] + s;
  }
  return H;
}

// The operator with the centring vector in its offset form, held apart from the group: the copy
// loops then keep it in registers (stores of the table's chain letters and names may alias any
// memory, so values read through the group would be read again after each one).
struct Image {
  std::array<float, 9> R;  // rotation by rows
  Triple T, v;             // translation and centring vector, each component plus 99.5
  Image(const suite::SymOp& op, const Centring& centring) : R(op.R), T(op.T), v(centring) {}
  // Row r (0..2) applied to (x, y, z) with the stored centring component: R x + R y + R z + T
  // + v, summed in that order.
  float row(size_t r, float x, float y, float z) const {
    return R[3 * r] * x + R[3 * r + 1] * y + R[3 * r + 2] * z + T[r] + v[r];
  }
  // The row, then the whole-cell shift h.
  float row(size_t r, float x, float y, float z, float h) const { return row(r, x, y, z) + h; }
};

// Appends one copy of the model, made by the operator and the centring vector (offset form),
// one column at a time.
void appendCopy(AtomTable& t, const suite::SymOp& op, const Centring& v, const Triple& H, char KC,
                int32_t& NS) {
  const Image image(op, v);
  const auto first = static_cast<size_t>(t.NV), count = static_cast<size_t>(t.NA - t.NV);
  const auto to = static_cast<size_t>(NS);
  const float* x = t.XA.v.data() + first;
  const float* y = t.YA.v.data() + first;
  const float* z = t.ZA.v.data() + first;
  float* X = t.XA.v.data() + to;
  float* Y = t.YA.v.data() + to;
  float* Z = t.ZA.v.data() + to;
  for (size_t i = 0; i < count; ++i) {
    X[i] = image.row(0, x[i], y[i], z[i], H[0]);
    Y[i] = image.row(1, x[i], y[i], z[i], H[1]);
    Z[i] = image.row(2, x[i], y[i], z[i], H[2]);
  }
  std::fill_n(t.OC.v.data() + to, count, 3.0f);
  std::fill_n(t.BV.v.data() + to, count, 2.0f);
  std::fill_n(t.KI.v.data() + to, count, KC);
  std::copy_n(t.KN.v.data() + first, count, t.KN.v.data() + to);
  std::copy_n(t.KV.v.data() + first, count, t.KV.v.data() + to);
  std::copy_n(t.IG.v.data() + first, count, t.IG.v.data() + to);
  NS += static_cast<int32_t>(count);
}

// Makes room for entries up to `last`; false when the memory cannot be had (the table is then
// left as it was).
bool ensureCapacity(AtomTable& t, int64_t last) {
  if (last <= t.capacity()) return true;
  if (last > std::numeric_limits<int32_t>::max()) return false;
  const int32_t old = t.capacity();
  try {
    t.resize(static_cast<int32_t>(last));
  } catch (const std::bad_alloc&) {
    t.resize(old);  // shrinking back never allocates
    return false;
  }
  return true;
}

}  // namespace

Expansion symexp(AtomTable& t, const suite::SpaceGroup& group, suite::Printer& out) {
  if (group.ops.empty()) return {SymexpStatus::badSymmetry, t.NA};
  if (t.NV < 0 || t.NA < t.NV || t.NA > t.capacity()) return {SymexpStatus::badModel, t.NA};
  const int64_t copies = int64_t{group.operatorCount()} * group.centringCount();
  if (!ensureCapacity(t, t.NA + copies * (t.NA - t.NV))) return {SymexpStatus::outOfMemory, t.NA};

  auto KC = static_cast<unsigned char>(96);
  int32_t NS = t.NA;
  const Triple C = modelCentre(t);
  try {
    const suite::CentringVectors& centrings = group.centrings;
    for (size_t k = 0; k < centrings.fractions().size(); ++k) {
      const Centring& v = centrings.offsetForm()[k];
      for (const suite::SymOp& op : group.ops) {
        KC = static_cast<unsigned char>(KC + 1);
        printChainBlock(out, op, centrings.fractions()[k], static_cast<char>(KC));
        const Image image(op, v);
        const Triple P{image.row(0, C[0], C[1], C[2]), image.row(1, C[0], C[1], C[2]),
                       image.row(2, C[0], C[1], C[2])};
        appendCopy(t, op, v, wholeCellShift(C, P), static_cast<char>(KC), NS);
      }
    }
  } catch (const std::bad_alloc&) {  // a chain-block line could not be had
    return {SymexpStatus::outOfMemory, NS};
  }
  return {SymexpStatus::done, NS};
}

}  // namespace lattrin
