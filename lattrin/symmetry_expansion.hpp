// symexp: the symmetry copies of the model, one per centring vector and operator, appended to
// the atom table behind the model.
#pragma once

#include <cstdint>

#include "foundation/atom_table.hpp"
#include "foundation/space_group.hpp"
#include "foundation/printer.hpp"

namespace lattrin {

enum class SymexpStatus {
  done,
  badSymmetry,  // the group holds no operator
  badModel,     // NV and NA do not describe a model inside the table
  outOfMemory,  // the table could not be grown to hold the copies
};

struct Expansion {
  SymexpStatus status = SymexpStatus::done;
  int32_t NS = 0;  // last entry after the copies (NA when nothing was appended)
};

// symexp: appends one copy of the model (entries NV+1 .. NA) for every centring vector (outer)
// and operator (inner) of the group, each moved by whole cells so that the image of the model's centre lies
// within half a cell of the centre, and prints each copy's chain block. Copy c occupies entries
// NA + c (NA-NV) + 1 .. NA + (c+1)(NA-NV) with OC 3.0, BV 2.0 and chain letter 'a' + c (one
// byte, wrapping after code 255). The table grows when the copies need more than its capacity.
// A group without centring vectors gives no copies. When the group has no operator, the model
// is unusable or the table cannot grow, nothing is printed or appended.
Expansion symexp(suite::AtomTable& t, const suite::SpaceGroup& group, suite::Printer& out);

}  // namespace lattrin
