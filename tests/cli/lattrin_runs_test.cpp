// lattrin on real structures: standard output, exit status and the written file, byte for byte
// against reviewed expected files, and the written coordinates against the input.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_P(LattrinRealStructure, OutputAndFileAreTheSameOnOneThreadAndOnSeveral) {
  const RunCase& c = GetParam();
  for (const char* threads : {"SUITE_THREADS=1", "SUITE_THREADS=3"}) {
    SCOPED_TRACE(threads);
    ScratchFolder f;
    f.copyIn(kData + "/pdb/" + c.structure, c.structure);
    std::vector<std::string> args = c.args;
    args.push_back(c.structure);
    const auto r = runProgram(kLattrin, args, f.path(), {threads});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, readFile(kData + "/lattrin/" + c.expectedOut));
    if (!c.writtenName.empty()) {
      EXPECT_EQ(f.read(c.writtenName), readFile(kData + "/lattrin/" + c.expectedFile));
    }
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

// ---- chain contacts at distances beyond the cell ----------------------------------------------

const std::string kFloatingPointStop =
    "\n ** Floating-point error (invalid operation, division by zero or overflow) **\n\n";

// The "Close neighbor" lines of a run's output, keyed by the chain-A residue (columns 1-27).
std::map<std::string, std::string> closeNeighbours(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("Close neighbor ", 0) == 0) lines[l.substr(0, 27)] = l;
  }
  return lines;
}

TEST(LattrinChainContacts, ADistanceWhoseSquareOverflowsStopsAfterTheHeader) {
  for (const std::string distance : {"-d1e20", "-d3e38"}) {
    SCOPED_TRACE(distance);
    ScratchFolder f;
    f.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
    const auto r = runProgram(kLattrin, {"-cA", distance, "1tii.pdb"}, f.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.err, "");
    ASSERT_GE(r.out.size(), kFloatingPointStop.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kFloatingPointStop.size()), kFloatingPointStop);
    EXPECT_NE(r.out.find("\n Contacts of chain A within a distance of "), std::string::npos);
    EXPECT_EQ(r.out.find("Close neighbor"), std::string::npos);
    EXPECT_FALSE(f.exists("1tiipack.pdb"));
  }
}

// With a distance far beyond the cell every CA of chain A finds the nearest CA of another
// chain somewhere in the crystal; where one lies within 8 A it is the one the 8 A search
// reports, with the same distance, and elsewhere the nearest lies beyond 8 A.
TEST(LattrinChainContacts, ADistanceBeyondTheCellFindsTheNearestNeighbourOfEveryCa) {
  ScratchFolder f;
  f.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
  const auto near = runProgram(kLattrin, {"-cA", "-d8", "1tii.pdb"}, f.path());
  ASSERT_EQ(near.status, 0);
  const auto far = runProgram(kLattrin, {"-cA", "-d1e6", "1tii.pdb"}, f.path());
  ASSERT_EQ(far.status, 0);
  EXPECT_EQ(far.err, "");
  EXPECT_NE(far.out.find(" Contacts of chain A within a distance of 1000000.000A\\\n"),
            std::string::npos);
  const auto within8 = closeNeighbours(near.out);
  const auto everywhere = closeNeighbours(far.out);
  EXPECT_GT(within8.size(), 20u);
  // Chain A of the example has 186 CAs.
  EXPECT_EQ(everywhere.size(), 186u);
  for (const auto& [residue, line] : everywhere) {
    SCOPED_TRACE(line);
    EXPECT_NE(line[43], 'A');  // a neighbour of another chain
    const auto it = within8.find(residue);
    if (it != within8.end()) {
      EXPECT_EQ(line, it->second);
    } else {
      EXPECT_GT(std::stod(line.substr(45, 7)), 8.0);
    }
  }
}

