/*
 * Builds the fixed symbol table of the 94 elements and finds the atomic number of a symbol by
 * searching it.
 */
#include "foundation/elements.hpp"

#include <string_view>

namespace suite {

int32_t ElementTable::atomicNumber(const ElementSymbol& KB) const {
  // Whole-field comparison: a carbon given as "C " with a trailing blank is not " C" and yields 0.
  for (int32_t Z = 1; Z <= kElementCount; ++Z)
    if ((*this)(Z) == KB) return Z;
  return 0;
}

ElementTable elementTable() {
  // Position i in this list is atomic number i + 1, so the order fixes every number the lookup
  // returns.
  static constexpr std::array<std::string_view, kElementCount> kSymbols = {
      " H", "HE", "LI", "BE", " B", " C", " N", " O", " F", "NE",  //  1-10
      "NA", "MG", "AL", "SI", " P", " S", "CL", "AR", " K", "CA",  // 11-20
      "SC", "TI", " V", "CR", "MN", "FE", "CO", "NI", "CU", "ZN",  // 21-30
      "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", " Y", "ZR",  // 31-40
      "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN",  // 41-50
      "SB", "TE", " I", "XE", "CS", "BA", "LA", "CE", "PR", "ND",  // 51-60
      "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB",  // 61-70
      "LU", "HF", "TA", " W", "RE", "OS", "IR", "PT", "AU", "HG",  // 71-80
      "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH",  // 81-90
      "PA", " U", "NP", "PU"};                                     // 91-94
  ElementTable KE;
  for (size_t i = 0; i < kSymbols.size(); ++i) KE.symbols[i].assign(kSymbols[i]);
  return KE;
}

}  // namespace suite
