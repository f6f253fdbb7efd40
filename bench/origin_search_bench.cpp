// Times the triclinic origin search on one synthetic P 1 phase set: a 42 x 42 x 89 A cell to
// 2 A, reference phases from random point atoms, about 12,000 reflections kept, the set made
// from the reference by a known shift plus 25 degrees of phase noise. Prints the median time of
// several single-thread searches and the reflection terms evaluated per second.
// Usage: origin_search_bench [RUNS]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mirtane/set_on_reference.hpp"
#include "mirtane/origin_shift.hpp"
#include "mirtane/triclinic_origin_search.hpp"

namespace {

// Parallel columns, one entry per reflection; input() pairs PT as the reference phases with PA as
// the set phases.
struct PhaseSet {
  std::vector<int32_t> IH, IK, IL;
  std::vector<float> ET, PA, PT, FA;
  mirtane::SetOnReference input() const {
    return {.count = static_cast<int32_t>(IH.size()), .h = IH, .k = IK, .l = IL,
            .referencePhase = PT, .setPhase = PA, .weight = FA, .e = ET};
  }
};

PhaseSet syntheticSet(int32_t kept) {
  const double a = 42.0, b = 42.0, c = 89.0, resolution = 2.0;
  const double pi = 3.14159265358979323846;
  // A fixed seed, so every run searches the same data.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // 400 point atoms at random fractional positions; the reference phases are their
  // structure-factor phases.
  std::vector<std::array<double, 3>> atoms(400);
  for (auto& x : atoms) x = {unit(rng), unit(rng), unit(rng)};

  // The unique half of the sphere to 2 A, in ascending order of l, then k, then h.
  struct Index {
    int h, k, l;
  };
  std::vector<Index> sphere;
  // hmax also bounds k, since b equals a.
  const int hmax = static_cast<int>(a / resolution), lmax = static_cast<int>(c / resolution);
  for (int l = 0; l <= lmax; ++l)
    for (int k = -hmax; k <= hmax; ++k)
      for (int h = -hmax; h <= hmax; ++h) {
        // Keeps only one reflection of each Friedel pair, and never 0 0 0.
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const double s2 = h * h / (a * a) + k * k / (b * b) + l * l / (c * c);
        if (s2 <= 1.0 / (resolution * resolution)) sphere.push_back({h, k, l});
      }
  // Draws a random subset of kept indices, then sorts it so the kept reflections stay in l, k, h
  // order; a kept count above the sphere size keeps all.
  std::vector<size_t> order(sphere.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  order.resize(std::min(order.size(), static_cast<size_t>(kept)));
  std::sort(order.begin(), order.end());

  const double shift[3] = {0.31, 0.77, 0.13};
  std::normal_distribution<double> noise(0.0, 25.0);
  PhaseSet set;
  for (size_t i : order) {
    const Index& r = sphere[i];
    std::complex<double> F = 0.0;
    // Sum of unit scatterers, exp(2 pi i (h x + k y + l z)) over the atoms.
    for (const auto& x : atoms) F += std::polar(1.0, 2 * pi * (r.h * x[0] + r.k * x[1] + r.l * x[2]));
    // arg lies in (-180, 180] degrees; adding 360 and taking fmod gives [0, 360).
    const double phase = std::fmod(std::arg(F) * 180.0 / pi + 360.0, 360.0);
    // The known shift (0.31, 0.77, 0.13) applied as -360 (h t) degrees, with 25 degrees of
    // Gaussian noise added.
    const double shifted = phase - 360.0 * (r.h * shift[0] + r.k * shift[1] + r.l * shift[2]) +
                           noise(rng);
    set.IH.push_back(r.h), set.IK.push_back(r.k), set.IL.push_back(r.l);
    // Normalised by the square root of the atom count, 20.
    set.ET.push_back(static_cast<float>(std::abs(F) / std::sqrt(atoms.size())));
    set.PT.push_back(static_cast<float>(phase));
    // The inner fmod can be negative; adding 360 and taking fmod again brings it into [0, 360).
    set.PA.push_back(static_cast<float>(std::fmod(std::fmod(shifted, 360.0) + 360.0, 360.0)));
    set.FA.push_back(static_cast<float>(0.3 + 0.7 * unit(rng)));
  }
  return set;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const PhaseSet set = syntheticSet(12000);
  std::printf("P 1, cell 42 x 42 x 89 A, 2 A: %zu reflections\n", set.IH.size());

  mirtane::OriginShift D;
  mirtane::TriclinicWork work;
  // Blocks of 16 trials are run only when the CPU reports AVX-512F; blocks of 8 always run.
  const bool wide = __builtin_cpu_supports("avx512f");
  for (int32_t lanes : {16, 8}) {
    if (lanes == 16 && !wide) continue;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      D = mirtane::OriginShift{};
      const auto start = std::chrono::steady_clock::now();
      // A failed search ends the program with status 1.
      if (!mirtane::triclinicSearch(set.input(), false, D, &work, lanes)) return 1;
      times.push_back(seconds(start));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("fast search, %2d trials per block: median of %d runs %.3f s, %.3g terms/s "
                "(one thread)\n",
                lanes, runs, median, static_cast<double>(work.terms) / median);
  }
  // Trial and term counts are those left in work after the last search.
  std::printf("trials %lld, reflection terms %lld\n", static_cast<long long>(work.trials),
              static_cast<long long>(work.terms));
  std::printf("result: wMPD %.3f, shift %.4f %.4f %.4f\n", D.meanDifference, D.shift[0], D.shift[1], D.shift[2]);

  return 0;
}
