// CPU-time accounting by category, and the CPU-time report that ends a cluster run.
#pragma once

#include <cstdint>

#include "foundation/printer.hpp"
#include "foundation/words.hpp"

namespace mirtane {

// tims: CPU seconds booked per category 1..10, the CPU time at the previous switch, and the
// current category (0 = none).
struct CpuTimes {
  suite::Words<10> TSUM;
  float TLAST = 0.0f;
  int32_t ICUR = 0;
};

// The process's CPU time in seconds, all threads together.
float processCpuSeconds();

// sxto: books the CPU time T since the previous call to the current category and makes ICAT
// current; ICAT below 1 first clears the accounts. A clock that went back by more than two
// seconds is taken as having passed a day.
void sxto(CpuTimes& tims, int32_t ICAT, float T);

// The CPU-time block: total time and the never-opened category 2.
void printCpuTimes(const CpuTimes& tims, suite::Printer& out);

}  // namespace mirtane
