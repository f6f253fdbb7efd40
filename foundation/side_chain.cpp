// extend: builds one residue's side chain from its rotamer and template and places it on the
// residue's CA-CB bond, with the N atom fixing the turn about that bond.
#include "foundation/side_chain.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/angle_constants.hpp"
#include "foundation/residue_codes.hpp"

namespace suite {
namespace {

constexpr int32_t kBlockSlots = 5;            // N, CA, CB, C, O
constexpr float kProlineChi1 = 30.0f;         // chi1 of the first ring pair
constexpr float kProlineChi1Tolerance = 5.0f;
constexpr float kFloor = 1e-08f;              // keeps the frame divisions finite

// One side-chain atom in the template frame, Å.
struct Point {
  float x, y, z;
};

// The built atoms of one call, indexed from 1 like the new entries.
struct NewAtoms {
  std::array<Point, kMaxSideChainAtoms> p{};
  int32_t n = 0;
  Point& operator()(int32_t j) { return p[static_cast<size_t>(j - 1)]; }
};

// Types that keep the wanted rotamer whatever the characteristic V.
bool keepsRotamerAtLowV(int32_t t) {
  return t == residue::MET || t == residue::MSE || t == residue::ASP || t == residue::LEU ||
         t == residue::ILE || t == residue::VAL;
}

// The CI element of the chosen rotamer's chi1.
int32_t chooseRotamer(int32_t t, int32_t rotamerIndex, float V) {
  int32_t p = 4 * rotamerIndex + RotamerLibrary::JS(t);
  if (V < kLowCharacteristicV && !keepsRotamerAtLowV(t)) p = p + 4;
  return p;
}

// The first template entry; PRO takes its second ring pair unless chi1 is near 30.
int32_t templateStart(int32_t t, float chi1) {
  int32_t e = SideChainTemplate::IS(t);
  if (t == residue::PRO && std::fabs(chi1 - kProlineChi1) > kProlineChi1Tolerance)
    e = SideChainTemplate::IS(residue::PRO) + 2;
  return e;
}

// Turns atoms first..last by `degrees` about the y axis.
void turn(NewAtoms& atoms, int32_t first, int32_t last, float degrees) {
  const float a = degrees * kDegToRadInner;
  const float ca = std::cos(a), sa = std::sin(a);
  for (int32_t j = first; j <= last; ++j) {
    Point& q = atoms(j);
    const float x = q.x * ca - q.z * sa;
    const float z = q.x * sa + q.z * ca;
    q.x = x;
    q.z = z;
  }
}

// Bends atoms first..last by `degrees` in the xy plane and shifts them by -h along y.
void bend(NewAtoms& atoms, int32_t first, int32_t last, float degrees, float h) {
  const float b = degrees * kDegToRadInner;
  const float cb = std::cos(b), sb = std::sin(b);
  for (int32_t j = first; j <= last; ++j) {
    Point& q = atoms(j);
    const float x = q.x * cb - q.y * sb;
    const float y = q.y * cb + q.x * sb - h;
    q.x = x;
    q.y = y;
  }
}

// The inner turns by chi4, chi3, chi2 and the bends that join the template frames.
void innerRotations(NewAtoms& atoms, int32_t t, const Words<4>& CH) {
  const int32_t last = atoms.n;
  if (t == residue::LYS || t == residue::ARG) {
    turn(atoms, 4, last, CH(4));
    bend(atoms, 4, last, 180.0f - SideChainTemplate::DE(t), SideChainTemplate::DE(t + 2));
  }
  if (t >= residue::LYS && t <= residue::MSE) {
    turn(atoms, 3, last, CH(3));
    bend(atoms, 3, last, 180.0f - SideChainTemplate::DD(t), SideChainTemplate::DD(t + 6));
  }
  if (t >= residue::LYS && t <= residue::TRP) {
    // ILE's CG2 hangs on CB, not on CG1: the chi2 turn passes it by.
    turn(atoms, t == residue::ILE ? 3 : 2, last, CH(2));
    bend(atoms, 1, last, 180.0f - SideChainTemplate::DA(t), 0.0f);
  }
}

// Fractional difference of entries i and j turned into orthogonal Å.
Point orthogonalDifference(const AtomTable& a, const UnitCell& cell, int32_t i, int32_t j) {
  const float du = a.XA(i) - a.XA(j), dv = a.YA(i) - a.YA(j), dw = a.ZA(i) - a.ZA(j);
  const Coordinates d = cell.orthogonal(du, dv, dw);
  return {d.x, d.y, d.z};
}

// The rotation (scaled by the model's CA-CB over DB) that carries the template frame onto the
// block: CB at the origin, CA on +y, chi1 set against the N atom.
struct Placement {
  float A, B, L, M, c, g;
};

// The placement frame of the block at `n` for type t and chi1.
Placement placementFrame(const AtomTable& a, const UnitCell& cell, int32_t n, int32_t t,
                         float chi1) {
  const Point d = orthogonalDifference(a, cell, n + 1, n + 2);  // CB to CA
  const float r = std::max(kFloor, std::sqrt(d.x * d.x + d.y * d.y));
  Placement p{};
  p.A = d.y / r;
  p.B = d.x / r;
  p.L = d.z / SideChainTemplate::DB(t);
  p.M = r / SideChainTemplate::DB(t);
  const Point nv = orthogonalDifference(a, cell, n, n + 2);  // CB to N
  const float q = p.A * nv.y + p.B * nv.x;
  const float U = p.B * nv.y - p.A * nv.x;
  const float V = p.M * nv.z - p.L * q;
  const float W = std::max(kFloor, std::sqrt(U * U + V * V));
  const float u = U / W, v = V / W;
  const float theta = t == residue::PRO ? kPiNearest : (chi1 + 180.0f) * kDegToRadExact;
  const float ct = std::cos(theta), st = std::sin(theta);
  p.c = u * ct + v * st;
  p.g = u * st - v * ct;
  return p;
}

// One template-frame atom placed and written as fractional coordinates of entry k.
void placeAtom(AtomTable& a, const UnitCell& cell, const Placement& p, int32_t cb, int32_t k,
               const Point& s) {
  const float x1 = s.x * p.c - s.z * p.g;
  const float z1 = s.x * p.g + s.z * p.c;
  const float y1 = s.y;
  const float y2 = y1 * p.M - z1 * p.L;
  const float z2 = y1 * p.L + z1 * p.M;
  const float x3 = x1 * p.A + y2 * p.B;
  const float y3 = y2 * p.A - x1 * p.B;
  const float z3 = z2;
  const Coordinates f = cell.fractional(x3, y3, z3);
  a.XA(k) = f.x + a.XA(cb);
  a.YA(k) = f.y + a.YA(cb);
  a.ZA(k) = f.z + a.ZA(cb);
}

}  // namespace

// A block can take a side chain when its N, CA and CB slots are filled.
bool canExtend(const AtomTable& atoms, int32_t blockStart) {
  if (blockStart < 1 || blockStart + kBlockSlots - 1 > atoms.capacity()) return false;
  return atoms.KN(blockStart).is(" N  ") && atoms.KN(blockStart + 1).is(" CA ") &&
         atoms.KN(blockStart + 2).is(" CB ");
}

// Appends the side chain of type ITYPE behind the block at blockStart.
ExtendResult extend(AtomTable& atoms, const Column<float>& CV, const UnitCell& cell,
                    int32_t blockStart, int32_t ITYPE, int32_t rotamerIndex,
                    SideChainState& state) {
  const int32_t t = ITYPE;
  if (!carriesBuiltSideChain(t)) return {ExtendStatus::notSideChainType, 0};
  const int32_t n = blockStart;  // the N slot; CA n+1, CB n+2, O n+4
  if (n < 1 || n + kBlockSlots - 1 > atoms.capacity() || n + 1 > CV.size())
    return {ExtendStatus::blockOutsideTable, 0};
  const int32_t count = RotamerLibrary::count(t);
  if (rotamerIndex < 0 || rotamerIndex >= count) return {ExtendStatus::noSuchRotamer, 0};
  const int32_t p = chooseRotamer(t, rotamerIndex, CV(n + 1));
  if (p + 3 > RotamerLibrary::JS(t) + 4 * count - 1) return {ExtendStatus::noSuchRotamer, 0};
  const int32_t JJ = SideChainTemplate::JJ(t);
  if (n + kBlockSlots - 1 + JJ > atoms.capacity()) return {ExtendStatus::noRoomForSideChain, 0};

  const int32_t e = templateStart(t, RotamerLibrary::CI(p));
  NewAtoms built;
  built.n = JJ;
  for (int32_t j = 1; j <= JJ; ++j) {
    const SideChainTemplate::Atom& s = SideChainTemplate::entry(e + j - 1);
    built(j) = {s.XH, s.YH, s.ZH};
    const int32_t k = n + kBlockSlots - 1 + j;
    atoms.KV(k) = s.KW;
    atoms.KN(k) = s.KB;
    atoms.OC(k) = s.HE;
    atoms.IG(k) = atoms.IG(n + 4);
    atoms.KI(k) = atoms.KI(n + 4);
    atoms.BV(k) = atoms.BV(n + 2);
  }
  for (int32_t i = 1; i <= 4; ++i) state.CH(i) = RotamerLibrary::CI(p + i - 1);

  innerRotations(built, t, state.CH);
  const Placement frame = placementFrame(atoms, cell, n, t, state.CH(1));
  for (int32_t j = 1; j <= JJ; ++j)
    placeAtom(atoms, cell, frame, n + 2, n + kBlockSlots - 1 + j, built(j));
  return {ExtendStatus::built, JJ};
}

}  // namespace suite
