// The steps of bourvel's main procedure, in run order.
#pragma once

#include "bourvel/run.hpp"

namespace bourvel {

// rdargs and the command echo; the usage line for fewer than two names, the wrong-command-line
// end for a third.
void readCommandLine(Run& run, int argc, char** argv);
// rdcell: cell, metric, CRYST1 line and space-group text from the PDB file.
void scanCell(Run& run);
// spagnm as a check of the space group; a symbol the table lacks, or a cell that cannot carry a
// metric, ends the run as a bad PDB file. Then the
// UnitCell, with the matrices of setupf.
void decodeSpaceGroup(Run& run);
// pdbinp: the model's atoms in cell fractions; a file that cannot be loaded ends the run.
void loadAtoms(Run& run);
// mainch in bourvel's form (every block kept whole), then locdes with its printed values.
void buildMainChain(Run& run);
// rdseq: the sequence from the seqfile, echoed.
void readSequence(Run& run);
// thrseq: the sequence threaded onto the blocks, side chains built; the model replaced.
void threadSequence(Run& run);
// wrthrd: the threadfile, <seqfile stem>seq1.pdb, with the threaded model.
void wrthrd(Run& run);

}  // namespace bourvel
