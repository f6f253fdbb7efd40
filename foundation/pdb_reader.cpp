#include "foundation/pdb_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "foundation/angle_constants.hpp"
#include "foundation/cell.hpp"
#include "foundation/crystal.hpp"
#include "foundation/record_io.hpp"
#include "foundation/text_input.hpp"

namespace suite {
namespace {

constexpr float kRowMissing = 9.0e9f;       // translation word of a SCALE row not yet read
constexpr float kRowMissingLimit = 8.0e9f;  // a translation at least this large was not read
constexpr float kUnitDiagonal = 0.9f;       // a diagonal product above this is a unit matrix
constexpr int32_t kChainStep = 97;          // a residue jump above this starts a new chain
constexpr int32_t kNoResidueYet = -9999;    // previous residue number before the first atom

constexpr double kFloatRoom = 1.0e36;       // a term below this cannot overflow a 32-bit sum

// A value, worked out in double precision, that leaves room for 32-bit arithmetic to hold it.
bool fitsFloat(double x) { return std::fabs(x) < kFloatRoom; }

// What one call works with, beside the file: the caller's objects and the call's scratch.
struct Load {
  const ElementTable& KE;
  int32_t limit;  // MAXAT, or the table's capacity when that is smaller
  AtomTable& t;
  int32_t mode;                        // JD on entry
  int32_t counter = 0;                 // NCS groups: positive inside a group
  ElementSymbol KB{"  "};              // the element text most recently formed
  unsigned char chainLetter = 'A' - 1;  // automatic chain letter
  int32_t previousResidue = kNoResidueYet;
};

// The record begins with the word.
bool startsWith(std::string_view record, std::string_view word) {
  return record.substr(0, word.size()) == word;
}

// The word stands somewhere in the record.
bool holds(std::string_view record, std::string_view word) {
  return record.find(word) != std::string_view::npos;
}

// The character in column `col` (1-based) of an 80-column record.
char column(const std::string& record, int col) { return record[static_cast<size_t>(col - 1)]; }

// Letters of the ASCII alphabet, and case changes that leave every other character alone.
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
char upperCase(char c) { return isLowerLetter(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerCase(char c) { return isUpperLetter(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The six number fields of a CRYST1 record: a, b, c, then alpha, beta, gamma.
struct CellField { int col, width, decimals; };
constexpr CellField kCellFields[6] = {{7, 9, 3},  {16, 9, 3}, {25, 9, 3},
                                      {34, 7, 2}, {41, 7, 2}, {48, 7, 2}};

// The cell from the fixed columns of a CRYST1 record into C; the 1-based number of the first
// unreadable field, or 0 when all six were read (C is then replaced).
int32_t readCell(const std::string& record, PdbReaderState& state) {
  Words<6> C;
  for (int i = 1; i <= 6; ++i) {
    const CellField& f = kCellFields[i - 1];
    const auto v = readFixedReal(record, f.col, f.width, f.decimals);
    if (!v) return i;
    C(i) = *v;
  }
  state.C = C;
  return 0;
}

// The columns of the i-th CRYST1 number field, for the diagnostic.
std::string cellField(const std::string& record, int32_t i) {
  const CellField& f = kCellFields[i - 1];
  return columns(record, f.col, f.width);
}


// A REMARK 299 NCS GROUP record opens a group (BEGIN) and closes it (END), in that order.
void countNcsGroup(const std::string& record, int32_t& counter) {
  if (!(holds(record, "299") && holds(record, "NCS") && holds(record, "GROUP"))) return;
  if (holds(record, "BEGIN")) counter = std::abs(counter) + 1;
  if (holds(record, "END")) counter = -std::abs(counter);
}

// KO: atom name, "_", chain with ":" (or two blanks), residue name and number, then "_" and
// the lower-case alternate location when there is one; blanks squeezed out, left-justified.
FixedText<16> atomLabel(const std::string& record) {
  std::string text = columns(record, 13, 4) + "_";
  const char chain = column(record, 22);
  text += chain != ' ' ? std::string{chain, ':'} : std::string("  ");
  text += columns(record, 18, 3) + columns(record, 23, 4);
  const char alternate = column(record, 17);
  if (alternate != ' ') text += std::string{'_', lowerCase(alternate)};
  std::string squeezed;
  for (char c : text)
    if (c != ' ') squeezed += c;
  return FixedText<16>(squeezed);
}

// The numbered and named fields of an ATOM or HETATM record into entry i, with the occupancy
// into T; false when a number field cannot be read.
bool readAtomFields(const std::string& record, AtomTable& t, int32_t i, float& T) {
  t.KV(i).assign(columns(record, 18, 3));
  t.KI(i) = column(record, 22);
  const auto IG = readFixedInt(record, 23, 4);
  if (!IG) return false;
  t.IG(i) = *IG;
  const auto x = readFixedReal(record, 31, 8, 3);
  const auto y = readFixedReal(record, 39, 8, 3);
  const auto z = readFixedReal(record, 47, 8, 3);
  const auto occupancy = readFixedReal(record, 55, 6, 2);
  const auto B = readFixedReal(record, 61, 6, 2);
  if (!x || !y || !z || !occupancy || !B) return false;
  t.XA(i) = *x;
  t.YA(i) = *y;
  t.ZA(i) = *z;
  T = *occupancy;
  t.BV(i) = *B;
  return true;
}

// KB: the element columns 77-78, or 13-14 of the atom name when those are blank; lower case
// raised, a first character that is not a letter blanked; every water is oxygen.
ElementSymbol elementText(const std::string& record, const FixedText<3>& KV) {
  std::string KB = columns(record, 77, 2);
  if (KB == "  ") KB = columns(record, 13, 2);
  for (char& c : KB) c = upperCase(c);
  if (!isUpperLetter(KB[0])) KB[0] = ' ';
  if (KV.is("HOH") || KV.is("H2O") || KV.is("OH2")) KB = " O";
  return ElementSymbol(KB);
}

// The automatic chain letter: advanced by a jump in residue number of more than 97, given to
// an atom whose chain is blank.
void assignAutomaticChain(Load& load, int32_t i) {
  const int32_t IG = load.t.IG(i);
  if (static_cast<int64_t>(IG) - load.previousResidue > kChainStep) ++load.chainLetter;
  load.previousResidue = IG;
  if (load.t.KI(i) == ' ') load.t.KI(i) = static_cast<char>(load.chainLetter);
}

// One ATOM or HETATM record that passed the alternate-location test into the next entry;
// false on a load failure (no room, an unreadable field, an element not in KE).
bool loadAtom(const std::string& record, Load& load) {
  AtomTable& t = load.t;
  const int64_t next = int64_t{t.NA} + 1;
  if (next < 1 || next > load.limit) return false;
  const int32_t i = ++t.NA;
  if (load.mode > 0) t.KO(i) = atomLabel(record);
  float T = 0.0f;
  if (!readAtomFields(record, t, i, T)) return false;
  t.ID(i) = load.counter > 0 ? load.counter : 0;
  if (load.mode != 0) assignAutomaticChain(load, i);
  load.KB = elementText(record, t.KV(i));
  const int32_t Z = load.KE.atomicNumber(load.KB);
  if (Z == 0) return false;
  t.OC(i) = static_cast<float>(Z) * T;
  t.KN(i).assign(columns(record, 13, 4));
  t.JC(i) = t.IG(i);
  return true;
}

// An ATOM or HETATM record.
bool isAtomRecord(const std::string& record) {
  return startsWith(record, "ATOM") || startsWith(record, "HETATM");
}
// The alternate-location filter: blank or A, or any conformer in label mode.
bool alternateTaken(const std::string& record, int32_t mode) {
  const char alternate = column(record, 17);
  return mode > 0 || alternate == ' ' || alternate == 'A';
}

// PB must come from the cell when a SCALE row was missing or the rows form a unit matrix.
bool scaleRebuildDue(const ScaleMatrix& PB) {
  if (PB(4) >= kRowMissingLimit || PB(8) >= kRowMissingLimit || PB(12) >= kRowMissingLimit)
    return true;
  // Absurd SCALE numbers would overflow the 32-bit product; its sign then decides alone.
  const double head = static_cast<double>(PB(1)) * PB(6);
  const double product = head * PB(11);
  if (!fitsFloat(head) || !fitsFloat(product)) return product > kUnitDiagonal;
  return PB(1) * PB(6) * PB(11) > kUnitDiagonal;
}

// PB built from the cell C (a along x, b in the xy plane), the sines and cosines of its angles
// kept in the state; false, PB untouched, when an edge is not positive, sin gamma is zero, the
// angles leave no volume, or a term of the matrix would not be finite.
bool rebuildScale(PdbReaderState& state, ScaleMatrix& PB) {
  const Words<6>& C = state.C;
  if (!(C(1) > 0.0f && C(2) > 0.0f && C(3) > 0.0f)) return false;
  for (size_t k = 0; k < 3; ++k) {
    const float angle = C(4 + static_cast<int>(k)) * kDegToRad;
    state.sine[k] = std::sin(angle);
    state.cosine[k] = std::cos(angle);
  }
  const float ca = state.cosine[0], cb = state.cosine[1], cg = state.cosine[2];
  const float sg = state.sine[2];
  const float volume = (1.0f - ca * ca - cb * cb - cg * cg) + 2.0f * ca * cb * cg;
  if (!(sg != 0.0f && volume > 0.0f)) return false;
  const float v = std::sqrt(volume);
  const float bSinGamma = C(2) * sg;
  if (!(v > 0.0f && bSinGamma != 0.0f)) return false;
  // Every term once in double precision: the 32-bit matrix is built only when none overflows.
  const double r = 1.0 / v, a1 = 1.0 / C(1), b1 = 1.0 / bSinGamma;
  const double terms[] = {r,
                          a1,
                          a1 * cg / sg,
                          a1 * r,
                          a1 * r * (ca * cg - cb) / sg,
                          b1,
                          b1 * r,
                          b1 * r * (cb * cg - ca),
                          r * sg,
                          r * sg / C(3)};
  for (double term : terms)
    if (!fitsFloat(term)) return false;
  PB = ScaleMatrix{};
  const float rf = 1.0f / v;
  PB(1) = 1.0f / C(1);
  PB(2) = -(PB(1) * cg) / sg;
  PB(3) = PB(1) * rf * (ca * cg - cb) / sg;
  PB(6) = 1.0f / bSinGamma;
  PB(7) = PB(6) * rf * (cb * cg - ca);
  PB(11) = rf * sg / C(3);
  return true;
}

// Every product of a coordinate with PB and every translation leaves room in 32 bits, so the
// fractions of entries NV+1 .. NA come out finite.
bool fractionsFit(const ScaleMatrix& PB, const AtomTable& t) {
  for (int n = 1; n <= 3; ++n)
    if (!fitsFloat(PB(4 * n))) return false;
  for (int32_t i = t.NV + 1; i <= t.NA; ++i) {
    const double xyz[3] = {t.XA(i), t.YA(i), t.ZA(i)};
    for (int n = 1; n <= 3; ++n)
      for (int k = 0; k < 3; ++k)
        if (!fitsFloat(xyz[k] * PB(4 * n - 3 + k))) return false;
  }
  return true;
}

// Entries NV+1 .. NA from orthogonal Å into cell fractions with PB.
void toFractions(const ScaleMatrix& PB, AtomTable& t) {
  for (int32_t i = t.NV + 1; i <= t.NA; ++i) {
    const float x = t.XA(i), y = t.YA(i), z = t.ZA(i);
    t.XA(i) = x * PB(1) + y * PB(2) + z * PB(3) + PB(4);
    t.YA(i) = x * PB(5) + y * PB(6) + z * PB(7) + PB(8);
    t.ZA(i) = x * PB(9) + y * PB(10) + z * PB(11) + PB(12);
  }
}

// The one message of a load failure, showing the element text most recently formed.
void reportLoadFailure(const ElementSymbol& KB, Printer& out) {
  out.blank();
  out.line(" ** Bad element type " + KB.str() + " in ATOM or HETATOM record **");
  out.blank();
}

// The count line: atoms loaded and the file they came from.
void reportCount(const AtomTable& t, const std::string& name, Printer& out) {
  out.blank();
  out.line(formatInt(static_cast<int64_t>(t.NA) - t.NV, 6) + " Atoms read from PDB format file " +
           name);
  out.blank();
}

}  // namespace

PdbLoad pdbinp(const std::string& fileName, const ElementTable& KE, int32_t MAXAT,
               ScaleMatrix& PB, AtomTable& t, int32_t& JD, PdbReaderState& state, Printer& out) {
  TextInput file;
  if (!file.open(std::string(trimmed(fileName)))) {
    t.NA = -1;
    JD = 0;
    PdbLoad result;
    result.end = PdbLoadEnd::cannotOpen;
    return result;
  }
  return pdbinp(file, fileName, KE, MAXAT, PB, t, JD, state, out);
}

PdbLoad pdbinp(TextInput& file, const std::string& fileName, const ElementTable& KE,
               int32_t MAXAT, ScaleMatrix& PB, AtomTable& t, int32_t& JD, PdbReaderState& state,
               Printer& out) {
  PdbLoad result;
  const int32_t mode = JD;
  const std::string name(trimmed(fileName));
  PB(4) = PB(8) = PB(12) = kRowMissing;
  t.NA = t.NV;
  Load load{KE, std::min(MAXAT, t.capacity()), t, mode};
  const auto fail = [&](PdbLoadEnd end) {
    t.NA = -1;
    JD = std::abs(load.counter);
    result.end = end;
    return result;
  };

  std::string line;
  bool lastReadFailed = false;
  for (;;) {
    const TextInput::Read read = file.next(line);
    if (read == TextInput::Read::end) break;
    if (read == TextInput::Read::failed) {
      // A line that cannot be read is passed over; a stream that keeps failing has ended.
      if (lastReadFailed) break;
      lastReadFailed = true;
      continue;
    }
    lastReadFailed = false;
    std::string record = asRecord(line);
    blankControlCharacters(record);
    if (startsWith(record, "END ")) break;
    if (startsWith(record, "CRYST1")) {
      if (const int32_t bad = readCell(record, state); bad != 0) {
        result.badItem = bad;
        result.badField = cellField(record, bad);
        result.badRecord = record;
        return fail(PdbLoadEnd::unreadableCell);
      }
    } else if (startsWith(record, "SCALE1") || startsWith(record, "SCALE2") ||
               startsWith(record, "SCALE3")) {
      if (!readScaleRow(record, column(record, 6) - '0', PB)) {
        reportLoadFailure(load.KB, out);
        return fail(PdbLoadEnd::loadFailed);
      }
    } else if (startsWith(record, "REMARK")) {
      if (mode == 0) countNcsGroup(record, load.counter);
    } else if (isAtomRecord(record) && alternateTaken(record, mode)) {
      if (!loadAtom(record, load)) {
        reportLoadFailure(load.KB, out);
        return fail(PdbLoadEnd::loadFailed);
      }
    }
  }

  if (scaleRebuildDue(PB) && !rebuildScale(state, PB)) return fail(PdbLoadEnd::noUsableCell);
  if (!fractionsFit(PB, t)) return fail(PdbLoadEnd::noUsableCell);
  toFractions(PB, t);
  reportCount(t, name, out);
  JD = std::abs(load.counter);
  return result;
}

}  // namespace suite
