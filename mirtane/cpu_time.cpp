/*
 * Reads the process CPU clock, books the time between category switches into per-category sums,
 * and prints the total from those sums. sxto must be called at each switch with the current clock;
 * only time spent while a category was current is booked.
 */
#include "mirtane/cpu_time.hpp"

#include <ctime>
#include <string>

#include "foundation/record_io.hpp"

namespace mirtane {

float processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<float>(static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec));
}

void sxto(CpuTimes& tims, int32_t ICAT, float T) {
  constexpr float kDay = 86400.0f;
  if (ICAT < 1) tims = CpuTimes{};
  // Worked example: TLAST 86399 and T 1 give DT = -86398 once the day is added back, and the loop
  // lifts it to 2.
  float DT = (T - kDay) - tims.TLAST;
  tims.TLAST = T;
  if (tims.ICUR != 0) {
    DT += kDay;
    while (DT < -2.0f) DT += kDay;
    // Categories outside 1..10 are tracked as current but never booked.
    if (tims.ICUR > 0 && tims.ICUR <= 10) tims.TSUM(tims.ICUR) += DT;
  }
  tims.ICUR = ICAT;
}

void printCpuTimes(const CpuTimes& tims, suite::Printer& out) {
  out.blank();
  out.line(std::string(1, ' ').append(78, '='));
  out.blank();
  out.line("       CPU times required in seconds");
  out.line(std::string(7, ' ').append(29, '-'));
  out.line(suite::formatFixed(tims.TSUM(1), 12, 1) + " - Total time");
  out.line(suite::formatFixed(tims.TSUM(2), 12, 1) + " - time for something");
  out.blank();
}

}  // namespace mirtane
