// The ideal side-chain templates (XH, YH, ZH, KB, KW, HE by entry; IS, JJ by type) and the
// per-type bond and bend geometry DB, DA, DD, DE.
#include <array>

#include "foundation/side_chain.hpp"

namespace suite {
namespace {

using Atom = SideChainTemplate::Atom;

// One template entry as written: position (Å), atom name, residue name, atomic number.
struct RawAtom {
  float x = 0, y = 0, z = 0;
  const char* name = "";
  const char* residue = "";
  float HE = 0;
};

// Template entries 1..90 in entry order; entries that no type uses stay blank.
constexpr std::array<RawAtom, kTemplateEntries> kRawTemplate = {{
    // 1-6 PHE
    {-0.027f, -1.543f, 0.0f, " CG ", "PHE", 6},
    {1.169f, -2.22f, 0.0f, " CD1", "PHE", 6},
    {-1.209f, -2.239f, 0.0f, " CD2", "PHE", 6},
    {1.154f, -3.586f, 0.0f, " CE1", "PHE", 6},
    {-1.214f, -3.604f, 0.0f, " CE2", "PHE", 6},
    {-0.014f, -4.269f, 0.0f, " CZ ", "PHE", 6},
    // 7 unused
    {},
    // 8-14 TYR
    {-0.027f, -1.543f, 0.0f, " CG ", "TYR", 6},
    {1.169f, -2.22f, 0.0f, " CD1", "TYR", 6},
    {-1.209f, -2.239f, 0.0f, " CD2", "TYR", 6},
    {1.154f, -3.586f, 0.0f, " CE1", "TYR", 6},
    {-1.214f, -3.604f, 0.0f, " CE2", "TYR", 6},
    {-0.014f, -4.269f, 0.0f, " CZ ", "TYR", 6},
    // The hydroxyl on the CG-CZ axis at the aromatic C-O single-bond length, 1.376 A from CZ.
    {-0.014f, -5.645f, 0.0f, " OH ", "TYR", 8},
    // 15-17 LEU
    {-0.03f, -1.585f, 0.0f, " CG ", "LEU", 6},
    {1.385f, -2.14f, -0.036f, " CD1", "LEU", 6},
    {-0.78f, -2.121f, 1.222f, " CD2", "LEU", 6},
    // 18-20 ASN
    {0.057f, -1.562f, 0.0f, " CG ", "ASN", 6},
    {1.141f, -2.146f, -0.018f, " OD1", "ASN", 8},
    {-1.103f, -2.208f, -0.016f, " ND2", "ASN", 7},
    // 21-23 ASP
    {0.057f, -1.569f, 0.007f, " CG ", "ASP", 6},
    {1.151f, -2.195f, -0.019f, " OD1", "ASP", 8},
    {-0.996f, -2.221f, 0.023f, " OD2", "ASP", 8},
    // 24-32 TRP
    {-0.013f, -1.552f, -0.022f, " CG ", "TRP", 6},
    {1.075f, -2.378f, -0.032f, " CD1", "TRP", 6},
    {-1.162f, -2.407f, 0.005f, " CD2", "TRP", 6},
    {0.673f, -3.691f, -0.014f, " NE1", "TRP", 7},
    {-0.695f, -3.738f, 0.01f, " CE2", "TRP", 6},
    {-2.544f, -2.185f, 0.023f, " CE3", "TRP", 6},
    {-1.556f, -4.834f, 0.033f, " CZ2", "TRP", 6},
    {-3.395f, -3.274f, 0.047f, " CZ3", "TRP", 6},
    {-2.899f, -4.581f, 0.052f, " CH2", "TRP", 6},
    // 33-37 HIS
    {0.034f, -1.549f, -0.029f, " CG ", "HIS", 6},
    {1.215f, -2.261f, -0.04f, " ND1", "HIS", 7},
    {-0.959f, -2.469f, -0.006f, " CD2", "HIS", 6},
    {0.947f, -3.555f, -0.026f, " CE1", "HIS", 6},
    {-0.364f, -3.709f, -0.005f, " NE2", "HIS", 7},
    // 38-40 ILE
    {0.034f, -1.565f, 0.003f, " CG1", "ILE", 6},
    {-0.826f, 0.488f, -1.156f, " CG2", "ILE", 6},
    {1.436f, -2.127f, -0.029f, " CD1", "ILE", 6},
    // 41-42 THR
    {1.354f, -0.445f, -0.092f, " OG1", "THR", 8},
    {-0.652f, -0.51f, -1.251f, " CG2", "THR", 6},
    // 43-44 VAL
    {1.395f, -0.522f, -0.076f, " CG1", "VAL", 6},
    {-0.706f, -0.487f, 1.285f, " CG2", "VAL", 6},
    // 45 CYS, 46 SER
    {1.65f, -0.699f, -0.131f, " SG ", "CYS", 16},
    {1.324f, -0.467f, -0.094f, " OG ", "SER", 8},
    // 47-50 GLU
    {-0.026f, -1.555f, -0.027f, " CG ", "GLU", 6},
    {1.369f, -2.1522f, -0.043f, " CD ", "GLU", 6},
    {1.099f, -2.122f, -0.009f, " OE1", "GLU", 8},
    {-1.088f, -2.12f, 0.167f, " OE2", "GLU", 8},
    // 51-54 GLN
    {-0.026f, -1.555f, -0.027f, " CG ", "GLN", 6},
    {1.369f, -2.1522f, -0.043f, " CD ", "GLN", 6},
    {1.055f, -2.152f, 0.004f, " OE1", "GLN", 8},
    {-1.187f, -2.105f, 0.189f, " NE2", "GLN", 7},
    // 55-57 MET
    {-0.021f, -1.512f, -0.003f, " CG ", "MET", 6},
    {1.629f, -2.234f, -0.03f, " SD ", "MET", 16},
    {1.728f, -2.193f, -0.003f, " CE ", "MET", 6},
    // 58-59 PRO, first ring pair; 60-61 PRO, second ring pair
    {1.457f, -0.21f, 0.644f, " CG ", "PRO", 6},
    {2.354f, 0.948f, 0.337f, " CD ", "PRO", 6},
    {1.457f, -0.21f, -0.644f, " CG ", "PRO", 6},
    {2.354f, 0.948f, -0.337f, " CD ", "PRO", 6},
    // 62-63 unused
    {}, {},
    // 64-67 LYS
    {-0.016f, -1.484f, -0.004f, " CG ", "LYS", 6},
    {1.39f, -2.058f, -0.033f, " CD ", "LYS", 6},
    {1.374f, -2.05f, -0.067f, " CE ", "LYS", 6},
    {1.354f, -2.026f, 0.013f, " NZ ", "LYS", 7},
    // 68-73 ARG
    {-0.014f, -1.484f, -0.006f, " CG ", "ARG", 6},
    {1.364f, -2.124f, -0.034f, " CD ", "ARG", 6},
    {1.342f, -2.072f, -0.047f, " NE ", "ARG", 7},
    {1.081f, -2.16f, 0.075f, " CZ ", "ARG", 6},
    {2.282f, -1.603f, -0.013f, " NH1", "ARG", 7},
    {0.972f, -3.479f, 0.168f, " NH2", "ARG", 7},
    // 74-76 MSE
    {0.021f, -1.529f, -0.009f, " CG ", "MSE", 6},
    {1.77f, -2.313f, -0.052f, "SE  ", "MSE", 34},
    {1.978f, -2.162f, 0.229f, " CE ", "MSE", 6},
    // 77-90 unused
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
}};

// The template entries with their names as text fields, built once on first use.
const std::array<Atom, kTemplateEntries>& templateEntries() {
  static const std::array<Atom, kTemplateEntries> entries = [] {
    std::array<Atom, kTemplateEntries> out{};
    for (size_t i = 0; i < out.size(); ++i) {
      const RawAtom& r = kRawTemplate[i];
      out[i] = {r.x, r.y, r.z, FixedText<4>(r.name), FixedText<3>(r.residue), r.HE};
    }
    return out;
  }();
  return entries;
}

// First entry IS(t) and atom count JJ(t) of each type.
constexpr std::array<int32_t, kSideChainTypes> kIS = {64, 68, 47, 51, 55, 74, 18, 21, 15, 38,
                                                      33, 1,  8,  24, 45, 46, 41, 43, 58};
constexpr std::array<int32_t, kSideChainTypes> kJJ = {4, 6, 4, 4, 3, 3, 3, 3, 3, 3,
                                                      5, 6, 7, 9, 1, 1, 2, 2, 2};

// CA-CB length of each type, Å.
constexpr std::array<float, kSideChainTypes> kDB = {
    1.5294f, 1.5298f, 1.5296f, 1.5299f, 1.5291f, 1.528f, 1.529f, 1.5299f, 1.5312f, 1.5409f,
    1.53f,   1.499f,  1.5291f, 1.5303f, 1.53f,   1.53f,  1.54f,  1.5402f, 1.5314f};
// Last bend angle of types 1-14, degrees.
constexpr std::array<float, 14> kDA = {114.12f, 114.08f, 114.14f, 114.17f, 114.18f,
                                       113.65f, 112.66f, 112.64f, 116.23f, 110.36f,
                                       113.83f, 114.76f, 113.94f, 114.57f};
// Bend angles of types 1-6, then their shifts.
constexpr std::array<float, 12> kDD = {111.35f, 114.13f, 112.48f, 112.69f, 112.71f, 114.46f,
                                       1.5213f, 1.5196f, 1.5202f, 1.5194f, 1.5201f, 1.52f};
// Bend angles of types 1-2, then their shifts.
constexpr std::array<float, 4> kDE = {111.38f, 114.11f, 1.52f, 1.5204f};

// Element i (1-based) of a fixed table, zero outside it.
template <typename T, size_t N>
T at1(const std::array<T, N>& table, int32_t i) {
  if (i < 1 || i > static_cast<int32_t>(N)) return T{};
  return table[static_cast<size_t>(i - 1)];
}

}  // namespace

// Template entry e.
const SideChainTemplate::Atom& SideChainTemplate::entry(int32_t e) {
  static const Atom kNone{};
  if (e < 1 || e > kTemplateEntries) return kNone;
  return templateEntries()[static_cast<size_t>(e - 1)];
}

// First template entry of type t.
int32_t SideChainTemplate::IS(int32_t t) { return at1(kIS, t); }
// Side-chain atom count of type t.
int32_t SideChainTemplate::JJ(int32_t t) { return at1(kJJ, t); }
// CA-CB placement length of type t.
float SideChainTemplate::DB(int32_t t) { return at1(kDB, t); }
// Last bend angle of type t.
float SideChainTemplate::DA(int32_t t) { return at1(kDA, t); }
// Middle bend angle (1..6) or shift (7..12).
float SideChainTemplate::DD(int32_t i) { return at1(kDD, i); }
// First bend angle (1..2) or shift (3..4).
float SideChainTemplate::DE(int32_t i) { return at1(kDE, i); }

}  // namespace suite
