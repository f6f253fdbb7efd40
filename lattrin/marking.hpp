// Marking a residue: the table entries from one before its CA to three after it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/atom_table.hpp"

namespace lattrin {

// Calls mark(m) for each entry m of the window K-1 .. K+3 of the CA at entry K that lies in the
// model 1 .. NA; positions outside it are skipped.
template <typename Mark>
void forMarkingWindow(const suite::AtomTable& t, int32_t K, Mark mark) {
  for (int32_t m = std::max(K - 1, int32_t{1}); m <= std::min(K + 3, t.NA); ++m) mark(m);
}

}  // namespace lattrin
