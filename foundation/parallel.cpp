#include "foundation/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace suite {

int32_t threadCount() {
  constexpr int32_t kMostThreads = 256;
  if (const char* text = std::getenv(kThreadCountVariable)) {
    int32_t n = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, n);
    if (ec == std::errc() && ptr == end && n >= 1) return std::min(n, kMostThreads);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(hardware, kMostThreads));
}

void parallelFor(int32_t count, const std::function<void(int32_t)>& body) {
  const int32_t threads = std::min(threadCount(), count);
  if (threads <= 1) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<int32_t> nextItem{0};
  const auto work = [&] {
    for (int32_t i = nextItem++; i < count; i = nextItem++) body(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int32_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (auto& h : helpers) h.join();
}

}  // namespace suite
