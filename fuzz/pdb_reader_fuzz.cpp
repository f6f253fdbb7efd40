// Fuzz target: the PDB coordinate reader (pdbinp) as both programs call it, through the step
// that ends their run on a file it cannot load, and in its label mode. The input is the PDB file.
#include <cmath>

#include "foundation/elements.hpp"
#include "foundation/pdb_reader.hpp"
#include "foundation/run_steps.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

// A loaded model: entries 1 .. NA within the table, in finite cell fractions.
void checkLoaded(const suite::AtomTable& t) {
  FUZZ_CHECK(t.NA >= 0 && t.NA <= t.capacity());
  for (int32_t i = 1; i <= t.NA; ++i) {
    FUZZ_CHECK(std::isfinite(t.XA(i)) && std::isfinite(t.YA(i)) && std::isfinite(t.ZA(i)));
    FUZZ_CHECK(std::isfinite(t.OC(i)) && std::isfinite(t.BV(i)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static suite::ModelRun model;
  suite::AtomTable& atoms = model.atoms;
  static const suite::ElementTable KE = suite::elementTable();
  const fuzz::InputFile file(data, size);
  std::string printed;
  suite::Printer out(&printed);

  // The programs' load works on the file as the cell scan read it.
  model.fileName = file.name();
  model.contents = suite::readWholeFile(file.name());
  model.PB = suite::ScaleMatrix{};
  const auto end = fuzz::untilRunEnd([&] { suite::loadModelOrEnd(model, out); });
  if (end) FUZZ_CHECK(*end != suite::kStatusSuccess);
  else checkLoaded(atoms);
  const int32_t loaded = end ? -1 : atoms.NA;

  // Label mode: every alternate location, automatic chain letters, the atom label KO.
  suite::ScaleMatrix labelPB;
  suite::PdbReaderState state;
  int32_t JD = 1;
  atoms.NV = 0;
  const suite::PdbLoad load =
      suite::pdbinp(file.name(), KE, suite::kMaxAtoms, labelPB, atoms, JD, state, out);
  if (load.end == suite::PdbLoadEnd::loaded) {
    checkLoaded(atoms);
    // Label mode takes every record the programs' mode takes, and the other conformers too.
    FUZZ_CHECK(loaded >= 0 && atoms.NA >= loaded);
  } else {
    FUZZ_CHECK(atoms.NA == -1);
  }
  FUZZ_CHECK(JD == 0);  // no NCS groups outside mode 0
  return 0;
}
