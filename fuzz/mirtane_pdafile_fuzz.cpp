// Fuzz target: mirtane's pdafile reader (rdcrys): cell, metric and space group of the first
// CRYST1 record. The input is the pdafile.
#include <cmath>

#include "fuzz/fuzz_support.hpp"
#include "mirtane/crystal_setup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static suite::CrystalArray A(suite::kCrystalWordsPhases);
  std::fill(A.w.begin(), A.w.end(), 0.0f);
  const fuzz::InputFile file(data, size);
  suite::TextInput pdafile;
  FUZZ_CHECK(pdafile.open(file.name()));
  std::string printed;
  suite::Printer out(&printed);
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
  const auto end = fuzz::untilRunEnd([&] { mirtane::rdcrys(pdafile, A, LY, MO, out); });
  if (end) {
    FUZZ_CHECK(*end != suite::kStatusSuccess);
    return 0;
  }
  // A cell the run carries on with has a finite metric and at least the identity operator.
  for (int32_t i = 2; i <= 19; ++i) FUZZ_CHECK(std::isfinite(A(i)));
  FUZZ_CHECK(LY >= 21);
  FUZZ_CHECK(LY + 11 <= suite::kCrystalWordsPhases);
  FUZZ_CHECK(printed.find(" spacegroup code ") != std::string::npos);
  return 0;
}
