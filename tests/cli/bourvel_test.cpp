// bourvel's command line, ends, threadfile naming and replacement, and a run on a real
// structure threaded with its own sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/program_runner.hpp"

namespace {

using clitest::readFile;
using clitest::replacedAll;
using clitest::runProgram;
using clitest::ScratchFolder;
using testing_support::linesOf;

const std::string kBourvel = BOURVEL_PATH;
const std::string kData = std::string(TEST_DATA_DIR) + "/bourvel/";

const std::string kUsage =
    "\nCommand line should be: bourvel filewithpdb.pdb filewithseq.seq\n\n";
const std::string kBadPdb = "\n ** Bad PDB file (space group missing or corrupted?) **\n\n";

// The first thirty residues of one chain of a real structure, with its CRYST1 and SCALE lines.
const std::string kModel = "1tii_d30.pdb";
const std::string kSequence = "1tii_d30.seq";

// A folder with the model and its sequence.
struct ModelFolder : ScratchFolder {
  ModelFolder() {
    copyIn(kData + kModel, "model.pdb");
    copyIn(kData + kSequence, "target.seq");
  }
};

TEST(BourvelCommandLine, FewerThanTwoNamesGiveTheUsageOnly) {
  ModelFolder f;
  const std::vector<std::vector<std::string>> cases = {{}, {"model.pdb"}, {"target.seq"}};
  for (const auto& args : cases) {
    const auto r = runProgram(kBourvel, args, f.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
  }
  EXPECT_FALSE(f.exists("targetseq1.pdb"));
}

TEST(BourvelCommandLine, AThirdNameIsAWrongCommandLineWithoutEcho) {
  ModelFolder f;
  const auto r = runProgram(kBourvel, {"model.pdb", "target.seq", "extra.txt"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n ** Wrong command line extra.txt - check file protections **\n\n");
  EXPECT_FALSE(f.exists("targetseq1.pdb"));
}

TEST(BourvelCommandLine, BothOrdersOfTheNamesDoTheSame) {
  ModelFolder f;
  const auto first = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
  ASSERT_EQ(first.status, 0);
  const std::string threadfile = f.read("targetseq1.pdb");
  std::filesystem::remove(f / "targetseq1.pdb");
  const auto second = runProgram(kBourvel, {"target.seq", "model.pdb"}, f.path());
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(f.read("targetseq1.pdb"), threadfile);
  const std::string echo1 = " The program run: bourvel  model.pdb target.seq\n";
  const std::string echo2 = " The program run: bourvel  target.seq model.pdb\n";
  ASSERT_EQ(first.out.substr(0, echo1.size()), echo1);
  ASSERT_EQ(second.out.substr(0, echo2.size()), echo2);
  EXPECT_EQ(first.out.substr(echo1.size()), second.out.substr(echo2.size()));
}

TEST(BourvelCommandLine, TheSuffixTestIsExact) {
  // The model named target.SEQ and the sequence named model.pdb: the second name does not end
  // in ".seq", so the names exchange roles and the run succeeds.
  ScratchFolder f;
  f.copyIn(kData + kModel, "target.SEQ");
  f.copyIn(kData + kSequence, "model.pdb");
  const auto r = runProgram(kBourvel, {"model.pdb", "target.SEQ"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Atoms read from PDB format file target.SEQ"), std::string::npos);
  EXPECT_TRUE(f.exists("modelseq1.pdb"));
}

TEST(BourvelFiles, AFourCharacterSeqfileNameGivesSeq1) {
  ModelFolder f;
  f.copyIn(kData + kSequence, ".seq");
  const auto r = runProgram(kBourvel, {"model.pdb", ".seq"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(f.exists("seq1.pdb"));
}

TEST(BourvelFiles, AnExistingThreadfileIsReplacedWhole) {
  ModelFolder f;
  f.write("targetseq1.pdb", std::string(50000, 'x'));
  const auto r = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
  EXPECT_EQ(r.status, 0);
  const std::string written = f.read("targetseq1.pdb");
  EXPECT_EQ(written.substr(0, 6), "CRYST1");
  EXPECT_EQ(written.find('x'), std::string::npos);
}

// A threadfile that cannot be written, for a reason an ordinary user meets (a folder without
// write permission) or one that binds the superuser too (a full file system, made by a
// file-size limit; a name longer than the folder takes): status 1, the folder as it was.
TEST(BourvelFiles, AThreadfileThatCannotBeWrittenLeavesTheOldOneAndFails) {
  const size_t longest = ScratchFolder().longestName();
  struct Case { const char* what; std::string seqfile; bool readOnlyFolder; long fileSize; };
  const Case cases[] = {
      {"folder without write permission", "target.seq", true, -1},
      {"full file system", "target.seq", false, 1000},
      {"threadfile name too long", std::string(longest - 4, 't') + ".seq", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnlyFolder && ::geteuid() == 0) continue;  // permissions do not bind the superuser
    ModelFolder f;
    if (c.seqfile != "target.seq") f.write(c.seqfile, f.read("target.seq"));
    const std::string threadfile = c.seqfile.substr(0, c.seqfile.size() - 4) + "seq1.pdb";
    if (threadfile.size() <= longest) f.write(threadfile, "old\n");
    const auto before = f.files();
    const auto r = clitest::runWithoutWriting(kBourvel, {"model.pdb", c.seqfile}, f.path(),
                                              c.readOnlyFolder, c.fileSize);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\n ** Wrong command line model.pdb - check file protections **\n\n"))
        << r.out;
    EXPECT_EQ(f.files(), before);
  }
}

// A model and a sequence behind paths of 250 characters are read, echoed and name the
// threadfile whole, as under short names; a file named by a path's first 80 characters is not
// read.
TEST(BourvelFiles, NamesBehindLongPathsAreReadAndWrittenWhole) {
  ModelFolder f;
  const std::string model = f.deepPath(250, ".pdb"), sequence = f.deepPath(250, ".seq");
  f.write(model, f.read("model.pdb"));
  f.write(sequence, f.read("target.seq"));
  f.write(model.substr(0, 80), "not the model\n");
  const auto r = runProgram(kBourvel, {model, sequence}, f.path());
  const auto shortNames = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, replacedAll(replacedAll(shortNames.out, "model.pdb", model), "target.seq", sequence));
  EXPECT_EQ(f.read(sequence.substr(0, 246) + "seq1.pdb"), f.read("targetseq1.pdb"));
}

TEST(BourvelFiles, AThreadfileNameTakenByAFolderFailsCleanly) {
  ModelFolder f;
  std::filesystem::create_directory(f / "targetseq1.pdb");
  std::filesystem::create_directory(f / "targetseq1.pdb" / "keep");
  const auto r = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\n ** Wrong command line model.pdb - check file protections **\n\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(f / "targetseq1.pdb" / "keep"));
  int files = 0;  // no temporary file is left behind
  for (const auto& e : std::filesystem::directory_iterator(f.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST(BourvelFiles, MissingFilesEndShowingThePdbFileName) {
  ModelFolder f;
  const std::string wrong = "\n ** Wrong command line model.pdb - check file protections **\n\n";
  const auto noSeq = runProgram(kBourvel, {"model.pdb", "none.seq"}, f.path());
  EXPECT_EQ(noSeq.status, 1);
  EXPECT_EQ(noSeq.out.substr(noSeq.out.size() - wrong.size()), wrong);
  EXPECT_NE(noSeq.out.find("Characteristic V: "), std::string::npos);  // after the model steps
  EXPECT_FALSE(f.exists("noneseq1.pdb"));

  const auto noPdb = runProgram(kBourvel, {"none.pdb", "target.seq"}, f.path());
  EXPECT_EQ(noPdb.status, 1);
  EXPECT_EQ(noPdb.out, " The program run: bourvel  none.pdb target.seq\n"
                       "\n ** Wrong command line none.pdb - check file protections **\n\n");
}

TEST(BourvelFiles, AnUnknownSpaceGroupOrBadCellEndsBeforeAnyThreadfile) {
  ScratchFolder f;
  f.copyIn(kData + kSequence, "target.seq");
  const std::string atom =
      "ATOM      1  N   ALA A   1       1.000   1.000   1.000  1.00 10.00           N\n";
  struct Case {
    const char* label;
    std::string content;
  };
  const Case cases[] = {
      {"unknown symbol", "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 Q 7 7\n" + atom},
      {"no CRYST1", atom},
      {"flat cell", "CRYST1   10.000   20.000   30.000  90.00  90.00 180.00 P 1\n" + atom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    f.write("model.pdb", c.content);
    const auto r = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signalled);
    const auto lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], " The program run: bourvel  model.pdb target.seq");
    EXPECT_EQ(lines[1].substr(0, 20), " The space group is ");
    EXPECT_EQ(r.out.substr(r.out.size() - kBadPdb.size()), kBadPdb);
    EXPECT_EQ(r.out.find("Atoms read"), std::string::npos);
    EXPECT_FALSE(f.exists("targetseq1.pdb"));
  }
}

TEST(BourvelFiles, AnUnreadableCellIsAReadDiagnostic) {
  ScratchFolder f;
  f.copyIn(kData + kSequence, "target.seq");
  f.write("model.pdb", "CRYST1   10.000   20.000   abc     90.00  90.00  90.00 P 1\n");
  const auto r = runProgram(kBourvel, {"model.pdb", "target.seq"}, f.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\"ABC\""), std::string::npos);
  EXPECT_FALSE(f.exists("targetseq1.pdb"));
}

TEST(BourvelFiles, AnEmptySeqfileThreadsNothing) {
  ModelFolder f;
  f.write("empty.seq", ">no residues here 123\n");
  const auto r = runProgram(kBourvel, {"model.pdb", "empty.seq"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" 1.340\n\n\n This sequences extends the pdb to 0 atoms\n"),
            std::string::npos);
  const std::string cryst1 = readFile(kData + kModel).substr(0, 80);
  EXPECT_EQ(f.read("emptyseq1.pdb"), cryst1 + "\n");
}

TEST(BourvelFiles, ALongerSequenceThreadsTheModelAndWarns) {
  ModelFolder f;
  f.write("long.seq", readFile(kData + kSequence) + "MHWP\n");
  const auto r = runProgram(kBourvel, {"model.pdb", "long.seq"}, f.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" WARNING: 4 sequence residues beyond the last residue of the model were "
                       "not threaded\n This sequences extends the pdb to 231 atoms\n"),
            std::string::npos);
  EXPECT_EQ(f.read("longseq1.pdb"), readFile(kData + "1tii_d30seq1.expected.pdb"));
}

// ---- a sequence written on one line --------------------------------------------------------

// The residue names of the ATOM records of a threadfile, one per residue, in file order.
std::vector<std::string> residueNamesOf(const std::string& threadfile) {
  std::vector<std::string> names;
  std::string last;
  for (const auto& l : linesOf(threadfile)) {
    if (l.compare(0, 4, "ATOM") != 0) continue;
    const std::string residue = l.substr(21, 5);  // chain and residue number
    if (residue == last) continue;
    last = residue;
    names.push_back(l.substr(17, 3));
  }
  return names;
}

TEST(BourvelSequenceLines, ASequenceOnOneLineOf400ResiduesThreads400) {
  // All 21 codes 19 times over and a last TYR, on one line as a one-line FASTA record, onto
  // the more than 700 residues of the full example structure.
  const std::string codes = "KREQMUNDLIHFYWCSTVPAG";
  const std::vector<std::string> names = {"LYS", "ARG", "GLU", "GLN", "MET", "MSE", "ASN",
                                          "ASP", "LEU", "ILE", "HIS", "PHE", "TYR", "TRP",
                                          "CYS", "SER", "THR", "VAL", "PRO", "ALA", "GLY"};
  std::string line;
  std::vector<std::string> expected;
  for (int i = 0; i < 19; ++i) {
    line += codes;
    expected.insert(expected.end(), names.begin(), names.end());
  }
  line += "y";
  expected.push_back("TYR");
  ASSERT_EQ(line.size(), 400u);

  ScratchFolder f;
  f.copyIn(std::string(TEST_DATA_DIR) + "/pdb/1tii.pdb", "model.pdb");
  f.write("long.seq", ">model one line\n" + line + "\n");
  const auto r = runProgram(kBourvel, {"model.pdb", "long.seq"}, f.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
  // The echo: 20 lines of 20 names.
  std::string echo;
  for (size_t i = 0; i < expected.size(); ++i)
    echo += expected[i] + ((i + 1) % 20 == 0 ? " \n" : " ");
  EXPECT_NE(r.out.find("\n\n" + echo + " This sequences extends the pdb to "),
            std::string::npos);
  EXPECT_EQ(residueNamesOf(f.read("longseq1.pdb")), expected);
}

// ---- a real structure threaded with its own sequence --------------------------------------

struct Atom {
  std::string name, residue;
  char chain = ' ';
  int number = 0;
  double x = 0, y = 0, z = 0;
  std::string occupancy, b;
};

// The ATOM records of a PDB text.
std::vector<Atom> atomsOf(const std::string& text) {
  std::vector<Atom> atoms;
  for (const auto& l : linesOf(text)) {
    if (l.compare(0, 4, "ATOM") != 0) continue;
    Atom a;
    a.name = l.substr(12, 4);
    a.residue = l.substr(17, 3);
    a.chain = l[21];
    a.number = std::stoi(l.substr(22, 4));
    a.x = std::stod(l.substr(30, 8));
    a.y = std::stod(l.substr(38, 8));
    a.z = std::stod(l.substr(46, 8));
    a.occupancy = l.substr(54, 6);
    a.b = l.substr(60, 6);
    atoms.push_back(a);
  }
  return atoms;
}

double distance(const Atom& a, const Atom& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class BourvelRealStructure : public ::testing::Test {
protected:
  void SetUp() override {
    f.copyIn(kData + kModel, kModel);
    f.copyIn(kData + kSequence, kSequence);
    result = runProgram(kBourvel, {kModel, kSequence}, f.path());
    ASSERT_EQ(result.status, 0);
    threadfile = f.read("1tii_d30seq1.pdb");
  }
  ScratchFolder f;
  clitest::ProgramResult result;
  std::string threadfile;
};

TEST_F(BourvelRealStructure, OutputAndThreadfileMatchTheReviewedOnes) {
  EXPECT_EQ(result.out, readFile(kData + "1tii_d30.expected.out"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(threadfile, readFile(kData + "1tii_d30seq1.expected.pdb"));
}

TEST_F(BourvelRealStructure, RecordsAreWellFormedAndNumberedFromOne) {
  const auto lines = linesOf(threadfile);
  ASSERT_EQ(lines.size(), 232u);
  EXPECT_EQ(lines[0], readFile(kData + kModel).substr(0, 80));
  for (size_t k = 1; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    ASSERT_EQ(lines[k].size(), 66u);
    EXPECT_EQ(lines[k].substr(0, 11), "ATOM" + std::string(7 - std::to_string(k).size(), ' ') +
                                          std::to_string(k));
    EXPECT_EQ(lines[k].substr(54, 6), "  1.00");
    EXPECT_EQ(lines[k].find('*'), std::string::npos);
    EXPECT_EQ(lines[k].find("nan"), std::string::npos);
    EXPECT_EQ(lines[k].find('\0'), std::string::npos);
  }
}

TEST_F(BourvelRealStructure, TheTyrosineHydroxylLiesAtTheAromaticCOBondLength) {
  std::map<std::string, Atom> tyrosine;
  for (const auto& a : atomsOf(threadfile))
    if (a.residue == "TYR") tyrosine[a.name] = a;
  ASSERT_EQ(tyrosine.size(), 12u);  // the main chain with CB and seven side-chain atoms
  const Atom &cg = tyrosine[" CG "], &cz = tyrosine[" CZ "], &oh = tyrosine[" OH "];
  EXPECT_NEAR(distance(cz, oh), 1.376, 0.002);
  // On the ring's CG-CZ axis, beyond CZ.
  EXPECT_NEAR(distance(cg, oh), distance(cg, cz) + distance(cz, oh), 0.002);
}

TEST_F(BourvelRealStructure, MainChainStaysAndSideChainsHaveSaneGeometry) {
  const auto input = atomsOf(readFile(kData + kModel));
  const auto output = atomsOf(threadfile);
  std::map<std::pair<int, std::string>, Atom> given;
  for (const auto& a : input) given[{a.number, a.name}] = a;
  std::map<int, std::vector<Atom>> residues;
  for (const auto& a : output) residues[a.number].push_back(a);
  ASSERT_EQ(residues.size(), 30u);

  for (const auto& [number, atoms] : residues) {
    SCOPED_TRACE(number);
    for (const auto& a : atoms) {
      const auto from = given.find({number, a.name});
      ASSERT_NE(from, given.end()) << a.name;  // its own sequence: the same atom names
      EXPECT_EQ(a.residue, from->second.residue);
      EXPECT_EQ(a.chain, 'D');
      const bool mainChain = a.name == " N  " || a.name == " CA " || a.name == " C  " ||
                             a.name == " O  " || a.name == " CB ";
      // Main-chain atoms keep their place (to the rounding of the file's SCALE records) and B.
      if (mainChain) {
        EXPECT_LT(distance(a, from->second), 0.006) << a.name;
        EXPECT_EQ(a.b, from->second.b);
      }
    }
    // No two atoms of a residue closer than a bond (the template's shortest, carboxylate C-O,
    // are about 1.23 Å, read back from three decimals); every built atom within bonding reach
    // of another.
    for (size_t i = 0; i < atoms.size(); ++i) {
      double nearest = 1e9;
      for (size_t j = 0; j < atoms.size(); ++j) {
        if (i == j) continue;
        const double d = distance(atoms[i], atoms[j]);
        nearest = std::min(nearest, d);
        EXPECT_GT(d, 1.195) << atoms[i].name << atoms[j].name;
      }
      EXPECT_LT(nearest, 1.85) << atoms[i].name;
    }
  }
}

}  // namespace
