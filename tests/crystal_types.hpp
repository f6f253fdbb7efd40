// The cell and space group of a test crystal, built from its crystal array as the programs build
// them once their readers (rdcell or rdcrys, spagnm, mkcent) have filled the array.
#pragma once

#include <cstdint>

#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"

// Any test crystal that holds the array A and the last operator block LY, and may hold the last
// centring vector LV and the class code MO.
template <typename Crystal>
suite::SpaceGroup decodedGroup(const Crystal& c) {
  int32_t LV = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  if constexpr (requires { c.LV; }) LV = c.LV;
  if constexpr (requires { c.MO; }) MO = c.MO;
  return suite::spaceGroupOf(c.A, c.LY, LV, MO);
}

template <typename Crystal>
suite::UnitCell decodedCell(const Crystal& c) {
  return suite::unitCellOf(c.A);
}
