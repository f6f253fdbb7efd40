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
inline constexpr int32_t kSymbolFieldWidth = 80;      // the symbol field
inline constexpr int32_t kSymbolReadWidth = 11;       // characters of it that decoding reads
inline constexpr int32_t kMaxCentringVectors = 4;     // F lattice; EP holds 4 vectors

// The centring of a lattice, numbered as in a LATT instruction. A(20) holds the code negated:
// every group of the symbol table lacks a centre of symmetry.
//
//   code  lattice (symbol letter)              centring vectors besides (0, 0, 0)
//   1     P, and R on rhombohedral axes        none
//   2     I                                    (1/2, 1/2, 1/2)
//   3     R on hexagonal axes (H)              (2/3, 1/3, 1/3), (1/3, 2/3, 2/3)
//   4     F                                    (0, 1/2, 1/2), (1/2, 0, 1/2), (1/2, 1/2, 0)
//   5     A                                    (0, 1/2, 1/2)
//   6     B                                    (1/2, 0, 1/2)
//   7     C                                    (1/2, 1/2, 0)
enum class Lattice : int32_t {
  unnamed = 0,  // a code outside 1..7: a crystal array that spagnm has not filled
  primitive = 1,
  bodyCentred = 2,
  rhombohedralOnHexagonalAxes = 3,
  faceCentred = 4,
  aCentred = 5,
  bCentred = 6,
  cCentred = 7,
};

// The lattice of a whole code 1..7, Lattice::unnamed for any other.
Lattice latticeOfCode(int64_t code);

// The word A(20) that spagnm stores for a lattice: its code negated.
inline float storedLatticeCode(Lattice lattice) {
  return -static_cast<float>(static_cast<int32_t>(lattice));
}

// The class code MO of a space group: the origin shifts it permits, by which mirtane's FFT
// origin search chooses a fixed list of shifts to score or maps to search. The number is
// printed (" spacegroup code"), so each class keeps its value.
//
//   MO  groups                                      permitted shifts (FFT search)
//   0   I 2 3, I 21 3, I 4 3 2, I 41 3 2            (0, 0, 0) alone
//   1   P 1, A 1, B 1, C 1, I 1, F 1                any: layered three-dimensional map
//   2   P 1 2 1, P 1 21 1                           along b: maps at x, z in {0, 1/2}
//   3   C 1 2 1, I 1 2 1                            along b: maps at x = 0, z in {0, 1/2}
//   4   P 2 2 2 family, B 2 21 2, B 2 2 2           the eight shifts of halves
//   5   C 2 2 21, A 21 2 2, C 2 2 2, A 2 2 2        (0,0,0), (0,0,1/2), (1/2,0,0), (1/2,0,1/2)
//   6   F 2 2 2, F 2 3                              (0,0,0), (1/2,1/2,1/2), (1/4,1/4,1/4),
//                                                   (3/4,3/4,3/4)
//   7   P 4, P 41, P 42, P 43                       along c: maps at (x, y) = (0, 0), (1/2, 1/2)
//   8   I 4, I 41, H 3, P 6 family                  along c: one map at (0, 0)
//   9   P 4 2 2 family                              (0,0,0), (0,0,1/2), (1/2,1/2,0), (1/2,1/2,1/2)
//   10  I 4 2 2, I 41 2 2, P 3 2 1 family, H 3 2,   (0,0,0), (0,0,1/2)
//       P 6 2 2 family
//   11  P 3, P 31, P 32                             along c: maps at (0,0), (1/3,2/3), (2/3,1/3)
//   12  R 3 on rhombohedral axes                    along the cell diagonal: layered map
//   13  P 3 1 2, P 31 1 2, P 32 1 2                 (0,0,0), (0,0,1/2), (1/3,2/3,0), (1/3,2/3,1/2),
//                                                   (2/3,1/3,0), (2/3,1/3,1/2)
//   14  R 3 2, P 2 3, P 21 3, P 4 3 2 family,       (0,0,0), (1/2,1/2,1/2)
//       F 4 3 2, F 41 3 2; a symbol without entry
//   15  I 2 2 2, I 21 21 21                         (0,0,0), (0,0,1/2), (1/2,0,0), (0,1/2,0)
//
// Class 0 is also the class the cluster cycles search under once they assume one origin.
enum class OriginClass : int32_t {
  originFixed = 0,
  triclinic = 1,
  monoclinicPrimitive = 2,
  monoclinicCentred = 3,
  orthorhombicPrimitive = 4,
  orthorhombicAOrCCentred = 5,
  faceCentredQuarterShifts = 6,
  tetragonalPrimitive = 7,
  polarAlongC = 8,
  tetragonalPrimitiveDihedral = 9,
  halfAlongC = 10,
  trigonalPrimitive = 11,
  rhombohedral = 12,
  trigonalPrimitiveDihedral = 13,
  halfAlongDiagonal = 14,
  orthorhombicBodyCentred = 15,
};

