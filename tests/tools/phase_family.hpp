// Test data for mirtane: structure factors of a point-atom model in a given space group, the
// unique reflections to a resolution, and families of trial phase sets of that one crystal
// (each with its own origin shift, phase noise, figures of merit and missing reflections),
// written as the files mirtane reads.
//
// Everything here is an independent implementation: symmetry-equivalent reflections, absences
// and standard indices come from brute force over the operators, not from mirtane's routines.
// Sums are in double: these are the true values that the program's results are checked against.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace phase_family {

// Deterministic random numbers: std::mt19937 with the distributions written out here, so a seed
// gives the same numbers with every standard library.
class Random {
public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  double uniform();              // in (0, 1), from one 32-bit draw
  double gauss();                // standard normal, Box-Muller on two uniform draws
  int32_t index(int32_t count);  // 0 .. count-1
private:
  std::mt19937 engine_;
};

// Cell edges in Å and angles in degrees.
struct Cell {
  double a = 0, b = 0, c = 0, alpha = 90, beta = 90, gamma = 90;
};

// One symmetry operation on fractional coordinates, x' = R x + t, with its centring included.
struct Operation {
  std::array<int32_t, 9> R{};  // row by row
  std::array<double, 3> t{};   // in twelfths of the cell edges, as the symbol table gives them
};

struct Crystal {
  Cell cell;
  std::string group;               // the space-group symbol as given
  std::vector<Operation> ops;      // every operation of the group, centring included
  std::vector<std::array<int32_t, 9>> rotations;  // the distinct rotations of ops
};

// The crystal of a cell and a space-group symbol: spagnm's operators, each combined with every
// centring vector of the lattice that they do not already hold. Empty for an unknown symbol.
std::optional<Crystal> makeCrystal(const Cell& cell, const std::string& group);

// s^2 = (sin theta / lambda)^2 of (h, k, l) from the cell's reciprocal metric.
double sSquared(const Cell& cell, int32_t h, int32_t k, int32_t l);

// Fractional coordinates from orthogonal Å (a along X, b in the XY plane).
std::array<double, 3> fractional(const Cell& cell, double X, double Y, double Z);

struct Atom {
  double x = 0, y = 0, z = 0;  // fractional
  double weight = 1;           // scattering
};

// n atoms at uniformly random fractional positions, each of the given scattering.
std::vector<Atom> randomAtoms(int32_t n, double weight, Random& random);

// The x, y, z of every ATOM and HETATM record of a PDB file up to its first END, as fractions
// of the cell, each of the given scattering. Empty result when the file cannot be read.
std::optional<std::vector<Atom>> pdbAtoms(const std::string& fileName, const Cell& cell,
                                          double weight);

// F(h) = sum over atoms and operations of weight exp(2 pi i h.(R x + t)).
std::complex<double> structureFactor(const Crystal& crystal, const std::vector<Atom>& atoms,
                                     int32_t h, int32_t k, int32_t l);

// The reflection is systematically absent: some operation maps it onto itself (hR = h) with
// a translation phase h.t that is not a whole number.
bool isAbsent(const Crystal& crystal, int32_t h, int32_t k, int32_t l);

// (h, k, l) times the rotation, as a row vector: h' = h R.
std::array<int32_t, 3> rotate(const std::array<int32_t, 9>& R, const std::array<int32_t, 3>& hkl);

// The standard equivalent: of the images h R and -h R under every rotation, the one in the
// upper half (l > 0; l = 0, k > 0; l = k = 0, h >= 0) with the largest l, then k, then h.
std::array<int32_t, 3> standardEquivalent(const Crystal& crystal,
                                          const std::array<int32_t, 3>& hkl);

// Every reflection that is its own standard equivalent, is not absent and not (0, 0, 0), with
// s^2 <= 0.25 / resolution^2, in ascending order of l, then k, then h.
std::vector<std::array<int32_t, 3>> uniqueReflections(const Crystal& crystal, double resolution);

// One true reflection of the model.
struct Reflection {
  int32_t h = 0, k = 0, l = 0;
  double F = 0;      // amplitude
  double phase = 0;  // degrees, 0 <= phase < 360
};

// The unique reflections to the resolution with the model's amplitudes and phases.
std::vector<Reflection> computeReflections(const Crystal& crystal, const std::vector<Atom>& atoms,
                                           double resolution);

// How one trial phase set is made from the true reflections.
struct PhaseSetRecipe {
  std::array<double, 3> shift{};  // origin shift s: phase = true - 360 h.s (+ noise)
  double noise = 0;               // sigma of the Gaussian phase error in degrees
  bool random = false;            // phases uniform in 0..360 instead of true ones
  double fom = -1;                // figure of merit of every reflection; below 0: default
  double missing = 0;             // chance that a reflection is left out
  double cc = -1;                 // correlation of the listing in percent; below 0: default
};

// The figure of merit a set gets by default: exp(-sigma^2 / 2), sigma the noise in radians (the
// expected cosine of the phase error), and 0.5 for a random-phase set.
double defaultFom(const PhaseSetRecipe& recipe);
// The correlation a set's listing shows by default: 10 + 40 fom for a true set, a value from
// 5 to 15 for a random set.
double defaultCc(const PhaseSetRecipe& recipe, Random& random);

// One trial phase set, in the order of the true reflections.
struct PhaseSet {
  std::vector<int32_t> h, k, l;
  std::vector<float> F, fom, phase;  // phase in degrees, 0 <= phase < 360
  double cc = 0;                     // correlation in percent for the listing
};

// The set's phases: true - 360 (h x + k y + l z) + noise (or random), folded into 0..360; each
// reflection left out with the chance `missing`. Draws from `random` in a fixed order.
PhaseSet makeSet(const std::vector<Reflection>& reflections, const PhaseSetRecipe& recipe,
                 Random& random);

// ---- records and files ---------------------------------------------------------------------

// CRYST1 record: cell in columns 7-54, the symbol in columns 56-66.
std::string cryst1Record(const Cell& cell, const std::string& group);
// Phase-file record: 3I4, F9.2, F8.4, F8.1.
std::string phaseRecord(int32_t h, int32_t k, int32_t l, float F, float fom, float phase);
// The lines of a listing as a density-modification run writes it, with one
// " Overall CC ... = CC%" line among other lines that hold "Overall" or "%".
std::vector<std::string> listingLines(const std::string& name, const PhaseSet& set, int32_t sites);
// The lines of a reflection file with true phases: header lines, the loop names ending with
// "_refln_phase_calc", then h k l F^2 sigma(F^2) Fcalc phase per record, free format.
std::vector<std::string> fcfLines(const std::string& title, const Crystal& crystal,
                                  const std::vector<Reflection>& reflections);

// What writeFamily writes: stem.pda, stem.ls, stem_NN.phs and stem_NN.lst per set
// (NN = 01, 02, ...), stem.fcf.
struct Family {
  Crystal crystal;
  std::vector<Reflection> reflections;
  std::vector<PhaseSet> sets;
  int32_t sites = 0;  // atoms of the model, named in the listings
};

// The phase-file name of set n (1-based) of a stem.
std::string phaseFileName(const std::string& stem, int32_t n);

// Writes the family's files; false, with a message in `error`, when a file cannot be written.
bool writeFamily(const std::string& stem, const Family& family, std::string& error);

}  // namespace phase_family
