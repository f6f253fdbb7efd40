// rdseq: residue codes of a seqfile and their echo; thrseq: the sequence threaded by position
// onto residue blocks, with side chains, empty slots left out and the warnings.
#include "bourvel/sequence.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/cell.hpp"
#include "foundation/crystal.hpp"
#include "foundation/residue_codes.hpp"
#include "foundation/side_chain.hpp"
#include "geometry.hpp"

namespace bourvel {
namespace {

// The names of a sequence as one text, each followed by a blank.
std::string namesOf(const SequenceNames& KVQ) {
  std::string s;
  // Each name carries its own trailing blank, so an empty sequence gives an empty text and every
  // expected text below ends in a blank.
  for (const auto& n : KVQ) s += n.str() + " ";
  return s;
}

// A text written n times over.
std::string repeated(const std::string& text, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += text;
  return s;
}

// ---- rdseq ---------------------------------------------------------------------------------

TEST(BourvelSequenceCodes, EachLineGivesTheNamesOfItsCodes) {
  struct Case {
    const char* label;
    std::string line;
    std::string names;
  };
  // The expectations here show that case does not matter, that digits, blanks, controls, bytes
  // above 127 and the letters outside the 21 codes are passed over, that a '>' ends the codes of
  // its line wherever it stands, and that column 80 is no limit.
  const Case cases[] = {
      {"lower case", "mkv", "MET LYS VAL "},
      {"upper case", "MKV", "MET LYS VAL "},
      {"header line", ">sp|P12345 KRAS human", ""},
      {"mid-line comment", "GAS>TT", "GLY ALA SER "},
      {"digits and punctuation", "A1C-D E", "ALA CYS ASP GLU "},
      {"letters that are no code", "XBJOZxbjoz", ""},
      {"selenomethionine", "u", "MSE "},
      {"all 21 codes", "KREQMUNDLIHFYWCSTVPAG",
       "LYS ARG GLU GLN MET MSE ASN ASP LEU ILE HIS PHE TYR TRP CYS SER THR VAL PRO ALA GLY "},
      {"tab and carriage return", "K\tR\r", "LYS ARG "},
      {"bytes above 127", "\xc3\x89K\xff", "LYS "},
      {"past column 80", std::string(79, '1') + "KR", "LYS ARG "},
      {"a comment past column 80", std::string(100, 'g') + ">KR", repeated("GLY ", 100)},
      {"a control past column 80", std::string(90, ' ') + "W\x01Y", "TRP TYR "},
      {"empty", "", ""},
  };
  // Each line fits the capacity, so the call reports true even where it appends nothing, as for a
  // header or an empty line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SequenceNames KVQ;
    EXPECT_TRUE(appendResidueCodes(c.line, KVQ));
    EXPECT_EQ(namesOf(KVQ), c.names);
  }
}

TEST(BourvelSequenceCodes, ALineThatWouldPassTheCapacityStopsAtIt) {
  // Starts two names short of the capacity, so exactly two more codes fit.
  SequenceNames KVQ(kMaxSequence - 2, ResidueName("ALA"));
  EXPECT_TRUE(appendResidueCodes("GG", KVQ));
  EXPECT_EQ(static_cast<int32_t>(KVQ.size()), kMaxSequence);
  // The digit and the dash are skipped, but the one K would pass the capacity: false, and the size
  // stays at the capacity.
  EXPECT_FALSE(appendResidueCodes("1-K", KVQ));
  EXPECT_EQ(static_cast<int32_t>(KVQ.size()), kMaxSequence);
  // The codes behind '>' are never read, so even a full sequence takes this line and the call
  // reports true.
  EXPECT_TRUE(appendResidueCodes("xx>KKK", KVQ));  // no code, nothing to append
}

TEST(BourvelSequenceEcho, TwentyNamesToALineInFieldsOfFour) {
  SequenceNames KVQ;
  // Twenty-five codes: one full line of twenty names and a last line of five.
  ASSERT_TRUE(appendResidueCodes(std::string(20, 'K') + "GAGAG", KVQ));
  std::string text;
  suite::Printer out(&text);
  echoSequence(KVQ, out);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "LYS ";
  // The echo opens with an empty line; each name takes a field of four characters, twenty to a
  // line, and the last partial line still ends with a newline.
  EXPECT_EQ(text, "\n" + twenty + "\nGLY ALA GLY ALA GLY \n");
}

TEST(BourvelSequenceEcho, AFullLastLineIsNotFollowedByAnEmptyOne) {
  SequenceNames KVQ(40, ResidueName("TRP"));
  std::string text;
  suite::Printer out(&text);
  echoSequence(KVQ, out);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "TRP ";
  // Forty names fill exactly two lines, and no empty line follows the second.
  EXPECT_EQ(text, "\n" + twenty + "\n" + twenty + "\n");
}

// A seqfile in a folder of its own, removed at the end.
class BourvelSeqFile : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "seqtest.XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of the
    // pattern string, not a copy.
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& content) {
    const std::string name = (folder_ / "target.seq").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its name is returned. Binary mode keeps CR bytes as written. Each call writes the same name,
    // so a second call replaces the first file.
    std::ofstream(name, std::ios::binary) << content;
    return name;
  }
  std::filesystem::path folder_;
};

