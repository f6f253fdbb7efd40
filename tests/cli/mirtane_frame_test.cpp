// mirtane's command line, its input files, its failure ends and a small cluster run.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cli/program_runner.hpp"

namespace {

using clitest::runProgram;
using clitest::ScratchFolder;

// The program path comes from a macro defined outside this file.
const std::string kMirtane = MIRTANE_PATH;

// Every refused command line must end its standard output with exactly this text.
const std::string kBadCommandLine = "\n ** Bad command line or input file(s) not found **\n\n";
const std::string kPda =
    "CRYST1   30.000   40.000   50.000  90.00  90.00  90.00 P 21 21 21    4          \n";

// Reference phases of the general reflections 1..3 along each axis.
float referencePhase(int h, int k, int l) { return static_cast<float>((37 * h + 53 * k + 71 * l) % 359 + 1); }

// Calls visit(h, k, l) for the 27 general reflections 1..3 along each axis, l slowest.
template <typename Visit>
void forEachReflection(Visit&& visit) {
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k)
      for (int h = 1; h <= 3; ++h) visit(h, k, l);
}

// A phase file of the 27 reflections: the reference moved by the origin shift (x, 0, 0), or
// the reference plus 90 degrees, which no origin shift brings closer than 90 degrees.
std::string phaseFile(float x, bool unrelated = false) {
  std::ostringstream s;
  forEachReflection([&](int h, int k, int l) {
    // An origin shift x along a moves a phase by -360 h x; for x = 0.5 and h = 1 that is -180. The
    // lowest sum here is 1 - 540 (h = 3, x = 0.5), so adding 720 before fmod keeps the argument
    // positive and the result in 0..360.
    float phase = referencePhase(h, k, l) + (unrelated ? 90.0f : -360.0f * h * x);
    phase = std::fmod(phase + 720.0f, 360.0f);
    char line[64];
    // Each record is 37 characters: h, k, l in 4 columns each, the value 100+h+k+l in 9, the
    // figure of merit 0.8 in columns 21-28, and the phase in 29-36. The phifile check at 335
    // relies on these same columns.
    std::snprintf(line, sizeof line, "%4d%4d%4d%9.2f%8.4f%8.1f\n", h, k, l, 100.0f + h + k + l,
                  0.8f, phase);
    s << line;
  });
  return s.str();
}

// The family "fam": three listed sets (a, b shifted by half a cell along a, c off by 90 degrees).
void writeFamily(const ScratchFolder& f) {
  f.write("fam.pda", kPda);
  // The list mixes two sets, a text file, an absent file and a .phi file.
  // ListfileEchoCountAndSkippedFiles expects all five entries echoed but only four counted.
  f.write("fam.ls", "a.phs\nnotes.txt\nb.phs\nmissing.phs\nc.phi\n");
  f.write("a.phs", phaseFile(0.0f));
  f.write("b.phs", phaseFile(0.5f));
  f.write("c.phi", phaseFile(0.0f, true));
  // Only a and b get a .lst with an overall CC. The cluster test expects b's 40.00 to appear in
  // its table row.
  f.write("a.lst", " Overall CC =  12.50%\n");
  f.write("b.lst", " Overall CC =  40.00%\n");
}

// Returns the text after the help block, or the whole output if the help block's last line is
// missing. Comparisons then start at the echoed arguments.
std::string afterHelp(const std::string& out) {
  const std::string end = "until a cluster is formed\n\n";
  const size_t at = out.find(end);
  return at == std::string::npos ? out : out.substr(at + end.size());
}

