#include "mirtane/set_searches.hpp"

#include <new>
#include <span>

#include "foundation/parallel.hpp"
#include "foundation/run_frame.hpp"
#include "mirtane/direct_origin_search.hpp"
#include "mirtane/fft_origin_search.hpp"
#include "mirtane/phase_input.hpp"

namespace mirtane {
namespace {

// The reference list and one set on it, as every search reads them.
struct SetOnReference {
  int32_t NREF;
  std::span<const int32_t> IH, IK, IL;
  std::span<const float> ET, PT, PA, FA;
};

template <typename T>
std::span<const T> firstOf(const std::vector<T>& v, int32_t n) {
  return std::span<const T>(v.data(), static_cast<size_t>(n));
}

// The comparison weights of set J: its figures of merit, times E with -e.
void comparisonWeights(const Run& run, int32_t J, std::vector<float>& FA) {
  const int32_t n = run.ref.NREF;
  const float* E = run.table.columnE(J);
  FA.assign(E, E + n);
  if (run.settings.EWGT)
    for (int32_t i = 0; i < n; ++i) FA[static_cast<size_t>(i)] *= run.ref.ET[static_cast<size_t>(i)];
}

// Set J on the reference list, its comparison weights formed in FA.
SetOnReference setOnReference(const Run& run, int32_t J, std::vector<float>& FA) {
  comparisonWeights(run, J, FA);
  const ReferenceList& r = run.ref;
  const int32_t n = r.NREF;
  return {n,
          firstOf(r.IH, n),
          firstOf(r.IK, n),
          firstOf(r.IL, n),
          firstOf(r.ET, n),
          firstOf(r.PT, n),
          std::span<const float>(run.table.columnF(J), static_cast<size_t>(n)),
          firstOf(FA, n)};
}

// sxos for every set; work storage that cannot be had ends the run.
void directSearches(const Run& run, std::vector<OriginSearchResult>& results) {
  std::vector<char> storageFailed(results.size(), 0);
  suite::parallelFor(run.NF, [&](int32_t j) {
    thread_local std::vector<float> FA;
    OriginSearchResult& D = results[static_cast<size_t>(j)];
    try {
      const SetOnReference s = setOnReference(run, j + 1, FA);
      storageFailed[static_cast<size_t>(j)] =
          !sxos(s.NREF, run.LY, s.IH, s.IK, s.IL, s.ET, s.PA, s.PT, s.FA, run.A, D);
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
void fftSearches(Run& run, FftSearchKind kind, std::vector<OriginSearchResult>& results) {
  std::vector<FftScan> scans(results.size());
  suite::parallelFor(run.NF, [&](int32_t j) {
    thread_local std::vector<float> FA;
    FftScan& scan = scans[static_cast<size_t>(j)];
    try {
      const SetOnReference s = setOnReference(run, j + 1, FA);
      scan = scanOriginShifts(kind, run.fft, run.A, s.NREF, run.LY, run.MO, s.IH, s.IK, s.IL, s.ET,
                              s.PT, s.PA, s.FA);
    } catch (const std::bad_alloc&) {
      scan.kind = kind;
      scan.status = FftSearchStatus::noWorkStorage;
    }
  });
  FftSearchState& state = kind == FftSearchKind::plain ? run.fftState : run.fftccState;
  std::vector<float> FA;
  for (int32_t J = 1; J <= run.NF; ++J) {
    const SetOnReference s = setOnReference(run, J, FA);
    const FftSearchStatus status =
        settleOriginShift(state, scans[static_cast<size_t>(J - 1)], s.NREF, s.IH, s.IK, s.IL, s.ET,
                          s.PT, s.PA, s.FA, results[static_cast<size_t>(J - 1)]);
    if (status == FftSearchStatus::noWorkStorage) {
      run.out.blank();
      run.out.line(kNoWorkStorageMessage);
      run.out.blank();
    }
  }
}

}  // namespace

std::vector<OriginSearchResult> searchEverySet(Run& run) {
  std::vector<OriginSearchResult> results(static_cast<size_t>(run.NF));
  for (OriginSearchResult& D : results) clearForSearch(D);
  switch (run.settings.OSMODE) {
    case 1: fftSearches(run, FftSearchKind::plain, results); break;
    case -1: fftSearches(run, FftSearchKind::mapCorrelation, results); break;
    default: directSearches(run, results); break;
  }
  return results;
}

}  // namespace mirtane