TEST_F(BourvelSeqFile, ReadsEveryLineAndEchoesTheSequence) {
  // A header at the top, a blank line, blanks between codes, a header in mid-file whose codes are
  // not read, and a last line without a line end.
  const std::string name = write(">target\nmkvL\n\n  G a\n>second part: KKK\nW");
  SequenceNames KVQ{ResidueName("PRO")};  // an earlier content is replaced
  std::string text;
  suite::Printer out(&text);
  // The trailing blanks of the name are dropped before the file is opened.
  EXPECT_EQ(rdseq(name + "   ", KVQ, out), SequenceReadEnd::read);  // trailing blanks dropped
  EXPECT_EQ(namesOf(KVQ), "MET LYS VAL LEU GLY ALA TRP ");
  EXPECT_EQ(text, "\nMET LYS VAL LEU GLY ALA TRP \n");
}

TEST_F(BourvelSeqFile, ASequenceOnOneLongLineIsReadWhole) {
  // 613 residues on one line, as a pasted sequence or a one-line FASTA record, line end CR LF.
  const std::string codes = repeated("MKVLW", 122) + "GAS";
  // 122 times five codes plus three gives the 613 codes checked below.
  const std::string name = write(">chain A\r\n" + codes + "\r\n");
  SequenceNames KVQ;
  std::string text;
  suite::Printer out(&text);
  ASSERT_EQ(rdseq(name, KVQ, out), SequenceReadEnd::read);
  ASSERT_EQ(KVQ.size(), 613u);
  EXPECT_EQ(namesOf(KVQ), repeated("MET LYS VAL LEU TRP ", 122) + "GLY ALA SER ");
}

TEST_F(BourvelSeqFile, AnEmptyFileGivesAnEmptySequenceAndTwoEmptyLines) {
  const std::string name = write("");
  SequenceNames KVQ;
  std::string text;
  suite::Printer out(&text);
  EXPECT_EQ(rdseq(name, KVQ, out), SequenceReadEnd::read);
  EXPECT_TRUE(KVQ.empty());
  // Even with no names, the echo keeps its opening and closing newlines.
  EXPECT_EQ(text, "\n\n");
}

TEST_F(BourvelSeqFile, AMissingFileCannotBeOpened) {
  SequenceNames KVQ;
  std::string text;
  suite::Printer out(&text);
  EXPECT_EQ(rdseq((folder_ / "none.seq").string(), KVQ, out), SequenceReadEnd::cannotOpen);
  EXPECT_EQ(rdseq(folder_.string(), KVQ, out), SequenceReadEnd::cannotOpen);  // a folder
  EXPECT_EQ(text, "");
}

