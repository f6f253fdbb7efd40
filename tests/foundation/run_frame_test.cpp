/*
 * Exercises the run frame's helpers: the echoed command line, output file names, OutputFile's
 * write-then-commit replacement, the fixed-column ATOM record and the exit status runToEnd reports
 * for each way a run can end. OutputFile tests each get a fresh temporary folder, so counting its
 * regular files shows whether anything was left behind.
 */
#include "foundation/run_frame.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include <unistd.h>

#include "foundation/parallel.hpp"
#include "foundation/pdb_writer.hpp"

namespace suite {
namespace {

// After the program name come two blanks, then one between arguments, and trailing blanks of an
// argument are dropped.
TEST(CommandEcho, TwoBlanksBeforeTheFirstArgumentAndOneBetween) {
  CommandEcho echo;
  echo.add("-d4.0");
  echo.add("abc.pdb   ");
  EXPECT_EQ(echo.line("lattrin"), " The program run: lattrin  -d4.0 abc.pdb");
}

// Thirty ten-character arguments plus a 245-character path show that no argument is cut however
// long the line grows.
TEST(CommandEcho, KeepsEveryArgumentWhole) {
  CommandEcho echo;
  std::string expected = " The program run: bourvel ";
  for (int i = 0; i < 30; ++i) {
    echo.add("0123456789");
    expected += " 0123456789";
  }
  const std::string path = std::string(120, 'd') + "/" + std::string(120, 'm') + ".pdb";
  echo.add(path);
  EXPECT_EQ(echo.line("bourvel"), expected + " " + path);
}

// Trailing blanks are trimmed, the last four characters dropped, then suffix and ".pdb" appended;
// "ab" and "" are shorter than four, so only the suffix remains.
TEST(OutputName, StemLessFourCharactersThenSuffix) {
  struct Case { const char* input; const char* suffix; const char* name; };
  const Case cases[] = {
      {"abc.pdb", "pack", "abcpack.pdb"}, {"dir/abc.pdb  ", "sym", "dir/abcsym.pdb"},
      {"x.seq", "seq1", "xseq1.pdb"},     {".seq", "seq1", "seq1.pdb"},
      {"ab", "pack", "pack.pdb"},         {"", "sym", "sym.pdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputName(c.input, c.suffix), c.name) << c.input;
}

class OutputFileTest : public ::testing::Test {
protected:
  OutputFileTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "outfile.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer.
    folder = ::mkdtemp(pattern.data());
  }
  ~OutputFileTest() override { std::filesystem::remove_all(folder); }
  // Only regular files count, so a directory standing at the target name adds nothing.
  int filesInFolder() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
    return n;
  }
  std::filesystem::path folder;
};

TEST_F(OutputFileTest, ReplacesTheOldFileOnlyWhenCommitted) {
  const std::string name = (folder / "out.pdb").string();
  std::ofstream(name) << "old\n";
  {
    OutputFile file;
    ASSERT_TRUE(file.open(name));
    file.line("new");
    std::ifstream before(name);
    std::string first;
    std::getline(before, first);
    EXPECT_EQ(first, "old");  // untouched until the commit
    EXPECT_TRUE(file.commit());
  }
  std::ifstream after(name);
  std::string first;
  std::getline(after, first);
  EXPECT_EQ(first, "new");
  // A count of one shows no second file stayed beside the target.
  EXPECT_EQ(filesInFolder(), 1);
}

// Leaving scope without commit removes the partial output and never creates the target.
TEST_F(OutputFileTest, AFileNeverCommittedLeavesNothingBehind) {
  const std::string name = (folder / "out.pdb").string();
  {
    OutputFile file;
    ASSERT_TRUE(file.open(name));
    file.line("partial");
  }
  EXPECT_EQ(filesInFolder(), 0);
}

// A directory at the target lets open succeed but makes commit fail, with no file left; a missing
// parent folder makes open itself fail.
TEST_F(OutputFileTest, AFolderInTheWayFailsTheCommitCleanly) {
  std::filesystem::create_directory(folder / "out.pdb");
  OutputFile file;
  ASSERT_TRUE(file.open((folder / "out.pdb").string()));
  file.line("x");
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(filesInFolder(), 0);
  EXPECT_FALSE(OutputFile().open((folder / "missing" / "out.pdb").string()));
}

// Every name a folder takes is written, the longest too; a longer one fails with nothing left.
TEST_F(OutputFileTest, NamesUpToTheLongestAFolderTakesAreWritten) {
  // pathconf gives the longest name the folder allows; above 8 keeps longest - 7 positive.
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 8);
  for (const long length : {longest - 7, longest - 1, longest}) {
    const std::string name = (folder / std::string(static_cast<size_t>(length), 'n')).string();
    OutputFile file;
    ASSERT_TRUE(file.open(name)) << length;
    file.line("x");
    EXPECT_TRUE(file.commit()) << length;
    EXPECT_TRUE(std::filesystem::exists(name)) << length;
  }
  EXPECT_EQ(filesInFolder(), 3);
  OutputFile tooLong;
  // Either open or commit may refuse the over-long name; the unchanged count shows no stray file
  // remains.
  EXPECT_FALSE(tooLong.open((folder / std::string(static_cast<size_t>(longest) + 1, 'n')).string()) &&
               tooLong.commit());
  EXPECT_EQ(filesInFolder(), 3);
}

TEST(AtomRecord, SixtySixColumnsWithAsterisksOnOverflow) {
  AtomTable t(2);
  t.KN(1).assign(" CA ");
  t.KV(1).assign("ALA");
  t.KI(1) = 'A';
  t.IG(1) = 12;
  t.XA(1) = 1.5f;
  t.YA(1) = -20.25f;
  t.ZA(1) = 300.125f;
  t.BV(1) = 15.5f;
  // The fields are serial, atom name, residue, chain, residue number, then x, y, z as 8.3,
  // occupancy 6.2 and B value 6.2.
  EXPECT_EQ(atomRecord(1, t, 1, 1.0f),
            "ATOM      1  CA  ALA A  12       1.500 -20.250 300.125  1.00 15.50");
  t.IG(1) = 10000;
  t.XA(1) = 10000.0f;
  t.YA(1) = -1000.0f;
  t.BV(1) = 1000.0f;
  EXPECT_EQ(atomRecord(1234567, t, 1, 0.7f),
            "ATOM1234567  CA  ALA A****    **************** 300.125  0.70******");
}

// The end of a run as each main gives it: the steps' return, a run end's status, or the memory
// message for storage that cannot be had, also from the threads of a parallel loop.
TEST(RunToEnd, TheStatusOfEachEnd) {
  const std::string memory = "\n ** Not enough memory - buy some more **\n\n";
  struct Case {
    const char* what;
    std::function<void()> steps;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"steps that return", [] { std::fputs("done\n", stdout); }, kStatusSuccess, "done\n"},
      {"a successful end", [] { endRun(kStatusSuccess); }, kStatusSuccess, ""},
      {"a fatal end", [] { fatalEnd("Stop"); }, kStatusFailure, "\n ** Stop **\n\n"},
      {"a read diagnostic", [] { readDiagnostic(ReadDiagnostic::badField, "x"); }, 4, ""},
      {"storage that cannot be had", [] { throw std::bad_alloc(); }, kStatusFailure, memory},
      {"storage that cannot be had on a thread",
       [] { parallelFor(64, 8, [](int32_t i) { if (i == 40) throw std::bad_alloc(); }); },
       kStatusFailure, memory},
      {"a fatal end on a thread",
       [] { parallelFor(64, 8, [](int32_t i) { if (i >= 20) fatalEnd("Item"); }); },
       kStatusFailure, "\n ** Item **\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    // Stdout is captured around runToEnd, so each end's message must go to stdout.
    const int status = runToEnd(c.steps);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(status, c.status);
  }
}

TEST(FloatingPointStop, EndsWithAMessageAndTheFailureStatus) {
  // Runs in a child process; volatile keeps the division at run time, and _Exit(0) would only be
  // reached if the division did not stop the run.
  EXPECT_EXIT(
      {
        startRunWithFloatingPointStop();
        volatile float zero = 0.0f;
        volatile float one = 1.0f;
        volatile float r = one / zero;
        (void)r;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kStatusFailure), "");
}

}  // namespace
}  // namespace suite
