#include "bourvel/sequence.hpp"

#include <algorithm>

#include "foundation/main_chain.hpp"
#include "foundation/record_io.hpp"
#include "foundation/residue_codes.hpp"
#include "foundation/side_chain.hpp"
#include "foundation/text_input.hpp"

namespace bourvel {
namespace {

constexpr int32_t kSlotCB = 3;  // the CB slot of a residue block
constexpr char kLineEnd = '>';  // the rest of a seqfile line from here on is a comment
constexpr char kNotThreaded[] =
    " sequence residues beyond the last residue of the model were not threaded";

// The residue type of one seqfile character, or 0 for a character that is no residue code.
int32_t residueTypeOfCharacter(char KS) {
  const unsigned char code = static_cast<unsigned char>(KS);
  if (code < ' ' || code == ' ' || code > 127) return 0;
  if (KS >= 'a' && KS <= 'z') KS = static_cast<char>(KS - 'a' + 'A');
  return suite::residueTypeOfCode(KS);
}

// True when the entry holds an atom: its name is neither zero bytes nor blank.
bool holdsAtom(const suite::FixedText<4>& KN) {
  for (char c : KN.c)
    if (c != '\0' && c != ' ') return true;
  return false;
}

// First entry of residue block b (its N slot) in the model as mainch leaves it.
int32_t blockStart(const suite::AtomTable& t, int32_t b) {
  return t.NV + suite::kResidueSlots * (b - 1) + 1;
}

// Entries the residue of type `type` stages on the block at `source`: its slots (four for a
// glycine) and the side chain that extend will append.
int32_t stagedEntries(const suite::AtomTable& t, int32_t source, int32_t type) {
  if (type == suite::residue::GLY) return suite::kResidueSlots - 1;
  int32_t n = suite::kResidueSlots;
  if (suite::carriesBuiltSideChain(type) && suite::canExtend(t, source))
    n += suite::SideChainTemplate::JJ(type);
  return n;
}

// Copies the slots of the block at `source` to the staging cursor c, renamed to `type`; a
// glycine passes its CB slot over. Returns the new cursor.
int32_t stageSlots(suite::AtomTable& t, suite::Column<float>& CV, int32_t source, int32_t type,
                   int32_t c) {
  for (int32_t j = 1; j <= suite::kResidueSlots; ++j) {
    if (j == kSlotCB && type == suite::residue::GLY) continue;
    const int32_t s = source + j - 1;
    t.XA(c) = t.XA(s);
    t.YA(c) = t.YA(s);
    t.ZA(c) = t.ZA(s);
    t.OC(c) = t.OC(s);
    t.BV(c) = t.BV(s);
    t.IG(c) = t.IG(s);
    t.KN(c) = t.KN(s);
    t.KI(c) = t.KI(s);
    CV(c) = CV(s);
    t.KV(c).assign(suite::KJ(type));
    ++c;
  }
  return c;
}

// The warning for a residue whose block lacks its N, CA or CB: named by the residue number and
// chain of the block's first filled slot.
void warnNoSideChain(const suite::AtomTable& t, int32_t source, suite::Printer& out) {
  int32_t IG = 0;
  char KI = ' ';
  for (int32_t s = source; s < source + suite::kResidueSlots; ++s) {
    if (!holdsAtom(t.KN(s))) continue;
    IG = t.IG(s);
    KI = t.KI(s);
    break;
  }
  out.line(suite::FreeLine()
               .text("WARNING: no side chain built for residue ")
               .integer(IG)
               .text(" chain ")
               .text(std::string_view(&KI, 1)));
}

// Moves the staged entries first .. last down to NV+1 on, leaving out the empty slots, and
// sets NA to the last entry moved.
void moveDown(suite::AtomTable& t, int32_t first, int32_t last) {
  int32_t n = t.NV;
  for (int32_t s = first; s <= last; ++s) {
    if (!holdsAtom(t.KN(s))) continue;
    ++n;
    t.XA(n) = t.XA(s);
    t.YA(n) = t.YA(s);
    t.ZA(n) = t.ZA(s);
    t.OC(n) = t.OC(s);
    t.BV(n) = t.BV(s);
    t.IG(n) = t.IG(s);
    t.KN(n) = t.KN(s);
    t.KV(n) = t.KV(s);
    t.KI(n) = t.KI(s);
  }
  t.NA = n;
}

// The built side chain takes the residue number and chain of the block's O; a block without its
// O would leave them as residue 0 and a chain of zero bytes, so they come from the CA instead.
void labelFromCaWhenNoO(suite::AtomTable& t, int32_t copy, int32_t NADD) {
  if (t.KN(copy + 4).is(" O  ")) return;
  for (int32_t k = copy + 5; k < copy + 5 + NADD; ++k) {
    t.IG(k) = t.IG(copy + 1);
    t.KI(k) = t.KI(copy + 1);
  }
}

}  // namespace

bool appendResidueCodes(std::string_view KK, SequenceNames& KVQ) {
  for (const char KS : KK) {
    if (KS == kLineEnd) break;
    const int32_t type = residueTypeOfCharacter(KS);
    if (type == 0) continue;
    if (static_cast<int64_t>(KVQ.size()) >= kMaxSequence) return false;
    KVQ.emplace_back(suite::KJ(type));
  }
  return true;
}

void echoSequence(const SequenceNames& KVQ, suite::Printer& out) {
  out.blank();
  std::string line;
  for (size_t i = 0; i < KVQ.size(); ++i) {
    line += KVQ[i].view();
    line += ' ';
    if ((i + 1) % kNamesPerEchoLine == 0) {
      out.line(line);
      line.clear();
    }
  }
  if (!line.empty() || KVQ.empty()) out.line(line);
}

SequenceReadEnd rdseq(const std::string& fileName, SequenceNames& KVQ, suite::Printer& out) {
  suite::TextInput in;
  if (!in.open(std::string(suite::trimmed(fileName)))) return SequenceReadEnd::cannotOpen;
  KVQ.clear();
  std::string KK;
  for (;;) {
    const suite::TextInput::Read r = in.next(KK);
    if (r == suite::TextInput::Read::end) break;
    if (r == suite::TextInput::Read::failed) return SequenceReadEnd::readFailed;
    if (!appendResidueCodes(KK, KVQ)) return SequenceReadEnd::tooLong;
  }
  in.close();
  echoSequence(KVQ, out);
  return SequenceReadEnd::read;
}

ThreadResult thrseq(const SequenceNames& KVQ, suite::AtomTable& t, suite::Column<float>& CV,
                    const suite::UnitCell& cell, suite::Printer& out) {
  const int32_t limit = std::min({suite::kMaxAtoms, t.capacity(), CV.size()});
  if (t.NV < 0 || t.NA < t.NV || t.NA > limit) return {ThreadEnd::noRoom, 0};
  const int32_t NSEQ = static_cast<int32_t>(KVQ.size());
  const int32_t blocks = (t.NA - t.NV) / suite::kResidueSlots;
  const int32_t threaded = std::min(NSEQ, blocks);

  // Room for the whole staging, checked before anything is written.
  int64_t need = 0;
  for (int32_t i = 1; i <= threaded; ++i)
    need += stagedEntries(t, blockStart(t, i), suite::residueTypeOfName(KVQ[i - 1].view()));
  if (t.NA + need > limit) return {ThreadEnd::noRoom, 0};

  suite::SideChainState state;
  int32_t c = t.NA + 1;
  for (int32_t i = 1; i <= threaded; ++i) {
    const int32_t type = suite::residueTypeOfName(KVQ[i - 1].view());
    const int32_t source = blockStart(t, i);
    const int32_t copy = c;
    c = stageSlots(t, CV, source, type, c);
    if (!suite::carriesBuiltSideChain(type)) continue;
    if (!suite::canExtend(t, copy)) {
      warnNoSideChain(t, source, out);
      continue;
    }
    const suite::ExtendResult added = suite::extend(t, CV, cell, copy, type, 0, state);
    if (!added.ok()) return {ThreadEnd::noRoom, 0};  // not reached: room was checked above
    labelFromCaWhenNoO(t, copy, added.NADD);
    c += added.NADD;
  }

  ThreadResult result;
  result.unthreaded = NSEQ - threaded;
  if (result.unthreaded > 0)
    out.line(suite::FreeLine().text("WARNING: ").integer(result.unthreaded).text(kNotThreaded));
  moveDown(t, t.NA + 1, c - 1);
  out.line(
      suite::FreeLine().text("This sequences extends the pdb to ").integer(t.NA).text(" atoms"));
  return result;
}

}  // namespace bourvel
