#include "mirtane/cluster_cycles.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/angle_constants.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "mirtane/set_searches.hpp"

namespace mirtane {
namespace {

// The header of a cycle's cluster table (the delta is U+2206 in UTF-8).
constexpr char kTableHeader[] =
    "      N   CC(PDB)  wMPD    \u2206MPD   CCMAP  ShiftX ShiftY' ShiftZ  File";

// The reference becomes set J: its phases the reference phases, its figures of merit the
// cluster figures of merit (kept should a cycle find no member).
void takeReferenceFromSet(Run& run, int32_t J) {
  const size_t n = static_cast<size_t>(run.ref.NREF);
  std::copy_n(run.setsOnReference.phases(J), n, run.ref.phase.begin());
  std::copy_n(run.setsOnReference.figuresOfMerit(J), n, run.cluster.figureOfMerit.begin());
}

// orisch: the origin search of every set, its results in the statistics, and the shift added
// to the set's stored phases whatever the search found.
void orisch(Run& run, suite::OriginClass classCode) {
  const std::vector<OriginShift> results = searchEverySet(run, classCode);
  for (int32_t J = 1; J <= run.NF; ++J) {
    const OriginShift& found = results[static_cast<size_t>(J - 1)];
    run.phaseSets.set(J).lastSearch = found;
    shiftPhases(run.ref, found.shift[0], found.shift[1], found.shift[2],
                run.setsOnReference.phases(J));
  }
}

// The weighted mean phase difference of the last search of set J.
float meanDifferenceOf(const PhaseSets& sets, int32_t J) {
  return sets.set(J).lastSearch.meanDifference;
}

// rnkset: orders the sets from the seed position on by phase difference, best first, when
// some set after the seed lies within the tolerance.
void rnkset(Run& run, int32_t seedPosition) {
  PhaseSets& sets = run.phaseSets;
  const float tolerance = run.settings.phaseTolerance;
  bool anyWithin = false;
  for (int32_t p = seedPosition + 1; p <= run.NF; ++p)
    anyWithin = anyWithin || sets.at(p).lastSearch.meanDifference <= tolerance;
  if (seedPosition >= run.NF || !anyWithin) return;
  combSort(sets.order, std::max(seedPosition, 1), run.NF, [&sets](int32_t a, int32_t b) {
    return meanDifferenceOf(sets, b) < meanDifferenceOf(sets, a);
  });
}

// A row of the cluster table: position p, the set's correlation from its listing, its last
// search (wMPD, its margin, map correlation, shift) and its file.
std::string tableRow(const PhaseSetRecord& set, int32_t p) {
  const OriginShift& found = set.lastSearch;
  return suite::formatInt(p, 7) + suite::formatFixed(set.listingCorrelation, 7, 2) + " " +
         suite::formatFixed(found.meanDifference, 8, 1) + suite::formatFixed(found.margin, 8, 1) +
         suite::formatFixed(found.mapCorrelation, 8, 2) + suite::formatFixed(found.shift[0], 7, 3) +
         suite::formatFixed(found.shift[1], 7, 3) + suite::formatFixed(found.shift[2], 7, 3) +
         "   " + std::string(suite::trimmed(set.fileLine));
}

// Adds member J at position p to the cluster sums and sets the cluster phases and figures of
// merit from them; a reflection whose merged figure of merit is negligible takes the member's
// phase.
void addMember(Run& run, int32_t p, int32_t J) {
  ClusterPhases& c = run.cluster;
  const float* fom = run.setsOnReference.figuresOfMerit(J);
  const float* phase = run.setsOnReference.phases(J);
  const float positionWeight = std::sqrt(1.0f / static_cast<float>(p));
  for (size_t i = 0; i < static_cast<size_t>(run.ref.NREF); ++i) {
    c.phase[i] = phase[i];
    c.cosineSum[i] += fom[i] * std::cos(c.phase[i] * suite::kDegToRad);
    c.sineSum[i] += fom[i] * std::sin(c.phase[i] * suite::kDegToRad);
    const float length = std::sqrt(c.cosineSum[i] * c.cosineSum[i] + c.sineSum[i] * c.sineSum[i]);
    c.figureOfMerit[i] = std::min(1.0f, length * positionWeight);
    if (c.figureOfMerit[i] > 0.0001f)
      c.phase[i] =
          std::fmod(std::atan2(c.sineSum[i], c.cosineSum[i]) * suite::kRadToDeg + 720.0f, 360.0f);
  }
}

// mrgclu: the members of the cluster, from the seed position on, merged into the cluster
// phases, one table row each; the cluster phases become the next reference. Without a member
// the reference and the cluster figures of merit stay as they were.
int32_t mrgclu(Run& run, int32_t seedPosition) {
  ReferenceList& r = run.ref;
  ClusterPhases& cluster = run.cluster;
  std::fill(cluster.cosineSum.begin(), cluster.cosineSum.end(), 0.0f);
  std::fill(cluster.sineSum.begin(), cluster.sineSum.end(), 0.0f);
  run.out.blank();
  run.out.line(kTableHeader);
  std::copy(r.phase.begin(), r.phase.end(), cluster.phase.begin());
  int32_t NMEMB = 0;
  const PhaseSets& sets = run.phaseSets;
  for (int32_t p = std::max(seedPosition, 1); p <= run.NF; ++p) {
    const int32_t J = sets.order(p);
    if (!(meanDifferenceOf(sets, J) <= run.settings.phaseTolerance || p == 1)) continue;
    ++NMEMB;
    addMember(run, p, J);
    run.out.line(tableRow(sets.set(J), p));
  }
  std::copy(cluster.phase.begin(), cluster.phase.end(), r.phase.begin());
  return NMEMB;
}

// nxtcyc: the next cycle, a restart from the next seed, or the end (false).
bool nxtcyc(Run& run, int32_t& ICYC, int32_t NMEMB, CycleState& state) {
  const int32_t lastCycle = run.compareMode() ? 1 : run.settings.cycles;
  if (ICYC == lastCycle) return false;
  if (NMEMB >= 2) {
    ++ICYC;
    return true;
  }
  if (state.seedPosition <= 0) return false;
  ++state.seedPosition;
  if (state.seedPosition >= run.NF) return false;
  takeReferenceFromSet(run, run.phaseSets.order(state.seedPosition));
  ICYC = 1;
  return true;
}

}  // namespace

void combSort(suite::Column<int32_t>& IN, int32_t LO, int32_t NF,
              const std::function<bool(int32_t, int32_t)>& outOfOrder) {
  int32_t gap = NF;
  bool exchanged = true;
  while (gap > 1 || exchanged) {
    gap = static_cast<int32_t>(static_cast<float>(gap) / 1.3f);
    if (gap <= 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    exchanged = false;
    for (int32_t i = LO; i <= NF - gap; ++i) {
      if (!outOfOrder(IN(i), IN(i + gap))) continue;
      std::swap(IN(i), IN(i + gap));
      exchanged = true;
    }
  }
}

CycleState pkseed(Run& run) {
  run.cluster.reset(static_cast<size_t>(run.ref.NREF));
  // Compare mode has no seed; a seed position beyond the sets read is the last set.
  const CycleState start{
      .seedPosition = run.compareMode() ? 0 : std::min(run.settings.seedPosition, run.NF),
      .classCode = run.group.classCode};
  if (start.seedPosition == 0) {
    if (run.NF >= 1)
      std::copy_n(run.setsOnReference.figuresOfMerit(1), run.ref.NREF,
                  run.cluster.figureOfMerit.begin());
    return start;
  }
  PhaseSets& sets = run.phaseSets;
  combSort(sets.order, 1, run.NF, [&sets](int32_t a, int32_t b) {
    return sets.set(a).listingCorrelation < sets.set(b).listingCorrelation;
  });
  takeReferenceFromSet(run, sets.order(start.seedPosition));
  return start;
}

void shiftPhases(const ReferenceList& ref, float x, float y, float z, float* phases) {
  for (size_t i = 0; i < static_cast<size_t>(ref.NREF); ++i) {
    const float p = static_cast<float>(ref.h[i]) * x + static_cast<float>(ref.k[i]) * y +
                    static_cast<float>(ref.l[i]) * z;
    phases[i] = std::fmod(360.0f * (p - std::trunc(p)) + 720.0f + phases[i], 360.0f);
  }
}

int32_t clustr(Run& run, CycleState state) {
  int32_t ICYC = 1;
  do {
    run.out.blank();
    run.out.blank();
    run.out.line(" Cluster analysis cycle" + suite::formatInt(ICYC, 4));
    orisch(run, state.classCode);
    if (run.settings.sameOriginAfterFirstCycle && state.seedPosition == 0)
      state.classCode = suite::OriginClass::originFixed;
    rnkset(run, state.seedPosition);
  } while (nxtcyc(run, ICYC, mrgclu(run, state.seedPosition), state));
  return state.seedPosition;
}

}  // namespace mirtane
