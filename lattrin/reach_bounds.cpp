#include "lattrin/reach_bounds.hpp"

#include <cmath>

namespace lattrin {

namespace {

// A single-precision distance of a few products and sums differs from the exact value of its
// terms by at most about 1e-6 of their magnitudes; the bound must clear the reach by far more.
constexpr double kRelativeMargin = 1.0e-4;
constexpr double kAbsoluteMargin = 1.0e-3;  // squared Å

}  // namespace

ReachBounds::ReachBounds(const suite::UnitCell& cell, float reach2, float largestEy,
                         float largestEz)
    : A8_(cell.direct[0]), A9_(cell.direct[1]), A10_(cell.direct[2]), A11_(cell.direct[3]),
      A12_(cell.direct[4]), A13_(cell.direct[5]),
      reach2_(reach2), ey_(std::fabs(largestEy)), ez_(std::fabs(largestEz)) {
  // The quadratic form as a symmetric matrix: the cross coefficients are halved.
  const double gxy = 0.5 * A13_, gxz = 0.5 * A12_, gyz = 0.5 * A11_;
  const double detYz = A9_ * A10_ - gyz * gyz;
  const double det = A8_ * detYz - gxy * (gxy * A10_ - gyz * gxz) + gxz * (gxy * gyz - A9_ * gxz);
  usable_ = std::isfinite(reach2_) && std::isfinite(det) && std::isfinite(ey_) &&
            std::isfinite(ez_) && A8_ > 0.0 && A10_ > 0.0 && detYz > 0.0 && det > 0.0;
  if (usable_) planeFactor_ = det / detYz;
}

bool ReachBounds::beyond(double bound, double terms) const {
  return bound > reach2_ + kRelativeMargin * terms + kAbsoluteMargin;
}

bool ReachBounds::planeBeyond(float ex) const {
  if (!usable_) return false;
  const double x = ex;
  const double terms = A8_ * x * x + A9_ * ey_ * ey_ + A10_ * ez_ * ez_ + std::fabs(A11_) * ey_ * ez_ +
                       std::fabs(A12_ * x) * ez_ + std::fabs(A13_ * x) * ey_;
  return beyond(planeFactor_ * x * x, terms);
}

bool ReachBounds::lineBeyond(float ex, float ey) const {
  if (!usable_) return false;
  const double x = ex, y = ey;
  const double linear = A11_ * y + A12_ * x;  // the coefficient of ez
  const double constant = A8_ * x * x + A9_ * y * y + A13_ * x * y;
  const double terms = A8_ * x * x + A9_ * y * y + A10_ * ez_ * ez_ + std::fabs(A11_ * y) * ez_ +
                       std::fabs(A12_ * x) * ez_ + std::fabs(A13_ * x * y);
  return beyond(constant - linear * linear / (4.0 * A10_), terms);
}

}  // namespace lattrin