TEST(MirtaneCommandLine, BadCommandLinesEndWithTheMessageAndFailureStatus) {
  ScratchFolder f;
  f.write("fam.pda", kPda);
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-r2"}, {"fam", "-c0"}, {"fam", "-c1000"}, {"fam", "-s-1"}, {"fam", "-r0.00001"},
      {"fam", "-r25"}, {"nothere"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args.back());
    const auto r = runProgram(kMirtane, args, f.path());
    EXPECT_EQ(r.status, 1);
    std::string echo;
    // The program echoes each argument on its own line, prefixed " nodrith ", before the failure
    // message.
    for (const auto& a : args) echo += " nodrith " + a + "\n";
    EXPECT_EQ(afterHelp(r.out), echo + kBadCommandLine);
    EXPECT_NE(r.out.find(" Usage: mirtane name [-r2.0] [-s0] [-t75] [-c3]"), std::string::npos);
  }
}

TEST(MirtaneCommandLine, UnreadableSwitchValuesEndWithTheReadDiagnostic) {
  ScratchFolder f;
  writeFamily(f);
  struct Case { const char* sw; int status; };
  // A switch with no value (-r, -c) must end with status 3. A non-numeric, fractional or
  // overflowing value must end with status 2. Both must write to stderr.
  for (const Case& c : {Case{"-r", 3}, Case{"-rabc", 2}, Case{"-s1.5", 2}, Case{"-c", 3}, Case{"-t1e99", 2}}) {
    SCOPED_TRACE(c.sw);
    const auto r = runProgram(kMirtane, {"fam", c.sw}, f.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(MirtaneInput, PdafileFailures) {
  struct Case { std::string pda; std::string message; };
  const std::string badPdb = "\n ** Bad PDB file (space group missing or corrupted?) **\n\n";
  // An empty message means the run must succeed. Lower-case CRYST1 is accepted. A missing CRYST1,
  // a 9.90-degree angle, a 0.05 edge and an unknown group must each end with the bad-PDB message.
  const Case cases[] = {
      {"REMARK nothing\n", badPdb},
      {"cryst1   30.000   40.000   50.000  90.00  90.00  90.00 P 21 21 21\n", ""},  // lower case is fine
      {"CRYST1   30.000   40.000   50.000   9.90  90.00  90.00 P 21 21 21\n", badPdb},
      {"CRYST1    0.050   40.000   50.000  90.00  90.00  90.00 P 21 21 21\n", badPdb},
      {"CRYST1   30.000   40.000   50.000  90.00  90.00  90.00 Q 99\n", badPdb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pda);
    ScratchFolder f;
    writeFamily(f);
    f.write("fam.pda", c.pda);
    const auto r = runProgram(kMirtane, {"fam"}, f.path());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.status, 1);
      // The message is checked as the exact end of standard output.
      EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message);
    }
  }
}

