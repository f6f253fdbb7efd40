// The asymmetric slab rule: a range of z that with all of x and y holds an asymmetric unit,
// and the grid counts over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/space_group.hpp"

namespace suite {

// A slab lower <= z <= upper (fractions of c) and the grid over it: powers of two along x and
// y over the whole cell, and z sections from the lower to the upper limit inclusive.
struct SlabGrid {
  float lower = 0.0f;
  float upper = 0.0f;
  int32_t xCount = 0;  // >= 2
  int32_t yCount = 0;  // >= 2
  int32_t zCount = 0;  // >= 1
};

// Largest grid count along x or y: doubling stops here instead of overflowing 32 bits.
inline constexpr int32_t kLargestSlabCount = 1 << 30;

// mkslab: the slab from the lattice and the operators of the group, and the grid
// counts for the least x and y points wanted and the z grid steps wanted per cell length.
// The base z count is NINT((extentFactor * extent) * zDensity): lattrin passes its z density
// (the cell edge c) and the default factor 1; mirtane passes lmax and the factor 3, which
// forms the product 3 x extent first as its FFT grid requires.
SlabGrid mkslab(const SpaceGroup& group, int32_t xTarget, int32_t yTarget,
                float zDensity, float extentFactor = 1.0f);

}  // namespace suite
