// The part of a run that lattrin and bourvel keep alike: the PDB model file, read once, the
// crystal its CRYST1 and SCALE records give, and the model's atoms with their characteristic V.
// Each program's run owns one and passes it to the shared steps (run_steps).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/atom_table.hpp"
#include "foundation/crystal.hpp"
#include "foundation/space_group.hpp"
#include "foundation/text_input.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace suite {

struct ModelRun {
  std::string fileName;  // the PDB file name as given, trailing blanks dropped
  // The whole PDB file, read once by the cell scan: the scan and the coordinate reader both
  // work on this one reading, so a FIFO or a pipe given by name reads like a file.
  WholeFile contents;
  CrystalArray A{kCrystalWordsModel};
  CellTrig D;
  ScaleMatrix PB;
  AtomTable atoms{kMaxAtoms};
  Column<float> CV{kMaxAtoms};
  std::string crystRecord;  // the cleaned CRYST1 line, first record of every output file
  std::string symbolText;   // the space-group text the cell scan left, decoded by spagnm
  bool cellUsable = false;  // the cell passed the scan's checks and gave a metric
  int32_t LY = -1;          // first word of the last SymOp block; below 1 for an unknown symbol
  OriginClass MO = OriginClass::originFixed;  // space-group class code
  UnitCell cell;            // the cell of A, built once the space group is decoded
};

}  // namespace suite