TEST_F(BourvelSeqFile, MoreCodesThanTheSequenceHoldsEndWithoutEcho) {
  std::string content;
  // The test expects the size to equal kMaxSequence afterwards, so kMaxSequence divides by 50 and
  // these lines hold exactly the capacity.
  for (int i = 0; i < kMaxSequence / 50; ++i) content += std::string(50, 'a') + "\n";
  SequenceNames KVQ;
  std::string text;
  suite::Printer out(&text);
  EXPECT_EQ(rdseq(write(content), KVQ, out), SequenceReadEnd::read);  // exactly the capacity
  EXPECT_EQ(static_cast<int32_t>(KVQ.size()), kMaxSequence);
  // Cleared so that only the second run's output is checked.
  text.clear();
  // One code past the capacity ends the read as tooLong, and nothing is echoed.
  EXPECT_EQ(rdseq(write(content + "C\n"), KVQ, out), SequenceReadEnd::tooLong);
  EXPECT_EQ(text, "");
}

// ---- thrseq --------------------------------------------------------------------------------

using testing_support::dihedral;
using testing_support::norm;
using testing_support::Vec;

// The main chain of a serine of a real structure (orthogonal Å), slots N, CA, CB, C, O.
constexpr std::array<Vec, 5> kResidue = {{{47.363, -12.347, 17.071},
                                          {47.523, -13.332, 16.025},
                                          {48.695, -12.960, 15.120},
                                          {47.767, -14.667, 16.691},
                                          {48.280, -14.712, 17.812}}};
constexpr std::array<const char*, 5> kSlotNames = {" N  ", " CA ", " CB ", " C  ", " O  "};

// A model as mainch leaves it in bourvel: blocks of five slots from entry 1, in a hexagonal
// cell, each block the residue above moved 10 Å along x per block.
class BourvelThread : public ::testing::Test {
protected:
  explicit BourvelThread(int32_t capacity = suite::kMaxAtoms) : t(capacity), CV(capacity) {
    suite::CrystalArray A(suite::kCrystalWordsModel);
    const float dimensions[6] = {105.7f, 105.7f, 171.6f, 90.0f, 90.0f, 120.0f};
    // Words 2 to 7 of the crystal array take the cell edges and angles, in the order listed.
    for (int i = 0; i < 6; ++i) A(2 + i) = dimensions[i];
    cell = suite::unitCellOf(A);
  }

  // Appends a block with residue number IG; slots listed in `empty` (1..5) stay empty.
  void addBlock(int32_t IG, char chain, std::vector<int32_t> empty = {}, float V = 2.0f) {
    const int32_t b = t.NA;
    // Integer division gives the block's index, because NA grows by five per block even when slots
    // are skipped. For example, the third block starts at b = 10 and is shifted 20 Å.
    const double shift = 10.0 * (b / 5);
    for (int32_t j = 1; j <= 5; ++j) {
      bool skip = false;
      for (int32_t e : empty) skip = skip || e == j;
      if (skip) continue;
      const int32_t k = b + j;
      const Vec p = kResidue[static_cast<size_t>(j - 1)];
      const float x = static_cast<float>(p.x + shift), y = static_cast<float>(p.y),
                  z = static_cast<float>(p.z);
      // The table holds fractional coordinates, so each orthogonal position is converted through
      // the cell.
      const suite::Coordinates f = cell.fractional(x, y, z);
      t.XA(k) = f.x;
      t.YA(k) = f.y;
      t.ZA(k) = f.z;
      t.OC(k) = 6.0f;
      // A B value unique to slot and residue lets the tests see where an entry came from; for
      // example, slot 3 of residue 42 gets 72.
      t.BV(k) = 10.0f * static_cast<float>(j) + static_cast<float>(IG);
      t.IG(k) = IG;
      t.KI(k) = chain;
      t.KN(k).assign(kSlotNames[static_cast<size_t>(j - 1)]);
      t.KV(k).assign("SER");
      // The rotamer test varies this characteristic V per block.
      CV(k) = V;
    }
    // Skipped slots still count, so they remain as entries the generator never filled.
    t.NA = b + 5;
  }

