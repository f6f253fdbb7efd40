// Double-precision geometry of the tests' own, to check positions the code builds in single
// precision: a point or vector in orthogonal Å, a 3 x 3 matrix, and the few operations the
// checks need.
#pragma once

#include <array>
#include <cmath>

namespace testing_support {

struct Vec {
  double x = 0, y = 0, z = 0;
};

inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Vec a) { return std::sqrt(dot(a, a)); }
inline double distance(Vec a, Vec b) { return norm(a - b); }

// Dihedral a-b-c-d in degrees, positive when the near bond turns clockwise onto the far bond
// looking down b->c (IUPAC).
inline double dihedral(Vec a, Vec b, Vec c, Vec d) {
  const Vec b1 = b - a, b2 = c - b, b3 = d - c;
  const double y = norm(b2) * dot(b1, cross(b2, b3));
  const double x = dot(cross(b1, b2), cross(b2, b3));
  return std::atan2(y, x) * 180.0 / M_PI;
}

// A 3 x 3 matrix by rows (a metric tensor, say) and its inverse by cofactors.
using Matrix3 = std::array<std::array<double, 3>, 3>;
inline Matrix3 inverse(const Matrix3& m) {
  Matrix3 c{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      c[j][i] = m[(i + 1) % 3][(j + 1) % 3] * m[(i + 2) % 3][(j + 2) % 3] -
                m[(i + 1) % 3][(j + 2) % 3] * m[(i + 2) % 3][(j + 1) % 3];
  const double det = m[0][0] * c[0][0] + m[0][1] * c[1][0] + m[0][2] * c[2][0];
  for (auto& row : c)
    for (double& v : row) v /= det;
  return c;
}

}  // namespace testing_support
