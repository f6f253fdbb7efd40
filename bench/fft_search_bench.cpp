// Times the FFT origin searches on a synthetic P 1 data set: cell 42 x 42 x 89 A, every
// unique reflection to 2 A, thinned to about 12,000 (and the complete list for comparison),
// with sets shifted by random origins and blurred by phase noise.
// Usage: fft_search_bench [RUNS] [SETS]   (medians of RUNS, default 7; a cycle of SETS sets,
// default 32, searched serially and in the split form on suite::threadCount() threads)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/parallel.hpp"
#include "foundation/space_group.hpp"
#include "mirtane/fft_origin_search.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Parallel columns with one entry per reflection, plus one phase column in PA for each shifted
// set, each as long as IH; set(s) pairs PT as reference phases with PA[s] and needs s below
// PA.size().
struct DataSet {
  std::vector<int32_t> IH, IK, IL;
  std::vector<float> ET, PT, FA;
  std::vector<std::vector<float>> PA;  // one phase set per entry
  int32_t NREF() const { return static_cast<int32_t>(IH.size()); }
  mirtane::SetOnReference set(int32_t s) const {
    return {.count = NREF(), .h = IH, .k = IK, .l = IL, .referencePhase = PT,
            .setPhase = PA[static_cast<size_t>(s)], .weight = FA, .e = ET};
  }
};

// Unique P 1 reflections (upper half) of an orthogonal cell to the resolution dmin, each kept
// with probability `keep`.
DataSet makeData(double a, double b, double c, double dmin, double keep, int sets, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  DataSet d;
  // Index limits are the cell edges over dmin: 42 / 2 gives 21 for h and k, and 89 / 2 gives 44
  // for l; the sphere test below trims the box's corners.
  const int hm = static_cast<int>(a / dmin), km = static_cast<int>(b / dmin),
            lm = static_cast<int>(c / dmin);
  const double limit = 1.0 / (dmin * dmin);
  for (int l = 0; l <= lm; ++l)
    for (int k = -km; k <= km; ++k)
      for (int h = -hm; h <= hm; ++h) {
        // Keeps one reflection of each Friedel pair: on l = 0 only k > 0, or k = 0 with h > 0, so
        // 0 0 0 is never kept.
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const double s2 = h * h / (a * a) + k * k / (b * b) + l * l / (c * c);
        // The keep draw happens only inside the sphere; with keep 1.0 the draw, which lies in [0,
        // 1), never exceeds it, so every reflection is kept.
        if (s2 > limit || uniform(rng) > keep) continue;
        d.IH.push_back(h);
        d.IK.push_back(k);
        d.IL.push_back(l);
        d.PT.push_back(360.0f * uniform(rng));
        // Magnitude of two unit Gaussians over the square root of 2, capped at 4.
        d.ET.push_back(std::min(4.0f, std::hypot(gauss(rng), gauss(rng)) / std::sqrt(2.0f)));
        d.FA.push_back(0.3f + 0.7f * uniform(rng));
      }
  for (int s = 0; s < sets; ++s) {
    // Each set gets its own random fractional origin, each coordinate in [0, 1).
    const double sx = uniform(rng), sy = uniform(rng), sz = uniform(rng);
    std::vector<float> pa(d.IH.size());
    for (size_t i = 0; i < pa.size(); ++i) {
      // An origin shift t changes each phase by -360 (h t) degrees; Gaussian noise with a 40
      // degree spread is added.
      const double p = d.PT[i] - 360.0 * (d.IH[i] * sx + d.IK[i] * sy + d.IL[i] * sz) +
                       40.0 * gauss(rng);
      // Wraps into [0, 360): p = -30 gives -30 - 360 * floor(-0.083) = 330.
      pa[i] = static_cast<float>(p - 360.0 * std::floor(p / 360.0));
    }
    d.PA.push_back(pa);
  }
  return d;
}

// CPU time of the calling thread: less disturbed than wall time on a shared machine.
double threadSeconds() {
  // Counts only the calling thread's CPU time, so it is used for the one-set search and not for
  // the parallel split form.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename F>
double medianCpuSeconds(int runs, F&& work) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const double start = threadSeconds();
    work();
    t.push_back(threadSeconds() - start);
  }
  std::sort(t.begin(), t.end());
  // Middle element of the sorted times; for an even count the upper middle. runs is at least 1, so
  // t is never empty.
  return t[t.size() / 2];
}