  // Orthogonal position of entry k.
  Vec position(int32_t k) const {
    // Converted back to orthogonal Å so that distances and dihedrals can be measured.
    const suite::Coordinates o = cell.orthogonal(t.XA(k), t.YA(k), t.ZA(k));
    return {o.x, o.y, o.z};
  }

  // Entries 1..NA as "name residue number" items.
  std::string contents() const {
    std::string s;
    for (int32_t k = 1; k <= t.NA; ++k)
      s += t.KN(k).str() + t.KV(k).str() + std::to_string(t.IG(k)) + ";";
    return s;
  }

  ThreadResult thread(const std::string& codes) {
    SequenceNames KVQ;
    EXPECT_TRUE(appendResidueCodes(codes, KVQ));
    suite::Printer out(&printed);
    // thrseq rewrites t in place and prints into `printed`.
    return thrseq(KVQ, t, CV, cell, out);
  }

  suite::AtomTable t;
  suite::Column<float> CV;
  suite::UnitCell cell;
  std::string printed;
};

TEST_F(BourvelThread, LysGlyAlaGivesEighteenAtomsInBlockOrder) {
  for (int32_t r = 1; r <= 4; ++r) addBlock(10 + r, 'A');
  // Four blocks, three codes: LYS 5 + 4 side-chain atoms, GLY 4 (no CB), ALA 5, giving 18, and the
  // fourth block is dropped.
  const ThreadResult r = thread("KGA");
  EXPECT_EQ(r.end, ThreadEnd::threaded);
  EXPECT_EQ(r.unthreaded, 0);
  EXPECT_EQ(t.NA, 18);
  EXPECT_EQ(printed, " This sequences extends the pdb to 18 atoms\n");
  EXPECT_EQ(contents(),
            " N  LYS11; CA LYS11; CB LYS11; C  LYS11; O  LYS11; CG LYS11; CD LYS11; CE LYS11;"
            " NZ LYS11;"
            " N  GLY12; CA GLY12; C  GLY12; O  GLY12;"
            " N  ALA13; CA ALA13; CB ALA13; C  ALA13; O  ALA13;");
}

TEST_F(BourvelThread, MainChainAtomsKeepTheirPlaceAndIdentity) {
  for (int32_t r = 1; r <= 3; ++r) addBlock(r, 'B');
  // A full copy of the table, to compare each threaded entry with its source.
  const suite::AtomTable before = t;
  thread("AGA");
  // Entries 1-5 are block 1 whole; GLY takes N, CA, C, O of block 2; ALA block 3 whole.
  const std::array<int32_t, 14> source = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_EQ(t.NA, 14);
  for (int32_t k = 1; k <= 14; ++k) {
    const int32_t s = source[static_cast<size_t>(k - 1)];
    SCOPED_TRACE(k);
    EXPECT_EQ(t.XA(k), before.XA(s));
    EXPECT_EQ(t.YA(k), before.YA(s));
    EXPECT_EQ(t.ZA(k), before.ZA(s));
    EXPECT_EQ(t.BV(k), before.BV(s));
    EXPECT_EQ(t.IG(k), before.IG(s));
    EXPECT_EQ(t.KI(k), 'B');
    EXPECT_EQ(t.KN(k), before.KN(s));
  }
}

TEST_F(BourvelThread, AShorterSequenceDropsTheRemainingBlocks) {
  for (int32_t r = 1; r <= 5; ++r) addBlock(r, 'A');
  thread("AA");
  EXPECT_EQ(t.NA, 10);
  EXPECT_EQ(t.IG(10), 2);
  EXPECT_EQ(printed, " This sequences extends the pdb to 10 atoms\n");
}

