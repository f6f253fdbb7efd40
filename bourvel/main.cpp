// bourvel: threads a sequence onto the main chain of a protein model and builds its side chains.
#include "bourvel/steps.hpp"
#include "foundation/run_frame.hpp"

int main(int argc, char** argv) {
  suite::startRun();
  return suite::runToEnd([&] {
    static bourvel::Run run;
    bourvel::readCommandLine(run, argc, argv);
    bourvel::scanCell(run);
    bourvel::decodeSpaceGroup(run);
    bourvel::loadAtoms(run);
    bourvel::buildMainChain(run);
    bourvel::readSequence(run);
    bourvel::threadSequence(run);
    bourvel::wrthrd(run);
  });
}
