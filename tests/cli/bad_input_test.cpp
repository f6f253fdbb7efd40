// Inputs a user really produces, for all three programs: foreign line ends, a missing last line
// end, lines past column 80, TABs, bytes above 127 and NUL bytes, empty files, folders and
// unreadable files in place of files, blanks in names, absurd numbers, negative command-line
// values and oversized inputs. A case either reads the same as an equivalent clean input (the
// same standard output and the same output file as the run on it) or ends with its message,
// its failure status, no partial output and an earlier output file of the same name untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using clitest::ProgramResult;
using clitest::readFile;
using clitest::runProgram;
using testing_support::linesOf;
using clitest::ScratchFolder;

const std::string kData = TEST_DATA_DIR;

// ---- inputs --------------------------------------------------------------------------------

// One input of a run: a file with its content, a folder, or a name that cannot be read: a file
// its owner may not read (which binds an ordinary user only), a symbolic link to itself (which
// no one can open) or a link to a file that opens but fails every read (the process's own
// memory from address 0, never mapped).
struct Input {
  enum class Kind { file, folder, unreadable, linkLoop, readFails };
  std::string content;
  Kind kind = Kind::file;
};

// The kinds of unreadable input, with the words that name their cases.
const std::pair<const char*, Input::Kind> kUnreadableKinds[] = {
    {"", Input::Kind::unreadable},
    {"LinkLoop", Input::Kind::linkLoop},
    {"FailingEveryRead", Input::Kind::readFails},
};
using Inputs = std::map<std::string, Input>;  // by file name (a path below the run's folder)
using Change = std::function<void(Inputs&)>;

Inputs filesFrom(const std::string& folder, const std::vector<std::string>& names) {
  Inputs inputs;
  for (const auto& n : names) inputs[n] = {readFile(folder + "/" + n)};
  return inputs;
}

void renameInput(Inputs& inputs, const std::string& from, const std::string& to) {
  auto node = inputs.extract(from);
  node.key() = to;
  inputs.insert(std::move(node));
}

void writeInputs(const ScratchFolder& f, const Inputs& inputs) {
  for (const auto& [name, in] : inputs) {
    const fs::path path = f / name;
    fs::create_directories(path.parent_path());
    if (in.kind == Input::Kind::folder) {
      fs::create_directories(path / "inside");
      continue;
    }
    if (in.kind == Input::Kind::linkLoop || in.kind == Input::Kind::readFails) {
      fs::create_symlink(in.kind == Input::Kind::linkLoop ? path.filename() : "/proc/self/mem", path);
      continue;
    }
    f.write(name, in.content);
    if (in.kind == Input::Kind::unreadable) fs::permissions(path, fs::perms::none);
  }
}

// Every file and folder below the run's folder with its content, to see what a run left.
std::map<std::string, std::string> folderState(const ScratchFolder& f) {
  std::map<std::string, std::string> state;
  for (const auto& e : fs::recursive_directory_iterator(f.path())) {
    const std::string name = e.path().lexically_relative(f.path()).string();
    if (e.is_symlink())
      state[name] = "(link to " + fs::read_symlink(e.path()).string() + ")";
    else if (e.is_directory())
      state[name] = "(folder)";
    else if ((fs::status(e.path()).permissions() & fs::perms::owner_read) == fs::perms::none)
      state[name] = "(unreadable)";
    else
      state[name] = readFile(e.path());
  }
  return state;
}

// ---- damage to a text, line by line -------------------------------------------------------

// The text with `change` applied to every line; each line ends in `lineEnd`.
std::string eachLine(const std::string& text, const std::function<std::string(std::string)>& change,
                     const std::string& lineEnd = "\n") {
  std::string out;
  for (const auto& l : linesOf(text)) out += change(l) + lineEnd;
  return out;
}

std::string crlf(const std::string& text) {
  const auto unchanged = [](std::string l) { return l; };
  return eachLine(text, unchanged, "\r\n");
}

std::string withoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every line padded to 80 columns with `tail` behind it.
std::string pastColumn80(const std::string& text, const std::string& tail) {
  return eachLine(text, [&](std::string l) {
    l.resize(std::max<size_t>(l.size(), 80), ' ');
    return l + tail;
  });
}

// The text without the lines that begin with `prefix`.
std::string withoutLines(const std::string& text, const std::string& prefix) {
  std::string out;
  for (const auto& l : linesOf(text))
    if (l.rfind(prefix, 0) != 0) out += l + "\n";
  return out;
}

