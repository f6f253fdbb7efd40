// Timing aid for mirtane's input (not a test): opens the listfile and pdafile of a family and
// reads every listed phase set with its listing file, standard equivalents, sorts and merge,
// as a run does before its cycles. Prints the sets and reflections read.
// Usage: phase_input_bench STEM (in the family's folder)
#include <cstdio>
#include <optional>
#include <string>

#include "mirtane/phase_input.hpp"
#include "mirtane/steps.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: phase_input_bench STEM\n");
    return 1;
  }
  mirtane::RunStart start;
  start.settings.stem = argv[1];
  const std::optional<mirtane::Settings> settings = mirtane::validateSwitches(start.settings);
  if (!settings) return 1;
  start.settings = *settings;
  static mirtane::Run run(start);
  std::string quiet;
  run.out = suite::Printer(&quiet);
  mirtane::opnlst(run);
  mirtane::readCrystal(run);
  mirtane::rdphs(run);
  std::printf("%d sets, %d reference reflections\n", run.NF, run.ref.NREF);
}
