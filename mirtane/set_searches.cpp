#include "mirtane/set_searches.hpp"

#include <new>
#include <optional>
#include <span>

#include "foundation/parallel.hpp"
#include "foundation/run_frame.hpp"
#include "mirtane/direct_origin_search.hpp"
#include "mirtane/fft_origin_search.hpp"

namespace mirtane {
namespace {

template <typename T>
std::span<const T> firstOf(const std::vector<T>& v, int32_t n) {
  return std::span<const T>(v.data(), static_cast<size_t>(n));
}

// The comparison weights of set J: its figures of merit, times E with -e.
void comparisonWeights(const Run& run, int32_t J, std::vector<float>& weights) {
  const int32_t n = run.ref.NREF;
  const float* fom = run.setsOnReference.figuresOfMerit(J);
  weights.assign(fom, fom + n);
  if (run.settings.weightByE)
    for (int32_t i = 0; i < n; ++i)
      weights[static_cast<size_t>(i)] *= run.ref.normalisedE[static_cast<size_t>(i)];
}

// Set J on the reference list, its comparison weights formed in `weights`.
SetOnReference setOnReference(const Run& run, int32_t J, std::vector<float>& weights) {
  comparisonWeights(run, J, weights);
  const ReferenceList& r = run.ref;
  const int32_t n = r.NREF;
  return {.count = n,
          .h = firstOf(r.h, n),
          .k = firstOf(r.k, n),
          .l = firstOf(r.l, n),
          .referencePhase = firstOf(r.phase, n),
          .setPhase = std::span<const float>(run.setsOnReference.phases(J), static_cast<size_t>(n)),
          .weight = firstOf(weights, n),
          .e = firstOf(r.normalisedE, n)};
}

// sxos for every set; work storage that cannot be had ends the run.
void directSearches(const Run& run, std::vector<OriginShift>& results) {
  std::vector<char> storageFailed(results.size(), 0);
  suite::parallelFor(run.NF, [&](int32_t j) {
    thread_local std::vector<float> weights;
    try {
      const std::optional<OriginShift> found = sxos(setOnReference(run, j + 1, weights), run.group);
      if (found) results[static_cast<size_t>(j)] = *found;
      storageFailed[static_cast<size_t>(j)] = !found;
    } catch (const std::bad_alloc&) {
      storageFailed[static_cast<size_t>(j)] = 1;
    }
  });
  for (char failed : storageFailed)
    if (failed) suite::fatalEnd(suite::kNotEnoughMemory);
}

// sxosfft or sxosfftcc for every set: the maps of all sets at once, then, in set order, the
// kept shift that ties each search to the one before it; storage that cannot be had is
// reported and the run goes on.
void fftSearches(Run& run, FftSearchKind kind, suite::OriginClass classCode,
                 std::vector<OriginShift>& results) {
  std::vector<FftScan> scans(results.size());
  suite::parallelFor(run.NF, [&](int32_t j) {
    thread_local std::vector<float> weights;
    FftScan& scan = scans[static_cast<size_t>(j)];
    try {
      scan = scanOriginShifts(kind, run.fft, run.group, classCode,
                              setOnReference(run, j + 1, weights));
    } catch (const std::bad_alloc&) {
      scan.kind = kind;
      scan.status = FftSearchStatus::noWorkStorage;
    }
  });
  FftSearchState& state = kind == FftSearchKind::plain ? run.fftState : run.fftccState;
  std::vector<float> weights;
  for (int32_t J = 1; J <= run.NF; ++J) {
    const FftScan& scan = scans[static_cast<size_t>(J - 1)];
    results[static_cast<size_t>(J - 1)] =
        settleOriginShift(state, scan, setOnReference(run, J, weights));
    if (scan.status == FftSearchStatus::noWorkStorage) {
      run.out.blank();
      run.out.line(kNoWorkStorageMessage);
      run.out.blank();
    }
  }
}

}  // namespace

std::vector<OriginShift> searchEverySet(Run& run, suite::OriginClass classCode) {
  std::vector<OriginShift> results(static_cast<size_t>(run.NF));
  switch (run.settings.originSearch) {
    case OriginSearch::fft: fftSearches(run, FftSearchKind::plain, classCode, results); break;
    case OriginSearch::fftWithMapCorrelation:
      fftSearches(run, FftSearchKind::mapCorrelation, classCode, results);
      break;
    case OriginSearch::direct: directSearches(run, results); break;
  }
  return results;
}

}  // namespace mirtane
