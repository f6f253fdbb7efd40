#include "foundation/space_group.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "foundation/fixed_text.hpp"

namespace suite {
namespace {

using EntryText = std::array<char, kSpaceGroupEntryWidth>;

// One KS entry from its literal, blank-padded to 22 characters; a longer literal does not compile.
template <size_t N>
consteval EntryText entry(const char (&s)[N]) {
  static_assert(N - 1 <= kSpaceGroupEntryWidth, "a symbol table entry holds 22 characters");
  EntryText e{};
  for (size_t i = 0; i < e.size(); ++i) e[i] = i < N - 1 ? s[i] : ' ';
  return e;
}

// KS: lattice letter, the rest of the symbol without the blank after the letter, then the
// generators, each three rows of an optional digit and a letter.
constexpr std::array<EntryText, kSpaceGroupEntries> KS = {
    entry("P1"),                     entry("A1"),
    entry("B1"),                     entry("C1"),
    entry("I1"),                     entry("F1"),
    entry("P1 2 1UYW"),              entry("P1 21 1UEW"),
    entry("C1 2 1UYW"),              entry("I1 2 1UYW"),
    entry("P2 2 2UVZUYW"),           entry("P2 2 21UVFUYC"),
    entry("P21 2 2DVWAVZ"),          entry("P2 21 2UEWXBW"),
    entry("P21 21 2UVZAEW"),         entry("P2 21 21XVWUBF"),
    entry("P21 2 21UYWDVC"),         entry("P21 21 21AVFUEC"),
    entry("C2 2 21UVFUYC"),          entry("A21 2 2DVWAVZ"),
    entry("B2 21 2UEWXBW"),          entry("C2 2 2UVZUYW"),
    entry("A2 2 2XVWUVZ"),           entry("B2 2 2UYWXVW"),
    entry("F2 2 2UVZUYW"),           entry("I2 2 2UVZUYW"),
    entry("I21 21 21AVFUEC"),        entry("P4VXZ"),
    entry("P42VXF"),                 entry("P41VX1Z"),
    entry("P43VX3Z"),                entry("I4VXZ"),
    entry("I41VD1Z"),                entry("P4 2 2VXZUYW"),
    entry("P4 21 2BDZAEW"),          entry("P42 2 2VXFUYW"),
    entry("P42 21 2BDFAEC"),         entry("P41 2 2VX1ZUYW"),
    entry("P43 2 2VX3ZUYW"),         entry("P41 21 2BD1ZAE1W"),
    entry("P43 21 2BD3ZAE3W"),       entry("I4 2 2VXZUYW"),
    entry("I41 2 2VD1ZAY3W"),        entry("P3VTZ"),
    entry("P31VT4Z"),                entry("P32VT5Z"),
    entry("H3VTZ"),                  entry("R3ZXY"),
    entry("P3 2 1VTZYXW"),           entry("P31 2 1VT4ZYXW"),
    entry("P32 2 1VT5ZYXW"),         entry("H3 2VTZYXW"),
    entry("R3 2ZXYVUW"),             entry("P3 1 2VTZVUW"),
    entry("P31 1 2VT4ZVU5W"),        entry("P32 1 2VT5ZVU4W"),
    entry("P6VTZUVZ"),               entry("P63VTZUVF"),
    entry("P62VT5ZUVZ"),             entry("P64VT4ZUVZ"),
    entry("P61VT4ZUVF"),             entry("P65VT5ZUVF"),
    entry("P6 2 2VTZUVZYXW"),        entry("P63 2 2VTZUVFYXW"),
    entry("P62 2 2VT5ZUVZYX5W"),     entry("P64 2 2VT4ZUVZYX4W"),
    entry("P61 2 2VT4ZUVFYX4W"),     entry("P65 2 2VT5ZUVFYX5W"),
    entry("P2 3UVZUYWZXY"),          entry("P21 3AVFUECZXY"),
    entry("I2 3UVZUYWZXY"),          entry("I21 3AVFUECZXY"),
    entry("F2 3UVZUYWZXY"),          entry("P4 3 2UVZUYWZXYYXW"),
    entry("P42 3 2UVZUYWZXYEDC"),    entry("P41 3 2AVFUECZXY3Y1X1W"),
    entry("P43 3 2AVFUECZXY1Y3X3W"), entry("I4 3 2UVZUYWZXYYXW"),
    entry("I41 3 2AVFUECZXY3Y1X1W"), entry("F4 3 2UVZUYWZXYYXW"),
    entry("F41 3 2UBFAEWZXY3Y1X3W"),
};

// MO of each entry: the class of origin shifts its group permits (the table of OriginClass).
constexpr std::array<OriginClass, kSpaceGroupEntries> classesOfEntries() {
  using enum OriginClass;
  return {
      triclinic, triclinic, triclinic, triclinic, triclinic, triclinic,   // 1-6
      monoclinicPrimitive, monoclinicPrimitive,                           // 7-8
      monoclinicCentred, monoclinicCentred,                               // 9-10
      orthorhombicPrimitive, orthorhombicPrimitive, orthorhombicPrimitive,  // 11-18 P
      orthorhombicPrimitive, orthorhombicPrimitive, orthorhombicPrimitive,
      orthorhombicPrimitive, orthorhombicPrimitive,
      orthorhombicAOrCCentred, orthorhombicAOrCCentred,                   // 19-20 C, A
      orthorhombicPrimitive,                                              // 21 B 2 21 2
      orthorhombicAOrCCentred, orthorhombicAOrCCentred,                   // 22-23 C, A
      orthorhombicPrimitive,                                              // 24 B 2 2 2
      faceCentredQuarterShifts,                                           // 25 F 2 2 2
      orthorhombicBodyCentred, orthorhombicBodyCentred,                   // 26-27 I
      tetragonalPrimitive, tetragonalPrimitive, tetragonalPrimitive,      // 28-31 P 4 ..
      tetragonalPrimitive,
      polarAlongC, polarAlongC,                                           // 32-33 I 4, I 41
      tetragonalPrimitiveDihedral, tetragonalPrimitiveDihedral,           // 34-41 P 4 2 2 ..
      tetragonalPrimitiveDihedral, tetragonalPrimitiveDihedral,
      tetragonalPrimitiveDihedral, tetragonalPrimitiveDihedral,
      tetragonalPrimitiveDihedral, tetragonalPrimitiveDihedral,
      halfAlongC, halfAlongC,                                             // 42-43 I 4 2 2, I 41 2 2
      trigonalPrimitive, trigonalPrimitive, trigonalPrimitive,            // 44-46 P 3 ..
      polarAlongC,                                                        // 47 H 3
      rhombohedral,                                                       // 48 R 3
      halfAlongC, halfAlongC, halfAlongC, halfAlongC,                     // 49-52 P 3 2 1 .. H 3 2
      halfAlongDiagonal,                                                  // 53 R 3 2
      trigonalPrimitiveDihedral, trigonalPrimitiveDihedral,               // 54-56 P 3 1 2 ..
      trigonalPrimitiveDihedral,
      polarAlongC, polarAlongC, polarAlongC, polarAlongC, polarAlongC,    // 57-62 P 6 ..
      polarAlongC,
      halfAlongC, halfAlongC, halfAlongC, halfAlongC, halfAlongC,         // 63-68 P 6 2 2 ..
      halfAlongC,
      halfAlongDiagonal, halfAlongDiagonal,                               // 69-70 P 2 3, P 21 3
      originFixed, originFixed,                                           // 71-72 I 2 3, I 21 3
      faceCentredQuarterShifts,                                           // 73 F 2 3
      halfAlongDiagonal, halfAlongDiagonal, halfAlongDiagonal,            // 74-77 P 4 3 2 ..
      halfAlongDiagonal,
      originFixed, originFixed,                                           // 78-79 I 4 3 2, I 41 3 2
      halfAlongDiagonal, halfAlongDiagonal,                               // 80-81 F 4 3 2, F 41 3 2
  };
}
constexpr std::array<OriginClass, kSpaceGroupEntries> kClassOfEntry = classesOfEntries();

constexpr int32_t kWorkOperators = 96;   // SY
constexpr size_t kCodeTextWidth = 139;   // KL, KM: lattice letter and up to 23 codes
constexpr size_t kCodeWidth = 6;         // KQ, KW
constexpr int32_t kMaxReverseOperators = 24;
constexpr float kWordLimit = 1000.0f;    // reverse mode: words of A beyond this are not operators

// The centring vectors of one lattice, (0,0,0) first, in the layout of EP.
struct CentringSet {
  int32_t NCEN;
  std::array<float, 12> EP;
};

// Indexed by lattice code - 1 (the table of Lattice): P/R, I, H, F, A, B, C.
constexpr std::array<CentringSet, 7> kCentring = {{
    {1, {0.0f, 0.0f, 0.0f}},
    {2, {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f}},
    {3, {0.0f, 0.0f, 0.0f, 0.6666667f, 0.3333333f, 0.3333333f, 0.3333333f, 0.6666667f,
         0.6666667f}},
    {4, {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}},
    {2, {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f}},
    {2, {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f}},
    {2, {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f}},
}};

const CentringSet& centringSetOf(Lattice lattice) {
  return kCentring[static_cast<size_t>(static_cast<int32_t>(lattice) - 1)];
}

// One generator row letter: the row of the rotation and whether it carries the translation 1/2.
struct RowLetter {
  char letter;
  float r1, r2, r3;
  bool half;
};

constexpr std::array<RowLetter, 13> kRowLetters = {{
    {'X', 1.0f, 0.0f, 0.0f, false},  {'Y', 0.0f, 1.0f, 0.0f, false},
    {'Z', 0.0f, 0.0f, 1.0f, false},  {'U', -1.0f, 0.0f, 0.0f, false},
    {'V', 0.0f, -1.0f, 0.0f, false}, {'W', 0.0f, 0.0f, -1.0f, false},
    {'D', 1.0f, 0.0f, 0.0f, true},   {'E', 0.0f, 1.0f, 0.0f, true},
    {'F', 0.0f, 0.0f, 1.0f, true},   {'A', -1.0f, 0.0f, 0.0f, true},
    {'B', 0.0f, -1.0f, 0.0f, true},  {'C', 0.0f, 0.0f, -1.0f, true},
    {'T', 1.0f, -1.0f, 0.0f, false},
}};

// Twelfths of the cell set by the digits 1..7 in front of a row letter.
constexpr std::array<int32_t, 7> kDigitTwelfths = {3, 6, 9, 4, 8, 2, 10};

// The work list SY, op(1) .. op(N).
struct WorkList {
  std::array<SymOp, kWorkOperators> SY{};
  int32_t N = 0;
  SymOp& op(int32_t i) { return SY[static_cast<size_t>(i - 1)]; }
  const SymOp& op(int32_t i) const { return SY[static_cast<size_t>(i - 1)]; }
};

// Index of rotation element (row, col) in SymOp::R.
size_t at(int row, int col) { return static_cast<size_t>(3 * (row - 1) + col - 1); }

// The identity operator (x, y, z).
SymOp identityOperator() {
  SymOp op;
  op.R[at(1, 1)] = 1.0f;
  op.R[at(2, 2)] = 1.0f;
  op.R[at(3, 3)] = 1.0f;
  return op;
}

// op(p) applied after op(k): rotation R(p) R(k), translation R(p) T(k) + T(p), in 32-bit floats.
SymOp compose(const SymOp& p, const SymOp& k) {
  SymOp c;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j)
      c.R[at(i, j)] = p.r(i, 1) * k.r(1, j) + p.r(i, 2) * k.r(2, j) + p.r(i, 3) * k.r(3, j);
    const size_t t = static_cast<size_t>(i - 1);
    c.T[t] = p.r(i, 1) * k.T[0] + p.r(i, 2) * k.T[1] + p.r(i, 3) * k.T[2] + p.T[t];
  }
  return c;
}

