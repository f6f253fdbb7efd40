// Vectors of W 32-bit lanes for the loops that compute several grid points or trials side by
// side (the contact grid's map, the triclinic origin search). Every lane runs the float
// operations of the scalar code in the same order, so a lane gives the bits of a point or trial
// computed alone, whatever the width and the processor.
#pragma once

#include <cstdint>

// Lane loops built a second time for processors with AVX2, chosen when the program starts; both
// builds compute the same float operations in the same order. Clang refuses eight-lane values
// in code built without AVX, even inlined: there the lane loops are built for AVX2 alone
// (SUITE_LANES_NEED_AVX2), and a caller checks the processor before it takes them.
#if defined(__clang__) && defined(__x86_64__)
#define SUITE_LANES_TARGETS __attribute__((target("avx2")))
#define SUITE_LANES_NEED_AVX2 1
#elif defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define SUITE_LANES_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define SUITE_LANES_TARGETS
#endif

// Helpers always inlined, so that lane values never cross a call: the calling convention for
// them differs between builds with and without AVX. SUITE_LANE_HELPER marks helpers that take
// or return lanes by value; they are built for the lane loops' own target. SUITE_LANES_INLINE
// marks helpers that pass lanes by reference only, usable from a loop of any target.
#define SUITE_LANES_INLINE [[gnu::always_inline]] inline
#if defined(SUITE_LANES_NEED_AVX2)
#define SUITE_LANE_HELPER SUITE_LANES_INLINE SUITE_LANES_TARGETS
#else
#define SUITE_LANE_HELPER SUITE_LANES_INLINE
#endif

// GCC notes that eight-lane arguments would be passed differently with AVX; they never are
// passed (the helpers are inlined).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace suite {

// W lanes of floats, of 32-bit integers (also the masks of a comparison) and of indices.
template <int W>
struct LaneTypes {
  typedef float Float __attribute__((vector_size(W * sizeof(float))));
  typedef int32_t Int __attribute__((vector_size(W * sizeof(float))));
  typedef uint32_t Index __attribute__((vector_size(W * sizeof(float))));
};

// AINT on every lane: the bits of truncf, also for -0, halves, NaN and values past 2^23.
template <typename Lanes>
SUITE_LANES_INLINE void truncateLanes(const Lanes& v, Lanes& out) {
  using Mask = decltype(v < v);
  const Mask bits = __builtin_bit_cast(Mask, v);
  const Mask magnitudeBits = bits & 0x7fffffff;
  const Lanes magnitude = __builtin_bit_cast(Lanes, magnitudeBits);
  const Mask inRange = magnitude < 8388608.0f;  // larger floats are whole already
  const Lanes safe = inRange ? v : Lanes{};
  const Lanes whole = __builtin_convertvector(__builtin_convertvector(safe, Mask), Lanes);
  const Mask signed_ = (__builtin_bit_cast(Mask, whole) & 0x7fffffff) |
                       (bits & static_cast<int32_t>(0x80000000u));
  out = inRange ? __builtin_bit_cast(Lanes, signed_) : v;
}

}  // namespace suite
