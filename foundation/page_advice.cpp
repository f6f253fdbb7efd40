/*
 * Gives zeroed storage: on Linux with MADV_HUGEPAGE, requests of 2 MiB or more become an anonymous
 * mapping trimmed to a 2 MiB-aligned stretch and advised for huge pages, while smaller requests,
 * and every request elsewhere, come from calloc. Release must get the same byte count, since that
 * count alone chooses munmap or free and gives the length to unmap.
 */
#include "foundation/page_advice.hpp"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace suite {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t roundedUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

void* allocateLargePageStorage(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargePage) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Keeps size plus one large page from wrapping around.
    if (bytes > static_cast<size_t>(-1) / 2 - kLargePage) return nullptr;
    const size_t size = roundedUp(bytes, page);
    // The extra large page guarantees an aligned start with size bytes after it, whatever address
    // mmap returns.
    const size_t mapped = size + kLargePage;
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    // Keep the large-page aligned stretch of the mapping; give back what lies before and after.
    const auto begin = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = roundedUp(begin, kLargePage);
    if (aligned > begin) munmap(m, aligned - begin);
    const uintptr_t end = begin + mapped;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only
    return reinterpret_cast<void*>(aligned);
  }
#endif
  // Asking for one byte when zero are asked keeps nullptr meaning failure only.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void releaseLargePageStorage(void* data, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargePage) {
    // After trimming, the mapping is exactly the page-rounded size that the allocation kept.
    munmap(data, roundedUp(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE))));
    return;
  }
#endif
  std::free(data);
}

void prepareForWriting(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // The start is rounded up and the end rounded down, so only whole pages inside the array are
  // advised, and a range holding none is skipped.
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (begin + bytes) & ~(kPage - 1);
  if (data == nullptr || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);  // advice only
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace suite
