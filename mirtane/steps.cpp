/*
 * Carries a run through its fixed steps: reading and validating the command line, reading the
 * crystal data into the run's cell and space group, planning the FFT grid, forming E values and
 * printing CPU times. Each step fills fields of the shared Run that later steps read, so
 * planFftGrid needs readCrystal and a filled reference list first.
 */
#include "mirtane/steps.hpp"

#include <optional>
#include <string>
#include <vector>

#include "foundation/run_frame.hpp"
#include "mirtane/crystal_setup.hpp"
#include "mirtane/phase_input.hpp"

namespace mirtane {

RunStart rdswit(int argc, char** argv) {
  suite::Printer out{stdout};
  printBannerAndHelp(out);
  RunStart start;
  sxto(start.tims, 0, processCpuSeconds());
  sxto(start.tims, 1, processCpuSeconds());
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<Settings> settings = validateSwitches(readSwitches(arguments, out));
  // Invalid switches end the run here, before any settings are used.
  if (!settings) suite::fatalEnd(kBadCommandLine);
  start.settings = *settings;
  return start;
}

void readCrystal(Run& run) {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1, LV = 0;
  suite::OriginClass MO = suite::OriginClass::originFixed;
  rdcrys(run.pdafile, A, LY, MO, run.out);
  run.pdafile.close();
  suite::Words<12> EP;
  suite::mkcent(A, LY, LV, EP);  // the group carries the centring vectors of its lattice
  // LV comes from mkcent above, so that call must come first.
  run.group = suite::spaceGroupOf(A, LY, LV, MO);
  run.cell = suite::unitCellOf(A);
}

void planFftGrid(Run& run) {
  const ReferenceList& r = run.ref;
  run.fft = setfft(run.group, r.NREF, r.h, r.k, r.l);
}

void computeEValues(Run& run) { mkeval(run.ref, run.group, run.cell); }

void wrtime(Run& run) {
  // Slot 1, first set at the start, is taken again before the times are printed.
  sxto(run.tims, 1, processCpuSeconds());
  printCpuTimes(run.tims, run.out);
}

}  // namespace mirtane
