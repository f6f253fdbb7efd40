/*
 * Writes the merged cluster phases of a cluster run to a phi file named after the stem and seed
 * position, one fixed-column record per reference reflection. In compare mode it writes nothing. A
 * file that cannot be opened or committed ends the run with failure status.
 */
#include "mirtane/phifile.hpp"

#include "foundation/pdb_writer.hpp"
#include "foundation/record_io.hpp"
#include "foundation/run_frame.hpp"

namespace mirtane {
namespace {

// Reports the file name, then ends the run with failure status, so it never returns.
[[noreturn]] void cannotOpen(Run& run, const std::string& name) {
  run.out.line(" ** Cannot open file " + name + " **");
  run.out.blank();
  suite::endRun(suite::kStatusFailure);
}

}  // namespace

// Example: stem "abc" and seed position 3 give "abc_3.phi".
std::string phifileName(const std::string& stem, int32_t seedPosition) {
  return stem + "_" + std::to_string(seedPosition) + ".phi";
}

// A 37-character record: three 4-wide indices, F in 9 columns (2 decimals), figure of merit in 8
// (4 decimals), phase in 8 (1 decimal).
std::string phiRecord(int32_t h, int32_t k, int32_t l, float F, float fom, float phase) {
  return suite::formatInt(h, 4) + suite::formatInt(k, 4) + suite::formatInt(l, 4) +
         suite::formatFixed(F, 9, 2) + suite::formatFixed(fom, 8, 4) + suite::formatFixed(phase, 8, 1);
}

Phifile wrphi(Run& run, int32_t seedPosition) {
  run.out.blank();
  if (run.compareMode()) return Phifile::noneInCompareMode;
  const std::string name = phifileName(run.settings.stem, seedPosition);
  suite::OutputFile file;
  if (!file.open(name)) cannotOpen(run, name);
  const ReferenceList& r = run.ref;
  const ClusterPhases& c = run.cluster;
  for (size_t i = 0; i < static_cast<size_t>(r.NREF); ++i)
    file.line(phiRecord(r.h[i], r.k[i], r.l[i], r.amplitude[i], c.figureOfMerit[i], c.phase[i]));
  // A failed commit gets the same cannot-open message.
  if (!file.commit()) cannotOpen(run, name);
  run.out.line(suite::formatInt(r.NREF, 6) + " cluster phases written to " + name);
  run.out.blank();
  return Phifile::written;
}

}  // namespace mirtane
