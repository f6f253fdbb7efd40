// The steps of lattrin's main procedure, in run order.
#pragma once

#include "lattrin/run.hpp"

namespace lattrin {

// rdopts and the command echo; the usage lines when no PDB file name is given.
void readCommandLine(Run& run, int argc, char** argv);
// rdcell: cell, metric and space-group text from the PDB file.
void scanCell(Run& run);
// spagnm and mkcent: operators, lattice code and centring vectors; a symbol the table lacks, or
// a cell that cannot carry a metric, ends the run as a bad PDB file. Then the UnitCell, with
// the matrices of setupf.
void decodeSpaceGroup(Run& run);
// mkgrid, mknet, mapgrd: the contact grid over an asymmetric slab and its symmetry map; a grid
// that cannot be defined ends the run.
void planGrid(Run& run);
// pdbinp: the model's atoms in cell fractions; a file that cannot be loaded ends the run.
void loadAtoms(Run& run);
// mainch in lattrin's compacted form, then locdes: main-chain residues and characteristic V.
void buildMainChain(Run& run);
// intfac: the interface mode, with -i: symmetry copies, CA contacts, symfile (no packfile).
void findInterfaces(Run& run);
// The clash and cis-proline search, or with -c the chain-contact search.
void searchContacts(Run& run);
// wrpack: the packfile, <stem>pack.pdb, with the model as the mode left it.
void writePackfile(Run& run);

}  // namespace lattrin
