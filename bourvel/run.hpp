// The data of one bourvel run, owned by the main procedure and passed to each step.
#pragma once

#include <cstdint>
#include <string>

#include "bourvel/sequence.hpp"
#include "foundation/atom_table.hpp"
#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace bourvel {

struct Run {
  suite::Printer out{stdout};
  std::string KT;  // the PDB file name, trailing blanks dropped
  std::string KA;  // the seqfile name, trailing blanks dropped
  suite::CrystalArray A{suite::kCrystalWordsModel};
  suite::CellMatrices F;
  suite::CellTrig D;
  suite::ScaleMatrix PB;
  suite::AtomTable atoms{suite::kMaxAtoms};
  suite::Column<float> CV{suite::kMaxAtoms};
  SequenceNames KVQ;  // the sequence as residue names; NSEQ is its size
  std::string KZ;     // cleaned CRYST1 line, first record of the threadfile
  std::string KR;     // space-group text left by the cell pre-scan
  bool cellUsable = false;  // the cell passed the pre-scan's checks and gave a metric
  int32_t LY = -1;    // first word of the last SymOp block; below 1 when the symbol is unknown
  int32_t MO = 0;     // space-group class code (read by no later step)
  suite::UnitCell cell;  // cell of the crystal array, built once after spagnm and setupf
};

}  // namespace bourvel
