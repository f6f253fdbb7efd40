#include "bourvel/steps.hpp"

#include <string>
#include <vector>

#include "bourvel/arguments.hpp"
#include "foundation/cell.hpp"
#include "foundation/elements.hpp"
#include "foundation/main_chain.hpp"
#include "foundation/pdb_reader.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/space_group.hpp"

namespace bourvel {
namespace {

constexpr char kUsage[] = "Command line should be: bourvel filewithpdb.pdb filewithseq.seq";
constexpr char kTooManyResidues[] =
    "Model too large: its residue blocks need more than 100000 table entries";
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
  const suite::CellScan scan = suite::rdcell(run.KT, run.A, run.D, run.PB, run.out);
  switch (scan.end) {
    case suite::CellScanEnd::cannotOpen:
    case suite::CellScanEnd::readFailed: suite::wrongCommandLine(run.KT);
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
  suite::spagnm(run.KR, run.LY, 0, run.A, run.MO);
  if (run.LY < 1 || !run.cellUsable) suite::badPdbFile();
  suite::setupf(run.F, run.A);
}

void loadAtoms(Run& run) {
  const suite::ElementTable KE = suite::elementTable();
  suite::PdbReaderState reader;
  int32_t JD = 0;
  run.atoms.NV = 0;
  const suite::PdbLoad load =
      suite::pdbinp(run.KT, KE, suite::kMaxAtoms, run.PB, run.atoms, JD, reader, run.out);
  switch (load.end) {
    case suite::PdbLoadEnd::loaded: break;
    case suite::PdbLoadEnd::cannotOpen:
    case suite::PdbLoadEnd::loadFailed: suite::wrongCommandLine(run.KT);
    case suite::PdbLoadEnd::noUsableCell: suite::badPdbFile();
    case suite::PdbLoadEnd::unreadableCell:
      suite::readDiagnostic(suite::ReadDiagnostic::badField,
                            "bad value \"" + load.badField + "\" in item " +
                                std::to_string(load.badItem) + " of the cell of the CRYST1 record");
  }
}

void buildMainChain(Run& run) {
  if (!suite::mainch(run.atoms, run.F, suite::MainChainForm::movedDown, suite::kMaxAtoms, run.out))
    suite::fatalEnd(kTooManyResidues);
  suite::locdes(run.atoms, run.A, suite::kMaxAtoms, run.CV, true, run.out);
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
  suite::OutputFile file;
  if (!file.open(suite::outputName(run.KA, "seq1"))) suite::wrongCommandLine(run.KT);
  file.line(run.KZ);
  suite::AtomTable& t = run.atoms;
  for (int32_t k = 1; k <= t.NA; ++k)
    file.line(suite::orthogonalAtomRecord(run.F, t, k, kThreadfileOccupancy));
  if (!file.commit()) suite::wrongCommandLine(run.KT);
  suite::endRun(suite::kStatusSuccess);
}

}  // namespace bourvel
