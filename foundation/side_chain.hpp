// The side-chain builder: rotamer library, ideal side-chain templates and `extend`, which
// appends the side chain of one residue behind its block of five main-chain slots.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/atom_table.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace suite {

inline constexpr int32_t kSideChainTypes = 19;     // types 1..19 carry a built side chain
inline constexpr int32_t kRotamerWords = 412;      // elements of CI
inline constexpr int32_t kTemplateEntries = 90;    // entries of the side-chain template
inline constexpr int32_t kMaxSideChainAtoms = 9;   // the largest JJ (TRP)
inline constexpr float kNoChi = -999.0f;           // a chi angle the type does not have
inline constexpr float kLowCharacteristicV = 1.8f; // below it most types take the next rotamer

// The fixed chi-angle sets: four angles per rotamer (degrees, kNoChi where absent), one block
// of consecutive rotamers per type starting at CI element JS(t); MET/MSE and PHE/TYR share.
struct RotamerLibrary {
  static float CI(int32_t i);          // element i = 1..412 (0 outside)
  static int32_t JS(int32_t t);        // first element of type t's block (0 outside 1..19)
  static int32_t count(int32_t t);     // rotamers in type t's block (0 outside 1..19)
  // Rotamer k = 1..count(t) of type t as (chi1, chi2, chi3, chi4); all kNoChi outside.
  static std::array<float, 4> rotamer(int32_t t, int32_t k);
};

// The ideal side-chain atoms of every type (positions in Å in the template frames), with the
// per-type bond and bend geometry that turns them into one frame.
struct SideChainTemplate {
  struct Atom {
    float XH = 0, YH = 0, ZH = 0;  // ideal position, Å
    FixedText<4> KB;               // atom name
    FixedText<3> KW;               // residue name
    float HE = 0;                  // atomic number
  };
  static const Atom& entry(int32_t e);  // entry e = 1..90 (an all-zero atom outside)
  static int32_t IS(int32_t t);         // first entry of type t (0 outside 1..19)
  static int32_t JJ(int32_t t);         // side-chain atoms of type t (0 outside 1..19)
  static float DB(int32_t t);           // CA-CB length normalising the placement, t = 1..19
  static float DA(int32_t t);           // last bend angle (degrees), t = 1..14
  static float DD(int32_t i);           // i = 1..6 bend angle, i = 7..12 shift of type i-6
  static float DE(int32_t i);           // i = 1..2 bend angle, i = 3..4 shift of type i-2
};

// Builder state kept from one call to the next: CH, the chi angles (degrees) of the rotamer
// that the latest call chose (zero before the first call). Owned by the caller.
struct SideChainState {
  Words<4> CH;
};

enum class ExtendStatus {
  built,               // the side chain was appended
  notSideChainType,    // ITYPE is not 1..19
  blockOutsideTable,   // the block's five entries (or the CA's CV) lie outside the arrays
  noSuchRotamer,       // the wanted rotamer (after the low-V step) is not in the type's block
  noRoomForSideChain,  // the new entries would pass the table capacity (MAXAT)
};

struct ExtendResult {
  ExtendStatus status = ExtendStatus::built;
  int32_t NADD = 0;  // atoms appended, JJ(ITYPE); 0 on failure
  bool ok() const { return status == ExtendStatus::built; }
};

// True when the block starting at entry `blockStart` (its N slot) lies in the table and its
// N, CA and CB slots hold atoms of those names: only such a block can take a side chain.
bool canExtend(const AtomTable& atoms, int32_t blockStart);

// extend: builds the side chain of residue type ITYPE (1..19) on the block whose N slot is entry
// `blockStart` (entries blockStart..blockStart+4 = N, CA, CB, C, O) and writes it to entries
// blockStart+5 .. blockStart+4+JJ(ITYPE): fractional XA, YA, ZA, atom name KN, residue name KV,
// atomic number OC, residue number IG and chain KI of the O slot, and B value BV of the CB slot.
// `rotamerIndex` is the wanted rotamer of the type's block (0 = first); when CV of the CA is
// below 1.8 the next one is taken, except for MET, MSE, ASP, LEU, ILE and VAL. Reads the CA's
// CV, leaves the block, CV and NA unchanged, stores the chosen chi angles in `state.CH`.
// On any failure nothing is written.
ExtendResult extend(AtomTable& atoms, const Column<float>& CV, const UnitCell& cell,
                    int32_t blockStart, int32_t ITYPE, int32_t rotamerIndex,
                    SideChainState& state);

}  // namespace suite
