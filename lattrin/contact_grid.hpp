// The contact grid: a labelling grid over an asymmetric slab of the cell, with extra layers
// above and below, the map IJ of every grid point to its canonical symmetry-equivalent point,
// and the labels GN stored at canonical points. Planned once per run (mkgrid, mknet, mapgrd);
// setpak labels it and searches it for contacts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/words.hpp"

namespace lattrin {

// Point numbering: x index ix (0..N1-1), y index iy (0..N2-1) and layer iz (-N7..N3+N7-1) give
// the point ((iz + N7) N2 + iy) N1 + ix + 1, at (ix F(22), iy F(23), AZ + iz F(24)).
struct ContactGrid {
  int32_t N1 = 0;  // points along x over the whole cell
  int32_t N2 = 0;  // points along y over the whole cell
  int32_t N3 = 0;  // layers of the slab: layer 0 at AZ, layer N3-1 at ZMAX
  int32_t N7 = 0;  // extra layers below layer 0 and above layer N3-1
  int32_t LC = 0;  // number of grid points
  float AZ = 0.0f;    // lower z limit of the slab
  float ZMAX = 0.0f;  // upper z limit of the slab
  suite::Column<int32_t> IJ;  // canonical point of each grid point
  suite::Column<float> GN;    // label (atom number) at a canonical point; 0.0 = empty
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
void mkgrid(ContactGrid& grid, const suite::CrystalArray& A, int32_t LY, suite::Printer& out);

// mknet: N7 from a 92-point spherical net of radius 2.4 A; writes D(8..15) and the net message.
// Fails (cellTooFlat) only for a cell whose frame has a vanishing axis.
GridPlanResult mknet(ContactGrid& grid, const suite::CrystalArray& A, suite::CellTrig& D,
                     suite::Printer& out);

// What the run does with the symmetry map: searches the grid through it, or only needs to
// know that every grid point has a canonical point (the interface mode reads no grid).
enum class MapUse { searched, checkedOnly };

// mapgrd: grid steps F(22..24) and F(25) = AZ, allocation of IJ and GN (GN comes zeroed), and
// the canonical point of every grid point over all SymOp x centring images, shared over at most
// `threads` threads. IJ and the failure (the first unmapped point in index order) are the same
// whatever the thread count. With MapUse::checkedOnly every point is mapped and the failure
// found as ever, but IJ is left zero, so its memory is never touched.
GridPlanResult mapgrd(ContactGrid& grid, suite::CellMatrices& F, const suite::CrystalArray& A,
                      int32_t LY, int32_t LV, int32_t threads, MapUse use = MapUse::searched);

// The whole plan: mkgrid, mknet and mapgrd in that order, stopping at the first failure. The
// map runs on as many threads as its size is worth, at most suite::threadCount().
GridPlanResult planContactGrid(ContactGrid& grid, suite::CellMatrices& F, suite::CellTrig& D,
                               const suite::CrystalArray& A, int32_t LY, int32_t LV,
                               suite::Printer& out, MapUse use = MapUse::searched);

// The grid failure lines: NN, LC and " NN and LC", then " ** Problem defining grid **".
void printGridFailure(const GridPlanResult& result, suite::Printer& out);

// setpak: reduces the atom (X, Y, Z) into the cell, moves it by the first SymOp x centring
// image into the slab, and scans the grid around the image for the nearest labelled point,
// labelling empty points on the way. RAD selects the mode: |RAD| > 4 a radius in A, otherwise
// a squared radius in A^2; NINT(RAD) = 0 drops the radius test; RAD < -0.001 labels nothing;
// a box is scanned only when the search value is at least 0.001, else the nearest grid point.
// A box whose half-width along x (y) passes N1 (N2) is cut to one period of columns (rows),
// each at its position nearest the image. A radius whose square overflows traps in lattrin.
// G: in, the label to store; out, the label of the nearest labelled point (unchanged when
// none). F(37): the distance in A to that point, -1.0 when none. Returns false, with nothing
// found and nothing labelled, when no image falls in the slab or the grid is not planned.
bool setpak(float X, float Y, float Z, float& G, ContactGrid& grid, suite::CellMatrices& F,
            const suite::CrystalArray& A, int32_t LY, int32_t LV, float RAD);

// savpak: as setpak, but with a box of half-widths NINT(1.1 RAD |a*| / dx) + 1, points taken
// when d^2 <= RAD (or d^2 < 1.1 A^2 when G enters as 0), the last labelled point met winning,
// empty points taken labelled whatever the sign of RAD, and F(37) left alone.
bool savpak(float X, float Y, float Z, float& G, ContactGrid& grid,
            const suite::CellMatrices& F, const suite::CrystalArray& A, int32_t LY, int32_t LV,
            float RAD);

// getngd: G = the label stored for the grid point nearest the atom (0.0 when empty). Returns
// false with G = 0.0 when no image of the atom lies on the extended grid.
bool getngd(float X, float Y, float Z, float& G, const ContactGrid& grid,
            const suite::CellMatrices& F, const suite::CrystalArray& A, int32_t LY, int32_t LV);

}  // namespace lattrin
