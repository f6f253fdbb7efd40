// The reflections that an origin search compares: indices, E values, the two phase sets and the
// comparison weights of the reference list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/angle_constants.hpp"

namespace mirtane {

using suite::kAbsentPhase;  // a phase below this stands for an absent phase

// The NREF reference reflections as an origin search reads them (arrays from index 0).
struct OriginSearchInput {
  int32_t NREF = 0;
  std::span<const int32_t> IH, IK, IL;  // Miller indices
  std::span<const float> ET;            // normalised E (read only by the map-correlation variants)
  std::span<const float> PA;            // phases of the set under comparison, degrees
  std::span<const float> PT;            // reference phases, degrees
  std::span<const float> FA;            // comparison weights

  // The reflections a search can read: NREF, cut to the shortest array it reads.
  int32_t usable(bool readsET) const {
    size_t n = static_cast<size_t>(std::max(NREF, 0));
    for (size_t size : {IH.size(), IK.size(), IL.size(), PA.size(), PT.size(), FA.size()})
      n = std::min(n, size);
    if (readsET) n = std::min(n, ET.size());
    return static_cast<int32_t>(n);
  }
};

// A reflection takes part in a search when both its phases are present; a phase that is not a
// number counts as absent.
inline bool validReflection(float PT, float PA) {
  return PT >= kAbsentPhase && PA >= kAbsentPhase;
}

}  // namespace mirtane
