// The model as parallel per-atom arrays, addressed from 1.
#pragma once

#include <cstdint>

#include "foundation/fixed_text.hpp"
#include "foundation/words.hpp"

namespace suite {

inline constexpr int32_t kMaxAtoms = 100000;  // MAXAT: capacity of the loader and main chain

// All entries start as zero (text fields of zero bytes); no step clears entries behind NA, so
// they keep what an earlier step left there.
struct AtomTable {
  Column<float> XA, YA, ZA;  // fractional in memory, orthogonal only on output
  Column<float> OC;          // occupancy times atomic number as loaded, later a marker
  Column<float> BV;          // B value
  Column<int32_t> IG;        // residue number
  Column<int32_t> ID;        // NCS group
  Column<int32_t> JC;        // copy of the residue number
  Column<char> KI;           // chain
  Column<FixedText<4>> KN;   // atom name
  Column<FixedText<16>> KO;  // compact atom label (label mode of the loader only)
  Column<FixedText<3>> KV;   // residue name
  int32_t NA = 0;            // last entry in use
  int32_t NV = 0;            // entries in use before a load

  explicit AtomTable(int32_t capacity = kMaxAtoms) { resize(capacity); }
  int32_t capacity() const { return XA.size(); }

  // Grows (or sets) the number of entries; new entries are zero.
  void resize(int32_t n) {
    const auto s = static_cast<size_t>(n);
    XA.v.resize(s); YA.v.resize(s); ZA.v.resize(s); OC.v.resize(s); BV.v.resize(s);
    IG.v.resize(s); ID.v.resize(s); JC.v.resize(s);
    KI.v.resize(s); KN.v.resize(s); KO.v.resize(s); KV.v.resize(s);
  }
};

}  // namespace suite
