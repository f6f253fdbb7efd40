// Fuzz target: the fcffile reader of compare mode (rdfcf). The input is the file name.fcf; the
// crystal is fixed (P 21 21 21), the resolution limit 1 Å.
#include <cmath>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/mirtane_fuzz.hpp"
#include "mirtane/phase_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and kept across inputs; each input is written there as name.fcf.
  static const fuzz::ScratchFolder folder;
  const fuzz::MirtaneCrystal& c = fuzz::mirtaneCrystal();
  folder.write("name.fcf", fuzz::asText(data, size));

  mirtane::RunStart start;
  start.settings.stem = folder.path() + "/name";
  start.settings.compareWithFcf = true;
  start.settings.resolution = 1.0f;
  // The s² at the 1 Å limit: 1 / (4 · 1²) = 0.25.
  start.settings.largestS2 = 0.25f;
  mirtane::Run run(start);
  std::string printed;
  run.out = suite::Printer(&printed);
  run.group = c.group;
  run.cell = c.cell;
  const auto end = fuzz::untilRunEnd([&] { mirtane::rdfcf(run); });
  if (end) {
    // A run that ends inside rdfcf must end with the failure status.
    FUZZ_CHECK(*end == suite::kStatusFailure);
    return 0;
  }
  const mirtane::ReferenceList& r = run.ref;
  // A read that returns normally holds 1 to LD reflections, with one normalised E per index.
  FUZZ_CHECK(r.NREF >= 1 && r.NREF <= mirtane::LD);
  FUZZ_CHECK(r.h.size() == static_cast<size_t>(r.NREF) && r.normalisedE.size() == r.h.size());
  for (const float F : r.amplitude) FUZZ_CHECK(std::isfinite(F) && F >= 0.0f);
  // The list must be sorted by l, then k, then h: (1,0,0) comes before (0,1,0) since k is 0 < 1;
  // equal indices pass.
  for (size_t i = 1; i < r.h.size(); ++i) {
    const bool ordered = r.l[i - 1] != r.l[i]   ? r.l[i - 1] < r.l[i]
                         : r.k[i - 1] != r.k[i] ? r.k[i - 1] < r.k[i]
                                                  : r.h[i - 1] <= r.h[i];
    FUZZ_CHECK(ordered);
  }
  return 0;
}
