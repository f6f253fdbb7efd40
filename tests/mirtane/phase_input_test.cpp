#include "mirtane/phase_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "mirtane/run.hpp"
#include "scratch_folder.hpp"

namespace mirtane {
namespace {

// A scratch folder for files the readers open.
class InputFiles : public ::testing::Test {
protected:
  std::string write(const std::string& name, const std::string& content) {
    folder_.write(name, content);
    return (folder_ / name).string();
  }
  testing_support::ScratchFolder folder_;
};

TEST(MirtanePhaseInput, ListfileLinesThatNamePhaseFiles) {
  EXPECT_TRUE(namesPhaseFile("a.phs"));
  EXPECT_TRUE(namesPhaseFile("  run/b.phi extra"));
  EXPECT_TRUE(namesPhaseFile("x.phsold"));
  EXPECT_FALSE(namesPhaseFile("notes.txt"));
  EXPECT_FALSE(namesPhaseFile("a.PHS"));
}

TEST(MirtanePhaseInput, LstfileNameReplacesTheLastThreeCharacters) {
  EXPECT_EQ(lstfileName("name.phs"), "name.lst");
  EXPECT_EQ(lstfileName("dir/trial_07.phi   "), "dir/trial_07.lst");
  EXPECT_EQ(lstfileName("phs"), "lst");
  EXPECT_EQ(lstfileName("ab"), "lst");
}

TEST(MirtanePhaseInput, OverallCorrelationLineRules) {
  struct Case {
    const char* line;
    bool qualifies;
    float cc;
  };
  const Case cases[] = {
      {" Overall CC between native Eobs and Ecalc (from 200 sites) =  23.45%", true, 23.45f},
      {" Overall CC =  2345%", true, 23.45f},             // two implied decimals
      {" Overall CC =   7.5%", true, 7.5f},
      {" Overall CC = 1 2.5 %", true, 12.5f},             // blanks inside the field ignored
      {"Overall CC = 23.45%", false, 0.0f},               // no leading blank
      {" overall CC = 23.45%", false, 0.0f},              // case matters
      {" Overall%  12.00%", false, 0.0f},                 // only the first % counts
      {" Overall CC = ab.cd%", false, 0.0f},              // not a number
      {" Overall CC = 23.45", false, 0.0f},               // no %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto cc = overallCorrelation(c.line);
    ASSERT_EQ(cc.has_value(), c.qualifies);
    if (c.qualifies) {
      EXPECT_FLOAT_EQ(*cc, c.cc);
    }
  }
}

TEST_F(InputFiles, CorrelationFromTheFirstQualifyingLine) {
  const std::string lst = write("s.lst",
                                "Overall 99.99%\r\n"
                                " Overall CC line with a bad number xx.xx%\r\n"
                                " Overall CC =  31.24%\r\n"
                                " Overall CC =  50.00%\r\n");
  EXPECT_FLOAT_EQ(readCorrelation(lst), 31.24f);
  EXPECT_EQ(readCorrelation((folder_ / "missing.lst").string()), 0.0f);
  EXPECT_EQ(readCorrelation(write("none.lst", "nothing here\n")), 0.0f);
}

// A reference list of the given (h, k, l) triples in standard order.
ReferenceList reference(const std::vector<std::array<int32_t, 3>>& hkl) {
  ReferenceList r;
  for (const auto& t : hkl) {
    r.h.push_back(t[0]);
    r.k.push_back(t[1]);
    r.l.push_back(t[2]);
  }
  r.resize(static_cast<int32_t>(hkl.size()));
  return r;
}

SetList setOf(const std::vector<std::array<int32_t, 3>>& hkl) {
  SetList s;
  float n = 1.0f;
  for (const auto& t : hkl) {
    s.h.push_back(t[0]);
    s.k.push_back(t[1]);
    s.l.push_back(t[2]);
    s.figureOfMerit.push_back(n / 10.0f);
    s.phase.push_back(n * 10.0f);
    s.amplitude.push_back(1.0f);
    n += 1.0f;
  }
  s.NCUR = static_cast<int32_t>(hkl.size());
  return s;
}

TEST(MirtanePhaseInput, MergePairsEqualIndicesOnce) {
  ReferenceList r = reference({{1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {3, 1, 0}, {0, 0, 1}, {5, 0, 1}});
  // Set: one not on the reference, a duplicate of (2,0,0), the reference lacks (4,1,0).
  const SetList s = setOf({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {4, 1, 0}, {5, 0, 1}});
  std::vector<float> mergedFom(6, 9.0f), mergedPhase(6, 9.0f);
  mergeOntoReference(r, s, {.figureOfMerit = mergedFom, .phase = mergedPhase});
  const float fom[] = {0.0f, 0.2f, 0.4f, 0.0f, 0.0f, 0.6f};
  const float phase[] = {0.0f, 20.0f, 40.0f, 0.0f, 0.0f, 60.0f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(mergedFom[static_cast<size_t>(i)], fom[i]) << i;
    EXPECT_FLOAT_EQ(mergedPhase[static_cast<size_t>(i)], phase[i]) << i;
  }
}

TEST(MirtanePhaseInput, MergeOfAListOntoItselfKeepsEveryValue) {
  const std::vector<std::array<int32_t, 3>> hkl = {{0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {0, 0, 3}};
  ReferenceList r = reference(hkl);
  const SetList s = setOf(hkl);
  std::vector<float> mergedFom(hkl.size()), mergedPhase(hkl.size());
  mergeOntoReference(r, s, {.figureOfMerit = mergedFom, .phase = mergedPhase});
  for (size_t i = 0; i < hkl.size(); ++i) {
    EXPECT_EQ(mergedFom[i], s.figureOfMerit[i]);
    EXPECT_EQ(mergedPhase[i], s.phase[i]);
  }
}

TEST_F(InputFiles, PhaseFileRecordsWithinTheResolutionLimit) {
  suite::CrystalArray A(suite::kCrystalWordsPhases);
  A(14) = 0.0004f;  // a 50 Å axis: 1/d^2 of (h,0,0) is h^2 / 2500, s^2 is h^2 / 10000
  A(15) = 0.0004f;
  A(16) = 0.0004f;
  const std::string name = write("p.phs",
                                 "   1   0   0   100.00  0.9000    10.0\r\n"
                                 "  20   0   0   200.00  0.8000    20.0\n"
                                 "  21   0   0   300.00  0.7000    30.0\n"
                                 "   0   2\n   0   400.00  0.6000    40.0\n"
                                 "   0   3   0   500.00  bad    50.0\n"
                                 "   0   4   0   600.00  0.5000    60.0\n");
  SetList s;
  const suite::UnitCell cell = suite::unitCellOf(A);
  const float S2LIM = cell.sinThetaOverLambdaSquared()(20, 0, 0);
  ASSERT_EQ(readPhaseFile(name, cell, S2LIM, s), PhaseFileRead::read);
  // (20,0,0) lies exactly at the limit and stays, (21,0,0) is dropped; the record split over
  // two lines is read; the unreadable record ends the set.
  ASSERT_EQ(s.NCUR, 3);
  EXPECT_EQ(s.h, (std::vector<int32_t>{1, 20, 0}));
  EXPECT_EQ(s.k, (std::vector<int32_t>{0, 0, 2}));
  EXPECT_FLOAT_EQ(s.amplitude[2], 400.0f);
  EXPECT_FLOAT_EQ(s.figureOfMerit[2], 0.6f);
  EXPECT_FLOAT_EQ(s.phase[0], 10.0f);
  EXPECT_EQ(readPhaseFile((folder_ / "absent.phs").string(), cell, S2LIM, s), PhaseFileRead::cannotOpen);
  EXPECT_EQ(readPhaseFile(folder_.path().string(), cell, S2LIM, s), PhaseFileRead::cannotOpen);  // a folder
}


// A family of phase files in one listfile, read by rdphs on several thread counts: every count
// must give the sets in listfile order with the values written into each file.
class ListedSets : public InputFiles {
protected:
  static constexpr int kFiles = 10, kReflections = 40;
  using Hkl = std::tuple<int32_t, int32_t, int32_t>;

  // Reflection n of every file: all indices positive, so each is its own standard equivalent.
  static Hkl hkl(int n) { return {1 + n % 5, 1 + (n / 5) % 4, 1 + n / 20}; }
  static std::string fomText(int file, int n) {
    char t[16];
    std::snprintf(t, sizeof t, "0.%04d", file * kReflections + n + 1);
    return t;
  }
  static std::string phaseText(int file, int n) { return std::to_string(file * 7 + n) + ".5"; }

  // Writes the files and the listfile lines: file f lacks reflection f (file 0 lacks none and
  // becomes the reference list); its records come in reverse order, so the reader must sort.
  void SetUp() override {
    InputFiles::SetUp();
    for (int f = 0; f < kFiles; ++f) {
      std::string text;
      for (int n = kReflections - 1; n >= 0; --n) {
        if (f > 0 && n == f) continue;
        const auto [h, k, l] = hkl(n);
        char record[80];
        std::snprintf(record, sizeof record, " %d %d %d 10.0 %s %s\n", h, k, l,
                      fomText(f, n).c_str(), phaseText(f, n).c_str());
        text += record;
      }
      char name[16], cc[32];
      std::snprintf(name, sizeof name, "s%d", f);
      std::snprintf(cc, sizeof cc, " Overall CC = %d.00%%\n", 10 + f);
      lines_.push_back(write(std::string(name) + ".phs", text));
      write(std::string(name) + ".lst", cc);
      if (f == 3) lines_.push_back((folder_ / "missing.phs").string());  // does not open
      if (f == 6) lines_.push_back("notes.txt");                         // names no phase file
    }
  }

  // rdphs on the listfile with `threads` threads.
  std::unique_ptr<mirtane::Run> readSets(const char* threads, std::string& output) {
    mirtane::RunStart start;
    start.settings.largestS2 = 1.0f;
    auto run = std::make_unique<mirtane::Run>(start);
    run->out = suite::Printer(&output);
    suite::CrystalArray A(suite::kCrystalWordsPhases);
    A(14) = A(15) = A(16) = 0.0004f;
    suite::SymOp identity{};
    identity.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    A.setSymOp(1, identity);
    run->cell = suite::unitCellOf(A);
    run->group = suite::spaceGroupOf(A, 21);  // one operator
    run->haveListfile = true;
    run->listfileLines = lines_;
    run->phaseSets = PhaseSets(kFiles + 1);  // the listed phase files, the missing one counted
    ::setenv("SUITE_THREADS", threads, 1);
    rdphs(*run);
    ::unsetenv("SUITE_THREADS");
    return run;
  }

  std::vector<std::string> lines_;
};

TEST_F(ListedSets, SetsStoredInListfileOrderWhateverTheThreadCount) {
  for (const char* threads : {"1", "2", "3", "8"}) {
    SCOPED_TRACE(threads);
    std::string output;
    const auto run = readSets(threads, output);
    ASSERT_EQ(run->NF, kFiles);
    ASSERT_EQ(run->ref.NREF, kReflections);
    std::string echo;
    for (const std::string& line : lines_) echo += " " + line + "\n";
    EXPECT_EQ(output, echo);
    std::map<Hkl, int> numberOf;
    for (int n = 0; n < kReflections; ++n) numberOf[hkl(n)] = n;
    for (int J = 1; J <= kFiles; ++J) {
      const int f = J - 1;  // the missing file takes no slot
      EXPECT_EQ(run->phaseSets.set(J).fileLine, lines_[static_cast<size_t>(J <= 4 ? f : J <= 7 ? f + 1 : f + 2)]);
      EXPECT_FLOAT_EQ(run->phaseSets.set(J).listingCorrelation, static_cast<float>(10 + f));
      EXPECT_EQ(run->phaseSets.order(J), J);
      for (int32_t i = 0; i < run->ref.NREF; ++i) {
        const size_t r = static_cast<size_t>(i);
        const auto found = numberOf.find(Hkl{run->ref.h[r], run->ref.k[r], run->ref.l[r]});
        ASSERT_NE(found, numberOf.end());
        const int n = found->second;
        const bool lacking = f > 0 && n == f;
        EXPECT_EQ(run->setsOnReference.figuresOfMerit(J)[i],
                  lacking ? 0.0f : std::strtof(fomText(f, n).c_str(), nullptr));
        EXPECT_EQ(run->setsOnReference.phases(J)[i],
                  lacking ? 0.0f : std::strtof(phaseText(f, n).c_str(), nullptr));
      }
    }
  }
}

}  // namespace
}  // namespace mirtane
