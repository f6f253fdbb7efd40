// The contact grid: a labelling grid over an asymmetric slab of the cell, with extra layers
// above and below, the map IJ of every grid point to its canonical symmetry-equivalent point,
// and the labels GN stored at canonical points. Planned once per run (mkgrid, mknet, mapgrd);
// setpak labels it and searches it for contacts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/page_advice.hpp"
#include "foundation/printer.hpp"
#include "foundation/words.hpp"
#include "lattrin/grid_map.hpp"

namespace lattrin {

// Point numbering: x index ix (0..N1-1), y index iy (0..N2-1) and layer iz (-N7..N3+N7-1) give
// the point ((iz + N7) N2 + iy) N1 + ix + 1, at (ix dx, iy dy, AZ + iz dz) in cell fractions,
// the steps dx, dy, dz kept in `images`.
struct ContactGrid {
  int32_t N1 = 0;  // points along x over the whole cell
  int32_t N2 = 0;  // points along y over the whole cell
  int32_t N3 = 0;  // layers of the slab: layer 0 at AZ, layer N3-1 at ZMAX
  int32_t N7 = 0;  // extra layers below layer 0 and above layer N3-1
  int32_t LC = 0;  // number of grid points
  float AZ = 0.0f;    // lower z limit of the slab
  float ZMAX = 0.0f;  // upper z limit of the slab
  // canonical point of each grid point; 0 = not mapped yet
  suite::Column<int32_t, suite::LargePageAllocator<int32_t>> IJ;
  // label (atom number) at a canonical point; 0.0 = empty
  suite::Column<float, suite::LargePageAllocator<float>> GN;
  GridImages images;  // the operators, centring vectors, sizes and steps that map a point
};

// How the grid plan ended. Every failure is reported with the grid failure lines.
enum class GridPlanStatus {
  planned,
  unmappedPoint,  // a grid point has no symmetry image in layers 0 to N3
  slabTooThin,    // N3 = 1: the slab is thinner than one grid step
  cellTooFlat,    // the cell cannot carry the spherical net
  tooLarge,       // LC does not fit a 32-bit index
  outOfMemory,    // IJ and GN could not be allocated
};

struct GridPlanResult {
  GridPlanStatus status = GridPlanStatus::planned;
  int64_t NN = 0;  // the failing point's canonical index; 0 when no point was mapped
  int64_t LC = 0;  // the number of grid points as planned
  bool ok() const { return status == GridPlanStatus::planned; }
};

// mkgrid: slab and grid sizes by mkslab (targets NINT(a), NINT(b), density c), and the line
// " Grid = ..." followed by a blank line.
void mkgrid(ContactGrid& grid, const suite::SpaceGroup& group, const suite::UnitCell& cell,
            suite::Printer& out);

// mknet: N7 from a 92-point spherical net of radius 2.4 A, with the cosines and sines of the
// cell angles D(2..7) as rdcell left them; writes D(8..15) and the net message.
// Fails (cellTooFlat) only for a cell whose frame has a vanishing axis.
GridPlanResult mknet(ContactGrid& grid, const suite::UnitCell& cell, suite::CellTrig& D,
                     suite::Printer& out);

// mapgrd: the grid steps and images, allocation of IJ and GN (both come zeroed), and
// the check that every grid point has a canonical point. Where that can be told without mapping
// (see coverage), IJ is left to be filled on demand by canonicalPoint, so a search maps only
// the points it looks at; otherwise every point is mapped now by mapEveryPoint on at most
// `threads` threads. Either way the failure (the first point without an image, in index order)
// is the same, and so is every IJ a search reads.
GridPlanResult mapgrd(ContactGrid& grid, const suite::SpaceGroup& group, int32_t threads);

// Maps every point of a grid whose sizes, steps and images mapgrd has set, rows shared over at
// most `threads` threads; IJ and the failure are the same whatever the thread count.
GridPlanResult mapEveryPoint(ContactGrid& grid, int32_t threads);

// The whole plan: mkgrid, mknet and mapgrd in that order, stopping at the first failure. A map
// made now runs on as many threads as its size is worth, at most suite::threadCount().
GridPlanResult planContactGrid(ContactGrid& grid, suite::CellTrig& D,
                               const suite::SpaceGroup& group, const suite::UnitCell& cell,
                               suite::Printer& out);

// Maps the run of points along x that holds grid point `point` (1 .. LC); returns IJ(point).
int32_t mapPointsAround(ContactGrid& grid, int64_t point);

// The canonical point of grid point `point` (1 .. LC), mapped first when it is not yet.
inline int32_t canonicalPoint(ContactGrid& grid, int64_t point) {
  const int32_t p = grid.IJ.v[static_cast<size_t>(point - 1)];
  return p != 0 ? p : mapPointsAround(grid, point);
}

// The grid failure lines: NN, LC and " NN and LC", then " ** Problem defining grid **".
void printGridFailure(const GridPlanResult& result, suite::Printer& out);

// What setpak found around an atom.
struct PackResult {
  // An image of the atom fell in the slab of a planned grid. When false (no image in the slab,
  // or the grid is not planned) nothing was searched and nothing labelled.
  bool placed = false;
  bool found = false;      // a labelled point lay within the search
  float label = 0.0f;      // the nearest labelled point's label; the atom's own when none found
  float distance = -1.0f;  // in Å to that point; -1 when none found
};

// The three ways the programs use setpak. `reach` is read as lattrin's -d is: up to 4 a squared
// radius in Å², above 4 a radius in Å.
enum class PackMode {
  labelSphere,        // label the empty points within reach, find the nearest labelled one
  labelNearestPoint,  // label the grid point nearest the atom when empty (reach unused)
  searchOnly,         // find the nearest labelled point within reach, label nothing
};

// setpak with the search given as the one value RAD that each mode stands for (packRad). The
// rules by which RAD decides the scan are commented where they do, in this routine.
PackResult setpakRad(float RAD, float X, float Y, float Z, float label, ContactGrid& grid,
                     const suite::SpaceGroup& group, const suite::UnitCell& cell);

// The value RAD of a mode: labelSphere reach, labelNearestPoint 0, searchOnly -reach.
inline float packRad(PackMode mode, float reach) {
  switch (mode) {
    case PackMode::labelSphere: return reach;
    case PackMode::labelNearestPoint: return 0.0f;
    case PackMode::searchOnly: return -reach;
  }
  return 0.0f;
}

// setpak: reduces the atom (X, Y, Z) into the cell, moves it by the first SymOp x centring
// image into the slab, and scans the grid around the image for the nearest labelled point,
// labelling empty points on the way with `label` as the mode says. A box whose half-width along
// x (y) passes N1 (N2) is cut to one period of columns (rows), each at its position nearest the
// image. A radius whose square overflows traps in lattrin.
inline PackResult setpak(PackMode mode, float reach, float X, float Y, float Z, float label,
                         ContactGrid& grid, const suite::SpaceGroup& group,
                         const suite::UnitCell& cell) {
  return setpakRad(packRad(mode, reach), X, Y, Z, label, grid, group, cell);
}

// savpak: as setpak with the value RAD, but with a box of half-widths NINT(1.1 RAD |a*| / dx) + 1,
// points taken when d^2 <= RAD (or d^2 < 1.1 A^2 when `label` is 0), the last labelled point met
// winning and empty points taken labelled whatever the sign of RAD. Gives the label of that
// point (`label` when none), no distance; empty when no image falls in the slab or the grid is
// not planned.
std::optional<float> savpak(float X, float Y, float Z, float label, ContactGrid& grid,
                            const suite::SpaceGroup& group, const suite::UnitCell& cell,
                            float RAD);

// getngd: the label stored for the grid point nearest the atom (0.0 when empty); empty when no
// image of the atom lies on the extended grid.
std::optional<float> getngd(float X, float Y, float Z, ContactGrid& grid,
                            const suite::SpaceGroup& group);

}  // namespace lattrin
