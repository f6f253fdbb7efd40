// Fuzz target: a phase file read into a set list (readPhaseFile), put into canonical form
// (canonicalise) and merged onto reference lists (mergeOntoReference); and the same bytes as
// the lstfile whose " Overall" line gives the set's correlation (readCorrelation). The crystal
// is fixed (P 21 21 21), the resolution limit 1 Å.
#include <cmath>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/mirtane_fuzz.hpp"
#include "mirtane/phase_input.hpp"

namespace {

// (l, k, h) of entry a before or equal to that of entry b.
bool notAfter(const mirtane::SetList& s, size_t a, size_t b) {
  if (s.l[a] != s.l[b]) return s.l[a] < s.l[b];
  if (s.k[a] != s.k[b]) return s.k[a] < s.k[b];
  return s.h[a] <= s.h[b];
}

// Every entry of the canonical list is its own standard equivalent.
void checkStandard(const mirtane::SetList& s, const fuzz::MirtaneCrystal& c) {
  std::vector<int32_t> H = s.h, K = s.k, L = s.l;
  std::vector<float> P = s.phase;
  mirtane::stanin(s.NCUR, c.group, H, K, L, P);
  FUZZ_CHECK(H == s.h && K == s.k && L == s.l);
}

// The reference list of a cluster run taken from the set, merged with the set itself: every
// entry meets itself.
void checkSelfMerge(const mirtane::SetList& s) {
  mirtane::ReferenceList ref;
  ref.h = s.h, ref.k = s.k, ref.l = s.l;
  ref.amplitude = s.amplitude, ref.phase = s.phase;
  ref.resize(s.NCUR);
  std::vector<float> fom(ref.h.size()), phase(ref.h.size());
  mirtane::mergeOntoReference(ref, s, {.figureOfMerit = fom, .phase = phase});
  FUZZ_CHECK(fom.size() == static_cast<size_t>(s.NCUR));
  for (size_t r = 0; r < fom.size(); ++r) {
    FUZZ_CHECK(std::isnan(s.figureOfMerit[r]) ? std::isnan(fom[r]) : fom[r] == s.figureOfMerit[r]);
    FUZZ_CHECK(std::isnan(s.phase[r]) ? std::isnan(phase[r]) : phase[r] == s.phase[r]);
  }
}

// A small fixed reference list: the merge stays inside it whatever the set holds.
void checkFixedMerge(const mirtane::SetList& s) {
  mirtane::ReferenceList ref;
  ref.h = {2, 0, 1, 3};
  ref.k = {0, 1, 1, 0};
  ref.l = {0, 1, 1, 2};
  ref.resize(4);
  std::vector<float> fom(4), phase(4);  // storage of exactly four entries
  mirtane::mergeOntoReference(ref, s, {.figureOfMerit = fom, .phase = phase});
  FUZZ_CHECK(fom.size() == 4 && phase.size() == 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::MirtaneCrystal& c = fuzz::mirtaneCrystal();
  const fuzz::InputFile file(data, size);
  const float S2LIM = 0.25f;

  mirtane::SetList s;
  const auto outcome = mirtane::readPhaseFile(file.name(), c.cell, S2LIM, s);
  FUZZ_CHECK(outcome == mirtane::PhaseFileRead::read);
  FUZZ_CHECK(s.NCUR >= 0 && s.NCUR <= mirtane::LD);
  FUZZ_CHECK(static_cast<size_t>(s.NCUR) == s.h.size() && s.h.size() == s.phase.size());
  for (int32_t i = 0; i < s.NCUR; ++i) {
    const size_t r = static_cast<size_t>(i);
    const float sq = c.cell.sinThetaOverLambdaSquared()(s.h[r], s.k[r], s.l[r]);
    FUZZ_CHECK(!(sq > S2LIM));
  }
  mirtane::canonicalise(s.NCUR, c.group, s.h, s.k, s.l, s.amplitude, s.figureOfMerit, s.phase);
  for (size_t r = 1; r < static_cast<size_t>(s.NCUR); ++r) FUZZ_CHECK(notAfter(s, r - 1, r));
  checkStandard(s, c);
  checkSelfMerge(s);
  checkFixedMerge(s);

  // The same bytes as an lstfile.
  FUZZ_CHECK(std::isfinite(mirtane::readCorrelation(file.name())));
  for (const std::string& line : fuzz::split(fuzz::asText(data, size), '\n'))
    if (const auto cc = mirtane::overallCorrelation(line)) FUZZ_CHECK(std::isfinite(*cc));
  return 0;
}