// Column `col` (1-based) of every line beginning with `prefix` replaced by `bytes`.
std::string inColumn(const std::string& text, const std::string& prefix, int col,
                     const std::string& bytes) {
  return eachLine(text, [&](std::string l) {
    if (l.rfind(prefix, 0) == 0 && l.size() >= col + bytes.size() - 1)
      l.replace(static_cast<size_t>(col - 1), bytes.size(), bytes);
    return l;
  });
}

// The line that begins with `prefix` replaced whole.
std::string replaceLine(const std::string& text, const std::string& prefix,
                        const std::string& line) {
  return eachLine(text, [&](std::string l) { return l.rfind(prefix, 0) == 0 ? line : l; });
}

// The text up to (without) its line number `n` (1-based).
std::string cutBeforeLine(const std::string& text, size_t n) {
  std::string out;
  const auto lines = linesOf(text);
  for (size_t i = 0; i + 1 < n && i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// ---- a case and its checks ------------------------------------------------------------------

struct Case {
  explicit Case(std::string testName) : name(std::move(testName)) {}

  std::string name;               // the test's name
  std::vector<std::string> args;  // the command line; the program's clean one when empty
  Change damage;                  // the case's inputs, made from the clean ones
  // A run that succeeds: it matches the run of `equivalentArgs` (the case's own arguments when
  // empty) on the inputs `equivalent` makes from the clean ones (the clean inputs themselves
  // when unset), standard output and the output file alike.
  Change equivalent;
  std::vector<std::string> equivalentArgs;
  bool sameStdout = true;  // false where the two runs name their files differently
  // A run that fails: its status, and the exact end of its standard output (for a read
  // diagnostic, status 2 to 4, the start of standard error).
  int status = 0;
  std::string message;
  bool plantEarlierOutput = false;
  std::string output;  // the output file of the run; the program's usual one when empty
  // A run that succeeds with a result of its own, which this checks instead.
  std::function<void(const ScratchFolder&, const ProgramResult&)> ownCheck;

  Case& runs(std::vector<std::string> a) { args = std::move(a); return *this; }
  Case& damaged(Change d) { damage = std::move(d); return *this; }
  Case& sameAs(Change e) { equivalent = std::move(e); return *this; }
  Case& sameAsRun(std::vector<std::string> a) { equivalentArgs = std::move(a); return *this; }
  Case& namesDiffer() { sameStdout = false; return *this; }
  Case& fails(int s, std::string m) { status = s; message = std::move(m); return *this; }
  Case& planted() { plantEarlierOutput = true; return *this; }
  Case& writes(std::string o) { output = std::move(o); return *this; }
  Case& checkedBy(std::function<void(const ScratchFolder&, const ProgramResult&)> c) {
    ownCheck = std::move(c);
    return *this;
  }
};

// A program, the inputs and command line of its clean run, and the file that run writes.
struct Program {
  std::string path;
  std::function<Inputs()> cleanInputs;
  std::vector<std::string> cleanArgs;
  std::string output;
};

const std::string kEarlierOutput = "an earlier output file\n";

// Standard output without what differs between two equal runs: the command echo and the CPU
// time.
std::string comparable(const std::string& out) {
  std::string kept;
  for (const auto& l : linesOf(out)) {
    if (l.rfind(" The program run:", 0) == 0 || l.rfind(" nodrith ", 0) == 0) continue;
    if (l.find(" - Total time") != std::string::npos) continue;
    kept += l + "\n";
  }
  return kept;
}

// The folder holds the same files with the same contents as before the run.
void expectUnchanged(const std::map<std::string, std::string>& before,
                     const std::map<std::string, std::string>& after) {
  for (const auto& [name, content] : after) {
    const auto was = before.find(name);
    if (was == before.end())
      ADD_FAILURE() << "left behind: " << name;
    else
      EXPECT_TRUE(was->second == content) << "changed: " << name;
  }
  for (const auto& [name, content] : before)
    EXPECT_TRUE(after.contains(name)) << "removed: " << name;
}

// A successful run wrote its output file (compare mode writes none) and nothing else.
void expectNothingElseWritten(std::map<std::string, std::string> before,
                              std::map<std::string, std::string> after, const std::string& output) {
  before.erase(output);
  after.erase(output);
  for (const auto& [name, content] : after)
    EXPECT_TRUE(before.contains(name)) << "left behind: " << name;
}

bool needsUnreadableFiles(const Inputs& inputs) {
  for (const auto& [name, in] : inputs)
    if (in.kind == Input::Kind::unreadable) return true;
  return false;
}

void runCase(const Program& p, const Case& c) {
  Inputs inputs = p.cleanInputs();
  if (c.damage) c.damage(inputs);
  if (needsUnreadableFiles(inputs) && ::geteuid() == 0) {
    GTEST_SKIP() << "file permissions do not bind the superuser";
  }
  const auto args = c.args.empty() ? p.cleanArgs : c.args;
  const std::string output = c.output.empty() ? p.output : c.output;

  ScratchFolder f;
  writeInputs(f, inputs);
  if (c.plantEarlierOutput) f.write(output, kEarlierOutput);
  const auto before = folderState(f);
  const ProgramResult r = runProgram(p.path, args, f.path());
  ASSERT_FALSE(r.signalled) << r.out << r.err;

  if (c.ownCheck) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    expectNothingElseWritten(before, folderState(f), output);
    c.ownCheck(f, r);
  } else if (c.status == 0) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // Where the names differ, the equivalent run is the clean one.
    Inputs equal = p.cleanInputs();
    if (c.equivalent) c.equivalent(equal);
    ScratchFolder g;
    writeInputs(g, equal);
    const auto equalArgs = !c.equivalentArgs.empty() ? c.equivalentArgs
                           : c.sameStdout            ? args
                                                     : p.cleanArgs;
    const ProgramResult clean = runProgram(p.path, equalArgs, g.path());
    ASSERT_EQ(clean.status, 0) << clean.out;
    if (c.sameStdout) {
      EXPECT_EQ(comparable(r.out), comparable(clean.out));
    }
    const std::string cleanOutput = c.sameStdout ? output : p.output;
    ASSERT_EQ(f.exists(output), g.exists(cleanOutput));
    if (f.exists(output)) {
      EXPECT_EQ(f.read(output), g.read(cleanOutput));
    }
    expectNothingElseWritten(before, folderState(f), output);
  } else {
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 1) {
      EXPECT_TRUE(r.out.ends_with(c.message)) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    }
    // No partial output and no temporary file; an earlier output file as it was.
    expectUnchanged(before, folderState(f));
  }
}

