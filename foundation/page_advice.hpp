// Advice to the operating system on how to back large arrays with memory, and zeroed storage
// on large pages for arrays that are touched in scattered places.
#pragma once

#include <cstddef>
#include <new>

#include "foundation/words.hpp"

namespace suite {

// Zeroed storage of `bytes`, for arrays of several MiB that are read and written in scattered
// places: aligned to a large page (2 MiB on x86-64) with large pages asked for, so that one page
// fault brings in 512 small pages' worth. Storage below one large page comes from calloc.
// nullptr when the system has no memory to give.
void* allocateLargePageStorage(size_t bytes);

// Gives back storage of allocateLargePageStorage(bytes).
void releaseLargePageStorage(void* data, size_t bytes) noexcept;

// Brings in, in one request, the memory behind the whole pages of an array that is about to be
// written throughout, instead of one page fault per page as the writes first touch them. Only
// advice: nothing changes where the system cannot.
void prepareForWriting(void* data, size_t bytes);

// A ZeroedAllocator whose storage lies on large pages (allocateLargePageStorage).
template <typename T>
struct LargePageAllocator : ZeroedAllocator<T> {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    if (void* p = allocateLargePageStorage(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) noexcept { releaseLargePageStorage(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace suite
