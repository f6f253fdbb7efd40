// Shortest distances in the crystal between one atom and the symmetry images of another: every
// operator combined with every centring vector, each difference reduced to the nearest lattice
// image component by component.
#pragma once

#include <cstdint>

#include "foundation/atom_table.hpp"
#include "foundation/crystal.hpp"

namespace suite {

inline constexpr float kNoImage = 9.0e9f;       // squared distance before any image is measured
inline constexpr float kSpandsFloor = 16.0f;    // spands accepts no image closer than 4 A

// mindis: the shortest distance DIS (A) from atom I to any image of atom J under the SymOp
// blocks A(21..LY) (identity included) and the centring vectors A(LY+12..LV) (stored plus 99.5),
// using the direct metric A(8..13). JOP and JCN become the indices in A of the block and the
// vector that give it (the first pair wins a tie); with no pair measured they keep their values
// and DIS = sqrt(9.0e9). Returns false, measuring nothing, when I or J is not an entry of XYZ;
// blocks and vectors that do not lie wholly inside A are not measured.
bool mindis(int32_t I, int32_t J, const AtomTable& XYZ, const CrystalArray& A, int32_t LY,
            int32_t LV, int32_t& JOP, int32_t& JCN, float& DIS);

// spands: as mindis without the identity block, keeping the shortest image at 4 A or more and
// below the limit DMAX (A). DMAX is replaced by its square, then by each accepted squared
// distance; DIS = sqrt(DMAX) on return, JOP and JCN those of the accepted image and unchanged
// when none is accepted.
bool spands(int32_t I, int32_t J, const AtomTable& XYZ, const CrystalArray& A, int32_t LY,
            int32_t LV, int32_t& JOP, int32_t& JCN, float& DIS, float& DMAX);

}  // namespace suite
