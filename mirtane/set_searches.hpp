// The origin search of every phase set of a cycle against the reference phases, the sets
// searched at once on all cores, the results taken in set order.
#pragma once

#include <vector>

#include "mirtane/origin_search_result.hpp"
#include "mirtane/run.hpp"

namespace mirtane {

// Searches sets 1..NF with the search that OSMODE selects; element J-1 is set J's result.
// Work storage that the direct search cannot have ends the run.
std::vector<OriginSearchResult> searchEverySet(Run& run);

}  // namespace mirtane
