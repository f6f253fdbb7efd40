// sxos and sxoscc: the origin shift that brings a phase set closest to the reference phases,
// scored reflection by reflection over the shifts the space group permits.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/space_group.hpp"
#include "foundation/words.hpp"
#include "mirtane/origin_shift.hpp"
#include "mirtane/set_on_reference.hpp"

namespace mirtane {

// Polar codes of the operator analysis: no polar direction, polar a, b or c, [111] of a
// rhombohedral cell, no operator but the identity.
inline constexpr int32_t kNonPolar = 0;
inline constexpr int32_t kPolarA = 1;
inline constexpr int32_t kPolarB = 2;
inline constexpr int32_t kPolarC = 3;
inline constexpr int32_t kPolarDiagonal = 4;
inline constexpr int32_t kTriclinic = 6;

// The origin shifts a space group permits: the discrete shifts (DX, DY, DZ)(1..n) in the order
// they are scored, and the polar code P of the free direction.
struct PermittedShifts {
  bool usable = true;  // false without operators or for one that is no proper rotation
  int32_t P = kNonPolar;
  int32_t n = 0;
  suite::Words<16> DX, DY, DZ;
  void add(float x, float y, float z);
};

// The shifts permitted by the lattice code and the operators of the group; none (not usable)
// without operators or with an operator after the identity that is no proper rotation.
PermittedShifts permittedShifts(const suite::SpaceGroup& group);

// sxos: the shift that brings the set's phases closest to the reference phases, with the
// weighted mean phase difference (kNoShift when no shift scores below 90 degrees), no map
// correlation and the margin of the second-best shift; fields a search does not reach keep
// their values in `start`. Empty only when its work storage cannot be had. Prints nothing and
// keeps no state: safe on any thread.
std::optional<OriginShift> sxos(const SetOnReference& set, const suite::SpaceGroup& group,
                                const OriginShift& start = {});

// sxoscc: sxos with the E^2-weighted map correlation in percent of the best shift.
std::optional<OriginShift> sxoscc(const SetOnReference& set, const suite::SpaceGroup& group,
                                  const OriginShift& start = {});

}  // namespace mirtane
