// The data of one bourvel run, owned by the main procedure and passed to each step.
#pragma once

#include <string>

#include "bourvel/sequence.hpp"
#include "foundation/model_run.hpp"
#include "foundation/printer.hpp"

namespace bourvel {

struct Run {
  suite::Printer out{stdout};
  suite::ModelRun model;  // the PDB file, its crystal and its atoms
  std::string seqFile;    // the seqfile name, trailing blanks dropped
  SequenceNames KVQ;      // the sequence as residue names; NSEQ is its size
};

}  // namespace bourvel