TEST(MirtaneInput, ListfileEchoCountAndSkippedFiles) {
  ScratchFolder f;
  writeFamily(f);
  const auto r = runProgram(kMirtane, {"fam", "-c1"}, f.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string run = afterHelp(r.out);
  // The echoed arguments and the count must come first, exactly as shown, before the space group
  // line.
  EXPECT_EQ(run.substr(0, run.find(" spacegroup code")),
            " nodrith fam\n nodrith -c1\n     4 phase files found in fam.ls\n ");
  EXPECT_NE(run.find("\n  spacegroup code 4\n"), std::string::npos);
  EXPECT_NE(run.find(" a.phs\n notes.txt\n b.phs\n missing.phs\n c.phi\n"), std::string::npos);
}

TEST(MirtaneInput, NoPhaseSetReadIsAFailure) {
  ScratchFolder f;
  f.write("fam.pda", kPda);
  // The list names only an absent file, so no set is read: the run fails and writes no phifile.
  f.write("fam.ls", "gone.phs\n");
  const auto r = runProgram(kMirtane, {"fam"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\n ** No phase set could be read"), std::string::npos);
  EXPECT_FALSE(f.exists("fam_0.phi"));
}

TEST(MirtaneRun, ClusterOfTwoSetsAtDifferentOrigins) {
  ScratchFolder f;
  writeFamily(f);
  const auto r = runProgram(kMirtane, {"fam", "-c2"}, f.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string run = afterHelp(r.out);
  EXPECT_NE(run.find("\n\n Cluster analysis cycle   1\n"), std::string::npos);
  EXPECT_NE(run.find("\n\n Cluster analysis cycle   2\n"), std::string::npos);
  // Set b is found half a cell along a from the reference and joins the cluster.
  EXPECT_NE(run.find("  40.00      0.0"), std::string::npos);
  EXPECT_NE(run.find("  0.500  0.000  0.000   b.phs\n"), std::string::npos);
  EXPECT_NE(run.find("    27 cluster phases written to fam_0.phi\n\n"), std::string::npos);
  EXPECT_NE(run.find("       CPU times required in seconds\n"), std::string::npos);
  EXPECT_TRUE(run.ends_with("         0.0 - time for something\n\n"));
  EXPECT_EQ(run.find("c.phi\n", run.find("Cluster analysis")), std::string::npos);  // no member
  // Every record carries the reference phase with the merged figure of merit of a and b:
  // MIN(1, (0.8 + 0.8) x SQRT(1/2)).
  std::istringstream phi(f.read("fam_0.phi"));
  int records = 0;
  for (std::string line; std::getline(phi, line); ++records) {
    ASSERT_EQ(line.size(), 37u);
    const int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)),
              l = std::stoi(line.substr(8, 4));
    EXPECT_EQ(line.substr(21, 8), "  1.0000");
    const float phase = std::stof(line.substr(29, 8));
    // 0.06 degree allows for the phase being written with one decimal.
    EXPECT_NEAR(std::remainder(phase - referencePhase(h, k, l), 360.0f), 0.0f, 0.06f) << line;
  }
  EXPECT_EQ(records, 27);
}

TEST(MirtaneRun, ComparisonWithKnownPhasesWritesNoPhifile) {
  ScratchFolder f;
  writeFamily(f);
  std::ostringstream fcf;
  // A minimal fcf: header lines, then records after _refln_phase_calc, ended with CRLF so that
  // Windows line ends are read too.
  fcf << "data_fam\n_refln_index_h\n_refln_phase_calc\n";
  forEachReflection([&](int h, int k, int l) {
    fcf << h << ' ' << k << ' ' << l << " 10000.0 100.0 99.0 " << referencePhase(h, k, l) << "\r\n";
  });
  f.write("fam.fcf", fcf.str());
  // With -f the run compares the sets with the fcf's phases. It still reports b's shift, but
  // prints no CPU times and writes no phifile.
  const auto r = runProgram(kMirtane, {"fam", "-f"}, f.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string run = afterHelp(r.out);
  EXPECT_NE(run.find("\n      27 reflections read from file fam.fcf\n"), std::string::npos);
  EXPECT_NE(run.find("  0.500  0.000  0.000   b.phs\n"), std::string::npos);
  EXPECT_EQ(run.find("CPU times"), std::string::npos);
  EXPECT_EQ(run.substr(run.size() - 2), "\n\n");
  EXPECT_FALSE(f.exists("fam_0.phi"));
  // An fcf without the phase loop must fail with the fcf message.
  f.write("fam.fcf", "no phase loop here\n");
  const auto bad = runProgram(kMirtane, {"fam", "-f"}, f.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("\n ** Cannot open .fcf file or bad .fcf format **\n\n"), std::string::npos);
}

TEST(MirtaneRun, PhifileThatCannotBeWrittenLeavesTheOldOneAndFails) {
  ScratchFolder f;
  writeFamily(f);
  // A directory named fam_0.phi stops the phifile from being written. The run must fail with the
  // open message and leave the directory's contents untouched.
  std::filesystem::create_directory(f / "fam_0.phi");
  f.write("fam_0.phi/keep", "old");
  const auto r = runProgram(kMirtane, {"fam", "-c1"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\n ** Cannot open file fam_0.phi **\n\n"));
  EXPECT_EQ(f.read("fam_0.phi/keep"), "old");
}

}  // namespace
