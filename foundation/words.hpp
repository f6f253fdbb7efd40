// Small fixed arrays of 32-bit words addressed from 1, as the crystal routines number them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace suite {

// N 32-bit floats addressed 1..N (the matrix PB, the scratch vectors D, E, EP).
template <int N>
struct Words {
  std::array<float, N> w{};
  float& operator()(int i) { return w[static_cast<size_t>(i - 1)]; }
  float operator()(int i) const { return w[static_cast<size_t>(i - 1)]; }
};

// D: cosines D(2..4) and sines D(5..7) of the cell angles, the spherical net's frame D(8..15)
using CellTrig = Words<67>;
using ScaleMatrix = Words<12>;   // PB: orthogonal-to-fractional rows in the SCALE1-3 layout

// Storage that comes zeroed from the system (calloc). Entries of plain data are made without
// being written, so a large array costs no clearing pass and its pages are first touched by
// whoever fills them; entries of other types are value-initialised as usual.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(size_t n) {
    if (void* p = std::calloc(n == 0 ? 1 : n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

  // A new entry without a value: zero bytes, as the storage came (plain data only).
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>))
      ::new (static_cast<void*>(p)) U();
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// A run-time sized array addressed 1..size(), zero when made. Storage is only ever zeroed by
// the allocator: an array is grown, never shrunk and grown again (the entries given up by a
// shrink would come back with their old values).
template <typename T, typename Allocator = ZeroedAllocator<T>>
struct Column {
  std::vector<T, Allocator> v;
  Column() = default;
  explicit Column(int32_t n) : v(static_cast<size_t>(n)) {}
  T& operator()(int32_t i) { return v[static_cast<size_t>(i - 1)]; }
  const T& operator()(int32_t i) const { return v[static_cast<size_t>(i - 1)]; }
  int32_t size() const { return static_cast<int32_t>(v.size()); }
};

}  // namespace suite
