// lattrin's command line, echo, usage, failure ends and the packfile header.
#include <gtest/gtest.h>

#include "cli/program_runner.hpp"

namespace {

using clitest::replacedAll;
using clitest::runProgram;
using clitest::ScratchFolder;

const std::string kLattrin = LATTRIN_PATH;
const std::string kData = TEST_DATA_DIR;

// The usage text lattrin prints when a command line has no file name; such a run's whole standard
// output is any option warnings followed by exactly this text.
const std::string kUsage =
    "\nCommand line should be: lattrin filewithpdb.pdb\n\n"
    "\nOptional flags: -d distance value; -i interfaces; -c chains\n\n";

// A small P 1 crystal with one glycine-free residue.
const std::string kCrystal =
    "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 1           1          \n"
    "ATOM      1  N   ALA A   1       1.000   1.000   1.000  1.00 10.00           N\n"
    "END\n";

// Each case has no argument that could be a file name; unknown options are still warned about, one
// line each, before the usage, and the status is 1.
TEST(LattrinCommandLine, WithoutFileNameGivesUsageAndFailureStatus) {
  ScratchFolder f;
  struct Case { std::vector<std::string> args; std::string warnings; };
  const Case cases[] = {
      {{}, ""},
      {{"-i", "-d4"}, ""},
      {{"-x", "-"}, " WARNING: option -x does not exist\n WARNING: option -  does not exist\n"},
  };
  for (const auto& c : cases) {
    // The folder holds no model, so a run could not succeed even if an argument were taken as a
    // file name.
    const auto r = runProgram(kLattrin, c.args, f.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.warnings + kUsage);
  }
}

// The echo holds the arguments up to and including the first one that does not start with '-';
// "ignored" and "-q" come after it and are left out, while upper-case -D5 and -I are accepted.
TEST(LattrinCommandLine, EchoStopsAtTheFileNameAndOptionsAreCaseBlind) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  const auto r = runProgram(kLattrin, {"-D5", "-v", "-I", "abc.pdb", "ignored", "-q"}, f.path());
  EXPECT_EQ(r.status, 0);
  // The double space after "lattrin" is part of the expected echo, since each argument is written
  // with a space before it.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), " The program run: lattrin  -D5 -v -I abc.pdb");
}

TEST(LattrinCommandLine, WarnsAboutUnknownOptionsAndGoesOn) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  const auto r = runProgram(kLattrin, {"-x", "-d4.0", "abc.pdb"}, f.path());
  EXPECT_EQ(r.status, 0);
  // The warning comes before the echo, and everything up to the space-group line is compared
  // whole.
  EXPECT_EQ(r.out.substr(0, r.out.find("The space")),
            " WARNING: option -x does not exist\n"
            " The program run: lattrin  -x -d4.0 abc.pdb\n ");
  EXPECT_TRUE(f.exists("abcpack.pdb"));
}

TEST(LattrinCommandLine, UnreadableOptionValuesEndWithTheReadDiagnostic) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  struct Case { const char* option; int status; };
  // From the cases, a value that cannot be read as a number gives status 2, and a flag with no
  // value at all gives status 3.
  const Case cases[] = {{"-dabc", 2}, {"-d", 3}, {"-c", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const auto r = runProgram(kLattrin, {c.option, "abc.pdb"}, f.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");  // nothing echoed before the option scan ends
  }
}

// Forty arguments of ten characters give an echo of over 400 characters; the test expects none of
// them cut.
TEST(LattrinCommandLine, LongEchoKeepsEveryArgument) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  std::vector<std::string> args(40, "-vvvvvvvvv");
  args.push_back("abc.pdb");
  const auto r = runProgram(kLattrin, args, f.path());
  EXPECT_EQ(r.status, 0);
  std::string expected = " The program run: lattrin ";
  for (int i = 0; i < 40; ++i) expected += " -vvvvvvvvv";
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), expected + " abc.pdb");
}