// A power that closes a generator: its rotation is the identity, whatever its translation.
bool closesGenerator(const SymOp& op) {
  return op.r(1, 1) + op.r(2, 2) + op.r(3, 3) - std::fabs(op.r(1, 2)) - std::fabs(op.r(2, 1)) >=
         2.9f;
}

// Appends op to the work list; false when it is full.
bool append(WorkList& w, const SymOp& op) {
  if (w.N >= kWorkOperators) return false;
  ++w.N;
  w.op(w.N) = op;
  return true;
}

// Extends the list h1..hN by g: g∘h2..g∘hN, g², g²∘h2, ... up to the power below the one that
// closes; false when the work list overflows.
bool closeOver(WorkList& w, const SymOp& g) {
  const int32_t M = w.N + 1;
  if (!append(w, g)) return false;
  int32_t p = M;
  for (;;) {
    const SymOp power = w.op(p);
    for (int32_t k = 2; k <= M; ++k)
      if (!append(w, compose(power, w.op(k)))) return false;
    p = w.N;
    if (closesGenerator(w.op(p))) {
      w.N = p - 1;
      return true;
    }
  }
}

// K: the first position after the lattice letter whose character is above "9", or one past
// the last non-blank character (1-based).
int32_t generatorStart(const EntryText& e) {
  for (int32_t i = 2; i <= kSpaceGroupEntryWidth; ++i)
    if (e[static_cast<size_t>(i - 1)] > '9') return i;
  int32_t last = kSpaceGroupEntryWidth;
  while (last > 0 && e[static_cast<size_t>(last - 1)] == ' ') --last;
  return last + 1;
}

