// intfac: lattrin's interface mode. The model's symmetry copies, every CA-CA pair between the
// model and a copy closer than the cut-off, the marks on both residues, their extension along
// the copies, and the symfile (the model with the marked parts of the copies, in P 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/atom_table.hpp"
#include "foundation/space_group.hpp"
#include "foundation/unit_cell.hpp"
#include "foundation/printer.hpp"
#include "foundation/words.hpp"
#include "lattrin/interface_pairs.hpp"

namespace lattrin {

enum class IntfacStatus {
  done,
  badSymmetry,        // the group holds no operator, or too few centring vectors for the copies
  badModel,           // NV and NA do not describe a model inside the table
  outOfMemory,        // the copies or the work lists of the search could not be had
  symfileNotCreated,  // the symfile could not be created
  symfileNotWritten,  // writing, closing or putting the symfile in place failed
};

inline constexpr float kModelContactMark = 0.7f;  // OC on a model residue in contact
inline constexpr float kCopyContactMark = 1.0f;   // OC on a copy residue in contact or extended

// Squared cut-off of the contact search: 100 Å² (10 Å), or RD² when RD exceeds 4.
float contactCutoff(float RD);

// The contact search over the table as symexp left it with the group (model NV+1 .. NA, copies
// NA+1 .. NS), distances under the metric of the cell:
// every model CA against every copy CA, each fractional difference reduced by its whole part
// toward zero (measured only where the copies' bins allow a pair, with the same result); for
// each pair below `cutoff` (squared Å), in table order, prints the contact, operator and
// centring lines and marks the model residue 0.7 and the copy residue 1.0 (windows K-1 .. K+3,
// positions outside 1 .. NS skipped). Fails only when its work lists cannot be had.
IntfacStatus listContacts(suite::AtomTable& t, int32_t NS, const suite::SpaceGroup& group,
                          const suite::UnitCell& cell, float cutoff, suite::Printer& out);

// Carries the copy marks forward: a copy entry marked 1 (OC from 0.5 to below 1.5) marks the
// next entry when the characteristic V of its model entry is less than 0.3 above that of the
// next model entry (0.0 past the model's last entry). Entries past NS are not touched.
void extendMarks(suite::AtomTable& t, int32_t NS, const suite::Column<float>& CV);

// The first record of the symfile: columns 1-55 of KZ, then "P 1".
std::string symfileCrystRecord(std::string_view KZ);

// Writes the symfile `name`: the shortened CRYST1 record, then an ATOM record (orthogonal Å,
// occupancy OC, serial number the entry index) for every entry 1 .. NS whose OC is below LIMOCC.
// The entries written are turned orthogonal in place. The file replaces `name` only when
// complete.
IntfacStatus writeSymfile(const std::string& name, std::string_view KZ, suite::AtomTable& t, int32_t NS,
                          const suite::UnitCell& cell, int32_t LIMOCC);

// intfac: the whole interface mode on the model of `t` (entries NV+1 .. NA, OC 1.0), with the
// characteristic V in CV: symexp, the contact search with the cut-off from RD, the extension of
// the marks and the symfile `symfileName` (the caller names it <stem>sym.pdb). NA keeps the model's
// last entry; the table may grow to hold the copies. On a failure nothing further is done; the
// caller turns the status into its message.
IntfacStatus intfac(suite::AtomTable& t, const suite::Column<float>& CV,
                    const suite::SpaceGroup& group, const suite::UnitCell& cell, float RD,
                    int32_t LIMOCC, std::string_view KZ, const std::string& symfileName,
                    suite::Printer& out);

}  // namespace lattrin
