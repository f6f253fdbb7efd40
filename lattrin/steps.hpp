// The steps of lattrin's main procedure, in run order.
#pragma once

#include "lattrin/run.hpp"

namespace lattrin {

// rdopts and the command echo; the usage lines when no PDB file name is given.
void readCommandLine(Run& run, int argc, char** argv);
// rdcell: cell, metric and space-group text from the PDB file.
void scanCell(Run& run);
// The cell matrices; a cell that cannot carry them ends the run as a bad PDB file.
void setUpCell(Run& run);
// wrpack: the packfile, <stem>pack.pdb, with the model as the mode left it; ends the run.
[[noreturn]] void writePackfile(Run& run);

}  // namespace lattrin
