// symexp: the symmetry copies of the model, one per centring vector and operator, appended to
// the atom table behind the model.
#pragma once

#include <cstdint>

#include "foundation/atom_table.hpp"
#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"

namespace lattrin {

enum class SymexpStatus {
  done,
  badSymmetry,  // LY and LV do not describe operator blocks and centring vectors inside A
  badModel,     // NV and NA do not describe a model inside the table
  outOfMemory,  // the table could not be grown to hold the copies
};

struct Expansion {
  SymexpStatus status = SymexpStatus::done;
  int32_t NS = 0;  // last entry after the copies (NA when nothing was appended)
};

// Number of centring vectors from A(LY+12) to A(LV); 0 when LV lies below LY+12.
inline int32_t centringCount(int32_t LY, int32_t LV) { return LV < LY + 12 ? 0 : (LV - LY - 12) / 3 + 1; }

// True when LY and LV index whole SymOp blocks (the first at A(21)) and whole centring vectors
// behind them, all inside A.
bool describesSymmetry(const suite::CrystalArray& A, int32_t LY, int32_t LV);

// symexp: appends one copy of the model (entries NV+1 .. NA) for every centring vector (outer)
// and SymOp (inner), each moved by whole cells so that the image of the model's centre lies
// within half a cell of the centre, and prints each copy's chain block. Copy c occupies entries
// NA + c (NA-NV) + 1 .. NA + (c+1)(NA-NV) with OC 3.0, BV 2.0 and chain letter 'a' + c (one
// byte, wrapping after code 255). The table grows when the copies need more than its capacity.
// When LY, LV or the model are unusable or the table cannot grow, nothing is printed or
// appended.
Expansion symexp(suite::AtomTable& t, const suite::CrystalArray& A, int32_t LY, int32_t LV,
                 suite::Printer& out);

}  // namespace lattrin
