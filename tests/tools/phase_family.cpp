/*
 * Makes synthetic test data for phase-set tools. It turns a cell and a space-group symbol into
 * symmetry operations through the suite's symbol routines, places atoms at random or from a PDB
 * file, and computes structure factors for one reflection per equivalent group to a resolution
 * limit. Trial phase sets are derived from the true phases by an origin shift, Gaussian noise,
 * random phases and dropped reflections, all drawn from one Random whose call order fixes the
 * output. Callers go through makeCrystal, computeReflections, makeSet per set and then
 * writeFamily, which renders the sets and the true phases as fixed-format text files.
 */
#include "tools/phase_family.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <tuple>

#include "foundation/crystal.hpp"
#include "foundation/parallel.hpp"
#include "foundation/pdb_writer.hpp"
#include "foundation/record_io.hpp"
#include "foundation/space_group.hpp"
#include "foundation/words.hpp"

namespace phase_family {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;

// Nearest twelfth: the symbol table's translations and centring vectors are all twelfths, and
// this removes the rounding of their 32-bit storage.
double twelfths(double t) { return std::round(12.0 * t) / 12.0; }

// The 1e-6 tolerance lets translations rounded to twelfths compare as whole numbers.
bool wholeNumber(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// Operations match when their rotations are equal and their translations differ by whole cells, as
// with t = (0.5,0,0) and (-0.5,0,0).
bool sameOperation(const Operation& p, const Operation& q) {
  if (p.R != q.R) return false;
  for (size_t i = 0; i < 3; ++i)
    if (!wholeNumber(p.t[i] - q.t[i])) return false;
  return true;
}

// Picks, of m and -m, the one with l > 0, or l = 0 and k > 0, or l = k = 0 and h >= 0. So (1,0,0)
// passes and (-1,0,0) does not.
bool upperHalf(const std::array<int32_t, 3>& m) {
  return m[2] > 0 || (m[2] == 0 && (m[1] > 0 || (m[1] == 0 && m[0] >= 0)));
}

// Order of the reflection lists: l, then k, then h.
auto lkh(const std::array<int32_t, 3>& m) { return std::make_tuple(m[2], m[1], m[0]); }

// fmod keeps the sign of its argument, so -30 becomes 330. A tiny negative value plus 360 can
// round to exactly 360, which the last test maps to 0.
double folded(double degrees) {
  double p = std::fmod(degrees, 360.0);
  if (p < 0) p += 360.0;
  return p >= 360.0 ? 0.0 : p;
}

// A float phase in 0 <= phase < 360 (a double just below 360 can round up to 360.0f).
float foldedFloat(double degrees) {
  const float p = static_cast<float>(folded(degrees));
  return p >= 360.0f ? 0.0f : p;
}

// snprintf cuts off output longer than 255 characters.
std::string printed(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// Reports a file that cannot be opened apart from one whose final commit fails. error is set only
// on failure.
bool writeLines(const std::string& name, const std::vector<std::string>& lines,
                std::string& error) {
  suite::OutputFile out;
  if (!out.open(name)) {
    error = "cannot create " + name;
    return false;
  }
  for (const auto& line : lines) out.line(line);
  if (!out.commit()) {
    error = "cannot write " + name;
    return false;
  }
  return true;
}

}  // namespace

// ---- random numbers --------------------------------------------------------------------------

double Random::uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

// Box–Muller: two uniform draws give one standard normal value. uniform adds 0.5 before scaling,
// so u1 is positive for a non-negative draw and the log stays finite.
double Random::gauss() {
  const double u1 = uniform();
  const double u2 = uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// uniform() * count can round up to count, so the index is clamped to count - 1. count must be at
// least 1.
int32_t Random::index(int32_t count) {
  const auto i = static_cast<int32_t>(uniform() * count);
  return std::min(i, count - 1);
}

// ---- crystal ---------------------------------------------------------------------------------

std::optional<Crystal> makeCrystal(const Cell& cell, const std::string& group) {
  // spagnm fills A from the padded symbol. An LY below 1 means the symbol was not recognised, and
  // a failing mkcent also gives no crystal.
  suite::CrystalArray A;
  A(6) = static_cast<float>(cell.beta);  // spagnm tells H from R by beta and gamma
  A(7) = static_cast<float>(cell.gamma);
  std::string KR = group;
  KR.resize(suite::kSymbolFieldWidth, ' ');
  int32_t LY = -1, LV = 0;
  suite::OriginClass MO = suite::kClassNoMatch;
  suite::spagnm(KR, LY, LV, A, MO);
  if (LY < 1) return std::nullopt;
  suite::Words<12> EP;
  if (!suite::mkcent(A, LY, LV, EP)) return std::nullopt;
  // The number of centring vectors in EP, three words each, as EP(3c-2+e) reads them below.
  const int32_t centrings = (LV - LY - 9) / 3;

  Crystal crystal{cell, group, {}, {}};
  // Pairs every symmetry operation with every centring vector and drops pairs equal up to whole
  // cells. Distinct rotation matrices are collected separately for index equivalence.
  for (int32_t i = 1; i <= suite::symOpCount(LY); ++i) {
    const suite::SymOp op = A.symOp(i);
    for (int32_t c = 1; c <= centrings; ++c) {
      Operation o;
      // Rotation entries are rounded from float to whole numbers.
      for (size_t e = 0; e < 9; ++e) o.R[e] = static_cast<int32_t>(std::lround(op.R[e]));
      for (int32_t e = 0; e < 3; ++e)
        o.t[static_cast<size_t>(e)] = twelfths(static_cast<double>(op.T[static_cast<size_t>(e)]) +
                                               static_cast<double>(EP(3 * c - 2 + e)));
      const bool known = std::any_of(crystal.ops.begin(), crystal.ops.end(),
                                     [&](const Operation& p) { return sameOperation(p, o); });
      if (!known) crystal.ops.push_back(o);
      if (std::find(crystal.rotations.begin(), crystal.rotations.end(), o.R) ==
          crystal.rotations.end())
        crystal.rotations.push_back(o.R);
    }
  }
  return crystal;
}

// s = 1/(2d). For an orthogonal cell with a = 40 and reflection (10,0,0), q/det reduces to h²/a²,
// so s² = 100/(4·1600) = 0.0156. That is below the 3 Å limit of 0.25/9 = 0.0278.
double sSquared(const Cell& cell, int32_t h, int32_t k, int32_t l) {
  const double ca = std::cos(cell.alpha * kRadian), cb = std::cos(cell.beta * kRadian),
               cg = std::cos(cell.gamma * kRadian);
  // Direct metric G, then s^2 = h G^-1 h / 4 through the adjugate of G.
  const double g11 = cell.a * cell.a, g22 = cell.b * cell.b, g33 = cell.c * cell.c;
  const double g12 = cell.a * cell.b * cg, g13 = cell.a * cell.c * cb, g23 = cell.b * cell.c * ca;
  const double c11 = g22 * g33 - g23 * g23, c22 = g11 * g33 - g13 * g13,
               c33 = g11 * g22 - g12 * g12;
  const double c12 = g13 * g23 - g12 * g33, c13 = g12 * g23 - g13 * g22,
               c23 = g12 * g13 - g11 * g23;
  const double det = g11 * c11 + g12 * c12 + g13 * c13;
  const double q = h * (c11 * h + c12 * k + c13 * l) + k * (c12 * h + c22 * k + c23 * l) +
                   l * (c13 * h + c23 * k + c33 * l);
  return 0.25 * q / det;
}

// Converts Cartesian coordinates to fractions with a along x and b in the xy plane, solving the
// triangular cell matrix from z upward. Gamma must not be 0 or 180 degrees.
std::array<double, 3> fractional(const Cell& cell, double X, double Y, double Z) {
  const double ca = std::cos(cell.alpha * kRadian), cb = std::cos(cell.beta * kRadian),
               cg = std::cos(cell.gamma * kRadian), sg = std::sin(cell.gamma * kRadian);
  // Cell vectors: a = (a, 0, 0), b = (b cg, b sg, 0), c = (cx, cy, cz).
  const double cx = cell.c * cb, cy = cell.c * (ca - cb * cg) / sg;
  const double cz = std::sqrt(cell.c * cell.c - cx * cx - cy * cy);
  const double z = Z / cz;
  const double y = (Y - cy * z) / (cell.b * sg);
  const double x = (X - cell.b * cg * y - cx * z) / cell.a;
  return {x, y, z};
}

// ---- model and structure factors -------------------------------------------------------------

std::vector<Atom> randomAtoms(int32_t n, double weight, Random& random) {
  // Draws three numbers per atom in x, y, z order, so the atom count shifts every later draw.
  std::vector<Atom> atoms;
  for (int32_t i = 0; i < n; ++i) {
    Atom a;
    a.x = random.uniform();
    a.y = random.uniform();
    a.z = random.uniform();
    a.weight = weight;
    atoms.push_back(a);
  }
  return atoms;
}

std::optional<std::vector<Atom>> pdbAtoms(const std::string& fileName, const Cell& cell,
                                          double weight) {
  std::ifstream in(fileName);
  if (!in) return std::nullopt;
  std::vector<Atom> atoms;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Reading stops at the first line starting with END, which includes ENDMDL, so only the first
    // model is used.
    if (line.rfind("END", 0) == 0) break;
    if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
    // Coordinates come from three 8-wide fields at columns 30, 38 and 46, counting from 0. A short
    // ATOM or HETATM line, or a field with no leading number, fails the whole read.
    if (line.size() < 54) return std::nullopt;
    double X[3];
    for (size_t i = 0; i < 3; ++i) {
      const std::string field = line.substr(30 + 8 * i, 8);
      char* end = nullptr;
      X[i] = std::strtod(field.c_str(), &end);
      if (end == field.c_str()) return std::nullopt;
    }
    const auto f = fractional(cell, X[0], X[1], X[2]);
    atoms.push_back({f[0], f[1], f[2], weight});
  }
  return atoms;
}

// Multiplies the row vector m by R stored row by row. For R = diag(-1,1,-1), (1,2,3) maps to
// (-1,2,-3).
std::array<int32_t, 3> rotate(const std::array<int32_t, 9>& R, const std::array<int32_t, 3>& m) {
  return {m[0] * R[0] + m[1] * R[3] + m[2] * R[6], m[0] * R[1] + m[1] * R[4] + m[2] * R[7],
          m[0] * R[2] + m[1] * R[5] + m[2] * R[8]};
}

// Sums over every operation, centring ones included, and every atom. h R and h·t per operation
// equal h applied at the moved atom.
std::complex<double> structureFactor(const Crystal& crystal, const std::vector<Atom>& atoms,
                                     int32_t h, int32_t k, int32_t l) {
  const std::array<int32_t, 3> m{h, k, l};
  double re = 0, im = 0;
  for (const auto& op : crystal.ops) {
    // h.(R x + t) = (h R).x + h.t
    const auto r = rotate(op.R, m);
    const double ht = h * op.t[0] + k * op.t[1] + l * op.t[2];
    for (const auto& a : atoms) {
      const double turns = r[0] * a.x + r[1] * a.y + r[2] * a.z + ht;
      // Subtracting floor keeps the cos and sin argument within 0..2π.
      const double angle = 2.0 * std::numbers::pi * (turns - std::floor(turns));
      re += a.weight * std::cos(angle);
      im += a.weight * std::sin(angle);
    }
  }
  return {re, im};
}

// A reflection is absent when some operation keeps its indices but shifts its phase by a non-whole
// number of turns. With rotation diag(-1,1,-1) and t = (0,1/2,0), (0,k,0) is absent for odd k.
bool isAbsent(const Crystal& crystal, int32_t h, int32_t k, int32_t l) {
  const std::array<int32_t, 3> m{h, k, l};
  for (const auto& op : crystal.ops)
    if (rotate(op.R, m) == m && !wholeNumber(h * op.t[0] + k * op.t[1] + l * op.t[2]))
      return true;
  return false;
}

// Translations do not change indices, so only the distinct rotations are tried. Each image is
// flipped into the upper half, and the largest by (l, k, h) wins. At least one rotation is
// required.
std::array<int32_t, 3> standardEquivalent(const Crystal& crystal,
                                          const std::array<int32_t, 3>& m) {
  std::array<int32_t, 3> best{};
  bool first = true;
  for (const auto& R : crystal.rotations) {
    auto image = rotate(R, m);
    if (!upperHalf(image)) image = {-image[0], -image[1], -image[2]};
    if (first || lkh(image) > lkh(best)) best = image;
    first = false;
  }
  return best;
}

std::vector<std::array<int32_t, 3>> uniqueReflections(const Crystal& crystal, double resolution) {
  // s² at d = resolution, since s² = 1/(4d²).
  const double limit = 0.25 / (resolution * resolution);
  const Cell& c = crystal.cell;
  // |h| = |s* . a| <= |s*| a = a / d, and so for k and l.
  const auto hmax = static_cast<int32_t>(c.a / resolution) + 1;
  const auto kmax = static_cast<int32_t>(c.b / resolution) + 1;
  const auto lmax = static_cast<int32_t>(c.c / resolution) + 1;
  std::vector<std::array<int32_t, 3>> list;
  for (int32_t l = -lmax; l <= lmax; ++l)
    for (int32_t k = -kmax; k <= kmax; ++k)
      for (int32_t h = -hmax; h <= hmax; ++h) {
        const std::array<int32_t, 3> m{h, k, l};
        if ((h == 0 && k == 0 && l == 0) || sSquared(c, h, k, l) > limit) continue;
        // Keeping only reflections that are their own standard equivalent leaves one per group.
        // The loop order makes the list ascend in l, then k, then h.
        if (standardEquivalent(crystal, m) != m || isAbsent(crystal, h, k, l)) continue;
        list.push_back(m);
      }
  return list;
}

std::vector<Reflection> computeReflections(const Crystal& crystal, const std::vector<Atom>& atoms,
                                           double resolution) {
  const auto unique = uniqueReflections(crystal, resolution);
  std::vector<Reflection> reflections(unique.size());
  // Each index writes only its own slot, so the loop shares no written state. Phases come out in
  // degrees, 0 <= phase < 360.
  suite::parallelFor(static_cast<int32_t>(unique.size()), [&](int32_t i) {
    const auto& m = unique[static_cast<size_t>(i)];
    const auto F = structureFactor(crystal, atoms, m[0], m[1], m[2]);
    reflections[static_cast<size_t>(i)] = {m[0], m[1], m[2], std::abs(F),
                                           folded(std::arg(F) / kRadian)};
  });
  return reflections;
}

// ---- phase sets ------------------------------------------------------------------------------

double defaultFom(const PhaseSetRecipe& recipe) {
  // With σ = 20° = 0.349 rad the default is exp(-0.0609) = 0.941, while random sets take 0.5.
  if (recipe.random) return 0.5;
  const double sigma = recipe.noise * kRadian;
  return std::exp(-0.5 * sigma * sigma);
}

double defaultCc(const PhaseSetRecipe& recipe, Random& random) {
  // Draws once in every case. Random sets get 5..15 and the others 10 + 40 fom, for example 47.6
  // at 20° noise.
  const double u = random.uniform();
  return recipe.random ? 5.0 + 10.0 * u : 10.0 + 40.0 * defaultFom(recipe);
}

PhaseSet makeSet(const std::vector<Reflection>& reflections, const PhaseSetRecipe& recipe,
                 Random& random) {
  PhaseSet set;
  set.cc = defaultCc(recipe, random);  // drawn in every case, so the draws below stay aligned
  // A negative recipe.cc, like a negative recipe.fom below, keeps the default.
  if (recipe.cc >= 0) set.cc = recipe.cc;
  const auto fom = static_cast<float>(recipe.fom >= 0 ? recipe.fom : defaultFom(recipe));
  for (const auto& r : reflections) {
    // Four draws per reflection whatever the set's settings: which reflections are missing
    // does not depend on the noise or on whether the set is random.
    const bool missing = random.uniform() < recipe.missing;
    const double error = recipe.noise * random.gauss();
    const double randomPhase = 360.0 * random.uniform();
    if (missing) continue;
    // The shift is in cell fractions and moves each phase by -360 h·shift. With shift (0.5,0,0), h
    // = 1 loses 180° and h = 2 a full turn.
    const double hs = r.h * recipe.shift[0] + r.k * recipe.shift[1] + r.l * recipe.shift[2];
    const double phase = recipe.random ? randomPhase : r.phase - 360.0 * hs + error;
    set.h.push_back(r.h);
    set.k.push_back(r.k);
    set.l.push_back(r.l);
    set.F.push_back(static_cast<float>(r.F));
    // Every reflection of a set gets the same fom.
    set.fom.push_back(fom);
    set.phase.push_back(foldedFloat(phase));
  }
  return set;
}

// ---- records and files -----------------------------------------------------------------------

std::string cryst1Record(const Cell& cell, const std::string& group) {
  using suite::formatFixed;
  // Edges take 9 columns and angles 7, then a blank and an 11-column symbol from column 55, the
  // layout pdbCrystal reads back.
  std::string r = "CRYST1";
  r += formatFixed(static_cast<float>(cell.a), 9, 3) + formatFixed(static_cast<float>(cell.b), 9, 3) +
       formatFixed(static_cast<float>(cell.c), 9, 3);
  r += formatFixed(static_cast<float>(cell.alpha), 7, 2) +
       formatFixed(static_cast<float>(cell.beta), 7, 2) +
       formatFixed(static_cast<float>(cell.gamma), 7, 2);
  std::string symbol = group.substr(0, 11);
  symbol.resize(11, ' ');
  r += " " + symbol;
  return r;
}

std::string phaseRecord(int32_t h, int32_t k, int32_t l, float F, float fom, float phase) {
  using suite::formatFixed;
  using suite::formatInt;
  // The fixed widths 4, 4, 4, 9, 8, 8 make 41 columns per record.
  return formatInt(h, 4) + formatInt(k, 4) + formatInt(l, 4) + formatFixed(F, 9, 2) +
         formatFixed(fom, 8, 4) + formatFixed(phase, 8, 1);
}

std::vector<std::string> listingLines(const std::string& name, const PhaseSet& set,
                                      int32_t sites) {
  const auto n = static_cast<int32_t>(set.h.size());
  double meanFom = 0;
  for (float w : set.fom) meanFom += w;
  // An empty set keeps a mean fom of 0 instead of dividing by zero.
  if (n > 0) meanFom /= n;
  const std::string cc = suite::formatFixed(static_cast<float>(set.cc), 6, 2);
  const std::string plusses = std::string(1, ' ').append(62, '+');
  // Contrast and pseudo-free CC follow from the mean fom: 0.9 gives 0.650 and 67.00.
  return {
      "",
      plusses,
      " +  DENSITY MODIFICATION AND TRACING OF ONE TRIAL SUBSTRUCTURE +",
      plusses,
      "",
      " Command line parameters: " + name + " -s0.5 -m20 -a3",
      "",
      printed(" %8d Reflections read from file %s.hkl", n, name.c_str()),
      printed(" %8d Sites read from file %s.res", sites, name.c_str()),
      " Overall mean phase change in last cycle is    0.3 degrees",
      printed(" <wt> = 0.300, Contrast = %5.3f, Connect. = 0.741 for dens.mod. cycle 20",
              0.2 + 0.5 * meanFom),
      printed(" Estimated mean FOM = %5.3f   Pseudo-free CC = %5.2f %%", meanFom,
              40.0 + 30.0 * meanFom),
      printed(" Overall CC between native Eobs and Ecalc (from %6d sites) =", sites).append(cc).append("%"),
      printed(" %8d Phases written to %s.phs", n, name.c_str()),
      "",
  };
}

std::vector<std::string> fcfLines(const std::string& title, const Crystal& crystal,
                                  const std::vector<Reflection>& reflections) {
  const Cell& c = crystal.cell;
  std::vector<std::string> lines = {
      "#",
      "# h,k,l, Fo-squared, sigma(Fo-squared), Fc and phi(calc)",
      "#",
      "data_" + title,
      "_shelx_title '" + title + "'",
      "_shelx_refln_list_code          6",
      printed("_cell_length_a     %10.4f", c.a),
      printed("_cell_length_b     %10.4f", c.b),
      printed("_cell_length_c     %10.4f", c.c),
      printed("_cell_angle_alpha  %10.4f", c.alpha),
      printed("_cell_angle_beta   %10.4f", c.beta),
      printed("_cell_angle_gamma  %10.4f", c.gamma),
      "_symmetry_space_group_name_H-M '" + crystal.group + "'",
      "",
      "loop_",
      " _refln_index_h",
      " _refln_index_k",
      " _refln_index_l",
      " _refln_F_squared_meas",
      " _refln_F_squared_sigma",
      " _refln_F_calc",
      " _refln_phase_calc",
      "",
  };
  for (const auto& r : reflections) {
    // Fo² is exactly Fc², with a sigma of 1 plus 5% of it, so F = 10 gives 100.00 and 6.00.
    const double F2 = r.F * r.F;
    lines.push_back(printed("%4d%4d%4d %14.2f %12.2f %10.2f %7.1f", r.h, r.k, r.l, F2,
                            1.0 + 0.05 * F2, r.F, r.phase));
  }
  return lines;
}

std::string phaseFileName(const std::string& stem, int32_t n) {
  // n is zero-padded to two digits: stem "out/t" with n = 3 gives "out/t_03.phs".
  return stem + printed("_%02d.phs", n);
}

bool writeFamily(const std::string& stem, const Family& family, std::string& error) {
  // The title is the stem after its last '/', or the whole stem when it has none, since npos + 1
  // wraps to 0.
  const std::string title = stem.substr(stem.find_last_of('/') + 1);
  if (!writeLines(stem + ".pda", {cryst1Record(family.crystal.cell, family.crystal.group)}, error))
    return false;
  std::vector<std::string> names;
  for (size_t i = 0; i < family.sets.size(); ++i) {
    const auto& set = family.sets[i];
    const std::string name = phaseFileName(stem, static_cast<int32_t>(i + 1));
    names.push_back(name);
    std::vector<std::string> records;
    for (size_t j = 0; j < set.h.size(); ++j)
      records.push_back(phaseRecord(set.h[j], set.k[j], set.l[j], set.F[j], set.fom[j],
                                    set.phase[j]));
    // Dropping the four-character ".phs" gives the base name for the .lst file.
    const std::string base = name.substr(0, name.size() - 4);
    if (!writeLines(name, records, error) ||
        !writeLines(base + ".lst",
                    listingLines(base.substr(base.find_last_of('/') + 1), set, family.sites),
                    error))
      return false;
  }
  // Files are written in order: .pda, each set's .phs and .lst, then .ls listing the phase file
  // names, then .fcf. The first failure stops the run and leaves files already written in place.
  return writeLines(stem + ".ls", names, error) &&
         writeLines(stem + ".fcf", fcfLines(title, family.crystal, family.reflections), error);
}

}  // namespace phase_family