TEST_F(BourvelThread, AnEmptySequenceLeavesNoAtoms) {
  addBlock(1, 'A');
  thread("");
  EXPECT_EQ(t.NA, 0);
  EXPECT_EQ(printed, " This sequences extends the pdb to 0 atoms\n");
}

TEST_F(BourvelThread, ALongerSequenceThreadsTheBlocksAndSaysWhatIsLeft) {
  for (int32_t r = 1; r <= 2; ++r) addBlock(r, 'A');
  // Two blocks take A and S; the remaining G, G, V find no block.
  const ThreadResult r = thread("ASGGV");
  EXPECT_EQ(r.end, ThreadEnd::threaded);
  EXPECT_EQ(r.unthreaded, 3);
  // The warning line comes before the count line.
  EXPECT_EQ(t.NA, 11);  // ALA 5, SER 5 + OG
  EXPECT_EQ(printed,
            " WARNING: 3 sequence residues beyond the last residue of the model were not threaded\n"
            " This sequences extends the pdb to 11 atoms\n");
}

TEST_F(BourvelThread, EmptySlotsAndWaterBlocksLeaveNoEntries) {
  addBlock(1, 'A', {4});           // no C
  addBlock(2, 'A', {1, 2, 3, 4});  // a water: O alone
  addBlock(3, 'A', {1, 2, 3, 4});
  addBlock(4, 'A');
  // Block 1 lacks its C, and blocks 2 and 3 are O-only. GLY needs no side chain, so only the LYS
  // in an O-only block gets a warning. The count is 4 + 1 + 1 + 5 = 11.
  thread("AGKA");
  EXPECT_EQ(contents(),
            " N  ALA1; CA ALA1; CB ALA1; O  ALA1;"
            " O  GLY2;"
            " O  LYS3;"
            " N  ALA4; CA ALA4; CB ALA4; C  ALA4; O  ALA4;");
  // Empty slots are left out rather than copied, so no entry keeps a zero coordinate.
  for (int32_t k = 1; k <= t.NA; ++k) EXPECT_NE(t.ZA(k), 0.0f) << k;  // none at the origin
  EXPECT_EQ(printed,
            " WARNING: no side chain built for residue 3 chain A\n"
            " This sequences extends the pdb to 11 atoms\n");
}

TEST_F(BourvelThread, ABlockWithoutCBKeepsItsMainChainAndGetsNoSideChain) {
  addBlock(7, 'C', {3});
  addBlock(8, 'C', {1});
  addBlock(9, 'C');
  // ARG on a block without CB and PHE on a block without N both keep their main chain but get no
  // side chain; THR on the full block gets OG1 and CG2.
  thread("RFT");
  EXPECT_EQ(contents(),
            " N  ARG7; CA ARG7; C  ARG7; O  ARG7;"
            " CA PHE8; CB PHE8; C  PHE8; O  PHE8;"
            " N  THR9; CA THR9; CB THR9; C  THR9; O  THR9; OG1THR9; CG2THR9;");
  EXPECT_EQ(printed,
            " WARNING: no side chain built for residue 7 chain C\n"
            " WARNING: no side chain built for residue 8 chain C\n"
            " This sequences extends the pdb to 15 atoms\n");
}

TEST_F(BourvelThread, SideChainTakesTheResidueOfTheOSlotAndTheBOfTheCB) {
  addBlock(42, 'E');
  thread("W");
  ASSERT_EQ(t.NA, 5 + 9);
  for (int32_t k = 6; k <= t.NA; ++k) {
    EXPECT_EQ(t.IG(k), 42);
    EXPECT_EQ(t.KI(k), 'E');
    EXPECT_EQ(t.KV(k).str(), "TRP");
    // Slot 3 is the CB, so the side chain takes the B value 30 + 42 = 72.
    EXPECT_EQ(t.BV(k), t.BV(3));
  }
}

