// mirtane: compares trial phase sets of one crystal, finds their origin shifts, ranks and
// clusters them and writes the merged cluster phases.
#include "foundation/run_frame.hpp"
#include "mirtane/cluster_cycles.hpp"
#include "mirtane/phase_input.hpp"
#include "mirtane/phifile.hpp"
#include "mirtane/steps.hpp"

int main(int argc, char** argv) {
  suite::startRun();
  return suite::runToEnd([&] {
    static mirtane::Run run(mirtane::rdswit(argc, argv));
    mirtane::opnlst(run);
    mirtane::readCrystal(run);
    mirtane::rdfcf(run);
    mirtane::rdphs(run);
    mirtane::planFftGrid(run);
    mirtane::computeEValues(run);
    const int32_t seedPosition = mirtane::clustr(run, mirtane::pkseed(run));
    // Compare mode ends after the cluster table: no phifile, no CPU-time block.
    if (mirtane::wrphi(run, seedPosition) == mirtane::Phifile::written) mirtane::wrtime(run);
  });
}
