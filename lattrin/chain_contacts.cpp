#include "lattrin/chain_contacts.hpp"

#include <cmath>
#include <string>

#include "foundation/record_io.hpp"
#include "lattrin/marking.hpp"

namespace lattrin {
namespace {

constexpr float kStoreOnNearestPoint = 0.0f;  // setpak: label the nearest grid point only

// One residue of a "Close neighbor" line: name right-justified in 4 columns, number in 7, a
// blank and the chain.
void appendResidue(std::string& s, const suite::AtomTable& t, int32_t k) {
  s += ' ';
  s += t.KV(k).view();
  s += suite::formatInt(t.IG(k), 7);
  s += ' ';
  s += t.KI(k);
}

// One "Close neighbor" line: both residues and the distance, in fixed columns.
std::string neighbourLine(const suite::AtomTable& t, int32_t K, int32_t P, float distance) {
  std::string s = "Close neighbor ";
  appendResidue(s, t, K);
  s += " - ";
  appendResidue(s, t, P);
  s += ' ';
  s += suite::formatFixed(distance, 7, 2);
  return s;
}

bool isChainCa(const suite::AtomTable& t, int32_t k, char KC) {
  return t.KI(k) == KC && t.KN(k).is(" CA ");
}

}  // namespace

void chncon(suite::AtomTable& t, char KC, float RD, ContactGrid& grid, suite::CellMatrices& F,
            const suite::CrystalArray& A, int32_t LY, int32_t LV, suite::Printer& out) {
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (t.KI(K) == KC || !t.KN(K).is(" CA ")) continue;
    float G = static_cast<float>(K);
    setpak(t.XA(K), t.YA(K), t.ZA(K), G, grid, F, A, LY, LV, kStoreOnNearestPoint);
  }
  out.line(suite::FreeLine()
               .text("Contacts of chain ")
               .text(std::string_view(&KC, 1))
               .text(" within a distance of ")
               .real(RD, 3)
               .text("A\\"));
  const float search = -RD;
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) t.BV(K) = 2.0f * std::fabs(search);
  for (int32_t K = t.NV + 1; K <= t.NA; ++K) {
    if (!isChainCa(t, K, KC)) continue;
    float G = static_cast<float>(K);
    setpak(t.XA(K), t.YA(K), t.ZA(K), G, grid, F, A, LY, LV, search);
    if (std::lroundf(F(37)) == -1) continue;
    const auto P = static_cast<int32_t>(std::lroundf(G));
    if (P < 1 || P > t.NA) continue;
    const float distance = F(37);
    out.line(neighbourLine(t, K, P, distance));
    const auto mark = [&t, distance](int32_t m) {
      t.OC(m) = kContactMark;
      t.BV(m) = distance;
    };
    forMarkingWindow(t, K, mark);
    forMarkingWindow(t, P, mark);
  }
}

}  // namespace lattrin
