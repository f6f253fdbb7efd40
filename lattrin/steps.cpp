#include "lattrin/steps.hpp"

#include <new>
#include <string>
#include <vector>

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
  const suite::CellScan scan = suite::scanCellOrEnd(run.options.KT, run.A, run.D, run.PB, run.out);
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
  run.group = suite::spaceGroupOf(run.A, run.LY, run.LV, run.MO);
  run.cell = suite::unitCellOf(run.A);
}

void planGrid(Run& run) {
  const GridPlanResult plan =
      planContactGrid(run.grid, run.F, run.D, run.group, run.cell, run.out);
  if (plan.ok()) return;
  if (plan.status == GridPlanStatus::outOfMemory) throw std::bad_alloc();  // the memory message
  printGridFailure(plan, run.out);
  suite::endRun(suite::kStatusFailure);
}

void loadAtoms(Run& run) { suite::loadModelOrEnd(run.options.KT, run.PB, run.atoms, run.out); }

void buildMainChain(Run& run) {
  suite::mainChainOrEnd(run.atoms, run.F, run.cell, run.CV, suite::MainChainForm::compacted, run.out);
}

void findInterfaces(Run& run) {
  const Options& o = run.options;
  switch (intfac(run.atoms, run.CV, run.group, run.cell, run.F, o.RD, o.LIMOCC, run.KZ,
                 suite::outputName(o.KT, "sym"), run.out)) {
    case IntfacStatus::done: return;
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
    chncon(run.atoms, o.KC, o.RD, run.grid, run.F, run.group, run.cell, run.out);
  else
    clashs(run.atoms, o.KC, run.grid, run.F, run.group, run.cell, run.out);
}

void writePackfile(Run& run) {
  suite::writeModel(suite::outputName(run.options.KT, "pack"), run.options.KT, run.KZ, run.F,
                    run.atoms, std::nullopt);
}

}  // namespace lattrin
