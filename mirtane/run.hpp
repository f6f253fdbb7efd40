// The data of one mirtane run, owned by the main procedure and passed to each phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/printer.hpp"
#include "foundation/space_group.hpp"
#include "foundation/text_input.hpp"
#include "foundation/unit_cell.hpp"
#include "mirtane/cluster_phases.hpp"
#include "mirtane/cpu_time.hpp"
#include "mirtane/fft_origin_search.hpp"
#include "mirtane/phase_sets.hpp"
#include "mirtane/reflection_list.hpp"
#include "mirtane/switches.hpp"

namespace mirtane {

// The start of a run: CPU-time accounting opened and the validated settings.
struct RunStart {
  CpuTimes tims;
  Settings settings;
};

struct Run {
  explicit Run(const RunStart& start) : tims(start.tims), settings(start.settings) {
    group.classCode = suite::OriginClass::originFixed;
  }

  suite::Printer out{stdout};
  CpuTimes tims;
  const Settings settings;
  // Cell and space group of the pdafile (class originFixed until then), built once by
  // readCrystal.
  suite::UnitCell cell;
  suite::SpaceGroup group;
  bool haveListfile = false;  // name.ls opened (opnlst)
  // -f, or no listfile: every set is compared with the known phases of name.fcf, in one cycle,
  // and no phifile is written.
  bool compareMode() const { return settings.compareWithFcf || !haveListfile; }
  // The listfile's lines, read once by opnlst (without a listfile: the one name stem.phs).
  std::vector<std::string> listfileLines;
  suite::TextInput pdafile;
  int32_t NF = 0;                 // phase sets read (rdphs)
  ReferenceList ref;
  SortWork sortWork;              // work storage of the list sorts, kept for the run
  PhaseSets phaseSets;            // per set: listing correlation, last search, file; the order
  PhaseSetTable setsOnReference;  // every set's figures of merit and phases on the reference
  ClusterPhases cluster;          // the merged phases of the cycles, which wrphi writes
  FftGrid fft;                   // grid of the FFT origin searches
  FftSearchState fftState;       // what sxosfft keeps from call to call
  FftSearchState fftccState;     // what sxosfftcc keeps from call to call
};

}  // namespace mirtane
