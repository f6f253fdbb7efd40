// The test-data generator's command line: the files it writes, its shifts and random sets,
// its determinism for a seed, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "cli/program_runner.hpp"
#include "foundation/record_io.hpp"

namespace {

using clitest::runProgram;
using clitest::ScratchFolder;
using testing_support::linesOf;

// The tool path and the data folder come from macros defined outside this file, so each test runs
// the built program against the checked-in test data.
const std::string kTool = MAKE_PHASE_FAMILY_PATH;
const std::string kData = TEST_DATA_DIR;

using Hkl = std::array<int32_t, 3>;

// Phases of a phase file by reflection.
std::map<Hkl, float> phasesOf(const std::string& text) {
  // Each record is cut at fixed columns: h, k and l at 1, 5 and 9, and the phase at 30. An
  // unreadable index reads as 0 and an unreadable phase as -1, so a bad record still adds to the
  // map's size, which the tests compare with the truth's. A repeated reflection keeps its last
  // phase.
  std::map<Hkl, float> phases;
  for (const auto& r : linesOf(text))
    phases[{suite::readFixedInt(r, 1, 4).value_or(0), suite::readFixedInt(r, 5, 4).value_or(0),
            suite::readFixedInt(r, 9, 4).value_or(0)}] = suite::readFixedReal(r, 30, 8, 1).value_or(-1);
  return phases;
}

// True phases of the reflection file by reflection.
std::map<Hkl, float> truePhasesOf(const std::string& text) {
  std::map<Hkl, float> phases;
  // Every line up to and including the one naming _refln_phase_calc is header. Each line after it
  // must read as h k l and four reals, or it is skipped.
  bool records = false;
  for (const auto& line : linesOf(text)) {
    if (!records) {
      records = line.find("_refln_phase_calc") != std::string::npos;
      continue;
    }
    Hkl m{};
    float f2 = 0, sigma = 0, F = 0, phase = 0;
    suite::FreeFormatRead read(line);
    read.integer(m[0]).integer(m[1]).integer(m[2]).real(f2).real(sigma).real(F).real(phase);
    if (read.ok()) phases[m] = phase;
  }
  return phases;
}

// The largest phase difference between a set and the true phases less 360 h.s.
double worstDifference(const std::map<Hkl, float>& set, const std::map<Hkl, float>& truth,
                       const std::array<double, 3>& s) {
  double worst = 0;
  for (const auto& [m, phase] : set) {
    // Expected phase = true phase - 360(h sx + k sy + l sz). For (1,0,0) and shift (0.5,0.25,0)
    // that is the true phase - 180. remainder folds the difference into -180..180, so 359 against
    // 1 counts as 2. at() throws if the set holds a reflection the truth lacks.
    const double expected = truth.at(m) - 360.0 * (m[0] * s[0] + m[1] * s[1] + m[2] * s[2]);
    worst = std::max(worst, std::fabs(std::remainder(phase - expected, 360.0)));
  }
  return worst;
}

// A run with stem fam and three sets should write these files: the cell file, the list, the fcf,
// and a .phs/.lst pair for each set, numbered from 01.
const std::vector<std::string> kNames = {"fam.pda",    "fam.ls",     "fam.fcf",
                                         "fam_01.phs", "fam_01.lst", "fam_02.phs",
                                         "fam_02.lst", "fam_03.phs", "fam_03.lst"};

TEST(MakePhaseFamily, WritesTheSameFamilyForTheSameSeed) {
  const std::vector<std::string> args = {"--stem", "fam", "--sets", "3", "--noise", "10,30",
                                         "--missing", "0.2", "--seed", "12"};
  ScratchFolder first, second, other;
  const auto r1 = runProgram(kTool, args, first.path());
  const auto r2 = runProgram(kTool, args, second.path());
  // The seed is the last argument, so only it changes, to 13. Set 1's phases must then differ
  // (checked at 83).
  auto changed = args;
  changed.back() = "13";
  const auto r3 = runProgram(kTool, changed, other.path());
  ASSERT_EQ(r1.status, 0) << r1.err;
  ASSERT_EQ(r2.status, 0);
  ASSERT_EQ(r3.status, 0);
  EXPECT_EQ(r1.out, r2.out);
  for (const auto& name : kNames) {
    ASSERT_TRUE(first.exists(name)) << name;
    EXPECT_EQ(first.read(name), second.read(name)) << name;
  }
  EXPECT_NE(first.read("fam_01.phs"), other.read("fam_01.phs"));
  EXPECT_EQ(first.read("fam.ls"), "fam_01.phs\nfam_02.phs\nfam_03.phs\n");
  EXPECT_EQ(first.read("fam.pda"),
            "CRYST1   40.000   50.000   60.000  90.00  90.00  90.00 P 21 21 21 \n");
  // The summary line and its fom value are tied to seed 12; another seed or noise handling changes
  // them.
  EXPECT_NE(r1.out.find(" fam_03.phs  shift   0.0000   0.0000   0.0000  noise   30.0  fom 0.8719"),
            std::string::npos)
      << r1.out;
}

TEST(MakePhaseFamily, EachSetCarriesTheShiftItWasGiven) {
  ScratchFolder f;
  const auto r = runProgram(kTool,
                            {"--stem", "fam", "--group", "P 1 21 1", "--cell", "40", "50", "60",
                             "90", "105", "90", "--sets", "3", "--noise", "0", "--shift",
                             "0.5,0.25,0", "--shift", "0,0.75,0.5"},
                            f.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto truth = truePhasesOf(f.read("fam.fcf"));
  // More than 1000 reflections, so the shift check below covers real data and cannot pass on an
  // empty file.
  ASSERT_GT(truth.size(), 1000u);
  // Two --shift options cover sets 1 and 2. Set 3, given none, is expected at the zero shift.
  const std::array<double, 3> shifts[] = {{0.5, 0.25, 0}, {0, 0.75, 0.5}, {0, 0, 0}};
  const char* files[] = {"fam_01.phs", "fam_02.phs", "fam_03.phs"};
  for (int i = 0; i < 3; ++i) {
    const auto set = phasesOf(f.read(files[i]));
    EXPECT_EQ(set.size(), truth.size());
    // With noise 0, 0.11 degree leaves room for rounding phases written with one decimal.
    EXPECT_LT(worstDifference(set, truth, shifts[i]), 0.11) << files[i];
  }
}

TEST(MakePhaseFamily, RandomShiftsComeFromTheGivenListAndRandomSetsComeLast) {
  ScratchFolder f;
  const auto r = runProgram(kTool,
                            {"--stem", "fam", "--sets", "6", "--noise", "0", "--random-sets", "2",
                             "--random-shifts", "0,0,0;0.5,0.5,0;0,0.5,0.5", "--seed", "3"},
                            f.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto truth = truePhasesOf(f.read("fam.fcf"));
  const std::array<double, 3> listed[] = {{0, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0.5}};
  for (int n = 1; n <= 6; ++n) {
    // Building the name as "fam_0" plus n holds only while n stays below 10.
    const std::string name = "fam_0" + std::to_string(n);
    const auto set = phasesOf(f.read(name + ".phs"));
    double best = 1e9;
    for (const auto& s : listed) best = std::min(best, worstDifference(set, truth, s));
    // Sets 1-4 must match one listed shift within rounding. The two random sets, placed last, must
    // be more than 90 degrees from every listed shift.
    if (n <= 4) {
      EXPECT_LT(best, 0.11) << name;
    } else {
      EXPECT_GT(best, 90.0) << name;
    }
    const auto summary = linesOf(r.out);
    ASSERT_EQ(summary.size(), 7u);
    EXPECT_EQ(summary[static_cast<size_t>(n)].find("random phases") != std::string::npos, n > 4);
  }
}

TEST(MakePhaseFamily, TakesCellAndGroupFromAPdbFile) {
  ScratchFolder f;
  const auto r = runProgram(kTool,
                            {"--stem", "tii", "--pdb", kData + "/pdb/1tii.pdb", "--resolution",
                             "12", "--sets", "1"},
                            f.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The first 66 columns cover the cell and the group read from the PDB file.
  EXPECT_EQ(f.read("tii.pda").substr(0, 66),
            "CRYST1  105.700  105.700  171.600  90.00  90.00 120.00 P 31 2 1   ");
  EXPECT_NE(r.out.find("in P 31 2 1 from 5684 atoms"), std::string::npos) << r.out;
  EXPECT_NE(f.read("tii_01.lst").find("(from   5684 sites)"), std::string::npos);
}

TEST(MakePhaseFamily, RefusesABadCommandLineAndWritesNothing) {
  // Each case must fail with status 1 and the usage text. The cases are: no arguments, no stem, an
  // unspaced group, more random sets than sets, a non-numeric noise, five cell values, zero
  // resolution, a missing fraction of 1, a two-part shift, an unknown option, an absent PDB file,
  // and --stem with no value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--sets", "2"},
      {"--stem", "fam", "--group", "P212121"},
      {"--stem", "fam", "--sets", "2", "--random-sets", "3"},
      {"--stem", "fam", "--noise", "abc"},
      {"--stem", "fam", "--cell", "40", "50", "60", "90", "90"},
      {"--stem", "fam", "--resolution", "0"},
      {"--stem", "fam", "--missing", "1"},
      {"--stem", "fam", "--shift", "0.5,0"},
      {"--stem", "fam", "--frobnicate", "1"},
      {"--stem", "fam", "--pdb", "absent.pdb"},
      {"--stem"},
  };
  for (const auto& args : cases) {
    ScratchFolder f;
    const auto r = runProgram(kTool, args, f.path());
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: make_phase_family"), std::string::npos);
    // No output file may appear for any refused command line.
    EXPECT_FALSE(f.exists("fam.pda")) << testing::PrintToString(args);
    EXPECT_FALSE(f.exists("fam.ls")) << testing::PrintToString(args);
  }
}

}  // namespace
