// The PDB coordinate reader: atoms of a PDB file into the AtomTable, in cell fractions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/atom_table.hpp"
#include "foundation/elements.hpp"
#include "foundation/printer.hpp"
#include "foundation/text_input.hpp"
#include "foundation/words.hpp"

namespace suite {

// What the reader keeps from one call to the next: the cell of the last CRYST1 record read and
// the sines and cosines of its angles. The caller owns it; a fresh one holds a zero cell.
struct PdbReaderState {
  Words<6> C;  // a, b, c in Å, alpha, beta, gamma in degrees
  std::array<float, 3> sine{};    // of alpha, beta, gamma
  std::array<float, 3> cosine{};  // of alpha, beta, gamma
};

// How a load ended. Every end but `loaded` leaves NA = -1.
enum class PdbLoadEnd {
  loaded,          // the atoms are in the table; the count line was printed
  cannotOpen,      // the file could not be opened; nothing printed
  loadFailed,      // an unreadable SCALE or atom field, too many atoms, or an unknown element;
                   // the bad-element message was printed
  noUsableCell,    // the scale matrix had to be built from a cell that cannot carry it, or the
                   // atoms would not come out as finite fractions; nothing printed
  unreadableCell,  // a CRYST1 number field could not be read; nothing printed
};

struct PdbLoad {
  PdbLoadEnd end = PdbLoadEnd::loaded;
  // For unreadableCell: which of the six cell numbers (1..6), the text of its columns and the
  // CRYST1 record it stands in.
  int32_t badItem = 0;
  std::string badField;
  std::string badRecord;
};

// pdbinp: loads the ATOM and HETATM records of the file fileName (trailing blanks dropped) up
// to its first END record into entries t.NV+1 .. t.NA, with PB from its SCALE1-3 records or
// built from its CRYST1 cell, and turns the new atoms into cell fractions. JD on entry selects
// the mode: 0 loads as both programs do (NCS groups from REMARK 299, alternate location blank
// or A); any other value gives blank chains automatic letters; above 0 also keeps every
// alternate location and writes the atom label KO. On return JD is the number of NCS groups begun.
// At most min(MAXAT, t.capacity()) entries are used.
PdbLoad pdbinp(const std::string& fileName, const ElementTable& KE, int32_t MAXAT,
               ScaleMatrix& PB, AtomTable& t, int32_t& JD, PdbReaderState& state, Printer& out);
// The same load from an input already open (the model read once, held in memory); fileName
// names it in the count line.
PdbLoad pdbinp(TextInput& file, const std::string& fileName, const ElementTable& KE,
               int32_t MAXAT, ScaleMatrix& PB, AtomTable& t, int32_t& JD, PdbReaderState& state,
               Printer& out);

}  // namespace suite
