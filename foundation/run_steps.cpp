#include "foundation/run_steps.hpp"

#include "foundation/elements.hpp"
#include "foundation/pdb_reader.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/run_frame.hpp"

namespace suite {
namespace {

constexpr char kTooManyResidues[] =
    "Model too large: its residue blocks need more than 100000 table entries";

}  // namespace

CellScan scanCellOrEnd(const std::string& KT, CrystalArray& A, CellTrig& D, ScaleMatrix& PB,
                       Printer& out) {
  const CellScan scan = rdcell(KT, A, D, PB, out);
  switch (scan.end) {
    case CellScanEnd::cannotOpen:
    case CellScanEnd::readFailed: wrongCommandLine(KT);
    case CellScanEnd::unreadableCell:
      readDiagnostic(scan.cellReadFailure, "the cell of the CRYST1 line");
    case CellScanEnd::scanned: break;
  }
  return scan;
}

void loadModelOrEnd(const std::string& KT, ScaleMatrix& PB, AtomTable& atoms, Printer& out) {
  const ElementTable KE = elementTable();
  PdbReaderState reader;
  int32_t JD = 0;
  atoms.NV = 0;
  const PdbLoad load = pdbinp(KT, KE, kMaxAtoms, PB, atoms, JD, reader, out);
  switch (load.end) {
    case PdbLoadEnd::loaded: break;
    case PdbLoadEnd::cannotOpen:
    case PdbLoadEnd::loadFailed: wrongCommandLine(KT);
    case PdbLoadEnd::noUsableCell: badPdbFile();
    case PdbLoadEnd::unreadableCell:
      readDiagnostic(ReadDiagnostic::badField, "bad value \"" + load.badField + "\" in item " +
                                                   std::to_string(load.badItem) +
                                                   " of the cell of the CRYST1 record");
  }
}

void mainChainOrEnd(AtomTable& atoms, const CellMatrices& F, const UnitCell& cell,
                    Column<float>& CV, MainChainForm form, Printer& out) {
  if (!mainch(atoms, F, form, kMaxAtoms, out)) fatalEnd(kTooManyResidues);
  locdes(atoms, cell, kMaxAtoms, CV, form == MainChainForm::movedDown, out);
}

void writeModel(const std::string& name, const std::string& KT, const std::string& KZ,
                const CellMatrices& F, AtomTable& atoms, std::optional<float> fixedOccupancy) {
  OutputFile file;
  if (!file.open(name)) wrongCommandLine(KT);
  file.line(KZ);
  for (int32_t k = 1; k <= atoms.NA; ++k)
    file.line(orthogonalAtomRecord(F, atoms, k, fixedOccupancy.value_or(atoms.OC(k))));
  if (!file.commit()) wrongCommandLine(KT);
}

}  // namespace suite
