// Crystal set-up of mirtane: cell, metric and symmetry from the pdafile, and the epsilon
// factors, s^2 and normalised E values of the reference reflections.
#pragma once

#include <cstdint>

#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/space_group.hpp"
#include "foundation/text_input.hpp"
#include "foundation/unit_cell.hpp"
#include "mirtane/reflection_list.hpp"

namespace mirtane {

// rdcrys: takes the cell and the space-group symbol (columns 56-80) from the first CRYST1 line
// of the open pdafile, fills A(2..7) with the cell, A(8..13) with the direct metric and
// A(14..19) with the reciprocal metric, and has spagnm decode the symbol into the
// SymOp blocks, the lattice code A(20), LY and the class code MO; prints the class code and
// closes the pdafile. A file without a usable CRYST1 line or symbol ends the run with the
// bad-PDB-file message; an unreadable cell number with the read-error diagnostic.
void rdcrys(suite::TextInput& pdafile, suite::CrystalArray& A, int32_t& LY,
            suite::OriginClass& MO, suite::Printer& out);

// mkeval: the square root of the epsilon factor, (sin theta / lambda)^2 and the normalised E
// (softly limited to 4) of the NREF reference reflections, E scaled by a 21-point curve of the
// mean F^2/epsilon over (sin theta / lambda)^2.
void mkeval(ReferenceList& ref, const suite::SpaceGroup& group, const suite::UnitCell& cell);

}  // namespace mirtane
