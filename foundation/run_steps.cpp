/*
 * Runs the model steps that lattrin and bourvel share, turning each failure into a run end through
 * the noreturn ends of the run frame. scanCellOrEnd must come first: it reads the PDB file whole
 * into model.contents, which loadModelOrEnd then parses into model.atoms before it drops the text.
 * mainChainOrEnd and writeModel work only on the loaded atoms and cell.
 */
#include "foundation/run_steps.hpp"

#include "foundation/cell.hpp"
#include "foundation/elements.hpp"
#include "foundation/pdb_reader.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/text_input.hpp"

namespace suite {
namespace {

constexpr char kTooManyResidues[] =
    "Model too large: its residue blocks need more than 100000 table entries";

}  // namespace

void scanCellOrEnd(ModelRun& model, Printer& out) {
  model.contents = readWholeFile(model.fileName);
  if (model.contents.end != WholeFileEnd::read) wrongCommandLine(model.fileName);
  TextInput lines;
  lines.openText(model.contents.text());
  const CellScan scan = rdcell(lines, model.A, model.D, model.PB, out);
  switch (scan.end) {
    case CellScanEnd::cannotOpen:
    // Each end is noreturn, so no case falls through into the next.
    case CellScanEnd::readFailed: wrongCommandLine(model.fileName);
    case CellScanEnd::unreadableCell:
      readDiagnostic(scan.cellReadFailure, "the cell of the CRYST1 line");
    case CellScanEnd::scanned: break;
  }
  model.crystRecord = scan.crystRecord;
  model.symbolText = scan.symbolText;
  model.cellUsable = scan.cellUsable;
}

void loadModelOrEnd(ModelRun& model, Printer& out) {
  const ElementTable KE = elementTable();
  PdbReaderState reader;
  int32_t JD = 0;
  // NV is reset so that pdbinp fills an empty table.
  model.atoms.NV = 0;
  TextInput lines;
  lines.openText(model.contents.text());
  const PdbLoad load =
      pdbinp(lines, model.fileName, KE, kMaxAtoms, model.PB, model.atoms, JD, reader, out);
  switch (load.end) {
    case PdbLoadEnd::loaded: break;
    case PdbLoadEnd::cannotOpen:
    case PdbLoadEnd::loadFailed: wrongCommandLine(model.fileName);
    case PdbLoadEnd::noUsableCell: badPdbFile();
    case PdbLoadEnd::unreadableCell:
      readDiagnostic(ReadDiagnostic::badField, "bad value \"" + load.badField + "\" in item " +
                                                   std::to_string(load.badItem) +
                                                   " of the cell of the CRYST1 record");
  }
  // Frees the file text, so any later step that needs contents would find it empty.
  model.contents = WholeFile{};  // every later step works on the atoms
}

void mainChainOrEnd(ModelRun& model, MainChainForm form, Printer& out) {
  // locdes runs only when mainch fitted its blocks into kMaxAtoms entries.
  if (!mainch(model.atoms, model.cell, form, kMaxAtoms, out)) fatalEnd(kTooManyResidues);
  locdes(model.atoms, model.cell, kMaxAtoms, model.CV, form == MainChainForm::movedDown, out);
}

void writeModel(const std::string& name, ModelRun& model, std::optional<float> fixedOccupancy) {
  OutputFile file;
  if (!file.open(name)) wrongCommandLine(model.fileName);
  file.line(model.crystRecord);
  AtomTable& atoms = model.atoms;
  // A fixed occupancy replaces every entry's own OC; without it each entry keeps its own value.
  for (int32_t k = 1; k <= atoms.NA; ++k)
    file.line(orthogonalAtomRecord(model.cell, atoms, k, fixedOccupancy.value_or(atoms.OC(k))));
  // A failed commit ends the run too, with the message naming the input PDB file, not the output.
  if (!file.commit()) wrongCommandLine(model.fileName);
}

}  // namespace suite
