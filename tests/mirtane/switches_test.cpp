/*
 * Tests the mirtane switch reader, validator and help text. readSwitches turns an argument list
 * into Settings and echoes each argument through a Printer. validateSwitches then accepts or
 * rejects those Settings and may adjust them. printBannerAndHelp writes the usage text. The tests
 * cover case-insensitive reading, later arguments overriding earlier ones, the validation limits,
 * the compare-mode changes and the exact banner layout.
 */
#include "mirtane/switches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirtane {
namespace {

Settings read(const std::vector<std::string>& arguments, std::string* printed = nullptr) {
  std::string sink;
  // The local sink gives the Printer a target that lives for the whole call when the caller does
  // not want the echoed text.
  suite::Printer out(printed != nullptr ? printed : &sink);
  return readSwitches(arguments, out);
}

TEST(MirtaneSwitches, ReadsValuesStemAndFlagsInAnyCase) {
  std::string printed;
  const Settings s = read({"-R1.5", "abc", "-t60", "-x", "-E", "-q"}, &printed);
  EXPECT_EQ(s.stem, "abc");
  EXPECT_FLOAT_EQ(s.resolution, 1.5f);
  EXPECT_FLOAT_EQ(s.phaseTolerance, 60.0f);
  EXPECT_TRUE(s.weightByE);
  EXPECT_TRUE(s.sameOriginAfterFirstCycle);
  // No -s or -c is given, so seedPosition 0 and cycles 3 are the defaults.
  EXPECT_EQ(s.seedPosition, 0);
  EXPECT_EQ(s.cycles, 3);
  EXPECT_EQ(printed, " nodrith -R1.5\n nodrith abc\n nodrith -t60\n nodrith -x\n nodrith -E\n nodrith -q\n");
}

TEST(MirtaneSwitches, LaterArgumentsWin) {
  EXPECT_EQ(read({"first", "second"}).stem, "second");
  // -k and -o both set originSearch, and whichever comes last decides it.
  EXPECT_EQ(read({"-k", "-o", "n"}).originSearch, OriginSearch::fft);
  EXPECT_EQ(read({"-o", "-k", "n"}).originSearch, OriginSearch::fftWithMapCorrelation);
  EXPECT_EQ(read({"-s2", "-s4", "n"}).seedPosition, 4);
  EXPECT_EQ(read({"-c5", "n"}).cycles, 5);
  EXPECT_TRUE(read({"-F", "n"}).compareWithFcf);
}

TEST(MirtaneSwitches, ValidationTable) {
  struct Case {
    std::vector<std::string> arguments;
    bool valid;
  };
  // The cases bracket the limits: cycles must lie between 1 and 999, the resolution between 0.0001
  // and 20, and a stem is required.
  const Case cases[] = {
      {{}, false},
      {{"-r2"}, false},                  // no stem
      {{"n"}, true},
      {{"n", "-c0"}, false},
      {{"n", "-c1000"}, false},
      {{"n", "-c999"}, true},
      {{"n", "-c1"}, true},
      {{"n", "-s-1"}, false},
      {{"n", "-f", "-s-1"}, true},       // compare mode sets the seed to 0 before the test
      {{"n", "-r0.00001"}, false},
      {{"n", "-r25"}, false},
      {{"n", "-r20"}, true},
      {{"n", "-r0.0001"}, true},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(validateSwitches(read(c.arguments)).has_value(), c.valid);
  }
}

TEST(MirtaneSwitches, ValidationSetsTheResolutionLimitAndClearsTheSeedInCompareMode) {
  const std::optional<Settings> s = validateSwitches(read({"-R1.5", "abc", "-f", "-s5"}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->seedPosition, 0);
  // Traced from -R1.5: 0.25 / (1.5 * 1.5) = 0.25 / 2.25, about 0.111.
  EXPECT_FLOAT_EQ(s->largestS2, 0.25f / 2.25f);
}

TEST(MirtaneSwitches, BannerAndHelpText) {
  std::string printed;
  suite::Printer out(&printed);
  printBannerAndHelp(out);
  const std::string plusses = "     " + std::string(60, '+');
  // The text starts with a newline, then five blanks and sixty plus signs on their own line.
  EXPECT_EQ(printed.substr(0, 1 + plusses.size() + 1), "\n" + plusses + "\n");
  EXPECT_NE(printed.find("\n     +  MIRTANE  -  PHASE COMPARISON AND MERGING  -  BETA TEST  +\n"),
            std::string::npos);
  EXPECT_NE(printed.find("\n\n Usage: mirtane name [-r2.0] [-s0] [-t75] [-c3]\n\n This reads"),
            std::string::npos);
  EXPECT_NE(printed.find(" If -o is set, an FFT  algorithm is used to find the origin shift, use for P1.\n"),
            std::string::npos);
  const std::string last =
      " If -s1 is set and nothing is clustered, it moves down the ' list checking seeds until a "
      "cluster is formed\n\n";
  // The help ends on the -s1 line followed by one blank line.
  EXPECT_EQ(printed.substr(printed.size() - last.size()), last);
  EXPECT_NE(printed.find(" is found, the phases in name.phs are compared to those in name.fcf.\n\n If -f is not"),
            std::string::npos);
}

}  // namespace
}  // namespace mirtane
