// Timing aid for mirtane's input (not a test): opens the listfile and pdafile of a family and
// reads every listed phase set with its listing file, standard equivalents, sorts and merge,
// as a run does before its cycles. Prints the sets and reflections read.
// Usage: phase_input_bench STEM (in the family's folder)
#include <cstdio>
#include <string>

#include "mirtane/phase_input.hpp"
#include "mirtane/steps.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: phase_input_bench STEM\n");
    return 1;
  }
  static mirtane::Run run;
  std::string quiet;
  run.out = suite::Printer(&quiet);
  run.settings.KF = argv[1];
  if (!mirtane::validateSwitches(run.settings)) return 1;
  mirtane::opnlst(run);
  mirtane::readCrystal(run);
  mirtane::rdphs(run);
  std::printf("%d sets, %d reference reflections\n", run.NF, run.ref.NREF);
}
