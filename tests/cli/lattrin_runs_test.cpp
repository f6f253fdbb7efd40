// lattrin on real structures: standard output, exit status and the written file, byte for byte
// against reviewed expected files, and the written coordinates against the input.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "cli/program_runner.hpp"

namespace {

using clitest::readFile;
using clitest::runProgram;
using clitest::ScratchFolder;

const std::string kLattrin = LATTRIN_PATH;
const std::string kData = TEST_DATA_DIR;

struct RunCase {
  std::vector<std::string> args;
  std::string structure;     // file in tests/data/pdb
  int status;
  std::string expectedOut;   // file in tests/data/lattrin
  std::string writtenName;   // output file written by the run, or empty
  std::string expectedFile;  // its reviewed copy in tests/data/lattrin
};

class LattrinRealStructure : public ::testing::TestWithParam<RunCase> {};

TEST_P(LattrinRealStructure, OutputAndFileMatchTheReviewedOnes) {
  const RunCase& c = GetParam();
  ScratchFolder f;
  f.copyIn(kData + "/pdb/" + c.structure, c.structure);
  std::vector<std::string> args = c.args;
  args.push_back(c.structure);
  const auto r = runProgram(kLattrin, args, f.path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, readFile(kData + "/lattrin/" + c.expectedOut));
  if (!c.writtenName.empty()) {
    ASSERT_TRUE(f.exists(c.writtenName));
    EXPECT_EQ(f.read(c.writtenName), readFile(kData + "/lattrin/" + c.expectedFile));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LattrinRealStructure,
    ::testing::Values(
        RunCase{{}, "1tii.pdb", 0, "1tii_default.out", "1tiipack.pdb", "1tii_default_pack.pdb"},
        RunCase{{"-cA", "-d8"}, "1tii.pdb", 0, "1tii_chainA_d8.out", "1tiipack.pdb",
                "1tii_chainA_d8_pack.pdb"},
        RunCase{{"-i"}, "1A1F.pdb", 0, "1A1F_interfaces.out", "1A1Fsym.pdb",
                "1A1F_interfaces_sym.pdb"},
        // P -1 is not among the chiral groups of the table.
        RunCase{{}, "3al1.pdb", 1, "3al1.out", "", ""},
        // Columns 77-78 of its atom records hold " 1" (part of an old identification field).
        RunCase{{}, "1hpv.pdb", 1, "1hpv.out", "", ""}));

// The main-chain atoms of the packfile stand where the input put them (fractional and back).
TEST(LattrinPackfile, MainChainCoordinatesMatchTheInput) {
  ScratchFolder f;
  f.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
  ASSERT_EQ(runProgram(kLattrin, {"1tii.pdb"}, f.path()).status, 0);
  // Input main-chain atoms by chain, residue number and atom name (first conformer).
  std::map<std::string, std::array<double, 3>> input;
  std::istringstream in(f.read("1tii.pdb"));
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("END", 0) == 0 && (l.size() == 3 || l[3] == ' ')) break;
    if (l.rfind("ATOM", 0) != 0 && l.rfind("HETATM", 0) != 0) continue;
    if (l[16] != ' ' && l[16] != 'A') continue;
    const std::string key = l.substr(21, 5) + l.substr(12, 4);
    input[key] = {std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)), std::stod(l.substr(46, 8))};
  }
  std::istringstream out(f.read("1tiipack.pdb"));
  int checked = 0;
  for (std::string l; std::getline(out, l);) {
    if (l.rfind("ATOM", 0) != 0) continue;
    EXPECT_EQ(l.size(), 66u);
    const std::string key = l.substr(21, 5) + l.substr(12, 4);
    const auto it = input.find(key);
    if (it == input.end()) {
      EXPECT_EQ(l.substr(12, 4), " CB ") << "only glycine CBs are new: " << l;
      continue;
    }
    // The file's SCALE rows carry six decimals, so the way back through the cell matrix may
    // stretch a coordinate by about one part in ten thousand.
    for (int i = 0; i < 3; ++i) {
      const double v = it->second[i];
      EXPECT_NEAR(std::stod(l.substr(30 + 8 * i, 8)), v, 0.0015 + 2e-4 * std::fabs(v)) << l;
    }
    ++checked;
  }
  EXPECT_GT(checked, 3000);
}

}  // namespace