template <typename F>
double medianSeconds(int runs, F&& work) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    work();
    t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void benchmark(const char* label, const DataSet& d, const suite::SpaceGroup& group,
               suite::OriginClass MO, int runs) {
  using namespace mirtane;
  // The grid is built once here and shared by every search below.
  const FftGrid grid = setfft(group, d.NREF(), d.IH, d.IK, d.IL);
  std::printf("%s: %d reflections, grid %d x %d, %d sections from %.3f to %.3f\n", label,
              d.NREF(), grid.NX, grid.NY, grid.NZ, grid.ZLO, grid.ZHI);
  // Only setfft is timed; its result is thrown away.
  const double tGrid =
      medianSeconds(runs, [&] { (void)setfft(group, d.NREF(), d.IH, d.IK, d.IL); });
  std::printf("  %-44s %9.2f ms\n", "setfft", 1e3 * tGrid);

  for (FftSearchKind kind : {FftSearchKind::plain, FftSearchKind::mapCorrelation}) {
    const char* name = kind == FftSearchKind::plain ? "sxosfft" : "sxosfftcc";
    FftSearchState state;
    mirtane::OriginShift D;
    float worst = 0.0f;
    // A single search in two steps: scan the shifts, then settle them into D, using the state that
    // every search of this kind shares.
    const auto search = [&] {
      const FftScan scan = scanOriginShifts(kind, grid, group, MO, d.set(0));
      D = settleOriginShift(state, scan, d.set(0));
    };
    const double one = medianSeconds(runs, search);
    // The same search is timed twice, first by wall time and then by thread CPU time; D keeps the
    // last run's result.
    const double oneCpu = medianCpuSeconds(runs, search);
    std::printf("  %-44s %9.2f ms   (CPU %.2f ms; wMPD %.1f, margin %.1f, CC %.1f)\n",
                (std::string(name) + ", one set").c_str(), 1e3 * one, 1e3 * oneCpu, D.meanDifference, D.margin,
                D.mapCorrelation);

    const auto sets = static_cast<int32_t>(d.PA.size());
    const double serial = medianSeconds(runs, [&] {
      for (int32_t s = 0; s < sets; ++s) {
        const SetOnReference set = d.set(s);
        // The serial form calls the combined search, which returns the shift in its result; worst
        // takes the largest wMPD over all sets and runs.
        D = (kind == FftSearchKind::plain ? sxosfft : sxosfftcc)(state, grid, group, MO, set).result;
        worst = std::max(worst, D.meanDifference);
      }
    });
    // Sized once outside the timing, so each run only assigns the slots.
    std::vector<FftScan> scans(static_cast<size_t>(sets));
    const double split = medianSeconds(runs, [&] {
      // Each scan writes only its own slot, so the scans run in parallel; settling, which takes
      // the shared state, follows serially in set order.
      suite::parallelFor(sets, [&](int32_t s) {
        scans[static_cast<size_t>(s)] = scanOriginShifts(kind, grid, group, MO, d.set(s));
      });
      for (int32_t s = 0; s < sets; ++s)
        D = settleOriginShift(state, scans[static_cast<size_t>(s)], d.set(s));
    });
    std::printf("  %-44s %9.2f ms   (worst wMPD %.1f)\n",
                (std::string(name) + ", " + std::to_string(sets) + " sets serial").c_str(),
                1e3 * serial, worst);
    std::printf("  %-44s %9.2f ms   (%d threads)\n",
                (std::string(name) + ", " + std::to_string(sets) + " sets split").c_str(),
                1e3 * split, suite::threadCount());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric count reads as 0 and is raised to 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int sets = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
  // Words 2 to 7 of the crystal array hold a, b, c and the three angles.
  suite::CrystalArray A(suite::kCrystalWordsPhases);
  A(2) = 42.0f;
  A(3) = 42.0f;
  A(4) = 89.0f;
  A(5) = A(6) = A(7) = 90.0f;
  std::string symbolField = "P 1";
  // The symbol goes in a blank-padded field of 80 characters.
  symbolField.resize(80, ' ');
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(symbolField, LY, 0, A, MO);
  const suite::SpaceGroup group = suite::spaceGroupOf(A, LY, 0, MO);

  std::printf("median of %d runs\n", runs);
  // Different seeds, 7 and 8, so the complete set does not share the thinned set's random values;
  // keeping 0.29 leaves about 12,000 reflections.
  const DataSet thinned = makeData(42.0, 42.0, 89.0, 2.0, 0.29, sets, 7);
  benchmark("P 1, 42 x 42 x 89 A to 2 A, thinned", thinned, group, MO, runs);
  const DataSet complete = makeData(42.0, 42.0, 89.0, 2.0, 1.0, sets, 8);
  benchmark("P 1, 42 x 42 x 89 A to 2 A, complete", complete, group, MO, runs);
  return 0;
}
