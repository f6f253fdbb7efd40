/*
 * Copies the cell, direct and reciprocal metric words A(2..19) into a UnitCell, then passes it to
 * setupf.
 */
#include "foundation/unit_cell.hpp"

#include "foundation/cell.hpp"

namespace suite {

UnitCell unitCellOf(const CrystalArray& A) {
  UnitCell u;
  for (int32_t i = 0; i < 6; ++i) {
    const size_t k = static_cast<size_t>(i);
    u.cell[k] = A(2 + i);
    u.direct[k] = A(8 + i);
    u.reciprocal[k] = A(14 + i);
  }
  setupf(u);
  return u;
}

}  // namespace suite
