// Lower bounds of the squared distance A8 ex² + A9 ey² + A10 ez² + A11 ey ez + A12 ex ez +
// A13 ex ey over a whole plane of a box (ex fixed) or a whole line (ex and ey fixed), so that a
// scan can pass over the parts of its box that lie beyond the search radius without forming
// each point's distance. A part is passed over only when its bound exceeds the reach by far
// more than the rounding of any single-precision distance in it, so exactly the points whose
// distance the scan would have found beyond the reach are left out.
#pragma once

#include "foundation/unit_cell.hpp"

namespace lattrin {

class ReachBounds {
 public:
  // The direct metric of the cell, the reach (squared Å; infinite for none) and the largest
  // |ey| and |ez| (fractions) that the box holds.
  ReachBounds(const suite::UnitCell& cell, float reach2, float largestEy, float largestEz);

  // Every point of the plane at offset ex lies beyond the reach.
  bool planeBeyond(float ex) const;

  // Every point of the line at offsets ex, ey lies beyond the reach.
  bool lineBeyond(float ex, float ey) const;

 private:
  bool usable_ = false;  // a positive definite metric and a finite reach
  double A8_, A9_, A10_, A11_, A12_, A13_;
  double reach2_, ey_, ez_;
  double planeFactor_ = 0.0;  // det G / det G_yz: the least squared length with ex = 1
  bool beyond(double bound, double terms) const;
};

}  // namespace lattrin
