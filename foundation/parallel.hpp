// Work shared over the cores of the machine. Items of a parallel loop are independent and each
// writes only its own results, so a run gives the same output whatever the thread count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace suite {

// Environment variable that overrides the thread count of every program of the suite.
inline constexpr char kThreadCountVariable[] = "SUITE_THREADS";

// The number of threads to use: SUITE_THREADS when it holds a whole number of at least 1
// (capped at 256), otherwise the number of processors this process may run on (1 when unknown).
int32_t threadCount();

// Runs body(i) for i = 0 .. count-1, spread over at most threadCount() threads (the calling
// thread among them), which run under the caller's floating-point environment. Items are handed
// out in ascending order; the body must not depend on the order in which items finish. An
// exception thrown by a body (a run end, storage that cannot be had) reaches the caller on the
// calling thread once every thread has stopped: that of the lowest item that threw, as in a
// serial loop; items above it not yet started by then are skipped. When no further thread can
// be started, the threads running do all items.
void parallelFor(int32_t count, const std::function<void(int32_t)>& body);

// The same over at most `threads` threads (1 or less: every item on the calling thread).
void parallelFor(int32_t count, int32_t threads, const std::function<void(int32_t)>& body);

// The threads worth starting, at most `threads`, for `work` units of which each thread should
// have at least `perThread`: starting a thread costs more than a little work saves.
inline int32_t threadsFor(int64_t work, int64_t perThread, int32_t threads) {
  const int64_t worth = perThread > 0 ? work / perThread : threads;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(threads, worth)));
}

}  // namespace suite
