// Space-group symbols to symmetry operators, lattice code and class code (and back), and the
// centring vectors of the lattice stored behind the operators.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/crystal.hpp"
#include "foundation/words.hpp"

namespace suite {

inline constexpr int32_t kSpaceGroupEntries = 81;     // entries of the symbol table KS
inline constexpr int32_t kSpaceGroupEntryWidth = 22;  // characters of one KS entry
inline constexpr int32_t kSymbolFieldWidth = 80;      // KR
inline constexpr int32_t kSymbolReadWidth = 11;       // characters of KR that decoding reads
inline constexpr int32_t kClassNoMatch = 14;          // MO when no entry matches
inline constexpr int32_t kMaxCentringVectors = 4;     // F lattice; EP holds 4 vectors

// The symmetry of a crystal as the routines read it, taken from the crystal array once spagnm
// and mkcent have filled it: the operators up to LY and the centring vectors up to LV that lie
// wholly inside A (a damaged LY or LV gives fewer, never a word outside A).
struct SpaceGroup {
  std::vector<SymOp> ops;                       // identity first
  std::vector<std::array<float, 3>> centrings;  // (0,0,0) first, each component plus 99.5
  float latticeCode = 0.0f;                     // A(20); its magnitude names the centring
  int32_t classCode = kClassNoMatch;            // MO
  int32_t operatorCount() const { return static_cast<int32_t>(ops.size()); }
  int32_t centringCount() const { return static_cast<int32_t>(centrings.size()); }
};
SpaceGroup spaceGroupOf(const CrystalArray& A, int32_t LY, int32_t LV = 0,
                        int32_t MO = kClassNoMatch);

// The NG-th entry of the symbol table KS (NG = 1..81), 22 characters, blank-padded.
std::string_view spaceGroupEntry(int32_t NG);

// spagnm: with LY negative, decodes the symbol in the first 11 characters of KR into the
// operators A(21..12 NSYM+20) (identity first, translations unreduced), the lattice code A(20),
// LY = 12 NSYM + 9 and the class code MO; with no matching entry (or an A too small for the
// operators) KR becomes "???" padded to 80, LY and A stay as they were and MO = 14.
// With LY 0 or more, names the operators in A (with the centring vectors up to LV behind them)
// by their symbol in KR and sets MO; A, LY and LV are left alone; "???" and MO = 14 when no
// entry has the same operators or the layout of A is not one that mkcent writes.
void spagnm(std::string& KR, int32_t& LY, int32_t LV, CrystalArray& A, int32_t& MO);

// mkcent: stages the centring vectors of the lattice code |A(20)| in EP (vector k in
// EP(3k-2..3k), (0,0,0) first), stores them behind the last operator block (vector k at
// A(LY+9+3k)..A(LY+11+3k), each component plus 99.5) and sets LV to the first word of the
// last vector. Returns false, and writes nothing into A and leaves LV, when there are no
// operators (LY below 21), the lattice code is not 1..7, or A cannot hold the vectors.
bool mkcent(CrystalArray& A, int32_t LY, int32_t& LV, Words<12>& EP);

}  // namespace suite
