// The data of one lattrin run, owned by the main procedure and passed to each step.
#pragma once

#include <cstdint>

#include "foundation/model_run.hpp"
#include "foundation/printer.hpp"
#include "foundation/space_group.hpp"
#include "lattrin/contact_grid.hpp"

namespace lattrin {

// Settings from the command line.
struct Options {
  int32_t interfaceFlag = 0;  // -i: interface mode
  char KC = '+';              // -c: chain of the chain-contact search, '+' for none
  float RD = 3.5f;            // -d: contact distance in Å, above zero
  int32_t LIMOCC = 2;         // -m raises the occupancy limit of the symfile writer to 5
};

struct Run {
  suite::Printer out{stdout};
  Options options;
  suite::ModelRun model;  // the PDB file, its crystal and its atoms
  int32_t LV = 0;         // first word of the last centring vector
  // The space group of the crystal array, built once after spagnm and mkcent.
  suite::SpaceGroup group;
  ContactGrid grid;  // labelling grid of the clash and chain-contact searches
};

}  // namespace lattrin
