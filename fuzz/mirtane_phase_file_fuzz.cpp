// Fuzz target: a phase file read into a set list (readPhaseFile), put into canonical form
// (canonicalise) and merged onto reference lists (mergeOntoReference); and the same bytes as
// the lstfile whose " Overall" line gives the set's correlation (readCorrelation). The crystal
// is fixed (P 21 21 21), the resolution limit 1 Å.
#include <cmath>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/mirtane_fuzz.hpp"
#include "mirtane/phase_input.hpp"

namespace {

// (l, k, h) of entry a before or equal to that of entry b.
bool notAfter(const mirtane::SetList& s, size_t a, size_t b) {
  if (s.JL[a] != s.JL[b]) return s.JL[a] < s.JL[b];
  if (s.JK[a] != s.JK[b]) return s.JK[a] < s.JK[b];
  return s.JH[a] <= s.JH[b];
}

// Every entry of the canonical list is its own standard equivalent.
void checkStandard(const mirtane::SetList& s, const fuzz::MirtaneCrystal& c) {
  std::vector<int32_t> H = s.JH, K = s.JK, L = s.JL;
  std::vector<float> P = s.PA;
  mirtane::stanin(s.NCUR, c.group, H, K, L, P);
  FUZZ_CHECK(H == s.JH && K == s.JK && L == s.JL);
}

// The reference list of a cluster run taken from the set, merged with the set itself: every
// entry meets itself.
void checkSelfMerge(const mirtane::SetList& s) {
  mirtane::ReferenceList ref;
  ref.IH = s.JH, ref.IK = s.JK, ref.IL = s.JL;
  ref.FT = s.FA, ref.PT = s.PA;
  ref.resize(s.NCUR);
  mirtane::mergeOntoReference(ref, s);
  FUZZ_CHECK(ref.VA.size() == static_cast<size_t>(s.NCUR));
  for (size_t r = 0; r < ref.VA.size(); ++r) {
    FUZZ_CHECK(std::isnan(s.WA[r]) ? std::isnan(ref.VA[r]) : ref.VA[r] == s.WA[r]);
    FUZZ_CHECK(std::isnan(s.PA[r]) ? std::isnan(ref.VB[r]) : ref.VB[r] == s.PA[r]);
  }
}

// A small fixed reference list: the merge stays inside it whatever the set holds.
void checkFixedMerge(const mirtane::SetList& s) {
  mirtane::ReferenceList ref;
  ref.IH = {2, 0, 1, 3};
  ref.IK = {0, 1, 1, 0};
  ref.IL = {0, 1, 1, 2};
  ref.resize(4);
  mirtane::mergeOntoReference(ref, s);
  FUZZ_CHECK(ref.VA.size() == 4 && ref.VB.size() == 4);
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
  FUZZ_CHECK(static_cast<size_t>(s.NCUR) == s.JH.size() && s.JH.size() == s.PA.size());
  for (int32_t i = 0; i < s.NCUR; ++i) {
    const size_t r = static_cast<size_t>(i);
    const float sq = c.cell.sSquared(s.JH[r], s.JK[r], s.JL[r]);
    FUZZ_CHECK(!(sq > S2LIM));
  }
  mirtane::canonicalise(s.NCUR, c.group, s.JH, s.JK, s.JL, s.FA, s.WA, s.PA);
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
