// The data of one mirtane run, owned by the main procedure and passed to each phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/crystal.hpp"
#include "foundation/printer.hpp"
#include "foundation/text_input.hpp"
#include "mirtane/cpu_time.hpp"
#include "mirtane/fft_origin_search.hpp"
#include "mirtane/phase_sets.hpp"
#include "mirtane/reflection_list.hpp"
#include "mirtane/switches.hpp"

namespace mirtane {

struct Run {
  suite::Printer out{stdout};
  CpuTimes tims;
  Settings settings;
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;  // first word of the last SymOp block
  int32_t MO = 0;   // space-group class code
  bool haveListfile = false;
  // The listfile's lines, read once by opnlst (without a listfile: the one name stem.phs).
  std::vector<std::string> listfileLines;
  suite::TextInput pdafile;
  int32_t NF = 0;   // phase sets: counted in the listfile, then read
  ReferenceList ref;
  SetList set;
  SortWork sortWork;  // work storage of the list sorts, kept for the run
  PhaseSetStats stats;
  PhaseSetTable table;
  FftGrid fft;                   // grid of the FFT origin searches
  FftSearchState fftState;       // what sxosfft keeps from call to call
  FftSearchState fftccState;     // what sxosfftcc keeps from call to call
};

}  // namespace mirtane
