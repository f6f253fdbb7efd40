/*
 * The steps of bourvel's run, each working on the shared Run: the command line gives the two file
 * names, then the PDB file's cell and space group, its atoms and main chain, then the sequence is
 * read, threaded onto the model and written out. Each step relies on what the earlier ones left in
 * Run; a failing step ends the run through a suite end call with its own text.
 */
#include "bourvel/steps.hpp"

#include <string>
#include <vector>

#include "bourvel/arguments.hpp"
#include "foundation/cell.hpp"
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
  run.model.fileName = a.pdbFile;
  run.seqFile = a.seqFile;
  run.out.line(a.echoLine);
}

void scanCell(Run& run) { suite::scanCellOrEnd(run.model, run.out); }

void decodeSpaceGroup(Run& run) {
  suite::ModelRun& m = run.model;
  // LY starts at -1, so unless spagnm sets it to 1 or more, the check below ends the run as a bad
  // PDB file.
  m.LY = -1;
  suite::spagnm(m.symbolText, m.LY, 0, m.A, m.MO);
  if (m.LY < 1 || !m.cellUsable) suite::badPdbFile();
  // Reached only with a cell rdcell found usable, so the divisions by sines and the square root of
  // setupf's matrices have a frame to work on.
  m.cell = suite::unitCellOf(m.A);
}

void loadAtoms(Run& run) { suite::loadModelOrEnd(run.model, run.out); }

void buildMainChain(Run& run) {
  suite::mainChainOrEnd(run.model, suite::MainChainForm::movedDown, run.out);
}

void readSequence(Run& run) {
  switch (rdseq(run.seqFile, run.KVQ, run.out)) {
    case SequenceReadEnd::read: break;
    // The PDB file name is the text the exit shows from the cell scan on.
    case SequenceReadEnd::cannotOpen:
    case SequenceReadEnd::readFailed: suite::wrongCommandLine(run.model.fileName);
    case SequenceReadEnd::tooLong: suite::fatalEnd(kSequenceTooLong);
  }
}

void threadSequence(Run& run) {
  const ThreadResult r = thrseq(run.KVQ, run.model.atoms, run.model.CV, run.model.cell, run.out);
  if (r.end == ThreadEnd::noRoom) suite::fatalEnd(kThreadTooLarge);
}

void wrthrd(Run& run) {
  // The threadfile name joins the seqfile's stem and "seq1"; every record gets occupancy 1.
  suite::writeModel(suite::outputName(run.seqFile, "seq1"), run.model, kThreadfileOccupancy);
}

}  // namespace bourvel
