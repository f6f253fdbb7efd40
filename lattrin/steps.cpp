#include "lattrin/steps.hpp"

#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/elements.hpp"
#include "foundation/main_chain.hpp"
#include "foundation/pdb_reader.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/space_group.hpp"
#include "lattrin/chain_contacts.hpp"
#include "lattrin/clash_search.hpp"
#include "lattrin/interfaces.hpp"
#include "lattrin/options.hpp"

namespace lattrin {
namespace {

constexpr char kTooManyResidues[] =
    "Model too large: its main-chain residues need more than 100000 table entries";
constexpr char kNoMemoryForCopies[] = "Not enough memory for the symmetry copies of the model";

}  // namespace

void readCommandLine(Run& run, int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine cl = rdopts(arguments, run.out);
  if (!cl.haveFileName) {
    suite::usageEnd({"Command line should be: lattrin filewithpdb.pdb",
                     "Optional flags: -d distance value; -i interfaces; -c chains"});
  }
  run.options = cl.options;
  run.out.line(cl.echoLine);
}

void scanCell(Run& run) {
  const suite::CellScan scan = suite::rdcell(run.options.KT, run.A, run.D, run.PB, run.out);
  switch (scan.end) {
    case suite::CellScanEnd::cannotOpen:
    case suite::CellScanEnd::readFailed: suite::wrongCommandLine(run.options.KT);
    case suite::CellScanEnd::unreadableCell:
      suite::readDiagnostic(scan.cellReadFailure, "the cell of the CRYST1 line");
    case suite::CellScanEnd::scanned: break;
  }
  run.KZ = scan.KZ;
  run.KR = scan.KR;
  run.cellUsable = scan.cellUsable;
}

void decodeSpaceGroup(Run& run) {
  run.LY = -1;
  suite::spagnm(run.KR, run.LY, run.LV, run.A, run.MO);
  suite::Words<12> EP;
  suite::mkcent(run.A, run.LY, run.LV, EP);
  if (run.LY <= 0 || !run.cellUsable) suite::badPdbFile();
  suite::setupf(run.F, run.A);
}

void planGrid(Run& run) {
  const GridPlanResult plan =
      planContactGrid(run.grid, run.F, run.D, run.A, run.LY, run.LV, run.out);
  if (plan.ok()) return;
  printGridFailure(plan, run.out);
  suite::endRun(suite::kStatusFailure);
}

void loadAtoms(Run& run) {
  const suite::ElementTable KE = suite::elementTable();
  suite::PdbReaderState reader;
  int32_t JD = 0;
  run.atoms.NV = 0;
  const suite::PdbLoad load =
      suite::pdbinp(run.options.KT, KE, suite::kMaxAtoms, run.PB, run.atoms, JD, reader, run.out);
  switch (load.end) {
    case suite::PdbLoadEnd::loaded: break;
    case suite::PdbLoadEnd::cannotOpen:
    case suite::PdbLoadEnd::loadFailed: suite::wrongCommandLine(run.options.KT);
    case suite::PdbLoadEnd::noUsableCell: suite::badPdbFile();
    case suite::PdbLoadEnd::unreadableCell:
      suite::readDiagnostic(suite::ReadDiagnostic::badField,
                            "bad value \"" + load.badField + "\" in item " +
                                std::to_string(load.badItem) + " of the cell of the CRYST1 record");
  }
}

void buildMainChain(Run& run) {
  if (!suite::mainch(run.atoms, run.F, suite::MainChainForm::compacted, suite::kMaxAtoms, run.out))
    suite::fatalEnd(kTooManyResidues);
  suite::locdes(run.atoms, run.A, suite::kMaxAtoms, run.CV, false, run.out);
}

void findInterfaces(Run& run) {
  const Options& o = run.options;
  switch (intfac(run.atoms, run.CV, run.A, run.F, run.LY, run.LV, o.RD, o.LIMOCC, run.KZ,
                 suite::outputName(o.KT, "sym"), run.out)) {
    case IntfacStatus::done: suite::endRun(suite::kStatusSuccess);
    case IntfacStatus::symfileNotCreated:
    case IntfacStatus::symfileNotWritten: suite::wrongCommandLine(o.KT);
    case IntfacStatus::outOfMemory: suite::fatalEnd(kNoMemoryForCopies);
    case IntfacStatus::badSymmetry:
    case IntfacStatus::badModel: break;
  }
  suite::fatalEnd("The symmetry copies of the model could not be built");
}

void searchContacts(Run& run) {
  const Options& o = run.options;
  if (o.KC != '+')
    chncon(run.atoms, o.KC, o.RD, run.grid, run.F, run.A, run.LY, run.LV, run.out);
  else
    clashs(run.atoms, o.KC, run.grid, run.F, run.A, run.LY, run.LV, run.out);
}

void writePackfile(Run& run) {
  suite::OutputFile file;
  if (!file.open(suite::outputName(run.options.KT, "pack"))) suite::wrongCommandLine(run.options.KT);
  file.line(run.KZ);
  suite::AtomTable& t = run.atoms;
  for (int32_t k = 1; k <= t.NA; ++k) file.line(suite::orthogonalAtomRecord(run.F, t, k, t.OC(k)));
  if (!file.commit()) suite::wrongCommandLine(run.options.KT);
  suite::endRun(suite::kStatusSuccess);
}

}  // namespace lattrin
