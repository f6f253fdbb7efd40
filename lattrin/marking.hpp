// A residue of a contact: its marking window (the table entries from one before its CA to
// three after it) and its columns in the contact lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/atom_table.hpp"
#include "foundation/record_io.hpp"

namespace lattrin {

// Calls mark(m) for each entry m of the window K-1 .. K+3 of the CA at entry K that lies in
// 1 .. last (the model, or the model and its copies); positions outside are skipped.
template <typename Mark>
void forMarkingWindow(int32_t K, int32_t last, Mark mark) {
  for (int32_t m = std::max(K - 1, int32_t{1}); m <= std::min(K + 3, last); ++m) mark(m);
}

// A residue as the contact lines show it: the name right-justified in 4 columns, the number
// in 7, a blank and the chain.
inline void appendResidueColumns(std::string& line, const suite::AtomTable& t, int32_t k) {
  line += ' ';
  line += t.KV(k).view();
  line += suite::formatInt(t.IG(k), 7);
  line += ' ';
  line += t.KI(k);
}

}  // namespace lattrin
