// Output PDB files: atomic replacement of the named file, and the ATOM record layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/atom_table.hpp"
#include "foundation/termination_signals.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace suite {

// An output file that replaces the named file only when it is complete: lines go to a
// temporary file in the same folder, which commit() renames over the name. Until then an
// existing file of that name is untouched; a file never committed is removed, also when a
// termination signal ends the process.
class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool open(const std::string& name);  // false when the temporary file cannot be created
  void line(std::string_view record);  // a failed write is remembered and reported by commit
  bool commit();                       // false when any write, the close or the rename failed

private:
  void discard();
  std::string name_;
  std::string temporary_;
  PendingFile pending_;  // the temporary file, removed by a termination signal
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// One 66-column ATOM record: serial, atom name, residue name, chain, residue number,
// coordinates in Å, occupancy and B value; numbers too wide for their columns become asterisks.
std::string atomRecord(int32_t serial, const AtomTable& t, int32_t k, float occupancy);

// Turns entry k of the table to orthogonal Å in place, then gives its ATOM record.
std::string orthogonalAtomRecord(const UnitCell& cell, AtomTable& t, int32_t k, float occupancy);

}  // namespace suite
