// The rotamer library: the chi-angle table CI, laid out in blocks from JS(t) on.
#include <array>

#include "foundation/residue_codes.hpp"
#include "foundation/side_chain.hpp"

namespace suite {
namespace {

using Chi = std::array<float, 4>;
constexpr float X = kNoChi;

// First element JS(t) and number of rotamers of each type's block.
constexpr std::array<int32_t, kSideChainTypes> kJS = {341, 405, 317, 277, 13,  13,  249,
                                                      297, 53,  73,  121, 153, 153, 185,
                                                      213, 225, 237, 41,  113};
constexpr std::array<int32_t, kSideChainTypes> kCount = {2, 2, 6, 5, 7, 7, 7, 5, 5, 5,
                                                         8, 4, 4, 7, 3, 3, 3, 3, 2};

// The rotamers of each type in block order (MSE and TYR repeat MET's and PHE's block).
constexpr Chi kLYS[] = {{-67, 180, 180, 180}, {-177, 180, 180, 180}};
constexpr Chi kARG[] = {{-67, 180, 180, 180}, {-67, 180, 180, -85}};
constexpr Chi kGLU[] = {{-67, 180, -25, X}, {-177, 180, 0, X}, {-65, -65, -40, X},
                        {-177, 65, 10, X},  {-65, 85, 0, X},   {62, 180, -20, X}};
constexpr Chi kGLN[] = {{-67, 180, -25, X}, {-177, 180, 0, X}, {-65, -65, -40, X},
                        {-177, 65, 60, X},  {62, 180, 20, X}};
constexpr Chi kMET[] = {{-65, -65, -70, X},  {-67, 180, -75, X},   {62, 180, -75, X},
                        {-177, 65, 75, X},   {-177, 180, -75, X},  {-67, 180, 75, X},
                        {-67, 180, 180, X}};
constexpr Chi kASN[] = {{-65, -20, X, X}, {-177, 30, X, X}, {-174, -20, X, X}, {62, 30, X, X},
                        {-65, -75, X, X}, {62, -10, X, X},  {-65, 120, X, X}};
constexpr Chi kASP[] = {{-70, -15, X, X}, {-177, 0, X, X}, {62, -10, X, X}, {62, 30, X, X},
                        {-177, 65, X, X}};
constexpr Chi kLEU[] = {{-65, 175, X, X}, {-177, 65, X, X}, {62, 80, X, X}, {-172, 145, X, X},
                        {-85, 65, X, X}};
constexpr Chi kILE[] = {{-65, 170, X, X}, {-177, 66, X, X}, {62, 170, X, X}, {-177, 165, X, X},
                        {-57, -60, X, X}};
constexpr Chi kHIS[] = {{-65, -70, X, X}, {-177, 60, X, X},  {-65, 80, X, X},
                        {-177, -80, X, X}, {62, -75, X, X},  {-65, 165, X, X},
                        {-177, -165, X, X}, {62, 80, X, X}};
constexpr Chi kPHE[] = {{-65, -85, X, X}, {-177, 80, X, X}, {62, 90, X, X}, {-65, -30, X, X}};
constexpr Chi kTRP[] = {{-65, 95, X, X},  {-177, 90, X, X}, {-177, -105, X, X}, {62, -90, X, X},
                        {-65, -5, X, X},  {62, 90, X, X},   {-65, -90, X, X}};
constexpr Chi kCYS[] = {{-65, X, X, X}, {-177, X, X, X}, {62, X, X, X}};
constexpr Chi kSER[] = {{-65, X, X, X}, {62, X, X, X}, {-177, X, X, X}};
constexpr Chi kTHR[] = {{-65, X, X, X}, {62, X, X, X}, {-175, X, X, X}};
constexpr Chi kVAL[] = {{175, X, X, X}, {-60, X, X, X}, {63, X, X, X}};
constexpr Chi kPRO[] = {{-30, X, X, X}, {30, X, X, X}};

// Copies one type's rotamers into CI from element JS(t) on.
template <size_t N>
constexpr void placeBlock(std::array<float, kRotamerWords>& ci, int32_t type,
                          const Chi (&block)[N]) {
  size_t at = static_cast<size_t>(kJS[static_cast<size_t>(type - 1)] - 1);
  for (const Chi& chi : block)
    for (float angle : chi) ci[at++] = angle;
}

// CI with every block in place; the elements outside the blocks stay zero and are never read.
constexpr std::array<float, kRotamerWords> buildCI() {
  std::array<float, kRotamerWords> ci{};
  placeBlock(ci, residue::LYS, kLYS);
  placeBlock(ci, residue::ARG, kARG);
  placeBlock(ci, residue::GLU, kGLU);
  placeBlock(ci, residue::GLN, kGLN);
  placeBlock(ci, residue::MET, kMET);
  placeBlock(ci, residue::ASN, kASN);
  placeBlock(ci, residue::ASP, kASP);
  placeBlock(ci, residue::LEU, kLEU);
  placeBlock(ci, residue::ILE, kILE);
  placeBlock(ci, residue::HIS, kHIS);
  placeBlock(ci, residue::PHE, kPHE);
  placeBlock(ci, residue::TRP, kTRP);
  placeBlock(ci, residue::CYS, kCYS);
  placeBlock(ci, residue::SER, kSER);
  placeBlock(ci, residue::THR, kTHR);
  placeBlock(ci, residue::VAL, kVAL);
  placeBlock(ci, residue::PRO, kPRO);
  return ci;
}

constexpr std::array<float, kRotamerWords> kCI = buildCI();

// True for the types 1..19 that have a rotamer block.
bool isSideChainType(int32_t t) { return t >= 1 && t <= kSideChainTypes; }

}  // namespace

// Element i of the chi-angle table.
float RotamerLibrary::CI(int32_t i) {
  if (i < 1 || i > kRotamerWords) return 0.0f;
  return kCI[static_cast<size_t>(i - 1)];
}

// First CI element of type t's block.
int32_t RotamerLibrary::JS(int32_t t) {
  return isSideChainType(t) ? kJS[static_cast<size_t>(t - 1)] : 0;
}

// Number of rotamers in type t's block.
int32_t RotamerLibrary::count(int32_t t) {
  return isSideChainType(t) ? kCount[static_cast<size_t>(t - 1)] : 0;
}

// The chi angles of rotamer k (1-based) of type t.
std::array<float, 4> RotamerLibrary::rotamer(int32_t t, int32_t k) {
  if (k < 1 || k > count(t)) return {kNoChi, kNoChi, kNoChi, kNoChi};
  const int32_t p = JS(t) + 4 * (k - 1);
  return {CI(p), CI(p + 1), CI(p + 2), CI(p + 3)};
}

}  // namespace suite
