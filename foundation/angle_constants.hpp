// The angle factors and markers of every routine, in one place. Several routines carry their
// own rounding of the same number (degrees to radians, pi, 2 pi); each rounding enters the
// output of its routine bit for bit, so the values differ on purpose and must not be merged.
#pragma once

namespace suite {

// Degrees to radians.
// Six digits: the cell routines (cosines and sines of the cell angles, the scale matrix), the
// direction ring of the contact grid, and every phase comparison and cluster phase of mirtane.
inline constexpr float kDegToRad = 0.0174533f;
// Eight digits: the glycine CB built on the main chain and the chi1 turn of a side chain.
inline constexpr float kDegToRadExact = 0.017453292f;
// Seven digits: the inner turns and bends of a side-chain template.
inline constexpr float kDegToRadInner = 0.01745329f;

// Radians and cycles (whole turns) of a phase in the origin searches and the cluster phases.
inline constexpr float kRadToDeg = 57.29578f;
inline constexpr float kRadToCycles = 0.1591549f;
inline constexpr float kDegToCycles = 0.002777778f;
// 2 pi as the residual of the direct and triclinic shift refinement has it (above 2 pi).
inline constexpr float kCyclesToRad = 6.283188f;
// 2 pi in the phases of the layered FFT maps (below the 32-bit value nearest 2 pi).
inline constexpr float kTwoPiMap = 6.283185f;
// The 32-bit value nearest 2 pi: the twiddle factors of the FFT kernels.
inline constexpr float kTwoPiNearest = 6.2831855f;

// pi as the opposite half of the contact grid's direction ring has it (seven digits).
inline constexpr float kPiRing = 3.141593f;
// The 32-bit value nearest pi: the fixed turn that places a proline ring.
inline constexpr float kPiNearest = 3.1415927f;

// A phase (or E value) below this marks it absent; a NaN counts as absent too.
inline constexpr float kAbsentPhase = -998.0f;

}  // namespace suite
