// The cell and space group of a test crystal, built from its crystal array as mirtane's
// readCrystal builds them once rdcrys (or spagnm) has filled the array.
#pragma once

#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"

namespace mirtane {

// Any test crystal that holds the array A, the last block LY and the class code MO.
template <typename Crystal>
suite::SpaceGroup decodedGroup(const Crystal& c) {
  return suite::spaceGroupOf(c.A, c.LY, 0, c.MO);
}

template <typename Crystal>
suite::UnitCell decodedCell(const Crystal& c) {
  return suite::unitCellOf(c.A);
}

}  // namespace mirtane
