// One phase set on the reference list, as every origin search reads it: the indices of the
// reference reflections, the reference phases, the set's phases and comparison weights on them,
// and the normalised E values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/angle_constants.hpp"

namespace mirtane {

using suite::kAbsentPhase;  // a phase below this stands for an absent phase

// The `count` reference reflections with the columns of one set on them (arrays from index 0).
// Build it with designated initialisers: the columns share their types, and a name keeps a
// reference phase from being taken for a set phase.
struct SetOnReference {
  int32_t count = 0;
  std::span<const int32_t> h, k, l;         // Miller indices
  std::span<const float> referencePhase;    // degrees
  std::span<const float> setPhase;          // degrees
  std::span<const float> weight;            // comparison weights
  std::span<const float> e;                 // normalised E (read by the map-correlation searches)

  // The reflections a search can read: count, cut to the shortest column it reads.
  int32_t usable(bool readsE) const {
    size_t n = static_cast<size_t>(std::max(count, 0));
    for (size_t size : {h.size(), k.size(), l.size(), referencePhase.size(), setPhase.size(),
                        weight.size()})
      n = std::min(n, size);
    if (readsE) n = std::min(n, e.size());
    return static_cast<int32_t>(n);
  }

  // Reflection i takes part in a search when both its phases are present (and, for a search
  // that tests it, its E); a value that is not a number counts as absent.
  bool takesPart(size_t i) const {
    return referencePhase[i] >= kAbsentPhase && setPhase[i] >= kAbsentPhase;
  }
  bool takesPartWithE(size_t i) const { return takesPart(i) && e[i] >= kAbsentPhase; }
};

}  // namespace mirtane