// MO of a symbol that no entry matches.
inline constexpr OriginClass kClassNoMatch = OriginClass::halfAlongDiagonal;

// The centring vectors a group carries, (0, 0, 0) first, in two forms made together: the
// fractions of the cell edges, and the offset form that the crystal array stores (each
// component plus 99.5), which the image loops add to a coordinate so that AINT of the sum acts
// as a floor; they take it from here, made once, not per point.
class CentringVectors {
 public:
  using Vector = std::array<float, 3>;
  CentringVectors() = default;
  // From the vectors as stored: the offset form kept word for word, each fraction the stored
  // component less 99.5 (exact for every stored component from 49.75 to 199, which holds
  // every fraction in -49.75 .. 99.5; a stored 2/3 gives 0.6666641, 2/3 to the spacing of
  // floats near 100).
  static CentringVectors fromStored(std::vector<Vector> stored);
  const std::vector<Vector>& fractions() const { return fractions_; }
  const std::vector<Vector>& offsetForm() const { return offset_; }
  int32_t count() const { return static_cast<int32_t>(fractions_.size()); }

 private:
  std::vector<Vector> fractions_;
  std::vector<Vector> offset_;
};

// The symmetry of a crystal as the routines read it, taken from the crystal array once spagnm
// and mkcent have filled it: the operators up to LY and the centring vectors up to LV that lie
// wholly inside A (a damaged LY or LV gives fewer, never a word outside A; LV 0 says that no
// vectors are stored, and the group carries none). Both programs that read centring vectors
// or the lattice (lattrin and mirtane) run mkcent before building their group, so the vectors
// always match the lattice there.
struct SpaceGroup {
  std::vector<SymOp> ops;               // identity first
  CentringVectors centrings;
  Lattice lattice = Lattice::unnamed;   // the whole part of |A(20)|
  OriginClass classCode = kClassNoMatch;  // MO
  int32_t operatorCount() const { return static_cast<int32_t>(ops.size()); }
  int32_t centringCount() const { return centrings.count(); }
};
SpaceGroup spaceGroupOf(const CrystalArray& A, int32_t LY, int32_t LV = 0,
                        OriginClass MO = kClassNoMatch);

// The NG-th entry of the symbol table KS (NG = 1..81), 22 characters, blank-padded.
std::string_view spaceGroupEntry(int32_t NG);

// spagnm: with LY negative, decodes the space-group text in the first 11 characters of
// `symbol` into the operators A(21..12 NSYM+20) (identity first, translations unreduced), the
// lattice code A(20), LY = 12 NSYM + 9 and the class code MO; with no matching entry (or an A
// too small for the operators) `symbol` becomes "???" padded to 80, LY and A stay as they were
// and MO = kClassNoMatch. With LY 0 or more, names the operators in A (with the centring
// vectors up to LV behind them) by their symbol, written into `symbol`, and sets MO; A, LY and
// LV are left alone; "???" and kClassNoMatch when no entry has the same operators or the layout
// of A is not one that mkcent writes.
void spagnm(std::string& symbol, int32_t& LY, int32_t LV, CrystalArray& A, OriginClass& MO);

// mkcent: stages the centring vectors of the lattice code |A(20)| in EP (vector k in
// EP(3k-2..3k), (0,0,0) first), stores them behind the last operator block (vector k at
// A(LY+9+3k)..A(LY+11+3k), each component plus 99.5) and sets LV to the first word of the
// last vector. Returns false, and writes nothing into A and leaves LV, when there are no
// operators (LY below 21), the lattice code is not 1..7, or A cannot hold the vectors.
bool mkcent(CrystalArray& A, int32_t LY, int32_t& LV, Words<12>& EP);

}  // namespace suite
