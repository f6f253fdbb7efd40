#include "foundation/parallel.hpp"

#include <gtest/gtest.h>

#include <fenv.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace suite {
namespace {

// SUITE_THREADS set for the life of the object, restored after.
class ThreadSetting {
public:
  explicit ThreadSetting(const char* value) {
    if (const char* old = std::getenv(kThreadCountVariable)) old_ = old, hadOld_ = true;
    if (value != nullptr) ::setenv(kThreadCountVariable, value, 1);
    else ::unsetenv(kThreadCountVariable);
  }
  ~ThreadSetting() {
    if (hadOld_) ::setenv(kThreadCountVariable, old_.c_str(), 1);
    else ::unsetenv(kThreadCountVariable);
  }

private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(Parallel, ThreadCountFromTheVariableOrTheProcessors) {
  int32_t processors = 0;
  {
    ThreadSetting none(nullptr);
    processors = threadCount();
    EXPECT_GE(processors, 1);
  }
  struct Case {
    const char* value;
    int32_t expected;  // 0: the processors' count
  };
  const Case cases[] = {{"1", 1}, {"3", 3}, {"256", 256}, {"1000", 256}, {"0", 0},
                        {"-2", 0}, {"4x", 0}, {"", 0}, {" 2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ThreadSetting setting(c.value);
    EXPECT_EQ(threadCount(), c.expected == 0 ? processors : c.expected);
  }
}

TEST(Parallel, EveryItemRunsOnceWhateverTheThreadCount) {
  for (const int32_t threads : {1, 2, 3, 8, 64}) {
    for (const int32_t count : {0, 1, 5, 1000}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items");
      std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(count));
      parallelFor(count, threads, [&](int32_t i) { ++runs[static_cast<size_t>(i)]; });
      for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
  }
}

TEST(Parallel, HelpersComputeUnderTheCallersFloatingPointEnvironment) {
  // Enabled traps, and on x86 the flush-to-zero and denormals-are-zero bits that a run sets,
  // decide results bit for bit: every thread must have the caller's.
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#if defined(__x86_64__) || defined(__i386__)
  const unsigned original = _mm_getcsr();
  _mm_setcsr(original | 0x8040);
#endif
  const int caller = fegetexcept();
  std::vector<int> traps(64, -1);
  std::vector<unsigned> control(64, 0);
  parallelFor(64, 8, [&](int32_t i) {
    traps[static_cast<size_t>(i)] = fegetexcept();
#if defined(__x86_64__) || defined(__i386__)
    control[static_cast<size_t>(i)] = _mm_getcsr() & 0x8040;
#endif
  });
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(original);
#endif
  fedisableexcept(FE_ALL_EXCEPT);
  for (size_t i = 0; i < traps.size(); ++i) {
    EXPECT_EQ(traps[i], caller) << "item " << i;
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(control[i], 0x8040u) << "item " << i;
#endif
  }
}

// A body that throws (a run end, storage that cannot be had) on some items: the caller gets the
// exception of the lowest of them, as a serial loop would, every item below it has run, and no
// item ran twice.
TEST(Parallel, TheLowestItemsExceptionReachesTheCaller) {
  struct ItemFailure {
    int32_t item;
  };
  const std::vector<int32_t> failing = {37, 5, 600};
  for (const int32_t threads : {1, 2, 8, 64}) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      std::vector<std::atomic<int32_t>> runs(1000);
      int32_t caught = -1;
      try {
        parallelFor(1000, threads, [&](int32_t i) {
          ++runs[static_cast<size_t>(i)];
          for (int32_t f : failing)
            if (i == f) throw ItemFailure{i};
        });
      } catch (const ItemFailure& e) {
        caught = e.item;
      }
      ASSERT_EQ(caught, 5);
      for (size_t i = 0; i <= 5; ++i) ASSERT_EQ(runs[i].load(), 1);
      for (const auto& r : runs) ASSERT_LE(r.load(), 1);
    }
  }
}

}  // namespace
}  // namespace suite
