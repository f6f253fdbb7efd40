// The main-chain model (blocks of N, CA, CB, C, O per residue, with glycine CBs built) and the
// characteristic V of each residue.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/atom_table.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/printer.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace suite {

// KB: the five slot names of a residue block, slot 1 .. 5.
inline constexpr std::array<std::string_view, 5> KB{" N  ", " CA ", " CB ", " C  ", " O  "};
inline constexpr int32_t kResidueSlots = 5;

// Slot 1..5 whose name equals the atom name in all four characters; 0 when none does.
int32_t mainChainSlot(const FixedText<4>& KN);

// How the staged blocks become the model.
enum class MainChainForm {
  compacted,  // lattrin: empty slots, residue number 0 and HOH waters dropped; OC set to 1.0
  movedDown,  // bourvel: every block moved down whole, empty slots and waters included
};

// mainch: gathers N, CA, CB, C and O of each residue of entries NV+1 .. NA into blocks of five
// slots staged behind NA, builds a CB for each glycine, then moves the blocks down to NV+1 in
// the chosen form, sets NA and prints the atom count. False, with the table untouched and
// nothing printed, when the staging area would reach past MAXAT or the table's capacity.
bool mainch(AtomTable& t, const UnitCell& cell, MainChainForm form, int32_t MAXAT, Printer& out);

// locdes: for each CA from entry NV+3 to NA-3, the distance between the mean CA and the mean O
// position over its residue and both neighbours (window k-5 .. k+8, entries past NA read as
// they stand, none past MAXAT), stored in CV on the atoms k-1 .. k+3 of the same residue;
// with printValues each stored value is also printed. Distances under the cell's direct metric.
void locdes(const AtomTable& t, const UnitCell& cell, int32_t MAXAT, Column<float>& CV,
            bool printValues, Printer& out);

}  // namespace suite
