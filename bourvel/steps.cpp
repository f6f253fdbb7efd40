#include "bourvel/steps.hpp"

#include <string>
#include <vector>

#include "bourvel/arguments.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/run_steps.hpp"
#include "foundation/space_group.hpp"

namespace bourvel {
namespace {

constexpr char kUsage[] = "Command line should be: bourvel filewithpdb.pdb filewithseq.seq";
constexpr char kSequenceTooLong[] =
    "Sequence too long: the seqfile holds more than 100000 residue codes";
constexpr char kThreadTooLarge[] =
    "Threaded model too large: it needs more than 100000 table entries";
constexpr float kThreadfileOccupancy = 1.0f;  // every record of the threadfile

}  // namespace

void readCommandLine(Run& run, int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const Arguments a = rdargs(arguments);
  switch (a.outcome) {
    case Arguments::Outcome::thirdArgument: suite::wrongCommandLine(a.third);
    case Arguments::Outcome::usage: suite::usageEnd({kUsage});
    case Arguments::Outcome::names: break;
  }
  run.KT = a.KT;
  run.KA = a.KA;
  run.out.line(a.echoLine);
}

void scanCell(Run& run) {
  const suite::CellScan scan = suite::scanCellOrEnd(run.KT, run.A, run.D, run.PB, run.out);
  run.KZ = scan.KZ;
  run.KR = scan.KR;
  run.cellUsable = scan.cellUsable;
}

void decodeSpaceGroup(Run& run) {
  run.LY = -1;
  suite::spagnm(run.KR, run.LY, 0, run.A, run.MO);
  if (run.LY < 1 || !run.cellUsable) suite::badPdbFile();
  suite::setupf(run.F, run.A);
  run.cell = suite::unitCellOf(run.A);
}

void loadAtoms(Run& run) { suite::loadModelOrEnd(run.KT, run.PB, run.atoms, run.out); }

void buildMainChain(Run& run) {
  suite::mainChainOrEnd(run.atoms, run.F, run.cell, run.CV, suite::MainChainForm::movedDown, run.out);
}

void readSequence(Run& run) {
  switch (rdseq(run.KA, run.KVQ, run.out)) {
    case SequenceReadEnd::read: break;
    // The PDB file name is the text the exit shows from the cell scan on.
    case SequenceReadEnd::cannotOpen:
    case SequenceReadEnd::readFailed: suite::wrongCommandLine(run.KT);
    case SequenceReadEnd::tooLong: suite::fatalEnd(kSequenceTooLong);
  }
}

void threadSequence(Run& run) {
  const ThreadResult r = thrseq(run.KVQ, run.atoms, run.CV, run.F, run.out);
  if (r.end == ThreadEnd::noRoom) suite::fatalEnd(kThreadTooLarge);
}

void wrthrd(Run& run) {
  suite::writeModel(suite::outputName(run.KA, "seq1"), run.KT, run.KZ, run.F, run.atoms,
                    kThreadfileOccupancy);
}

}  // namespace bourvel