TEST_F(BourvelThread, WithoutItsOTheSideChainTakesTheResidueOfTheCA) {
  addBlock(42, 'E', {5});
  thread("K");
  // With the O missing, 4 main-chain entries plus CG, CD, CE and NZ.
  ASSERT_EQ(t.NA, 4 + 4);
  for (int32_t k = 5; k <= t.NA; ++k) {
    EXPECT_EQ(t.IG(k), 42) << k;
    EXPECT_EQ(t.KI(k), 'E') << k;
  }
}

TEST_F(BourvelThread, TheRotamerFollowsTheCharacteristicVOfTheModelsCA) {
  struct Case {
    float V;
    double chi1;
  };
  // LYS: first rotamer chi1 -67, the next one (-177) below a V of 1.8.
  for (const Case c : {Case{2.0f, -67.0}, Case{1.5f, -177.0}}) {
    SCOPED_TRACE(c.V);
    // Resets the table and output so that each case threads a fresh single block.
    t.NA = 0;
    printed.clear();
    addBlock(1, 'A', {}, c.V);
    thread("K");
    ASSERT_EQ(t.NA, 9);
    ASSERT_TRUE(t.KN(6).is(" CG "));
    // chi1 runs N, CA, CB, CG, which are entries 1, 2, 3 and 6 after threading.
    const double chi1 = dihedral(position(1), position(2), position(3), position(6));
    double gap = std::fabs(chi1 - c.chi1);
    // Wraps the difference around the circle: a chi1 of 179 against -177 gives 356, then 4.
    if (gap > 180.0) gap = 360.0 - gap;
    EXPECT_LT(gap, 5.0) << chi1;
    // The CB-CG bond of the ideal template (its CB at the origin), turned as a rigid body.
    using suite::SideChainTemplate;
    const auto& CG = SideChainTemplate::entry(SideChainTemplate::IS(suite::residue::LYS));
    // The CB-CG distance matches the template's bond, so the template was moved without being
    // deformed.
    EXPECT_NEAR(norm(position(6) - position(3)), norm(Vec{CG.XH, CG.YH, CG.ZH}), 0.005);
  }
}

class BourvelThreadSmallTable : public BourvelThread {
protected:
  // A table of only 20 entries, to reach the capacity with two blocks.
  BourvelThreadSmallTable() : BourvelThread(20) {}
};

TEST_F(BourvelThreadSmallTable, StagingThatWouldPassTheCapacityChangesNothing) {
  addBlock(1, 'A');
  addBlock(2, 'A');
  const suite::AtomTable before = t;
  // Behind NA = 10: two LYS need 2 x 9 entries, ALA and SER 5 + 6; the table holds 20.
  for (const char* codes : {"KK", "AS"}) {
    SCOPED_TRACE(codes);
    const ThreadResult r = thread(codes);
    EXPECT_EQ(r.end, ThreadEnd::noRoom);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t.NA, 10);
    // The staging area above NA is checked too, and neither NA nor any entry has changed.
    for (int32_t k = 1; k <= 20; ++k)
      EXPECT_TRUE(t.KN(k) == before.KN(k) && t.XA(k) == before.XA(k)) << k;
  }
}

TEST_F(BourvelThreadSmallTable, StagingThatFillsTheTableExactlyIsThreaded) {
  addBlock(1, 'A');
  addBlock(2, 'A');
  // 10 + 10 fills the 20 entries exactly, and the check that refuses staging past the capacity
  // accepts this.
  EXPECT_EQ(thread("AA").end, ThreadEnd::threaded);  // 2 x 5 behind NA = 10
  EXPECT_EQ(t.NA, 10);
  EXPECT_EQ(printed, " This sequences extends the pdb to 10 atoms\n");
}

}  // namespace
}  // namespace bourvel
