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
using suite::CrystalArray;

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

// Row r (0..2) of the operator at A(J) applied to (x, y, z), plus the stored centring component
// at A(I+r): R x + R y + R z + T + v, summed in that order.
float imageRow(const CrystalArray& A, int32_t J, int32_t I, int32_t r, float x, float y, float z) {
  return A(J + 3 * r) * x + A(J + 3 * r + 1) * y + A(J + 3 * r + 2) * z + A(J + 9 + r) + A(I + r);
}

// The chain block of one copy: its letter, the operator rows, translation and centring vector.
void printChainBlock(suite::Printer& out, const CrystalArray& A, int32_t J, int32_t I, char KC) {
  using suite::formatFixed;
  out.blank();
  out.line(std::string(1, KC) + " is chain for op ");
  for (int32_t w = J; w < J + 12; w += 3)
    out.line(formatFixed(A(w), 7, 2) + formatFixed(A(w + 1), 7, 2) + formatFixed(A(w + 2), 7, 2));
  out.line(formatFixed(A(I) - suite::kCentringOffset, 7, 2) +
           formatFixed(A(I + 1) - suite::kCentringOffset, 7, 2) +
           formatFixed(A(I + 2) - suite::kCentringOffset, 7, 2));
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

// The operator at A(J) with the centring vector at A(I), held apart from the table: the copy
// loops then keep it in registers (stores of the table's chain letters and names may alias any
// memory, so values read through A would be read again after each one).
struct Image {
  std::array<float, 9> R;  // rotation by rows
  Triple T, v;             // translation and stored centring vector
  Image(const CrystalArray& A, int32_t J, int32_t I) {
    for (int32_t w = 0; w < 9; ++w) R[static_cast<size_t>(w)] = A(J + w);
    for (int32_t r = 0; r < 3; ++r) {
      T[static_cast<size_t>(r)] = A(J + 9 + r);
      v[static_cast<size_t>(r)] = A(I + r);
    }
  }
  // Row r as imageRow sums it, then the whole-cell shift.
  float row(size_t r, float x, float y, float z, float h) const {
    return R[3 * r] * x + R[3 * r + 1] * y + R[3 * r + 2] * z + T[r] + v[r] + h;
  }
};

// Appends one copy of the model, made by the operator at A(J) and the centring vector at A(I),
// one column at a time.
void appendCopy(AtomTable& t, const CrystalArray& A, int32_t J, int32_t I, const Triple& H, char KC,
                int32_t& NS) {
  const Image image(A, J, I);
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

bool describesSymmetry(const CrystalArray& A, int32_t LY, int32_t LV) {
  const int64_t size = A.size();
  if (!A.holdsOperators(LY)) return false;
  if (LV < LY + 12) return true;  // no centring vector: no copies
  return (LV - LY - 12) % 3 == 0 && int64_t{LV} + 2 <= size;
}

Expansion symexp(AtomTable& t, const CrystalArray& A, int32_t LY, int32_t LV, suite::Printer& out) {
  if (!describesSymmetry(A, LY, LV)) return {SymexpStatus::badSymmetry, t.NA};
  if (t.NV < 0 || t.NA < t.NV || t.NA > t.capacity()) return {SymexpStatus::badModel, t.NA};
  const int64_t copies = int64_t{suite::symOpCount(LY)} * centringCount(LY, LV);
  if (!ensureCapacity(t, t.NA + copies * (t.NA - t.NV))) return {SymexpStatus::outOfMemory, t.NA};

  auto KC = static_cast<unsigned char>(96);
  int32_t NS = t.NA;
  const Triple C = modelCentre(t);
  try {
    for (int32_t I = LY + 12; I <= LV; I += 3) {
      for (int32_t J = 21; J <= LY; J += 12) {
        KC = static_cast<unsigned char>(KC + 1);
        printChainBlock(out, A, J, I, static_cast<char>(KC));
        const Triple P{imageRow(A, J, I, 0, C[0], C[1], C[2]), imageRow(A, J, I, 1, C[0], C[1], C[2]),
                       imageRow(A, J, I, 2, C[0], C[1], C[2])};
        appendCopy(t, A, J, I, wholeCellShift(C, P), static_cast<char>(KC), NS);
      }
    }
  } catch (const std::bad_alloc&) {  // a chain-block line could not be had
    return {SymexpStatus::outOfMemory, NS};
  }
  return {SymexpStatus::done, NS};
}

}  // namespace lattrin