// The case `name` for every kind of unreadable input, each made by `complete` from its named
// case and the kind, appended to `cases`.
void addEveryUnreadable(std::vector<Case>& cases, const std::string& name,
                        const std::function<Case(Case, Input::Kind)>& complete) {
  for (const auto& [words, kind] : kUnreadableKinds) cases.push_back(complete(Case(name + words), kind));
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Messages of the failure ends.
std::string between(const std::string& message) { return "\n ** " + message + " **\n\n"; }
const std::string kBadPdb = between("Bad PDB file (space group missing or corrupted?)");
std::string wrongCommandLine(const std::string& name) {
  return between("Wrong command line " + name + " - check file protections");
}
const std::string kFloatingPointStop =
    between("Floating-point error (invalid operation, division by zero or overflow)");

// ---- lattrin ---------------------------------------------------------------------------------

const std::string kModel = "model.pdb";
const std::string kCellOf1e30 =
    "CRYST1  1.0E+30  105.700  171.600  90.00  90.00 120.00 P 31 2 1     30          ";

// Thirty residues of a real structure with its CRYST1 and SCALE records.
Inputs lattrinInputs() {
  Inputs in = filesFrom(kData + "/bourvel", {"1tii_d30.pdb"});
  renameInput(in, "1tii_d30.pdb", kModel);
  return in;
}

// The clean model with `change` applied to its text.
Change model(std::function<std::string(const std::string&)> change) {
  return [change](Inputs& in) { in[kModel].content = change(in[kModel].content); };
}

Change modelIs(Input::Kind kind) {
  return [kind](Inputs& in) { in[kModel].kind = kind; };
}

// The changes to a PDB text that leave it reading the same.
std::string pdbWithoutEnd(const std::string& t) { return withoutLines(t, "END"); }
std::string pdbCrlf(const std::string& t) { return crlf(t); }
std::string pdbPastColumn80(const std::string& t) {
  return pastColumn80(t, "   1.0 2.0 3.0 columns past 80 are not read");
}
// TABs where the records hold blanks no reader takes as part of a field.
std::string pdbTabs(const std::string& t) {
  return inColumn(inColumn(t, "ATOM", 21, "\t"), "CRYST1", 7, "\t");
}
std::string pdbHighBytes(const std::string& t) {
  return "REMARK   1 \xC3\x85ngstr\xC3\xB6m r\xE9solution \xFF\xFE\n" +
         inColumn(t, "ATOM", 73, "\xC3\x85\x80\xFF");
}
std::string pdbNulBytes(const std::string& t) {
  return "REMARK" + std::string(30, '\0') + "\n" +
         inColumn(inColumn(t, "ATOM", 21, std::string(1, '\0')), "ATOM", 27, std::string(1, '\0'));
}
// The CA of residue 10 moved 1e12 Å along x.
std::string pdbFarCoordinate(const std::string& t) {
  return eachLine(t, [](std::string l) {
    if (l.rfind("ATOM", 0) == 0 && l.substr(12, 4) == " CA " && l.substr(22, 4) == "  10")
      l.replace(30, 8, "  1.0E12");
    return l;
  });
}

// Every record of the written model but those of residue 10 of chain D is the clean run's, and
// residue 10's CA shows its coordinate of 1e12 Å as a field too narrow for it.
void farCoordinateChecks(const std::string& written, const std::string& clean) {
  const auto w = linesOf(written), c = linesOf(clean);
  ASSERT_EQ(w.size(), c.size());
  bool sawFarAtom = false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i].substr(21, 5) == "D  10") {
      sawFarAtom |= w[i].substr(12, 4) == " CA " && w[i].substr(30, 8) == "********";
      continue;
    }
    EXPECT_EQ(w[i], c[i]);
  }
  EXPECT_TRUE(sawFarAtom) << written;
}

