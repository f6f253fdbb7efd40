// chncon: lattrin's chain mode, the close neighbours of one chain among the other chains.
#pragma once

#include "foundation/atom_table.hpp"
#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/printer.hpp"
#include "foundation/words.hpp"
#include "lattrin/contact_grid.hpp"

namespace lattrin {

inline constexpr float kContactMark = 0.5f;  // OC on both residues of a chain contact

// Stores the CAs of every chain but KC on their nearest grid points, then searches around each
// CA of chain KC within RD (Å, or Å² up to 4) without labelling; each contact is listed and
// both residues marked (OC 0.5, BV the distance). Every other BV becomes 2 |RD|.
void chncon(suite::AtomTable& t, char KC, float RD, ContactGrid& grid,
            const suite::SpaceGroup& group, const suite::UnitCell& cell, suite::Printer& out);

}  // namespace lattrin
