// The symmetry map of the contact grid point by point: the canonical point of a grid point is
// the accepted SymOp x centring image in the lowest layer, and within it the one with the
// smallest y and then x index. Runs of a row are mapped here, many points at a time, each
// point's images taken in the order of one point; whether every point has an image in the slab
// can often be told without mapping any.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/crystal.hpp"

namespace lattrin {

// What the map of one grid needs: the SymOp blocks in stored order (identity first), the
// centring vectors as stored (each component plus 99.5, the zero vector first), the grid sizes
// and the grid steps dx, dy, dz.
struct GridImages {
  std::vector<suite::SymOp> ops;
  std::vector<std::array<float, 3>> cents;
  int32_t N1 = 0, N2 = 0, N3 = 0, LC = 0;
  float AZ = 0.0f;
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  bool lanes = false;  // many points may be computed at once (chooseLanes)
};

// Sets m.lanes once its other fields are set: true when this processor has vector lanes and
// every value they would form for this grid is exact (otherwise points are mapped one by one).
void chooseLanes(GridImages& m);

// The canonical index, before the offset of the extra layers, of the grid point at (x, y, z):
// for each image p = R (x, y, z) + T + 0.5 moved by a centring vector, its layer position w
// (the fractional part of z - AZ over dz) is passed over when above the bound (N3 + 0.001 at
// first, then the last accepted w + 0.001), otherwise it proposes the index of its nearest grid
// point; the smallest proposal wins. LC + 1 when no image was accepted.
int64_t canonicalIndex(float x, float y, float z, const GridImages& m);

// The canonical indices (as canonicalIndex gives them) of the N1 points of the row at layer
// position z and y = iy dy, the point ix at x = ix dx, into NN[0 .. N1-1]. The same values as
// canonicalIndex point by point; many points are computed at once where the processor can.
void mapRow(float y, float z, const GridImages& m, int64_t* NN);

// As mapRow for the `count` points first .. first+count-1 of the row, into NN[0 .. count-1].
void mapPoints(int32_t first, int32_t count, float y, float z, const GridImages& m, int64_t* NN);

// Whether every point of the grid with N7 extra layers below and above the slab has an image
// within the first bound (layer N3 + 0.001), told without mapping a point: possible when each
// operator's z' depends on one coordinate at most, as in every group of the symbol table, and
// there are extra layers (an accepted image's index then always lies inside the grid).
enum class Coverage {
  everyPoint,         // no point fails: canonicalIndex is at most LC - N7 N1 N2 everywhere
  pointWithoutImage,  // some point has no image within the bound: its canonicalIndex is LC + 1
  unknown,            // only mapping every point can tell
};
Coverage coverage(const GridImages& m, int32_t N7);

}  // namespace lattrin