// Every pair the interface mode lists for 1A1F (C 2 2 21, one protein chain) is a real CA-CA
// distance between the model and the image made by the printed operator and centring vector,
// recomputed from the input coordinates in double precision.
TEST(LattrinInterfaces, EveryListedPairIsARealDistanceToTheStatedImage) {
  const double cell[3] = {43.0, 55.9, 128.4};  // right angles
  std::map<int, std::array<double, 3>> ca;     // fractional CA by residue number (chain A)
  std::istringstream in(readFile(kData + "/pdb/1A1F.pdb"));
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM", 0) != 0 || l.substr(12, 4) != " CA " || l[21] != 'A') continue;
    if (l[16] != ' ' && l[16] != 'A') continue;
    const int residue = std::stoi(l.substr(22, 4));
    for (int i = 0; i < 3; ++i) ca[residue][i] = std::stod(l.substr(30 + 8 * i, 8)) / cell[i];
  }
  std::istringstream out(readFile(kData + "/lattrin/1A1F_interfaces.out"));
  int pairs = 0;
  for (std::string l; std::getline(out, l);) {
    if (l.rfind("Interface contact", 0) != 0) continue;
    std::string op, centring;
    std::getline(out, op);
    std::getline(out, centring);
    const int model = std::stoi(l.substr(22, 7)), copy = std::stoi(l.substr(38, 7));
    const double listed = std::stod(l.substr(48, 7));
    double R[12], c[3];
    for (int i = 0; i < 12; ++i) R[i] = std::stod(op.substr(6 * i, 6));
    for (int i = 0; i < 3; ++i) c[i] = std::stod(centring.substr(9 + 6 * i, 6));
    // Each copy is moved by a whole-cell translation and a difference is then reduced by its
    // whole part, so on each axis the difference is one of the two values in (-1, 1) that the
    // image differs from the model CA by modulo whole cells.
    const auto& x = ca.at(copy);
    double candidates[3][2];
    for (int i = 0; i < 3; ++i) {
      const double image = R[3 * i] * x[0] + R[3 * i + 1] * x[1] + R[3 * i + 2] * x[2] + R[9 + i] + c[i];
      const double d = image - ca.at(model)[i];
      candidates[i][0] = d - std::floor(d);
      candidates[i][1] = candidates[i][0] - 1.0;
    }
    double nearest = 1e9;
    for (int m = 0; m < 8; ++m) {
      double d2 = 0;
      for (int i = 0; i < 3; ++i) {
        const double d = candidates[i][(m >> i) & 1] * cell[i];
        d2 += d * d;
      }
      if (std::fabs(std::sqrt(d2) - listed) < std::fabs(nearest - listed)) nearest = std::sqrt(d2);
    }
    EXPECT_NEAR(nearest, listed, 0.01) << l;
    EXPECT_LT(listed, 10.0) << l;
    ++pairs;
  }
  EXPECT_GT(pairs, 1000);
}

}  // namespace

// The interface listing of 1tii (712 CAs, six copies) is searched in many runs of model CAs,
// several waves of them on one thread: listing and symfile stay those of one thread whatever
// the thread count.
TEST(LattrinInterfaces, ListingAndSymfileAreTheSameOnOneThreadAndOnSeveral) {
  std::string out, symfile;
  for (const char* threads : {"SUITE_THREADS=1", "SUITE_THREADS=2", "SUITE_THREADS=7"}) {
    SCOPED_TRACE(threads);
    ScratchFolder f;
    f.copyIn(kData + "/pdb/1tii.pdb", "1tii.pdb");
    const auto r = runProgram(kLattrin, {"-i", "1tii.pdb"}, f.path(), {threads});
    ASSERT_EQ(r.status, 0);
    if (out.empty()) {
      out = r.out;
      symfile = f.read("1tiisym.pdb");
      EXPECT_GT(std::count(out.begin(), out.end(), '\n'), 40000);
      continue;
    }
    EXPECT_TRUE(r.out == out);
    EXPECT_TRUE(f.read("1tiisym.pdb") == symfile);
  }
}