const Program kLattrin{LATTRIN_PATH, lattrinInputs, {kModel}, "modelpack.pdb"};

std::vector<Case> lattrinCases() {
  const auto pdbCut = [](const std::string& t) { return withoutFinalNewline(pdbWithoutEnd(t)); };
  const auto cell1e30 = [](const std::string& t) { return replaceLine(t, "CRYST1", kCellOf1e30); };
  const auto nothing = [](const std::string&) { return std::string(); };
  const auto nulBytes = [](const std::string&) { return std::string(4096, '\0'); };
  std::vector<Case> cases = {
      // Read as the clean file.
      Case("CrlfLineEnds").damaged(model(pdbCrlf)),
      Case("CrlfLineEndsChainContacts").runs({"-cD", "-d8", kModel}).damaged(model(pdbCrlf)),
      Case("CrlfLineEndsInterfaces")
          .runs({"-i", kModel})
          .damaged(model(pdbCrlf))
          .writes("modelsym.pdb"),
      Case("NoFinalNewline").damaged(model(pdbCut)).sameAs(model(pdbWithoutEnd)),
      Case("LinesPastColumn80").damaged(model(pdbPastColumn80)),
      Case("Tabs").damaged(model(pdbTabs)),
      Case("BytesAbove127").damaged(model(pdbHighBytes)),
      Case("NulBytes").damaged(model(pdbNulBytes)),
      Case("NameWithBlanks")
          .runs({"my model.pdb"})
          .damaged([](Inputs& in) { renameInput(in, kModel, "my model.pdb"); })
          .namesDiffer()
          .writes("my modelpack.pdb"),
      // A coordinate of 1e12 Å: the run goes on; the record shows the field too narrow.
      Case("CoordinateOf1e12")
          .damaged(model(pdbFarCoordinate))
          .checkedBy([](const ScratchFolder& f, const ProgramResult&) {
            ScratchFolder g;
            writeInputs(g, lattrinInputs());
            ASSERT_EQ(runProgram(LATTRIN_PATH, {kModel}, g.path()).status, 0);
            farCoordinateChecks(f.read("modelpack.pdb"), g.read("modelpack.pdb"));
          }),
      // Ends with a message.
      Case("EmptyFile").damaged(model(nothing)).fails(1, kBadPdb).planted(),
      Case("OnlyNulBytes").damaged(model(nulBytes)).fails(1, kBadPdb),
      Case("FolderAsFile")
          .damaged(modelIs(Input::Kind::folder))
          .fails(1, wrongCommandLine(kModel))
          .planted(),
      Case("CellEdgeOf1e30").damaged(model(cell1e30)).fails(1, kBadPdb).planted(),
      Case("CellEdgeOf1e30WithoutScale")
          .damaged(model([&](const std::string& t) { return withoutLines(cell1e30(t), "SCALE"); }))
          .fails(1, kBadPdb),
      Case("ByteAbove127InACellEdge")
          .damaged(
              model([](const std::string& t) { return inColumn(t, "CRYST1", 12, "\xC3\x85"); }))
          .fails(2, "Read error 2: ")
          .planted(),
      Case("ByteAbove127InACoordinate")
          .damaged(
              model([](const std::string& t) { return inColumn(t, "ATOM      7", 33, "\xB0"); }))
          .fails(1, wrongCommandLine(kModel))
          .planted(),
      Case("DistanceOf1e30").runs({"-cD", "-d1e30", kModel}).fails(1, kFloatingPointStop).planted(),
  };
  // A model that opens but fails every read cannot be read either.
  addEveryUnreadable(cases, "UnreadableFile", [](Case c, Input::Kind kind) {
    return c.damaged(modelIs(kind)).fails(1, wrongCommandLine(kModel)).planted();
  });
  // A contact distance that is not above zero is no distance (it would turn the grid's
  // labelling and search roles around): the read diagnostic in every mode, no output touched.
  const std::pair<const char*, const char*> notAboveZero[] = {
      {"Minus5", "-d-5"}, {"Zero", "-d0"}, {"Minus0point3", "-d-0.3"},
      {"NegativeZero", "-d-0.0"}, {"Minus1e20", "-d-1e20"}};
  for (const auto& [words, distance] : notAboveZero) {
    const std::string name = std::string("DistanceOf") + words;
    cases.push_back(
        Case(name + "Clashes").runs({distance, kModel}).fails(2, "Read error 2: ").planted());
    cases.push_back(Case(name + "ChainContacts")
                        .runs({"-cD", distance, kModel})
                        .fails(2, "Read error 2: ")
                        .planted());
    cases.push_back(Case(name + "Interfaces")
                        .runs({"-i", distance, kModel})
                        .writes("modelsym.pdb")
                        .fails(2, "Read error 2: ")
                        .planted());
  }
  return cases;
}

