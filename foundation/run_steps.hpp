// The steps that lattrin and bourvel run alike on their ModelRun, each with the ends of the run
// frame: the cell pre-scan, the loading of the model, its main chain, and the writing of the
// output PDB file.
#pragma once

#include <optional>
#include <string>

#include "foundation/main_chain.hpp"
#include "foundation/model_run.hpp"
#include "foundation/printer.hpp"

namespace suite {

// Reads the PDB file model.fileName once, whole, into model.text, then rdcell over that text:
// the cell, metric, scale matrix, CRYST1 record and space-group text. A file that cannot be
// opened or read, or one larger than the largest whole file, ends the run through the
// wrong-command-line exit, an unreadable cell with the read diagnostic.
void scanCellOrEnd(ModelRun& model, Printer& out);

// pdbinp of model.text into an empty table; a file that cannot be loaded ends the run (wrong
// command line, bad PDB file for a cell that cannot give fractions, read diagnostic for an
// unreadable CRYST1 field).
void loadModelOrEnd(ModelRun& model, Printer& out);

// mainch in the given form, then locdes (printing the values in bourvel's form); blocks that
// would not fit the table end the run.
void mainChainOrEnd(ModelRun& model, MainChainForm form, Printer& out);

// Writes the output PDB file `name`: the CRYST1 record, then entries 1 .. NA in orthogonal Å
// with their own occupancy or `fixedOccupancy`; replaces an existing file only when complete.
// A file that cannot be written ends with the wrong-command-line exit naming the PDB file.
void writeModel(const std::string& name, ModelRun& model, std::optional<float> fixedOccupancy);

}  // namespace suite
