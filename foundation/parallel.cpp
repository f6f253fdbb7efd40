#include "foundation/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#ifdef __linux__
#include <sched.h>
#endif

namespace suite {
namespace {

// The exception of the lowest item that threw, as a serial loop would have met it first.
// Items are handed out in ascending order, so every item below a failed one is run; items
// above it not yet started by then are skipped.
class FirstFailure {
public:
  void record(int64_t item, std::exception_ptr exception) {
    const std::lock_guard lock(mutex_);
    if (item >= failedItem_.load(std::memory_order_relaxed)) return;
    failedItem_.store(item, std::memory_order_relaxed);
    exception_ = std::move(exception);
  }
  int64_t itemsToRun(int64_t count) const {
    return std::min(count, failedItem_.load(std::memory_order_relaxed));
  }
  void rethrow() const {
    if (exception_) std::rethrow_exception(exception_);
  }

private:
  std::mutex mutex_;  // orders the records; failedItem_ is also read without it
  std::atomic<int64_t> failedItem_{INT64_MAX};
  std::exception_ptr exception_;
};

// The stack of each thread a parallel loop starts: the loop bodies keep their work arrays on
// the heap and need little stack (every test passes with 256 KiB), so 2 MiB is ample, and a
// run under an address-space limit pays 2 MiB per thread rather than the 8 MiB that threads
// get by default. Applies to every thread started afterwards; a smaller default stays.
void useSmallThreadStacks() {
  constexpr size_t kThreadStack = size_t{2} << 20;
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) != 0) return;
  size_t stack = 0;
  if (pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > kThreadStack &&
      pthread_attr_setstacksize(&defaults, kThreadStack) == 0)
    pthread_setattr_default_np(&defaults);
  pthread_attr_destroy(&defaults);
}

}  // namespace

int32_t threadCount() {
  constexpr int32_t kMostThreads = 256;
  if (const char* text = std::getenv(kThreadCountVariable)) {
    int32_t n = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, n);
    if (ec == std::errc() && ptr == end && n >= 1) return std::min(n, kMostThreads);
  }
  unsigned hardware = std::thread::hardware_concurrency();
#ifdef __linux__
  // The processors this process may run on, when it has been given fewer than the machine's.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    hardware = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return hardware == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(hardware, kMostThreads));
}

void parallelFor(int32_t count, const std::function<void(int32_t)>& body) {
  parallelFor(count, threadCount(), body);
}

void parallelFor(int32_t count, int32_t threadLimit, const std::function<void(int32_t)>& body) {
  const int32_t threads = std::min(threadLimit, count);
  if (threads <= 1) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return;
  }
  // Helpers compute under the caller's floating-point environment (rounding, enabled traps).
  std::fenv_t environment;
  std::fegetenv(&environment);
  std::atomic<int64_t> nextItem{0};
  FirstFailure failure;
  const auto work = [&] {
    for (int64_t i = nextItem++; i < failure.itemsToRun(count); i = nextItem++) {
      try {
        body(static_cast<int32_t>(i));
      } catch (...) {
        failure.record(i, std::current_exception());
      }
    }
  };
  static std::once_flag smallStacks;
  std::call_once(smallStacks, useSmallThreadStacks);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int32_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&] {
        std::fesetenv(&environment);
        work();
      });
    } catch (const std::system_error&) {
      break;  // no further thread to be had: the threads already running share the items
    }
  }
  work();
  for (auto& h : helpers) h.join();
  failure.rethrow();
}

}  // namespace suite
