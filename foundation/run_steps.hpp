// The steps that lattrin and bourvel run alike, each with the ends of the run frame: the cell
// pre-scan, the loading of the model, its main chain, and the writing of the output PDB file.
#pragma once

#include <optional>
#include <string>

#include "foundation/atom_table.hpp"
#include "foundation/cell.hpp"
#include "foundation/crystal.hpp"
#include "foundation/main_chain.hpp"
#include "foundation/printer.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace suite {

// rdcell on the PDB file KT; a file that cannot be opened or read ends the run through the
// wrong-command-line exit, an unreadable cell with the read diagnostic.
CellScan scanCellOrEnd(const std::string& KT, CrystalArray& A, CellTrig& D, ScaleMatrix& PB,
                       Printer& out);

// pdbinp of the PDB file KT into an empty table; a file that cannot be loaded ends the run
// (wrong command line, bad PDB file for a cell that cannot give fractions, read diagnostic for
// an unreadable CRYST1 field).
void loadModelOrEnd(const std::string& KT, ScaleMatrix& PB, AtomTable& atoms, Printer& out);

// mainch in the given form, then locdes (printing the values in bourvel's form); blocks that
// would not fit the table end the run.
void mainChainOrEnd(AtomTable& atoms, const CellMatrices& F, const UnitCell& cell,
                    Column<float>& CV, MainChainForm form, Printer& out);

// Writes the output PDB file `name`: KZ, then entries 1 .. NA in orthogonal Å with their own
// occupancy or `fixedOccupancy`; replaces an existing file only when complete. A file that
// cannot be written ends with the wrong-command-line exit naming KT.
void writeModel(const std::string& name, const std::string& KT, const std::string& KZ,
                const CellMatrices& F, AtomTable& atoms, std::optional<float> fixedOccupancy);

}  // namespace suite
