// The element table KE: the chemical symbols of the elements 1-94, indexed by atomic number.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/fixed_text.hpp"

namespace suite {

inline constexpr int32_t kElementCount = 94;  // hydrogen .. plutonium

// A symbol as the PDB element columns hold it: two upper-case characters, a one-letter symbol
// right-justified (" C", "FE").
using ElementSymbol = FixedText<2>;

// KE: symbol of atomic number Z at KE(Z), Z = 1 .. 94.
struct ElementTable {
  std::array<ElementSymbol, kElementCount> symbols{};

  const ElementSymbol& operator()(int32_t Z) const { return symbols[static_cast<size_t>(Z - 1)]; }
  // The atomic number of the first entry equal to KB, searched from 1 upward; 0 when none is.
  int32_t atomicNumber(const ElementSymbol& KB) const;
};

// The fixed table of the 94 elements that each main program owns and hands to the PDB reader.
ElementTable elementTable();

}  // namespace suite
