/*
 * Finds CA clashes in one pass over the table, skipping chain KC. Each CA labels its sphere on the
 * grid with its own index and gets back the label of any earlier CA it meets. So each pair is
 * reported once, by whichever of the two comes later in table order.
 */
#include "lattrin/clash_search.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "lattrin/marking.hpp"

namespace lattrin {
namespace {

// The residue's name, number and chain as the report lines give them.
suite::FreeLine& residue(suite::FreeLine& line, const suite::AtomTable& t, int32_t k) {
  return line.text(t.KV(k).view()).integer(t.IG(k)).text(" ").text(std::string_view(&t.KI(k), 1));
}

}  // namespace

void clashs(suite::AtomTable& t, char KC, ContactGrid& grid, const suite::SpaceGroup& group,
            const suite::UnitCell& cell, suite::Printer& out) {
  // The prefix is padded to 80 columns, so the residue fields always start past column 80.
  const std::string KM = suite::padded("Clash between ", 80);
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (t.KI(K) == KC || !t.KN(K).is(" CA ")) continue;
    const PackResult hit = setpak(PackMode::labelSphere, kClashSphere, t.XA(K), t.YA(K), t.ZA(K),
                                  static_cast<float>(K), grid, group, cell);
    const auto P = static_cast<int32_t>(std::lroundf(hit.label));
    // A label equal to K, or outside 1..NA, names no partner.
    if (P == K || P < 1 || P > t.NA) continue;
    suite::FreeLine line;
    // A proline next in sequence to its partner in the same chain is reported as a cis-proline and
    // marks nothing.
    if (t.KV(K).is("PRO") && t.KI(P) == t.KI(K) && std::abs(t.IG(P) - t.IG(K)) == 1) {
      residue(residue(line.text("Cis-proline "), t, K).text(" and "), t, P);
      out.line(line);
      continue;
    }
    // The distance is squared so the line shows Å², the unit of kClashSphere.
    residue(residue(line.text(KM), t, K).text(" and "), t, P).real(hit.distance * hit.distance, 3);
    out.line(line);
    const auto mark = [&t](int32_t m) { t.OC(m) = kClashMark; };
    forMarkingWindow(K, t.NA, mark);
    forMarkingWindow(P, t.NA, mark);
  }
}

}  // namespace lattrin
