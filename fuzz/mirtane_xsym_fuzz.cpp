// Fuzz target: the symmetry-card parser (xsym). The input is the card text.
#include <cmath>

#include "fuzz/fuzz_support.hpp"
#include "mirtane/symmetry_card.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirtane::SymmetryCard R;
  for (int i = 1; i <= 12; ++i) R(i) = -12345.0f;  // every word must be written
  mirtane::xsym(fuzz::asText(data, size), R);
  for (int i = 1; i <= 12; ++i) FUZZ_CHECK(R(i) != -12345.0f);
  if (R(1) == mirtane::kBadCard) return 0;
  for (int i = 1; i <= 12; ++i) FUZZ_CHECK(std::isfinite(R(i)));
  const double det = double{R(1)} * (double{R(5)} * R(9) - double{R(6)} * R(8)) -
                     double{R(2)} * (double{R(4)} * R(9) - double{R(6)} * R(7)) +
                     double{R(3)} * (double{R(4)} * R(8) - double{R(5)} * R(7));
  FUZZ_CHECK(std::fabs(std::fabs(det) - 1.0) <= 0.0101);
  return 0;
}