TEST(LattrinFiles, MissingPdbFileIsAWrongCommandLine) {
  ScratchFolder f;
  const auto r = runProgram(kLattrin, {"nothere.pdb"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " The program run: lattrin  nothere.pdb\n"
                   "\n ** Wrong command line nothere.pdb - check file protections **\n\n");
}

// The cases are no CRYST1 record, an angle of 9.90, an edge of zero and an angle of 180; each must
// fail with status 1 rather than die by a signal.
TEST(LattrinFiles, NoCryst1OrABadCellIsABadPdbFile) {
  ScratchFolder f;
  const std::string bad = "\n ** Bad PDB file (space group missing or corrupted?) **\n\n";
  struct Case { const char* name; std::string content; };
  const Case cases[] = {
      {"none.pdb", "ATOM      1  N   ALA A   1       1.000   1.000   1.000  1.00 10.00           N\n"},
      {"angle.pdb", "CRYST1   10.000   20.000   30.000  90.00  90.00   9.90 P 1\n"},
      {"edge.pdb", "CRYST1    0.000   20.000   30.000  90.00  90.00  90.00 P 1\n"},
      {"flat.pdb", "CRYST1   10.000   20.000   30.000  90.00  90.00 180.00 P 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.write(c.name, c.content);
    const auto r = runProgram(kLattrin, {c.name}, f.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signalled);
    // The space-group line is printed before the cell is judged, so it appears even for a bad
    // cell.
    EXPECT_NE(r.out.find(" The space group is "), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - bad.size()), bad);
  }
}

TEST(LattrinFiles, AGridThatCannotBeDefinedEndsWithTheGridFailure) {
  ScratchFolder f;
  // c of 0.4 Å gives a slab of a single layer, too thin for a grid step along z.
  f.write("thin.pdb", "CRYST1   20.000   20.000    0.400  90.00  90.00  90.00 P 1\n");
  const auto r = runProgram(kLattrin, {"thin.pdb"}, f.path());
  EXPECT_EQ(r.status, 1);
  const std::string tail = " NN and LC\n  ** Problem defining grid **\n";
  ASSERT_GT(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // The grid failure comes before the packfile is written, so none is left.
  EXPECT_FALSE(f.exists("thinpack.pdb"));
}

TEST(LattrinFiles, UnreadableCellIsAReadDiagnostic) {
  ScratchFolder f;
  f.write("x.pdb", "CRYST1   10.000   20.000   abc     90.00  90.00  90.00 P 1\n");
  const auto r = runProgram(kLattrin, {"x.pdb"}, f.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\"ABC\""), std::string::npos);  // the line is upper-cased first
}

// The packfile name drops the last four characters of the model name and adds "pack.pdb":
// "abc.pdb" gives "abcpack.pdb", and ".pdb" gives "pack.pdb".
TEST(LattrinFiles, ShortNamesGiveTheSuffixAlone) {
  ScratchFolder f;
  f.write(".pdb", kCrystal);
  const auto r = runProgram(kLattrin, {".pdb"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(f.exists("pack.pdb"));
}

TEST(LattrinFiles, ExistingPackfileIsReplacedWhole) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  // An old packfile longer than the new one shows whether any of its tail survives the write.
  f.write("abcpack.pdb", std::string(5000, 'x'));
  const auto r = runProgram(kLattrin, {"abc.pdb"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.read("abcpack.pdb").substr(0, 6), "CRYST1");
  EXPECT_EQ(f.read("abcpack.pdb").find('x'), std::string::npos);
}

// A packfile that cannot be written, for a reason an ordinary user meets (a folder without write
// permission) or one that binds the superuser too (a full file system, made by a file-size
// limit; a name longer than the folder takes): status 1, the folder as it was.
TEST(LattrinFiles, PackfileThatCannotBeWrittenLeavesTheOldOneAndFails) {
  // In the third case the model name is exactly `longest` characters, so its packfile name is
  // longest - 4 + 8, four characters over the limit.
  const size_t longest = ScratchFolder().longestName();
  struct Case { const char* what; std::string model; bool readOnlyFolder; long fileSize; };
  const Case cases[] = {
      {"folder without write permission", "abc.pdb", true, -1},
      {"full file system", "abc.pdb", false, 100},
      {"packfile name too long", std::string(longest - 4, 'm') + ".pdb", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnlyFolder && ::geteuid() == 0) continue;  // permissions do not bind the superuser
    ScratchFolder f;
    f.write(c.model, kCrystal);
    const std::string packfile = c.model.substr(0, c.model.size() - 4) + "pack.pdb";
    // A packfile name that is too long cannot exist, so only the other cases get an old packfile
    // to keep.
    if (packfile.size() <= longest) f.write(packfile, "old\n");
    const auto before = f.files();
    const auto r =
        clitest::runWithoutWriting(kLattrin, {c.model}, f.path(), c.readOnlyFolder, c.fileSize);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\n ** Wrong command line " + c.model + " - check file protections **\n\n"))
        << r.out;
    // The folder listing must match the earlier snapshot: the old packfile is kept and no
    // temporary file is added.
    EXPECT_EQ(f.files(), before);
  }
}

// A model behind a path of 250 characters is read, echoed and names its packfile whole, as the
// same model under a short name; a file named by the path's first 80 characters is not read.
TEST(LattrinFiles, AModelBehindALongPathIsReadAndWrittenWhole) {
  ScratchFolder f;
  const std::string model = f.deepPath(250, ".pdb");
  f.write(model, kCrystal);
  // A file at the path's first 80 characters would be read instead of the model if the name were
  // cut there, and the output would then differ.
  f.write(model.substr(0, 80), "not the model\n");
  f.write("abc.pdb", kCrystal);
  // Each option set is run once under the long path and once under a short name, for comparison.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-cA", "-d5"}}) {
    std::vector<std::string> whole = args, brief = args;
    whole.push_back(model);
    brief.push_back("abc.pdb");
    const auto r = runProgram(kLattrin, whole, f.path());
    const auto shortName = runProgram(kLattrin, brief, f.path());
    EXPECT_EQ(r.status, 0);
    // The outputs must agree once every "abc.pdb" is replaced by the long path, so the echo and
    // messages carry the whole path.
    EXPECT_EQ(r.out, replacedAll(shortName.out, "abc.pdb", model));
    // The long path is 250 characters; 246 of them stay, and "pack.pdb" is added, as for a short
    // name.
    EXPECT_EQ(f.read(model.substr(0, 246) + "pack.pdb"), f.read("abcpack.pdb"));
  }
}

TEST(LattrinFiles, PackfileNameTakenByAFolderFailsCleanly) {
  ScratchFolder f;
  f.write("abc.pdb", kCrystal);
  std::filesystem::create_directory(f / "abcpack.pdb");
  // A folder with something inside shows whether lattrin left the folder standing under the
  // packfile name.
  std::filesystem::create_directory(f / "abcpack.pdb" / "keep");
  const auto r = runProgram(kLattrin, {"abc.pdb"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" ** Wrong command line abc.pdb - check file protections **"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(f / "abcpack.pdb" / "keep"));
  // No temporary file is left behind.
  int files = 0;
  // Only abc.pdb should be a regular file here, so any leftover file written by the run raises the
  // count above 1.
  for (const auto& e : std::filesystem::directory_iterator(f.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
