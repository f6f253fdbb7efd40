#include "mirtane/steps.hpp"

#include <string>
#include <vector>

#include "foundation/run_frame.hpp"
#include "mirtane/crystal_setup.hpp"
#include "mirtane/phase_input.hpp"

namespace mirtane {

void rdswit(Run& run, int argc, char** argv) {
  printBannerAndHelp(run.out);
  sxto(run.tims, 0, processCpuSeconds());
  sxto(run.tims, 1, processCpuSeconds());
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  run.settings = readSwitches(arguments, run.out);
  if (!validateSwitches(run.settings)) suite::fatalEnd(kBadCommandLine);
}

void readCrystal(Run& run) {
  rdcrys(run.pdafile, run.A, run.LY, run.MO, run.out);
  run.pdafile.close();
}

void planFftGrid(Run& run) {
  const ReferenceList& r = run.ref;
  run.fft = setfft(run.A, run.LY, r.NREF, r.IH, r.IK, r.IL);
}

void computeEValues(Run& run) { mkeval(run.ref, run.A, run.LY); }

void wrtime(Run& run) {
  sxto(run.tims, 1, processCpuSeconds());
  printCpuTimes(run.tims, run.out);
  suite::endRun(suite::kStatusSuccess);
}

}  // namespace mirtane
