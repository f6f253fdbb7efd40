/*
 * Runs lattrin's stages one at a time on the shared Run, in the order main calls them. The command
 * line gives the options and file name, and the cell and space-group steps build the cell and
 * group that the grid, interface and contact steps read. Each step that can fail ends the run
 * itself with that stage's message.
 */
#include "lattrin/steps.hpp"

#include <new>
#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/run_steps.hpp"
#include "foundation/space_group.hpp"
#include "lattrin/chain_contacts.hpp"
#include "lattrin/clash_search.hpp"
#include "lattrin/interfaces.hpp"
#include "lattrin/options.hpp"

namespace lattrin {
namespace {

constexpr char kNoMemoryForCopies[] = "Not enough memory for the symmetry copies of the model";

}  // namespace

void readCommandLine(Run& run, int argc, char** argv) {
  // argv[0], the program name, is dropped; rdopts reads only the arguments.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine cl = rdopts(arguments, run.out);
  if (!cl.haveFileName) {
    suite::usageEnd({"Command line should be: lattrin filewithpdb.pdb",
                     "Optional flags: -d distance value; -i interfaces; -c chains"});
  }
  run.options = cl.options;
  run.model.fileName = cl.pdbFile;
  run.out.line(cl.echoLine);
}

void scanCell(Run& run) { suite::scanCellOrEnd(run.model, run.out); }

void decodeSpaceGroup(Run& run) {
  suite::ModelRun& m = run.model;
  // -1 fails the LY <= 0 test after mkcent unless spagnm stores a positive lattice code.
  m.LY = -1;
  suite::spagnm(m.symbolText, m.LY, run.LV, m.A, m.MO);
  suite::Words<12> EP;
  suite::mkcent(m.A, m.LY, run.LV, EP);
  if (m.LY <= 0 || !m.cellUsable) suite::badPdbFile();
  run.group = suite::spaceGroupOf(m.A, m.LY, run.LV, m.MO);
  m.cell = suite::unitCellOf(m.A);
}

void planGrid(Run& run) {
  const GridPlanResult plan =
      planContactGrid(run.grid, run.model.D, run.group, run.model.cell, run.out);
  if (plan.ok()) return;
  // An out-of-memory plan is rethrown, so it ends with the same memory message as any failed
  // allocation; other failures print their reason first.
  if (plan.status == GridPlanStatus::outOfMemory) throw std::bad_alloc();  // the memory message
  printGridFailure(plan, run.out);
  suite::endRun(suite::kStatusFailure);
}

void loadAtoms(Run& run) { suite::loadModelOrEnd(run.model, run.out); }

void buildMainChain(Run& run) {
  suite::mainChainOrEnd(run.model, suite::MainChainForm::compacted, run.out);
}

void findInterfaces(Run& run) {
  const Options& o = run.options;
  suite::ModelRun& m = run.model;
  switch (intfac(m.atoms, m.CV, run.group, m.cell, o.RD, o.LIMOCC, m.crystRecord,
                 suite::outputName(m.fileName, "sym"), run.out)) {
    case IntfacStatus::done: return;
    // Symfile failures are reported against the PDB file name and memory failures with their own
    // text; bad symmetry or model reach the general message below.
    case IntfacStatus::symfileNotCreated:
    case IntfacStatus::symfileNotWritten: suite::wrongCommandLine(m.fileName);
    case IntfacStatus::outOfMemory: suite::fatalEnd(kNoMemoryForCopies);
    case IntfacStatus::badSymmetry:
    case IntfacStatus::badModel: break;
  }
  suite::fatalEnd("The symmetry copies of the model could not be built");
}

void searchContacts(Run& run) {
  const Options& o = run.options;
  suite::ModelRun& m = run.model;
  // Any chain letter other than '+' selects the chain-contact search with the -d distance instead
  // of the clash search.
  if (o.KC != '+')
    chncon(m.atoms, o.KC, o.RD, run.grid, run.group, m.cell, run.out);
  else
    clashs(m.atoms, o.KC, run.grid, run.group, m.cell, run.out);
}

void writePackfile(Run& run) {
  suite::writeModel(suite::outputName(run.model.fileName, "pack"), run.model, std::nullopt);
}

}  // namespace lattrin
