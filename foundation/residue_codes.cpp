// The residue-type table KJ and the look-ups of names and one-letter codes in it.
#include "foundation/residue_codes.hpp"

#include <array>

namespace suite {
namespace {

// Residue names (1-21), nucleotide names (22-30), one-letter codes of types 1-21 (31-51).
constexpr std::array<std::string_view, kResidueCodeEntries> kKJ = {
    "LYS", "ARG", "GLU", "GLN", "MET", "MSE", "ASN", "ASP", "LEU", "ILE", "HIS",
    "PHE", "TYR", "TRP", "CYS", "SER", "THR", "VAL", "PRO", "ALA", "GLY",
    " DA", " DG", " DC", " DT", "  A", "  G", "  C", "  U", "  T",
    "K  ", "R  ", "E  ", "Q  ", "M  ", "U  ", "N  ", "D  ", "L  ", "I  ", "H  ",
    "F  ", "Y  ", "W  ", "C  ", "S  ", "T  ", "V  ", "P  ", "A  ", "G  ",
};

// `name` blank-padded (or cut) to three characters equals `entry`.
bool sameName3(std::string_view name, std::string_view entry) {
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < name.size() ? name[i] : ' ';
    if (c != entry[i]) return false;
  }
  return true;
}

}  // namespace

// One entry of the table, 1-based.
std::string_view KJ(int32_t i) {
  if (i < 1 || i > kResidueCodeEntries) return {};
  return kKJ[static_cast<size_t>(i - 1)];
}

// Type of a residue name: first matching entry among the 21 residue types.
int32_t residueTypeOfName(std::string_view name) {
  for (int32_t k = 1; k <= kResidueTypes; ++k)
    if (sameName3(name, KJ(k))) return k;
  return 0;
}

// Type of a one-letter code: first matching letter among KJ(31..51).
int32_t residueTypeOfCode(char letter) {
  for (int32_t k = 1; k <= kResidueTypes; ++k)
    if (KJ(kOneLetterBase + k)[0] == letter) return k;
  return 0;
}

}  // namespace suite