// Characters 2 .. K-1 of an entry: the symbol without its lattice letter.
std::string_view symbolPart(const EntryText& e) {
  return {e.data() + 1, static_cast<size_t>(generatorStart(e) - 2)};
}

// The NG-th entry of KS.
const EntryText& tableEntry(int32_t NG) { return KS[static_cast<size_t>(NG - 1)]; }

// Sets row `row` of g from a generator letter and the translation of a digit before it;
// false for a character that is no row letter.
bool decodeRow(char KT, bool digitGiven, float digitShift, int row, SymOp& g) {
  for (const RowLetter& l : kRowLetters) {
    if (l.letter != KT) continue;
    g.R[at(row, 1)] = l.r1;
    g.R[at(row, 2)] = l.r2;
    g.R[at(row, 3)] = l.r3;
    float shift = digitGiven ? digitShift : 0.0f;
    if (l.half) shift = 0.5f;
    g.T[static_cast<size_t>(row - 1)] = shift;
    return true;
  }
  return false;
}

// The operators of entry NG in SY: the identity, then the closure over each generator in
// turn; false when the entry cannot be decoded or the work list overflows.
bool buildGroup(int32_t NG, WorkList& w) {
  const EntryText& e = tableEntry(NG);
  w.N = 0;
  append(w, identityOperator());
  SymOp g;
  int row = 0;
  bool digitGiven = false;
  float digitShift = 0.0f;
  for (int32_t pos = generatorStart(e); pos <= kSpaceGroupEntryWidth; ++pos) {
    const char KT = e[static_cast<size_t>(pos - 1)];
    if (KT == ' ') break;
    if (KT >= '1' && KT <= '7') {
      digitGiven = true;
      digitShift = static_cast<float>(kDigitTwelfths[static_cast<size_t>(KT - '1')]) / 12.0f;
      continue;
    }
    if (!decodeRow(KT, digitGiven, digitShift, ++row, g)) return false;
    digitGiven = false;
    if (row == 3) {
      if (!closeOver(w, g)) return false;
      row = 0;
    }
  }
  return row == 0 && !digitGiven;
}

