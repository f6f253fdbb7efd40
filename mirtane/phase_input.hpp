// Phase-set input: the listfile and pdafile, the known phases of the fcffile, every phase set
// with the correlation of its listing file, and the merge of each set onto the reference list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirtane/run.hpp"

namespace mirtane {

// The messages of the input phases.
inline constexpr char kBadCommandLine[] = "Bad command line or input file(s) not found";
inline constexpr char kTooManyReflections[] =
    "Too many reflections in one file - increase LD and recompile";
inline constexpr char kBadFcf[] = "Cannot open .fcf file or bad .fcf format";
inline constexpr char kNoPhaseSet[] = "No phase set could be read: no listed phase file opens";
// An empty reference list leaves nothing to compare the sets on.
inline constexpr char kNoReferenceInFirstSet[] =
    "No reference reflections: the first phase set holds none within the resolution limit";
inline constexpr char kNoReferenceInFcf[] =
    "No reference reflections: the .fcf file holds none within the resolution limit";

// A file that opens but cannot be read to its end (a failed read, a line beyond the longest).
std::string cannotReadMessage(std::string_view name);

// A listfile line names a phase file when it holds ".phs" or ".phi" anywhere.
bool namesPhaseFile(std::string_view line);

// The lstfile beside a phase file: its name less the last three characters, then "lst".
std::string lstfileName(std::string_view phaseFile);

// The correlation of a listing line: " Overall" in columns 1-8, the first "%" in column 7 or
// later and a number in the six columns before it (two implied decimals).
std::optional<float> overallCorrelation(std::string_view line);

// The correlation CC of the lstfile `name`, 0.0 when it is missing or holds no such line.
float readCorrelation(const std::string& name);

// How the reading of a phase file ended.
enum class PhaseFileRead { read, cannotOpen, readFailed, tooManyReflections, outOfMemory };

// Reads the phase file `name` into the set list (records beyond s^2 = S2LIM dropped, the list
// ended by the end of the file or an unreadable record); a list that holds LD reflections when
// the next read is due is too many reflections, also when that read would meet the end of the
// file.
PhaseFileRead readPhaseFile(const std::string& name, const suite::UnitCell& cell, float S2LIM,
                            SetList& set);

// Walks the set and the reference list in their common order and gives each reference
// reflection, in the set's column, the figure of merit and phase of the first set reflection
// with the same indices, 0.0 and 0.0 when the set lacks it. The column holds NREF entries.
void mergeOntoReference(const ReferenceList& ref, const SetList& set, SetColumn column);

// opnlst: reads the listfile (noting whether it exists: without one the run is in compare mode
// and compares name.phs with name.fcf), opens the pdafile, counts the listed phase sets and
// sizes the per-set records for them.
void opnlst(Run& run);

// rdfcf (compare mode): the reference list with the known phases of name.fcf.
void rdfcf(Run& run);

// rdphs: every phase set onto the reference list and into the phase-set table.
void rdphs(Run& run);

}  // namespace mirtane
