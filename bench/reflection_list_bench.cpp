// Timing aid for mirtane's reflection lists (not a test): standard equivalents and the three
// sort passes over 100 phase sets of 30,000 reflections in groups of 1 to 24 operators, and
// over one list of a million entries. Prints a table of median CPU times.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/space_group.hpp"
#include "mirtane/reflection_list.hpp"

namespace {

suite::SpaceGroup decoded(const char* symbol, float gamma) {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  A(6) = 90.0f;
  A(7) = gamma;
  std::string symbolField = symbol;
  symbolField.resize(suite::kSymbolFieldWidth, ' ');
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(symbolField, LY, 0, A, MO);
  return suite::spaceGroupOf(A, LY, 0, MO);
}

// n reflections with indices up to `spread` in any order and sign, as a phase file holds them.
mirtane::SetList randomSet(int32_t n, int spread, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> index(-spread, spread);
  std::uniform_real_distribution<float> phase(0.0f, 360.0f);
  mirtane::SetList s;
  s.resize(n);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    s.h[i] = index(rng);
    s.k[i] = index(rng);
    s.l[i] = index(rng);
    s.amplitude[i] = 100.0f;
    s.figureOfMerit[i] = 0.5f;
    s.phase[i] = phase(rng);
  }
  return s;
}

// CPU time of this thread: the machine may be shared, and the work runs on one thread.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double seconds(double since) { return cpuNow() - since; }

template <typename Work>
double median(int runs, Work work) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) t.push_back(work());
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  struct Group {
    const char* symbol;
    float gamma;
  };
  const Group groups[] = {{"P 1", 90}, {"P 21 21 21", 90}, {"P 61 2 2", 120}, {"F 4 3 2", 90}};
  std::vector<mirtane::SetList> sets;
  for (unsigned f = 0; f < 100; ++f) sets.push_back(randomSet(30000, 40, f + 1));

  std::printf("%-44s %10s\n", "work", "seconds");
  for (const Group& g : groups) {
    const suite::SpaceGroup group = decoded(g.symbol, g.gamma);
    // Each set is copied into the reader's list just before its turn, so that it is in the
    // caches as a set just read would be; only the canonicalising is timed.
    mirtane::SortWork sortWork;
    mirtane::SetList list;
    const double t = median(5, [&] {
      double total = 0.0;
      for (const auto& s : sets) {
        list = s;
        const double start = cpuNow();
        mirtane::canonicalise(list.NCUR, group, list.h, list.k, list.l, list.amplitude,
                              list.figureOfMerit, list.phase, sortWork);
        total += seconds(start);
      }
      return total;
    });
    std::printf("100 x 30,000 canonicalised, %-16s %10.4f\n", g.symbol, t);
    const double ts = median(5, [&] {
      double total = 0.0;
      for (const auto& s : sets) {
        list = s;
        const double start = cpuNow();
        mirtane::stanin(list.NCUR, group, list.h, list.k, list.l, list.phase);
        total += seconds(start);
      }
      return total;
    });
    std::printf("100 x 30,000 stanin only, %-18s %10.4f\n", g.symbol, ts);
    const double tf = median(5, [&] {
      double total = 0.0;
      for (const auto& s : sets) {
        list = s;
        const double start = cpuNow();
        mirtane::canonicalise(list.NCUR, group, list.h, list.k, list.l, list.amplitude,
                              list.figureOfMerit, list.phase);
        total += seconds(start);
      }
      return total;
    });
    std::printf("  the same, work storage taken per list %-4s %10.4f\n", "", tf);
  }

  const mirtane::SetList big = randomSet(mirtane::LD, 60, 99u);
  const suite::SpaceGroup group = decoded("F 4 3 2", 90);
  const double tStanin = median(3, [&] {
    mirtane::SetList s = big;
    const double start = cpuNow();
    mirtane::stanin(s.NCUR, group, s.h, s.k, s.l, s.phase);
    return seconds(start);
  });
  std::printf("%-44s %10.4f\n", "1,000,000 stanin, F 4 3 2", tStanin);
  mirtane::SortWork bigWork;  // kept over the runs, as a reader keeps it over its lists
  const double tSort = median(3, [&] {
    mirtane::SetList s = big;
    const double start = cpuNow();
    mirtane::sxis(s.NCUR, s.h, s.k, s.l, s.amplitude, s.figureOfMerit, s.phase, bigWork);
    return seconds(start);
  });
  std::printf("%-44s %10.4f\n", "1,000,000 sxis, one pass", tSort);
  const double tAll = median(3, [&] {
    mirtane::SetList s = big;
    const double start = cpuNow();
    mirtane::canonicalise(s.NCUR, group, s.h, s.k, s.l, s.amplitude, s.figureOfMerit, s.phase,
                          bigWork);
    return seconds(start);
  });
  std::printf("%-44s %10.4f\n", "1,000,000 canonicalised, F 4 3 2", tAll);
  return 0;
}
