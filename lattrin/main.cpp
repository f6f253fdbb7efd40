// lattrin: packing analysis of a protein model in its crystal.
#include "foundation/run_frame.hpp"
#include "lattrin/steps.hpp"

int main(int argc, char** argv) {
  suite::startRunWithFloatingPointStop();
  return suite::runToEnd([&] {
    static lattrin::Run run;
    lattrin::readCommandLine(run, argc, argv);
    lattrin::scanCell(run);
    lattrin::decodeSpaceGroup(run);
    lattrin::planGrid(run);
    lattrin::loadAtoms(run);
    lattrin::buildMainChain(run);
    // With -i the run ends after the interface mode: returning here skips the clash or
    // chain-contact search and the packfile, so only the symfile is written.
    if (run.options.interfaceFlag == 1) {
      lattrin::findInterfaces(run);
      return;
    }
    lattrin::searchContacts(run);
    lattrin::writePackfile(run);
  });
}
