// Writes a family of trial phase sets of one crystal for mirtane: stem.pda, stem.ls,
// stem_NN.phs and stem_NN.lst for each set, and stem.fcf with the true phases.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/phase_family.hpp"

namespace {

using namespace phase_family;

// Printed after every error message by fail. parse accepts exactly these flags.
const char* const kUsage = R"(usage: make_phase_family --stem STEM [options]
  --group "P 21 21 21"     space group (default P 21 21 21, or the PDB file's)
  --cell a b c al be ga    cell in A and degrees (default 40 50 60 90 90 90, or the PDB file's)
  --resolution D           highest resolution in A (default 3.0)
  --atoms N                N random atoms (default 40), or
  --pdb FILE               the atoms of a PDB file
  --scatter W              scattering of every atom (default 1.0)
  --sets N                 number of phase sets (default 4)
  --noise S[,S...]         phase noise sigma in degrees, one per set, the last repeated (default 20)
  --fom W[,W...]           figures of merit per set, the last repeated (default exp(-sigma^2/2))
  --random-sets N          the last N sets get random phases (default 0)
  --shift x,y,z            origin shift of the next set (repeat per set; later sets 0,0,0);
                           a component r is drawn at random in 0..1
  --random-shifts "x,y,z;x,y,z;..."
                           each set draws its shift from this list instead
  --missing F              chance that a reflection is missing from a set (default 0)
  --seed N                 seed of the random numbers (default 1)
)";

// Defaults match the usage text. haveGroup and haveCell record what the command line set, so a PDB
// file fills only the rest. An empty fom list leaves each set on its default.
struct Options {
  std::string stem, group = "P 21 21 21", pdb;
  bool haveGroup = false, haveCell = false;
  Cell cell{40, 50, 60, 90, 90, 90};
  double resolution = 3.0, scatter = 1.0, missing = 0.0;
  int32_t atoms = 40, sets = 4, randomSets = 0;
  uint32_t seed = 1;
  std::vector<double> noise{20.0}, fom;
  std::vector<std::string> shifts, randomShifts;
};

// Succeeds only when strtod consumes the whole text: an empty text and "2x" fail, while "1e3"
// passes.
bool number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// Accepts whole numbers of size up to 1e9 written in any number form. "3.0" passes, while "3.5"
// and NaN fail.
bool whole(const std::string& text, int32_t& value) {
  double v = 0;
  if (!number(text, v) || !(std::fabs(v) <= 1e9) || v != std::trunc(v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Keeps empty parts: "a,,b" gives three parts, and an empty text gives one empty part, which
// number then rejects.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool numbers(const std::string& text, std::vector<double>& values) {
  values.clear();
  for (const auto& part : split(text, ',')) {
    double v = 0;
    if (!number(part, v)) return false;
    values.push_back(v);
  }
  return true;
}

// A shift "x,y,z" whose components are numbers or r (drawn at random).
bool shiftOf(const std::string& text, Random& random, std::array<double, 3>& shift) {
  // Exactly three parts are needed, and each r draws one uniform number in left-to-right order.
  const auto parts = split(text, ',');
  if (parts.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if (parts[i] == "r")
      shift[i] = random.uniform();
    else if (!number(parts[i], shift[i]))
      return false;
  return true;
}

bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // --cell takes six values and every other flag takes one. The check rejects a flag whose
    // values would run past the end of argv.
    const int values = flag == "--cell" ? 6 : 1;
    if (i + values > argc - 1) {
      error = "missing value after " + flag;
      return false;
    }
    const std::string v = argv[i + 1];
    bool ok = true;
    if (flag == "--stem") o.stem = v;
    else if (flag == "--group") o.group = v, o.haveGroup = true;
    else if (flag == "--pdb") o.pdb = v;
    else if (flag == "--resolution") ok = number(v, o.resolution) && o.resolution > 0;
    else if (flag == "--scatter") ok = number(v, o.scatter);
    else if (flag == "--missing") ok = number(v, o.missing) && o.missing >= 0 && o.missing < 1;
    else if (flag == "--atoms") ok = whole(v, o.atoms) && o.atoms >= 1 && o.atoms <= 1000000;
    else if (flag == "--sets") ok = whole(v, o.sets) && o.sets >= 1 && o.sets <= 999;
    else if (flag == "--random-sets") ok = whole(v, o.randomSets) && o.randomSets >= 0;
    else if (flag == "--seed") {
      int32_t s = 0;
      ok = whole(v, s) && s >= 0;
      // A seed that passes the check lies in 0..1e9, so the cast to unsigned is exact.
      o.seed = static_cast<uint32_t>(s);
    } else if (flag == "--noise") ok = numbers(v, o.noise);
    else if (flag == "--fom") ok = numbers(v, o.fom);
    else if (flag == "--shift") o.shifts.push_back(v);
    else if (flag == "--random-shifts") o.randomShifts = split(v, ';');
    else if (flag == "--cell") {
      double* edges[] = {&o.cell.a, &o.cell.b, &o.cell.c, &o.cell.alpha, &o.cell.beta, &o.cell.gamma};
      // Every edge and angle must be positive. haveCell is set whatever the result, but a bad
      // value returns at once below.
      for (int e = 0; e < 6 && ok; ++e) ok = number(argv[i + 1 + e], *edges[e]) && *edges[e] > 0;
      o.haveCell = true;
    } else {
      error = "unknown option " + flag;
      return false;
    }
    if (!ok) {
      error = "bad value for " + flag;
      return false;
    }
    // Skips the consumed values, so with the loop's ++i the next flag follows them.
    i += values;
  }
  // Cross-option checks run after every flag is read. Success depends on error still being empty,
  // so the caller must pass it in empty.
  if (o.stem.empty()) error = "no --stem given";
  else if (o.randomSets > o.sets) error = "--random-sets larger than --sets";
  return error.empty();
}

// Cell and symbol of the first CRYST1 record of a PDB file.
bool pdbCrystal(const std::string& fileName, Cell& cell, std::string& group) {
  // Only the first CRYST1 line counts.
  std::ifstream in(fileName);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CRYST1", 0) != 0) continue;
    // Padding to 80 columns keeps the substr calls in range on short lines. The fields are 9, 9,
    // 9, 7, 7, 7 wide after the six-letter record name, and an unreadable one becomes 0 through
    // atof.
    line.resize(80, ' ');
    double* edges[] = {&cell.a, &cell.b, &cell.c, &cell.alpha, &cell.beta, &cell.gamma};
    const int widths[] = {9, 9, 9, 7, 7, 7};
    size_t col = 6;
    for (int e = 0; e < 6; ++e) {
      *edges[e] = std::atof(line.substr(col, static_cast<size_t>(widths[e])).c_str());
      col += static_cast<size_t>(widths[e]);
    }
    // The symbol is the 11 columns from column 55, counting from 0. Trailing blanks are trimmed,
    // and an all-blank field becomes empty because npos + 1 wraps to 0.
    group = line.substr(55, 11);
    group.erase(group.find_last_not_of(' ') + 1);
    return true;
  }
  return false;
}

// Gives main its exit status of 1.
int fail(const std::string& message) {
  std::fprintf(stderr, "make_phase_family: %s\n%s", message.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) return fail(error);
  // The PDB header is read only for what the command line left unset, so an explicit --cell or
  // --group wins.
  if (!o.pdb.empty() && (!o.haveCell || !o.haveGroup)) {
    Cell cell;
    std::string group;
    if (!pdbCrystal(o.pdb, cell, group)) return fail("no CRYST1 record in " + o.pdb);
    if (!o.haveCell) o.cell = cell;
    if (!o.haveGroup) o.group = group;
  }
  const auto crystal = makeCrystal(o.cell, o.group);
  if (!crystal) return fail("unknown space group \"" + o.group + "\"");

  // One generator serves the whole run in a fixed order: random atoms, then per set the
  // --random-shifts choice, any r components and the set's own draws. Changing an earlier option
  // therefore moves every later draw.
  Random random(o.seed);
  Family family;
  family.crystal = *crystal;
  if (o.pdb.empty()) {
    const auto atoms = randomAtoms(o.atoms, o.scatter, random);
    family.sites = o.atoms;
    family.reflections = computeReflections(family.crystal, atoms, o.resolution);
  } else {
    const auto atoms = pdbAtoms(o.pdb, o.cell, o.scatter);
    if (!atoms || atoms->empty()) return fail("no atoms read from " + o.pdb);
    family.sites = static_cast<int32_t>(atoms->size());
    family.reflections = computeReflections(family.crystal, *atoms, o.resolution);
  }

  std::printf(" %d unique reflections to %.2f A in %s from %d atoms\n",
              static_cast<int>(family.reflections.size()), o.resolution, o.group.c_str(),
              family.sites);
  for (int32_t n = 1; n <= o.sets; ++n) {
    // Takes entry n of a per-set list, repeating the last. With --noise 10,30 and four sets the
    // noises are 10, 30, 30, 30.
    const auto at = [n](const std::vector<double>& list) {
      return list[static_cast<size_t>(std::min<int32_t>(n, static_cast<int32_t>(list.size())) - 1)];
    };
    PhaseSetRecipe recipe;
    recipe.noise = at(o.noise);
    if (!o.fom.empty()) recipe.fom = at(o.fom);
    // The last randomSets sets are random: with 4 sets and 1 random set, only n = 4.
    recipe.random = n > o.sets - o.randomSets;
    recipe.missing = o.missing;
    std::string shift = "0,0,0";
    // A --random-shifts list overrides --shift, and each set picks from it with replacement.
    // Otherwise set n takes the n-th --shift, and later sets get 0,0,0.
    if (!o.randomShifts.empty())
      shift = o.randomShifts[static_cast<size_t>(
          random.index(static_cast<int32_t>(o.randomShifts.size())))];
    else if (n <= static_cast<int32_t>(o.shifts.size()))
      shift = o.shifts[static_cast<size_t>(n - 1)];
    if (!shiftOf(shift, random, recipe.shift)) return fail("bad shift \"" + shift + "\"");
    family.sets.push_back(makeSet(family.reflections, recipe, random));
    const auto& set = family.sets.back();
    // The fom column shows the first reflection's value, since makeSet gives a whole set one fom.
    // An empty set shows 0.
    std::printf(" %s  shift %8.4f %8.4f %8.4f  noise %6.1f  fom %6.4f  cc %6.2f  %s%d reflections\n",
                phaseFileName(o.stem, n).c_str(), recipe.shift[0], recipe.shift[1], recipe.shift[2],
                recipe.noise, set.fom.empty() ? 0.0 : set.fom.front(), set.cc,
                recipe.random ? "random phases  " : "", static_cast<int>(set.h.size()));
  }
  // Nothing is written until every set is made, so a bad shift leaves no files.
  if (!writeFamily(o.stem, family, error)) return fail(error);
  return 0;
}
