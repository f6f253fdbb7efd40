// Small fixed arrays of 32-bit words addressed from 1, as the crystal routines number them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace suite {

// N 32-bit floats addressed 1..N (the matrices F and PB, the scratch vectors D, E, EP).
template <int N>
struct Words {
  std::array<float, N> w{};
  float& operator()(int i) { return w[static_cast<size_t>(i - 1)]; }
  float operator()(int i) const { return w[static_cast<size_t>(i - 1)]; }
};

using CellMatrices = Words<37>;  // F: orthogonal<->fractional matrices, grid steps, last distance
using CellTrig = Words<67>;      // D: cosines and sines of the cell angles, grid scratch
using ScaleMatrix = Words<12>;   // PB: orthogonal-to-fractional rows in the SCALE1-3 layout

// A run-time sized array addressed 1..size(), zero when made.
template <typename T>
struct Column {
  std::vector<T> v;
  Column() = default;
  explicit Column(int32_t n) : v(static_cast<size_t>(n)) {}
  T& operator()(int32_t i) { return v[static_cast<size_t>(i - 1)]; }
  const T& operator()(int32_t i) const { return v[static_cast<size_t>(i - 1)]; }
  int32_t size() const { return static_cast<int32_t>(v.size()); }
};

}  // namespace suite
