// rdseq and thrseq: the sequence read from the seqfile, and its threading by position onto the
// model's residue blocks, each residue with its side chain built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/atom_table.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/printer.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/words.hpp"

namespace bourvel {

inline constexpr int32_t kMaxSequence = 100000;    // KVQ holds at most this many names
inline constexpr int32_t kNamesPerEchoLine = 20;   // the sequence echo: 20 names to a line

using ResidueName = suite::FixedText<3>;
using SequenceNames = std::vector<ResidueName>;  // KVQ; NSEQ is its size

// How reading the seqfile ended.
enum class SequenceReadEnd {
  read,        // the whole file was read and the sequence echoed
  cannotOpen,  // the file could not be opened
  readFailed,  // a line could not be read
  tooLong,     // the file holds more than kMaxSequence residue codes; nothing echoed
};

// Appends the residue names of the one-letter codes in one seqfile line, taken whole however
// long, to KVQ: a ">" ends the line, case is ignored, and every character that is not one of the
// 21 codes (digits, punctuation, B, J, O, X, Z, controls, bytes above 127) is passed over.
// False, with KVQ holding kMaxSequence names, when the line would pass that capacity.
bool appendResidueCodes(std::string_view KK, SequenceNames& KVQ);

// The sequence echo: an empty line, then the names each followed by a blank, 20 to a line
// (an empty sequence gives two empty lines).
void echoSequence(const SequenceNames& KVQ, suite::Printer& out);

// rdseq: reads the whole seqfile (name without trailing blanks) into KVQ and echoes it.
SequenceReadEnd rdseq(const std::string& fileName, SequenceNames& KVQ, suite::Printer& out);

// How threading ended.
enum class ThreadEnd {
  threaded,  // the threaded model holds entries NV+1 .. NA; the count line was printed
  noRoom,    // staging behind NA would pass the table's capacity; the model is left as it was
};

struct ThreadResult {
  ThreadEnd end = ThreadEnd::threaded;
  int32_t unthreaded = 0;  // sequence residues beyond the last block of the model
};

// thrseq: gives sequence residue i the i-th residue block of the model (entries NV+5(i-1)+1 ..
// NV+5i, as mainch leaves them in bourvel), renamed to the sequence's residue; a GLY drops its
// CB, types 1..19 get their side chain from extend (rotamer by the CA's characteristic V).
// The blocks are staged behind NA and then moved down to NV+1, leaving out every empty slot;
// blocks beyond the sequence are dropped. Prints a warning for each residue whose block cannot
// carry a side chain, one for sequence residues beyond the last block, and the count line.
ThreadResult thrseq(const SequenceNames& KVQ, suite::AtomTable& t, suite::Column<float>& CV,
                    const suite::UnitCell& cell, suite::Printer& out);

}  // namespace bourvel
