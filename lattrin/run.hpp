// The data of one lattrin run, owned by the main procedure and passed to each step.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/atom_table.hpp"
#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"
#include "lattrin/contact_grid.hpp"

namespace lattrin {

// Settings from the command line.
struct Options {
  int32_t interfaceFlag = 0;  // -i: interface mode
  char KC = '+';              // -c: chain of the chain-contact search, '+' for none
  float RD = 3.5f;            // -d: contact distance in Å
  int32_t LIMOCC = 2;         // -m raises the occupancy limit of the symfile writer to 5
  std::string KT;             // the PDB file name, trailing blanks dropped
};

struct Run {
  suite::Printer out{stdout};
  Options options;
  suite::CrystalArray A{suite::kCrystalWordsModel};
  suite::CellMatrices F;
  suite::CellTrig D;
  suite::ScaleMatrix PB;
  suite::AtomTable atoms{suite::kMaxAtoms};
  suite::Column<float> CV{suite::kMaxAtoms};
  std::string KZ;   // cleaned CRYST1 line, first record of every output file
  std::string KR;   // space-group text left by the cell pre-scan
  bool cellUsable = false;  // the cell passed the pre-scan's checks and gave a metric
  int32_t LY = -1;  // first word of the last SymOp block
  int32_t LV = 0;   // first word of the last centring vector
  int32_t MO = 0;   // space-group class code
  // Cell and space group of the crystal array, built once after spagnm, mkcent and setupf.
  suite::UnitCell cell;
  suite::SpaceGroup group;
  ContactGrid grid;  // labelling grid of the clash and chain-contact searches
};

}  // namespace lattrin