// Upper-cases a letter a-z in place.
void upperCaseLetter(char& c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// KL: the space-group text normalised for matching (first 11 characters, a blank behind the
// lattice letter, the letter upper-cased, a ":" suffix dropped, H and R chosen by the cell
// angles beta and gamma, short monoclinic symbols written out), 139 characters.
std::string normalisedSymbol(std::string_view symbol, float beta, float gamma) {
  const std::string field = padded(symbol, kSymbolFieldWidth);
  std::string KL = padded(std::string_view(field).substr(0, kSymbolReadWidth), kCodeTextWidth);
  if (KL[1] != ' ') KL = padded(field.substr(0, 1) + " " + field.substr(1, 9), kCodeTextWidth);
  upperCaseLetter(KL[0]);
  const size_t colon = KL.find(':');
  if (colon != std::string::npos)
    for (size_t i = colon; i < kSymbolFieldWidth; ++i) KL[i] = ' ';
  const float spread = std::fabs(gamma - beta);
  if (KL[0] == 'H' && spread < 2.0f) {
    KL[0] = 'R';
  } else if (KL[0] == 'R' && spread > 2.0f) {
    KL[0] = 'H';
  }
  struct ShortForm {
    std::string_view shortSymbol, fullSymbol;
  };
  constexpr std::array<ShortForm, 4> kShortForms = {{
      {"P 2", "P 1 2 1"}, {"C 2", "C 1 2 1"}, {"I 2", "I 1 2 1"}, {"P 21", "P 1 21 1"}}};
  const std::string_view normalised = trimmed(KL);
  for (const ShortForm& s : kShortForms)
    if (normalised == s.shortSymbol) return padded(s.fullSymbol, kCodeTextWidth);
  return KL;
}

// NG of the first entry whose lattice letter and symbol equal KL's, 0 when none does.
int32_t matchingEntry(const std::string& KL) {
  const std::string_view symbol = trimmed(KL);
  const std::string_view rest = symbol.size() >= 3 ? symbol.substr(2) : std::string_view{};
  for (int32_t NG = 1; NG <= kSpaceGroupEntries; ++NG) {
    const EntryText& e = tableEntry(NG);
    if (e[0] != KL[0]) continue;
    if (trimmed(symbolPart(e)) == trimmed(rest)) return NG;
  }
  return 0;
}

// The lattice of the lattice letter of a matched symbol.
Lattice latticeOfLetter(char letter) {
  switch (letter) {
    case 'I': return Lattice::bodyCentred;
    case 'H': return Lattice::rhombohedralOnHexagonalAxes;
    case 'F': return Lattice::faceCentred;
    case 'A': return Lattice::aCentred;
    case 'B': return Lattice::bCentred;
    case 'C': return Lattice::cCentred;
    default: return Lattice::primitive;  // P and R
  }
}

// The lattice that the word A(20) names by the whole part of its magnitude.
Lattice latticeOfWord(float word) {
  const float magnitude = std::trunc(std::fabs(word));
  if (!(magnitude >= 1.0f && magnitude <= 7.0f)) return Lattice::unnamed;
  return latticeOfCode(static_cast<int64_t>(magnitude));
}

// The result of a symbol that no entry matches: "???" and kClassNoMatch.
void failedSymbol(std::string& symbol, OriginClass& MO) {
  symbol = padded("???", kSymbolFieldWidth);
  MO = kClassNoMatch;
}

// Decoding: the space-group text to operators, lattice code, LY and MO.
void decodeSymbol(std::string& symbol, int32_t& LY, CrystalArray& A, OriginClass& MO) {
  if (A.size() < 20) {
    failedSymbol(symbol, MO);
    return;
  }
  const std::string KL = normalisedSymbol(symbol, A(6), A(7));
  const int32_t NG = matchingEntry(KL);
  WorkList w;
  if (NG == 0 || !buildGroup(NG, w) || 12 * w.N + 20 > A.size()) {
    failedSymbol(symbol, MO);
    return;
  }
  for (int32_t i = 1; i <= w.N; ++i) A.setSymOp(i, w.op(i));
  LY = 12 * w.N + 9;
  A(20) = storedLatticeCode(latticeOfLetter(KL[0]));
  MO = kClassOfEntry[static_cast<size_t>(NG - 1)];
}

// A holds whole operator blocks (at most 24) from A(21) to LY+11 and at least one centring
// vector behind them up to LV+2, all inside A and of a size that operators and stored
// centring components can have.
bool reverseLayoutUsable(int32_t LY, int32_t LV, const CrystalArray& A) {
  if (!A.holdsOperators(LY) || symOpCount(LY) > kMaxReverseOperators) return false;
  if (LV < LY + 12 || (LV - LY - 9) % 3 != 0 || LV > A.size() - 2) return false;
  for (int32_t i = 21; i <= LV + 2; ++i)
    if (!(std::fabs(A(i)) <= kWordLimit)) return false;
  return true;
}

// The lattice letter that the operator count, the centring vectors and the cell angles imply.
char latticeLetter(int32_t LY, int32_t LV, const CrystalArray& A) {
  char letter = 'P';
  if (LV == LY + 21) letter = 'F';
  if (LY == 45 || LY == 81) {
    if (std::fabs(A(7) - A(6)) < 2.0f) letter = 'R';
    if (LV == LY + 18) letter = 'H';
  }
  if (LV == LY + 15) {
    letter = 'I';
    if (std::lroundf(2.0f * A(LV)) == 199) letter = 'A';
    if (std::lroundf(2.0f * A(LV + 1)) == 199) letter = 'B';
    if (std::lroundf(2.0f * A(LV + 2)) == 199) letter = 'C';
  }
  return letter;
}

// KW: the smallest of the six-character codes of op under the centring vectors of A from
// LY+12 up to LV; per row a translation letter ("A" + twelfths of the fractional part of the
// translation plus the stored component) and a rotation letter ("M" + R1 + 3 R2 + 9 R3).
std::string operatorCode(const SymOp& op, const CrystalArray& A, int32_t LY, int32_t LV) {
  std::string KW(kCodeWidth, 'Z');
  for (int32_t v = LY + 12; v <= LV; v += 3) {
    std::string KQ(kCodeWidth, ' ');
    for (int i = 1; i <= 3; ++i) {
      const float t = op.T[static_cast<size_t>(i - 1)] + A(v + i - 1);
      const long shift = std::lroundf(12.0f * (t - std::truncf(t)));
      const long turn = std::lroundf(op.r(i, 1)) + 3 * std::lroundf(op.r(i, 2)) +
                        9 * std::lroundf(op.r(i, 3));
      KQ[static_cast<size_t>(2 * i - 2)] = static_cast<char>('A' + shift);
      KQ[static_cast<size_t>(2 * i - 1)] = static_cast<char>('M' + turn);
    }
    if (KQ < KW) KW = KQ;
  }
  return KW;
}

// Inserts a code behind the lattice letter before the first code that is equal or larger;
// false when the text would pass 139 characters.
bool insertCode(std::string& codes, const std::string& code) {
  if (codes.size() + kCodeWidth > kCodeTextWidth) return false;
  size_t pos = 1;
  while (pos < codes.size() && codes.compare(pos, kCodeWidth, code) < 0) pos += kCodeWidth;
  codes.insert(pos, code);
  return true;
}

// The lattice letter and the sorted codes of every operator of w but the identity.
bool codeText(const WorkList& w, char letter, const CrystalArray& A, int32_t LY, int32_t LV,
              std::string& codes) {
  codes.assign(1, letter);
  for (int32_t i = 2; i <= w.N; ++i)
    if (!insertCode(codes, operatorCode(w.op(i), A, LY, LV))) return false;
  return true;
}

// Reverse mode: the symbol of the table entry whose operators have the codes of those in A.
void reverseSymbol(std::string& symbol, int32_t LY, int32_t LV, const CrystalArray& A,
                   OriginClass& MO) {
  if (!reverseLayoutUsable(LY, LV, A)) {
    failedSymbol(symbol, MO);
    return;
  }
  const char letter = latticeLetter(LY, LV, A);
  symbol = padded(std::string{letter} + " 1", kSymbolFieldWidth);
  if (LY == 21) {
    MO = OriginClass::triclinic;
    return;
  }
  WorkList given;
  for (int32_t i = 1; i <= symOpCount(LY); ++i) append(given, A.symOp(i));
  std::string KL;
  if (!codeText(given, letter, A, LY, LV, KL)) {
    failedSymbol(symbol, MO);
    return;
  }
  WorkList w;
  std::string KM;
  for (int32_t NG = 1; NG <= kSpaceGroupEntries; ++NG) {
    const EntryText& e = tableEntry(NG);
    if (e[0] != letter || !buildGroup(NG, w) || !codeText(w, letter, A, LY, LV, KM)) continue;
    if (KM == KL) {
      symbol = padded(std::string{letter} + " " + std::string(symbolPart(e)), kSymbolFieldWidth);
      MO = kClassOfEntry[static_cast<size_t>(NG - 1)];
      return;
    }
  }
  failedSymbol(symbol, MO);
}

}  // namespace

