#include "foundation/main_chain.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/angle_constants.hpp"
#include "foundation/record_io.hpp"

namespace suite {
namespace {

constexpr int32_t kSlotN = 1, kSlotCA = 2, kSlotCB = 3, kSlotC = 4;
constexpr int32_t kGlycineSlotSum = 12;           // N + CA + C + O = 1 + 2 + 4 + 5
constexpr float kGlycineCBRotation = 121.0f;      // N turned about the C-CA axis, degrees
constexpr float kWindowShare = 3.0f;              // a window's sums are always divided by 3
constexpr int32_t kWindowBefore = 5, kWindowAfter = 8;   // entries k-5 .. k+8
constexpr int32_t kResidueBefore = 1, kResidueAfter = 3;  // entries k-1 .. k+3 of a CA

using Vec3 = Coordinates;

// Orthogonal difference of entries `to` minus `from`.
Vec3 orthogonalDifference(const AtomTable& t, const UnitCell& cell, int32_t to, int32_t from) {
  return cell.orthogonal(t.XA(to) - t.XA(from), t.YA(to) - t.YA(from), t.ZA(to) - t.ZA(from));
}

// Number of staging blocks the model of entries NV+1 .. NA needs (at least the one block that
// the staging always holds).
int32_t stagingBlockCount(const AtomTable& t) {
  int32_t blocks = 1;
  bool copied = false;
  for (int32_t k = t.NV + 1; k <= t.NA; ++k) {
    if (mainChainSlot(t.KN(k)) == 0) continue;
    if (copied && t.IG(k) != t.IG(k - 1)) ++blocks;
    copied = true;
  }
  return blocks;
}

// The fields that every move of a main-chain entry carries, occupancy aside.
void copyMainChainFields(AtomTable& t, int32_t from, int32_t to) {
  t.XA(to) = t.XA(from);
  t.YA(to) = t.YA(from);
  t.ZA(to) = t.ZA(from);
  t.IG(to) = t.IG(from);
  t.KN(to) = t.KN(from);
  t.KV(to) = t.KV(from);
  t.KI(to) = t.KI(from);
  t.BV(to) = t.BV(from);
}

// Slot 3 of the block after `b`: N turned 121 degrees about the axis from C to CA, placed on
// CA; the CB takes the identity of entry k, the atom that completed the glycine. A glycine
// whose C and CA coincide has no axis and gets no CB, as one that lacks either atom.
void buildGlycineCB(AtomTable& t, const UnitCell& cell, int32_t b, int32_t k) {
  const int32_t n = b + kSlotN, ca = b + kSlotCA, cb = b + kSlotCB, c = b + kSlotC;
  Vec3 u = orthogonalDifference(t, cell, ca, c);
  const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  if (!(length > 0.0f)) return;
  u = {u.x / length, u.y / length, u.z / length};
  const Vec3 v = orthogonalDifference(t, cell, n, ca);
  const float angle = kGlycineCBRotation * kDegToRadExact;
  const float co = std::cos(angle), s = std::sin(angle), q = 1.0f - co;
  const Vec3 w{
      (q * u.x * u.x + co) * v.x + (q * u.x * u.y - s * u.z) * v.y + (q * u.x * u.z + s * u.y) * v.z,
      (q * u.x * u.y + s * u.z) * v.x + (q * u.y * u.y + co) * v.y + (q * u.y * u.z - s * u.x) * v.z,
      (q * u.x * u.z - s * u.y) * v.x + (q * u.y * u.z + s * u.x) * v.y + (q * u.z * u.z + co) * v.z};
  const Coordinates f = cell.fractional(w.x, w.y, w.z);
  t.XA(cb) = f.x + t.XA(ca);
  t.YA(cb) = f.y + t.YA(ca);
  t.ZA(cb) = f.z + t.ZA(ca);
  t.OC(cb) = t.OC(k);
  t.IG(cb) = t.IG(k);
  t.KI(cb) = t.KI(k);
  t.KV(cb) = t.KV(k);
  t.BV(cb) = t.BV(k);
  t.KN(cb).assign(KB[kSlotCB - 1]);
}

// Assembles the blocks behind NA; returns the last entry of the last block.
int32_t stageBlocks(AtomTable& t, const UnitCell& cell) {
  int32_t b = t.NA;
  int32_t slotSum = 0;
  bool copied = false;
  for (int32_t k = t.NV + 1; k <= t.NA; ++k) {
    const int32_t j = mainChainSlot(t.KN(k));
    if (j == 0) continue;
    if (copied && t.IG(k) != t.IG(k - 1)) {
      b += kResidueSlots;
      slotSum = 0;
    }
    copyMainChainFields(t, k, b + j);
    t.OC(b + j) = t.OC(k);
    copied = true;
    slotSum += j;
    if (slotSum == kGlycineSlotSum && t.KV(k).is("GLY")) buildGlycineCB(t, cell, b, k);
  }
  return b + kResidueSlots;
}

// lattrin's form: keeps the staged entries with a residue number other than 0 that are not HOH
// waters, from NV+1 on, each with occupancy 1.0.
void compactBlocks(AtomTable& t, int32_t stagingEnd, Printer& out) {
  int32_t n = t.NV;
  for (int32_t s = t.NA + 1; s <= stagingEnd; ++s) {
    if (t.IG(s) == 0 || t.KV(s).is("HOH")) continue;
    ++n;
    copyMainChainFields(t, s, n);
    t.OC(n) = 1.0f;
  }
  t.NA = n;
  out.line(FreeLine().integer(t.NA).text(" mainchain atoms after extending glycine"));
}

// bourvel's form: every staged entry moved down to NV+1 on, blocks kept whole.
void moveBlocksDown(AtomTable& t, int32_t stagingEnd, Printer& out) {
  int32_t n = t.NV;
  for (int32_t s = t.NA + 1; s <= stagingEnd; ++s) {
    ++n;
    copyMainChainFields(t, s, n);
    t.OC(n) = t.OC(s);
  }
  t.NA = n;
  out.line(FreeLine().integer(t.NA).text(" atoms after extending glycine"));
}

// The characteristic V of the window around the CA in entry k; none when an O of another
// residue than the last CA accepted (or an O before any CA of the step) ends the window.
std::optional<float> windowV(const AtomTable& t, const UnitCell& cell, int32_t k, int32_t limit,
                             std::optional<int32_t>& LI) {
  Words<10> E;
  for (int32_t m = k - kWindowBefore; m <= k + kWindowAfter; ++m) {
    if (m < 1 || m > limit) continue;
    if (t.KN(m).is(KB[kSlotCA - 1]) && t.OC(m) > 0.0f) {
      LI = t.IG(m);
      E(1) = E(1) + t.XA(m) / kWindowShare;
      E(2) = E(2) + t.YA(m) / kWindowShare;
      E(3) = E(3) + t.ZA(m) / kWindowShare;
    } else if (t.KN(m).is(KB[kResidueSlots - 1])) {
      if (!LI || t.IG(m) != *LI) return std::nullopt;
      E(4) = E(4) + t.XA(m) / kWindowShare;
      E(5) = E(5) + t.YA(m) / kWindowShare;
      E(6) = E(6) + t.ZA(m) / kWindowShare;
    }
  }
  const float d1 = E(4) - E(1), d2 = E(5) - E(2), d3 = E(6) - E(3);
  const std::array<float, 6>& G = cell.direct;
  const float squared = G[0] * d1 * d1 + G[1] * d2 * d2 + G[2] * d3 * d3 + G[3] * d2 * d3 +
                        G[4] * d1 * d3 + G[5] * d1 * d2;
  // Rounding can leave a vanishing length a hair below zero.
  return std::sqrt(std::max(squared, 0.0f));
}

}  // namespace

int32_t mainChainSlot(const FixedText<4>& KN) {
  for (int32_t j = 1; j <= kResidueSlots; ++j)
    if (KN.is(KB[static_cast<size_t>(j - 1)])) return j;
  return 0;
}

bool mainch(AtomTable& t, const UnitCell& cell, MainChainForm form, int32_t MAXAT, Printer& out) {
  const int64_t limit = std::min(MAXAT, t.capacity());
  if (t.NV < 0 || t.NA < t.NV || t.NA > limit) return false;
  if (t.NA + int64_t{kResidueSlots} * stagingBlockCount(t) > limit) return false;
  const int32_t stagingEnd = stageBlocks(t, cell);
  if (form == MainChainForm::compacted) {
    compactBlocks(t, stagingEnd, out);
  } else {
    moveBlocksDown(t, stagingEnd, out);
  }
  return true;
}

void locdes(const AtomTable& t, const UnitCell& cell, int32_t MAXAT, Column<float>& CV,
            bool printValues, Printer& out) {
  const int32_t limit = std::min(MAXAT, t.capacity());
  if (t.NV < 0) return;
  std::optional<int32_t> LI;  // residue number of the last CA accepted into a window
  const int32_t lastCA = std::min(t.NA, limit) - kResidueAfter;
  for (int32_t k = t.NV + 3; k <= lastCA; ++k) {
    if (!t.KN(k).is(KB[kSlotCA - 1])) continue;
    const std::optional<float> V = windowV(t, cell, k, limit, LI);
    if (!V || t.OC(k) < 0.0f) continue;
    for (int32_t m = k - kResidueBefore; m <= k + kResidueAfter; ++m)
      if (m <= CV.size() && t.IG(m) == t.IG(k)) CV(m) = *V;
    if (printValues && k <= CV.size())
      out.line(FreeLine().text("Characteristic V: ").integer(t.IG(k)).text(": ").real(CV(k), 3));
  }
}

}  // namespace suite
