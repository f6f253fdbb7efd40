// Fuzz target: the cell pre-scan of a PDB file (rdcell, with the ends lattrin and bourvel give
// it) and what both programs make of the cell right after it: the space-group decoding, the
// centring vectors and the cell matrices. The input is the PDB file.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/cell.hpp"
#include "foundation/run_steps.hpp"
#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static suite::ModelRun model;
  suite::CrystalArray& A = model.A;
  std::fill(A.w.begin(), A.w.end(), 0.0f);  // as at the start of a program
  const fuzz::InputFile file(data, size);
  model.fileName = file.name();
  std::string printed;
  suite::Printer out(&printed);
  const auto end = fuzz::untilRunEnd([&] { suite::scanCellOrEnd(model, out); });
  if (end) {
    FUZZ_CHECK(*end != suite::kStatusSuccess);
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(model.contents.text() == input);  // the file as the scan read it
  FUZZ_CHECK(model.symbolText.size() == 80);
  FUZZ_CHECK(printed.rfind(" The space group is ", 0) == 0);
  if (!model.cellUsable) return 0;

  // A cell that the programs carry on with has a finite metric and scale matrix.
  for (int i = 2; i <= 19; ++i) FUZZ_CHECK(std::isfinite(A(i)));
  for (int i = 2; i <= 7; ++i) FUZZ_CHECK(std::isfinite(model.D(i)));
  for (int i = 1; i <= 12; ++i) FUZZ_CHECK(std::isfinite(model.PB(i)));

  std::string symbol = model.symbolText;
  int32_t LY = -1, LV = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(symbol, LY, LV, A, MO);
  suite::Words<12> EP;
  suite::mkcent(A, LY, LV, EP);
  if (LY <= 0) return 0;
  const suite::UnitCell cell = suite::unitCellOf(A);
  for (size_t i = 0; i < 6; ++i) {
    FUZZ_CHECK(std::isfinite(cell.toOrthogonal[i]));
    FUZZ_CHECK(std::isfinite(cell.toFractional[i]));
  }
  return 0;
}