Lattice latticeOfCode(int64_t code) {
  if (code < 1 || code > 7) return Lattice::unnamed;
  return static_cast<Lattice>(code);
}

// The stored text of entry NG, empty outside 1..81.
std::string_view spaceGroupEntry(int32_t NG) {
  if (NG < 1 || NG > kSpaceGroupEntries) return {};
  const EntryText& e = tableEntry(NG);
  return {e.data(), e.size()};
}

// Decoding for a negative LY, the reverse mode otherwise.
void spagnm(std::string& symbol, int32_t& LY, int32_t LV, CrystalArray& A, OriginClass& MO) {
  if (LY < 0) {
    decodeSymbol(symbol, LY, A, MO);
  } else {
    reverseSymbol(symbol, LY, LV, A, MO);
  }
}

// Centring vectors of the lattice behind the operator blocks, each component plus 99.5.
bool mkcent(CrystalArray& A, int32_t LY, int32_t& LV, Words<12>& EP) {
  if (A.size() < 20 || LY < 21) return false;
  const float magnitude = std::fabs(A(20));
  if (!(magnitude < 7.5f)) return false;
  const Lattice lattice = latticeOfCode(std::lroundf(magnitude));
  if (lattice == Lattice::unnamed) return false;
  const CentringSet& set = centringSetOf(lattice);
  if (LY > A.size() - 11 - 3 * set.NCEN) return false;
  EP.w = set.EP;
  LV = LY + 9;
  for (int32_t k = 1; k <= set.NCEN; ++k) {
    LV = LV + 3;
    for (int32_t c = 0; c < 3; ++c) A(LV + c) = EP(3 * k - 2 + c) + kCentringOffset;
  }
  return true;
}

CentringVectors CentringVectors::fromStored(std::vector<Vector> stored) {
  CentringVectors v;
  v.fractions_.reserve(stored.size());
  for (const Vector& s : stored) {
    v.fractions_.push_back(
        {s[0] - kCentringOffset, s[1] - kCentringOffset, s[2] - kCentringOffset});
  }
  v.offset_ = std::move(stored);
  return v;
}

SpaceGroup spaceGroupOf(const CrystalArray& A, int32_t LY, int32_t LV, OriginClass MO) {
  SpaceGroup g;
  g.ops = A.symOps(A.operatorsInside(LY));
  std::vector<CentringVectors::Vector> stored;
  for (int32_t k = 1; k <= A.centringsInside(LY, LV); ++k) stored.push_back(A.centring(LY, k));
  g.centrings = CentringVectors::fromStored(std::move(stored));
  if (A.size() >= 20) g.lattice = latticeOfWord(A(20));
  g.classCode = MO;
  return g;
}

}  // namespace suite
