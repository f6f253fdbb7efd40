// Cell pre-scan of a PDB file (CRYST1 and SCALE1-3) and setupf, the cell matrices.
#pragma once

#include <string>

#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/record_io.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/text_input.hpp"
#include "foundation/words.hpp"

namespace suite {

// How the scan ended.
enum class CellScanEnd {
  scanned,         // the file was read to its end or the scan stopped on its own rules
  cannotOpen,      // the file could not be opened
  readFailed,      // a read failed while SCALE rows were awaited
  unreadableCell,  // the six cell numbers of a CRYST1 line could not be read
};

struct CellScan {
  CellScanEnd end = CellScanEnd::scanned;
  std::string crystRecord;  // the last CRYST1 line taken, cleaned, 80 characters
  std::string symbolText;  // its columns 56-80 (the space group), blank-padded to 80 characters
  bool cellUsable = false;  // a CRYST1 line was taken and its cell can carry a metric
  ReadFailure cellReadFailure;  // for unreadableCell
};

// rdcell: scans the whole PDB file for its CRYST1 line and the SCALE rows after it. Fills the
// cell A(2..7), the metric A(8..19), the preset lattice code and identity operator A(20..32),
// the cosines and sines D(2..7), and PB; prints "The space group is " and the symbol text.
CellScan rdcell(const std::string& fileName, CrystalArray& A, CellTrig& D, ScaleMatrix& PB,
                Printer& out);
// The same scan over an input already open (the model read once, held in memory).
CellScan rdcell(TextInput& file, CrystalArray& A, CellTrig& D, ScaleMatrix& PB, Printer& out);

// Row n (1..3) of PB from a SCALEn record: three coefficients in columns 11-40 (10 columns,
// 6 implied decimals) and the translation in columns 46-55 (5 implied decimals); false, with PB
// unchanged, when a field is not a number.
bool readScaleRow(const std::string& record, int n, ScaleMatrix& PB);

// PB built from the cell alone (the inverse of the matrix that setupf builds), in the cell
// routines' arithmetic.
void scaleFromCell(const CrystalArray& A, const CellTrig& D, float Q, ScaleMatrix& PB);

// setupf: the fractional-to-orthogonal matrix (a along X, b in the XY plane) and its inverse,
// from the cell's edges and angles.
void setupf(UnitCell& cell);

}  // namespace suite
