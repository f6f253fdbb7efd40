// The metric of a cell from its edges and angles, and the limits a cell must keep: the one
// builder of lattrin's and bourvel's cell scan (rdcell) and of mirtane's pdafile reader (rdcrys).
#pragma once

#include "foundation/crystal.hpp"
#include "foundation/words.hpp"

namespace suite {

inline constexpr float kEdgeMinimum = 0.1f;    // Å: a shorter edge is no cell
inline constexpr float kAngleMinimum = 10.0f;  // degrees: a smaller angle is no cell

// The two readers compute the same words by formulas that round differently; each program's
// output depends on its own, so each is kept.
enum class MetricFormula {
  rdcell,  // lattrin and bourvel: words from the volume term Q, edge by edge
  rdcrys,  // mirtane: words from the cell volume V and the reciprocal edges
};

// Fills the direct metric A(8..13) (a², b², c², 2bc cos α, 2ac cos β, 2ab cos γ), the
// reciprocal metric A(14..19) (the words of h², k², l², kl, hl, hk, whose sum over an index is
// 1/d²) and the cosines D(2..4) and sines D(5..7) of the angles from the cell A(2..7). False
// for an edge below 0.1 Å or an angle below 10 degrees, edges too large for a finite metric, or
// angles that enclose no volume (the reciprocal metric would not exist); the words computed
// before the failing check keep their values.
bool cellMetric(MetricFormula formula, CrystalArray& A, CellTrig& D);

// Q = 1 / (1 - cos² α - cos² β - cos² γ + 2 cos α cos β cos γ) from the cosines D(2..4), as the
// rdcell formula forms it; the volume is a b c / sqrt(Q).
float inverseVolumeTerm(const CellTrig& D);

}  // namespace suite
