// Symmetry cards: one symmetry operator written as three comma-separated coordinate
// expressions, such as "-X, 1/2+Y, -Z".
#pragma once

#include <string_view>

#include "foundation/words.hpp"

namespace mirtane {

// R(1..9) the rotation by rows (row r holds the coefficients of X, Y, Z of the r-th expression
// in R(3r-2..3r)), R(10..12) the translations of rows 1..3 in cell fractions: a SymOp block.
using SymmetryCard = suite::Words<12>;

inline constexpr float kBadCard = 999.0f;  // R(1) of a card that failed

// xsym: parses the card text into R (all 12 words are written). R(1) = 999.0 when the text
// cannot be parsed (unreadable number, denominator below 0.1 in magnitude, an element given
// twice, a final "-" with nothing after it) or the rotation's determinant is not within 0.01
// of +1 or -1; a parse error keeps the elements read before it in R(2..12). Everything from a
// "!" on, and after the third comma, is ignored.
void xsym(std::string_view text, SymmetryCard& R);

}  // namespace mirtane
