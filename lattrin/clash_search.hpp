// clashs: lattrin's default mode, CA clashes and cis-prolines anywhere in the crystal.
#pragma once

#include "foundation/atom_table.hpp"
#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/printer.hpp"
#include "foundation/words.hpp"
#include "lattrin/contact_grid.hpp"

namespace lattrin {

inline constexpr float kClashSphere = 3.5f;  // the squared radius of a CA's sphere, Å²
inline constexpr float kClashMark = 0.0f;    // OC on both residues of a clash

// Enters every CA (not of chain KC) into the contact grid in table order; a CA whose sphere meets
// a point labelled by an earlier CA is reported, as a cis-proline when it is a proline next in
// sequence to its partner in the same chain, otherwise as a clash marking both residues.
void clashs(suite::AtomTable& t, char KC, ContactGrid& grid, const suite::SpaceGroup& group,
            const suite::UnitCell& cell, suite::Printer& out);

}  // namespace lattrin
