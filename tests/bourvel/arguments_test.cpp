// rdargs: which name is the PDB file and which the seqfile, the echo, usage and a third name.
#include "bourvel/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bourvel {
namespace {

// Whether the second name ends in lower-case ".seq" decides the roles. If it does, the first name
// is the PDB file; otherwise the two names swap, even when the first name ends in ".seq".
TEST(BourvelArguments, TheSeqfileIsTheNameEndingInDotSeq) {
  struct Case {
    std::vector<std::string> args;
    std::string pdbFile, seqFile, echo;
  };
  // ".seq" alone counts as the ending, but "seq" and ".SEQ" do not. Trailing blanks are dropped
  // from both the names and the echo, which has two blanks after "bourvel".
  const Case cases[] = {
      {{"model.pdb", "target.seq"}, "model.pdb", "target.seq",
       " The program run: bourvel  model.pdb target.seq"},
      {{"target.seq", "model.pdb"}, "model.pdb", "target.seq",
       " The program run: bourvel  target.seq model.pdb"},
      // No ".seq" at the end of the second name: the names exchange roles.
      {{"model.pdb", "target.txt"}, "target.txt", "model.pdb",
       " The program run: bourvel  model.pdb target.txt"},
      {{"model.pdb", "target.SEQ"}, "target.SEQ", "model.pdb",
       " The program run: bourvel  model.pdb target.SEQ"},
      {{"model.pdb", "seq"}, "seq", "model.pdb", " The program run: bourvel  model.pdb seq"},
      {{"model.pdb", ".seq"}, "model.pdb", ".seq", " The program run: bourvel  model.pdb .seq"},
      {{"a.seq", "b.seq"}, "a.seq", "b.seq", " The program run: bourvel  a.seq b.seq"},
      {{"model.pdb", "target.seq   "}, "model.pdb", "target.seq",
       " The program run: bourvel  model.pdb target.seq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Arguments a = rdargs(c.args);
    EXPECT_EQ(a.outcome, Arguments::Outcome::names);
    EXPECT_EQ(a.pdbFile, c.pdbFile);
    EXPECT_EQ(a.seqFile, c.seqFile);
    EXPECT_EQ(a.echoLine, c.echo);
  }
}

TEST(BourvelArguments, FewerThanTwoNamesAskForTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"model.pdb"}, {"model.pdb", ""}, {"", "target.seq"}, {"model.pdb", "   "}};
  for (const auto& args : cases) {
    const Arguments a = rdargs(args);
    EXPECT_EQ(a.outcome, Arguments::Outcome::usage);
    EXPECT_EQ(a.echoLine, "");
  }
}

TEST(BourvelArguments, AThirdNameIsShownByTheWrongCommandLineEnd) {
  // Any third name wins over the other checks, even after an empty second name. Neither this
  // outcome nor the usage outcome produces an echo line.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"a", "b", "c"}, {"a", "", "c"}, {"a.pdb", "b.seq", "c", "d"}}) {
    const Arguments a = rdargs(args);
    EXPECT_EQ(a.outcome, Arguments::Outcome::thirdArgument);
    EXPECT_EQ(a.third, "c");
    EXPECT_EQ(a.echoLine, "");
  }
}

TEST(BourvelArguments, NamesAreTakenWhole) {
  // These names are 83 and 84 characters long, so both run past column 80.
  const std::string model = std::string(76, 'm') + ".pdbXYZ";
  const std::string seqfile = std::string(80, 't') + ".seq";
  const Arguments a = rdargs({model, seqfile});
  EXPECT_EQ(a.outcome, Arguments::Outcome::names);
  // The seqfile keeps its ".seq" past column 80, so the names keep their roles.
  EXPECT_EQ(a.pdbFile, model);
  EXPECT_EQ(a.seqFile, seqfile);
  // The echo carries both names at full length.
  EXPECT_EQ(a.echoLine, " The program run: bourvel  " + model + " " + seqfile);
}

}  // namespace
}  // namespace bourvel