class LattrinBadInput : public ::testing::TestWithParam<Case> {};
TEST_P(LattrinBadInput, ReadsAsTheCleanInputOrEndsCleanly) { runCase(kLattrin, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, LattrinBadInput, ::testing::ValuesIn(lattrinCases()), caseName);

// ---- bourvel ---------------------------------------------------------------------------------

const std::string kSeq = "target.seq";

Inputs bourvelInputs() {
  Inputs in = filesFrom(kData + "/bourvel", {"1tii_d30.pdb", "1tii_d30.seq"});
  renameInput(in, "1tii_d30.pdb", kModel);
  renameInput(in, "1tii_d30.seq", kSeq);
  return in;
}

Change sequence(std::function<std::string(const std::string&)> change) {
  return [change](Inputs& in) { in[kSeq].content = change(in[kSeq].content); };
}

Change both(Change a, Change b) {
  return [a, b](Inputs& in) {
    a(in);
    b(in);
  };
}

// The residue codes of the clean sequence, without its header line.
std::string residueCodes(const std::string& seq) {
  std::string codes;
  for (const auto& l : linesOf(seq))
    if (l.rfind(">", 0) != 0) codes += l;
  return codes;
}

// The sequence's header, then its codes with `between` after every fifth code.
std::string codesWith(const std::string& seq, const std::string& between) {
  std::string out = linesOf(seq).front() + "\n";
  const std::string codes = residueCodes(seq);
  for (size_t i = 0; i < codes.size(); ++i) out += codes.substr(i, 1) + (i % 5 == 4 ? between : "");
  return out + "\n";
}

const Program kBourvel{BOURVEL_PATH, bourvelInputs, {kModel, kSeq}, "targetseq1.pdb"};

std::vector<Case> bourvelCases() {
  const auto pdbCut = [](const std::string& t) { return withoutFinalNewline(pdbWithoutEnd(t)); };
  const auto nothing = [](const std::string&) { return std::string(); };
  const auto cell1e30 = [](const std::string& t) { return replaceLine(t, "CRYST1", kCellOf1e30); };
  // The sequence three times over: on one line of more than 80 columns, and in three lines.
  const auto oneLongLine = [](const std::string& t) {
    const std::string codes = residueCodes(t);
    return ">" + std::string(100, '-') + "\n" + codes + codes + codes + "\n";
  };
  const auto threeLines = [](const std::string& t) {
    const std::string codes = residueCodes(t);
    return codes + "\n" + codes + "\n" + codes + "\n";
  };
  const auto tabs = [](const std::string& t) { return codesWith(t, "\t"); };
  const auto highBytes = [](const std::string& t) {
    return "\xEF\xBB\xBF" + codesWith(t, "\xC3\xA9\xFF ");
  };
  const auto nulBytes = [](const std::string& t) { return codesWith(t, std::string(2, '\0')); };
  // Twice the 100000 names the sequence table holds.
  const auto residues200000 = [](const std::string&) {
    std::string s = ">long\n";
    for (int i = 0; i < 2000; ++i) s += std::string(100, i % 2 ? 'A' : 'G') + "\n";
    return s;
  };
  std::vector<Case> cases = {
      // Read as the clean files.
      Case("CrlfLineEnds").damaged(both(model(pdbCrlf), sequence(crlf))),
      Case("NoFinalNewline")
          .damaged(both(model(pdbCut), sequence(withoutFinalNewline)))
          .sameAs(model(pdbWithoutEnd)),
      Case("LinesPastColumn80")
          .damaged(both(model(pdbPastColumn80), sequence(oneLongLine)))
          .sameAs(sequence(threeLines)),
      Case("Tabs").damaged(both(model(pdbTabs), sequence(tabs))),
      Case("BytesAbove127").damaged(both(model(pdbHighBytes), sequence(highBytes))),
      Case("NulBytes").damaged(both(model(pdbNulBytes), sequence(nulBytes))),
      Case("NamesWithBlanks")
          .runs({"my model.pdb", "my target.seq"})
          .damaged([](Inputs& in) {
            renameInput(in, kModel, "my model.pdb");
            renameInput(in, kSeq, "my target.seq");
          })
          .namesDiffer()
          .writes("my targetseq1.pdb"),
      Case("EmptySequenceThreadsNothing")
          .damaged(sequence(nothing))
          .sameAs(sequence([](const std::string&) { return ">no residue codes\n"; })),
      Case("CoordinateOf1e12")
          .damaged(model(pdbFarCoordinate))
          .checkedBy([](const ScratchFolder& f, const ProgramResult&) {
            ScratchFolder g;
            writeInputs(g, bourvelInputs());
            ASSERT_EQ(runProgram(BOURVEL_PATH, {kModel, kSeq}, g.path()).status, 0);
            farCoordinateChecks(f.read("targetseq1.pdb"), g.read("targetseq1.pdb"));
          }),
      // Ends with a message.
      Case("EmptyModel").damaged(model(nothing)).fails(1, kBadPdb).planted(),
      Case("FolderAsModel")
          .damaged(modelIs(Input::Kind::folder))
          .fails(1, wrongCommandLine(kModel))
          .planted(),
      Case("FolderAsSequence")
          .damaged([](Inputs& in) { in[kSeq].kind = Input::Kind::folder; })
          .fails(1, wrongCommandLine(kModel))
          .planted(),
      Case("CellEdgeOf1e30").damaged(model(cell1e30)).fails(1, kBadPdb).planted(),
      Case("SequenceOf200000Residues")
          .damaged(sequence(residues200000))
          .fails(1, between("Sequence too long: the seqfile holds more than 100000 residue codes"))
          .planted(),
  };
  addEveryUnreadable(cases, "UnreadableSequence", [](Case c, Input::Kind kind) {
    return c.damaged([kind](Inputs& in) { in[kSeq].kind = kind; })
        .fails(1, wrongCommandLine(kModel))
        .planted();
  });
  return cases;
}

class BourvelBadInput : public ::testing::TestWithParam<Case> {};
TEST_P(BourvelBadInput, ReadsAsTheCleanInputOrEndsCleanly) { runCase(kBourvel, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, BourvelBadInput, ::testing::ValuesIn(bourvelCases()), caseName);

// ---- mirtane ---------------------------------------------------------------------------------

const std::string kFamily = kData + "/mirtane/p212121";
const std::vector<std::string> kPhaseFiles = {"fam_01.phs", "fam_02.phs", "fam_03.phs",
                                              "fam_04.phs"};
const std::string kBadCommandLine = between("Bad command line or input file(s) not found");

// A family of four phase sets with their listing files (the listfile also names a fifth set
// that is missing), the cell file and the known phases.
Inputs mirtaneInputs() {
  return filesFrom(kFamily,
                   {"fam.pda", "fam.ls", "fam.fcf", "fam_01.phs", "fam_01.lst", "fam_02.phs",
                    "fam_02.lst", "fam_03.phs", "fam_03.lst", "fam_04.phs", "fam_04.lst"});
}

// `change` applied to every input file whose name ends in one of the suffixes.
Change files(const std::vector<std::string>& suffixes,
             std::function<std::string(const std::string&)> change) {
  return [suffixes, change](Inputs& in) {
    for (auto& [name, input] : in)
      for (const auto& s : suffixes)
        if (name.ends_with(s)) input.content = change(input.content);
  };
}

Change file(const std::string& name, std::function<std::string(const std::string&)> change) {
  return [name, change](Inputs& in) { in[name].content = change(in[name].content); };
}

Change fileIs(const std::string& name, Input::Kind kind) {
  return [name, kind](Inputs& in) { in[name].kind = kind; };
}

Change emptyFile(const std::string& name) {
  return file(name, [](const std::string&) { return std::string(); });
}

// A phase-file record whose first index is 1e12, in place of record `n`.
Change indexOf1e12(const std::string& name, size_t n) {
  return file(name, [n](const std::string& t) {
    auto lines = linesOf(t);
    lines[n - 1].replace(0, 4, "1000000000000");
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  });
}

// Phase-file records written with one TAB between the numbers.
std::string tabSeparated(const std::string& t) {
  return eachLine(t, [](std::string l) {
    std::string out;
    bool inBlanks = false;
    for (char c : l) {
      if (c == ' ') {
        if (!inBlanks && !out.empty()) out += '\t';
        inBlanks = true;
      } else {
        out += c;
        inBlanks = false;
      }
    }
    return out;
  });
}

// The listed phase files moved into a folder whose name carries the listfile lines past
// column 80.
const std::string kDeepFolder =
    "trial phase sets from the density modification runs of the fourteenth of december/";
Change deepFolder() {
  return [](Inputs& in) {
    for (const auto& n : kPhaseFiles) {
      renameInput(in, n, kDeepFolder + n);
      const std::string lst = n.substr(0, n.size() - 3) + "lst";
      renameInput(in, lst, kDeepFolder + lst);
    }
    in["fam.ls"].content =
        eachLine(in["fam.ls"].content, [](std::string l) { return kDeepFolder + l; });
  };
}

// Blanks in the stem and in every phase-file name.
Change blankNames() {
  return [](Inputs& in) {
    renameInput(in, "fam.pda", "my fam.pda");
    renameInput(in, "fam.fcf", "my fam.fcf");
    in.erase("fam.ls");
    std::string ls;
    for (const auto& n : kPhaseFiles) {
      const std::string blank = " set " + n.substr(4);  // " set 01.phs": the leading blank counts
      renameInput(in, n, blank);
      renameInput(in, n.substr(0, n.size() - 3) + "lst", blank.substr(0, blank.size() - 3) + "lst");
      ls += blank + "\n";
    }
    in["my fam.ls"] = {ls + "fam_05.phs\n"};
  };
}

// A phase file of 1,000,001 records of one reflection within the resolution limit.
std::string millionAndOneReflections(const std::string&) {
  const std::string record = "1 1 1 10.0 0.9 45.0\n";
  std::string s;
  s.reserve(record.size() * 1000001);
  for (int i = 0; i < 1000001; ++i) s += record;
  return s;
}

const Program kMirtane{MIRTANE_PATH, mirtaneInputs, {"fam"}, "fam_0.phi"};

std::vector<Case> mirtaneCases() {
  const std::vector<std::string> textFiles = {".pda", ".ls", ".phs", ".lst", ".fcf"};
  const auto past80 = [](const std::string& t) {
    return pastColumn80(t, " 7 7 7 values past the record are not read");
  };
  const auto tabInCell = [](const std::string& t) { return inColumn(t, "CRYST1", 7, "\t"); };
  const auto nulInCell = [](const std::string& t) {
    return inColumn(t, "CRYST1", 7, std::string(1, '\0'));
  };
  const auto highBytesFirst = [](const std::string& t) {
    return "\xC3\x85 r\xE9sum\xE9 \xFF\n" + t;
  };
  const auto nulLineFirst = [](const std::string& t) { return std::string(40, '\0') + "\n" + t; };
  const auto cell1e30 = [](const std::string&) {
    return std::string("CRYST1  1.0E+30   50.000   60.000  90.00  90.00  90.00 P 21 21 21\n");
  };
  const auto withoutSet3 = [](Inputs& in) { in.erase("fam_03.phs"); };
  const std::string noReference = between(
      "No reference reflections: the first phase set holds none within the resolution limit");
  const std::string badFcf = between("Cannot open .fcf file or bad .fcf format");
  std::vector<Case> cases = {
      // Read as the clean files.
      Case("CrlfLineEnds").damaged(files(textFiles, crlf)),
      Case("CrlfLineEndsCompareMode").runs({"fam", "-f"}).damaged(files(textFiles, crlf)),
      Case("NoFinalNewline").damaged(files({".pda", ".ls", ".phs", ".lst"}, withoutFinalNewline)),
      Case("NoFinalNewlineCompareMode")
          .runs({"fam", "-f"})
          .damaged(files({".fcf", ".phs"}, withoutFinalNewline)),
      Case("RecordsPastColumn80").damaged(files({".phs", ".lst", ".pda"}, past80)),
      Case("ListfileLinesPastColumn80").damaged(deepFolder()).namesDiffer(),
      Case("Tabs").damaged(both(files({".phs"}, tabSeparated), file("fam.pda", tabInCell))),
      Case("BytesAbove127")
          .damaged(both(files({".lst", ".pda"}, highBytesFirst), file("fam.ls", highBytesFirst)))
          .sameAs(file("fam.ls", highBytesFirst)),
      Case("NulBytes").damaged(both(files({".lst"}, nulLineFirst), file("fam.pda", nulInCell))),
      Case("NamesWithBlanks")
          .runs({"my fam"})
          .damaged(blankNames())
          .namesDiffer()
          .writes("my fam_0.phi"),
      // A listed phase file that is a folder or cannot be read is passed over like a missing one.
      Case("FolderAsAPhaseFile")
          .damaged(fileIs("fam_03.phs", Input::Kind::folder))
          .sameAs(withoutSet3),
      // An unreadable record ends its set: an index of 1e12 reads as the end of the file.
      Case("IndexOf1e12")
          .damaged(indexOf1e12("fam_02.phs", 200))
          .sameAs(file("fam_02.phs", [](const std::string& t) { return cutBeforeLine(t, 200); })),
      // Ends with a message.
      Case("EmptyCellFile").damaged(emptyFile("fam.pda")).fails(1, kBadPdb).planted(),
      Case("EmptyListfile")
          .damaged(emptyFile("fam.ls"))
          .fails(1, between("No phase set could be read: no listed phase file opens"))
          .planted(),
      Case("EmptyFirstPhaseFile").damaged(emptyFile("fam_01.phs")).fails(1, noReference).planted(),
      Case("IndexOf1e12InTheFirstRecord")
          .damaged(indexOf1e12("fam_01.phs", 1))
          .fails(1, noReference)
          .planted(),
      Case("EmptyFcfFile").runs({"fam", "-f"}).damaged(emptyFile("fam.fcf")).fails(1, badFcf),
      Case("FcfFileWithoutReflections")
          .runs({"fam", "-f"})
          .damaged(
              file("fam.fcf", [](const std::string&) { return "data_fam\n_refln_phase_calc\n"; }))
          .fails(1, between("No reference reflections: the .fcf file holds none within the "
                            "resolution limit"))
          .planted(),
      Case("FolderAsCellFile")
          .damaged(fileIs("fam.pda", Input::Kind::folder))
          .fails(1, kBadCommandLine)
          .planted(),
      Case("FolderAsFcfFile")
          .runs({"fam", "-f"})
          .damaged(fileIs("fam.fcf", Input::Kind::folder))
          .fails(1, badFcf),
      Case("CellEdgeOf1e30").damaged(file("fam.pda", cell1e30)).fails(1, kBadPdb).planted(),
      Case("NegativeCycles").runs({"fam", "-c-3"}).fails(1, kBadCommandLine).planted(),
      Case("NegativeSeed").runs({"fam", "-s-2"}).fails(1, kBadCommandLine).planted(),
      Case("NegativeResolution").runs({"fam", "-r-1"}).fails(1, kBadCommandLine).planted(),
      Case("SeedOf1e12").runs({"fam", "-s1000000000000"}).fails(2, "Read error 2: ").planted(),
      Case("PhaseFileOf1000001Reflections")
          .damaged(file("fam_01.phs", millionAndOneReflections))
          .fails(1, between("Too many reflections in one file - increase LD and recompile"))
          .planted(),
  };
  // A listed file that does not open is skipped; one that opens but fails a read ends the run.
  addEveryUnreadable(cases, "UnreadablePhaseFile", [&](Case c, Input::Kind kind) {
    c.damaged(fileIs("fam_03.phs", kind));
    if (kind == Input::Kind::readFails)
      return c.fails(1, between("Cannot read file fam_03.phs")).planted();
    return c.sameAs(withoutSet3);
  });
  // As in lattrin, a cell file that opens but fails every read reads as an empty one.
  addEveryUnreadable(cases, "UnreadableCellFile", [](Case c, Input::Kind kind) {
    const bool opens = kind == Input::Kind::readFails;
    return c.damaged(fileIs("fam.pda", kind)).fails(1, opens ? kBadPdb : kBadCommandLine).planted();
  });
  return cases;
}

class MirtaneBadInput : public ::testing::TestWithParam<Case> {};
TEST_P(MirtaneBadInput, ReadsAsTheCleanInputOrEndsCleanly) { runCase(kMirtane, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, MirtaneBadInput, ::testing::ValuesIn(mirtaneCases()), caseName);

}  // namespace
