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

// The polar code of a space group: the direction along which its origin is free. It is the sum
// of the codes of the polar axes, an axis being polar when every operator after the identity
// keeps it (R11 = 1 for a, R22 = 1 for b, R33 = 1 for c); a group of three operators with no
// polar axis is R 3 on rhombohedral axes, free along [111]. The codes and the search each takes:
enum class PolarCode : int32_t {
  none = 0,           // no free direction: the discrete shifts alone
  alongA = 1,         // free along a: each discrete shift plus a least-squares shift along a
  alongB = 2,         // free along b (P 1 21 1, C 1 2 1): the same along b
  alongC = 3,         // free along c (P 41, P 31, P 61, P 3, R 3 on hexagonal axes): along c;
                      // polar a and b together give the same sum
  alongDiagonal = 4,  // free along [111] (R 3 on rhombohedral axes): one shift t added to x, y
                      // and z; polar a and c together give the same sum
  alongBAndC = 5,     // polar b and c together: the discrete shifts alone
  triclinic = 6,      // free along a, b and c (P 1): the random-start least-squares search
};

// The origin shifts a space group permits: the discrete shifts (DX, DY, DZ)(1..n) in the order
// they are scored, and the polar code P of the free direction.
struct PermittedShifts {
  bool usable = true;  // false without operators or for one that is no proper rotation
  PolarCode P = PolarCode::none;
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
