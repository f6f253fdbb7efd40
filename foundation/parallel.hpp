// Work shared over the cores of the machine. Items of a parallel loop are independent and each
// writes only its own results, so a run gives the same output whatever the thread count.
#pragma once

#include <cstdint>
#include <functional>

namespace suite {

// Environment variable that overrides the thread count of every program of the suite.
inline constexpr char kThreadCountVariable[] = "SUITE_THREADS";

// The number of threads to use: SUITE_THREADS when it holds a whole number of at least 1
// (capped at 256), otherwise the hardware's count (1 when unknown).
int32_t threadCount();

// Runs body(i) for i = 0 .. count-1, spread over at most threadCount() threads (the calling
// thread among them). Items are handed out in ascending order; the body must not depend on
// the order in which items finish.
void parallelFor(int32_t count, const std::function<void(int32_t)>& body);

}  // namespace suite
