/*
 * Lists the close contacts between the CAs of chain KC and the CAs of every other chain on the
 * contact grid. A first pass stores each other-chain CA on its nearest grid point, labelled with
 * its table index. A second pass searches around each CA of chain KC and marks the residues around
 * both partners. The labelling pass must come before the searches, and the BV reset before any
 * mark.
 */
#include "lattrin/chain_contacts.hpp"

#include <cmath>
#include <string>

#include "foundation/record_io.hpp"
#include "lattrin/marking.hpp"

namespace lattrin {
namespace {

// One "Close neighbor" line: both residues and the distance, in fixed columns.
std::string neighbourLine(const suite::AtomTable& t, int32_t K, int32_t P, float distance) {
  std::string s = "Close neighbor ";
  appendResidueColumns(s, t, K);
  s += " - ";
  appendResidueColumns(s, t, P);
  s += ' ';
  s += suite::formatFixed(distance, 7, 2);
  return s;
}

bool isChainCa(const suite::AtomTable& t, int32_t k, char KC) {
  return t.KI(k) == KC && t.KN(k).is(" CA ");
}

}  // namespace

void chncon(suite::AtomTable& t, char KC, float RD, ContactGrid& grid,
            const suite::SpaceGroup& group, const suite::UnitCell& cell, suite::Printer& out) {
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (t.KI(K) == KC || !t.KN(K).is(" CA ")) continue;
    // The label is the table index K as a float, so a later hit can be turned back into an atom.
    setpak(PackMode::labelNearestPoint, 0.0f, t.XA(K), t.YA(K), t.ZA(K), static_cast<float>(K),
           grid, group, cell);
  }
  out.line(suite::FreeLine()
               .text("Contacts of chain ")
               .text(std::string_view(&KC, 1))
               .text(" within a distance of ")
               .real(RD, 3)
               .text("A\\"));
  // Atoms without a contact keep 2 |RD|; each mark below overwrites the BV with the contact's
  // distance.
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) t.BV(K) = 2.0f * std::fabs(RD);
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (!isChainCa(t, K, KC)) continue;
    const PackResult hit = setpak(PackMode::searchOnly, RD, t.XA(K), t.YA(K), t.ZA(K),
                                  static_cast<float>(K), grid, group, cell);
    if (!hit.found) continue;
    // Rounding the float label recovers the partner's index; a label outside 1..NA names no atom
    // and is skipped.
    const auto P = static_cast<int32_t>(std::lroundf(hit.label));
    if (P < 1 || P > t.NA) continue;
    const float distance = hit.distance;
    out.line(neighbourLine(t, K, P, distance));
    const auto mark = [&t, distance](int32_t m) {
      t.OC(m) = kContactMark;
      t.BV(m) = distance;
    };
    forMarkingWindow(K, t.NA, mark);
    forMarkingWindow(P, t.NA, mark);
  }
}

}  // namespace lattrin
