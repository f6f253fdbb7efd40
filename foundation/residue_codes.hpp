// The residue-type table KJ: residue names, nucleotide names and one-letter codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace suite {

inline constexpr int32_t kResidueCodeEntries = 51;  // entries of KJ
inline constexpr int32_t kResidueTypes = 21;        // KJ(1..21) are the residue types
inline constexpr int32_t kOneLetterBase = 30;       // KJ(30 + t) is the one-letter code of type t

// Residue types: the index of the name in KJ.
namespace residue {
inline constexpr int32_t LYS = 1, ARG = 2, GLU = 3, GLN = 4, MET = 5, MSE = 6, ASN = 7, ASP = 8,
                         LEU = 9, ILE = 10, HIS = 11, PHE = 12, TYR = 13, TRP = 14, CYS = 15,
                         SER = 16, THR = 17, VAL = 18, PRO = 19, ALA = 20, GLY = 21;
}  // namespace residue

// KJ(i), i = 1..51, three characters blank-padded; an empty text outside the table.
std::string_view KJ(int32_t i);

// The residue type 1..21 of a residue name (the first KJ(1..21) equal to it, blank-padded to
// three characters), or 0 when the name is none of them.
int32_t residueTypeOfName(std::string_view name);

// The residue type 1..21 whose one-letter code (the first character of KJ(31..51)) is `letter`,
// or 0 when the letter is none of them; the letter is compared as given (upper case).
int32_t residueTypeOfCode(char letter);

// True for the types whose side chain beyond CB is built (1..19: all but ALA and GLY).
inline bool carriesBuiltSideChain(int32_t type) { return type >= 1 && type <= residue::PRO; }

}  // namespace suite
