#include "mirtane/cpu_time.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mirtane {
namespace {

TEST(MirtaneCpuTime, BooksTheTimeOfTheOpenCategory) {
  CpuTimes t;
  sxto(t, 0, 1.0f);  // cleared, no category open
  sxto(t, 1, 2.0f);  // opens category 1; nothing booked yet
  EXPECT_EQ(t.TSUM(1), 0.0f);
  sxto(t, 1, 5.5f);
  EXPECT_NEAR(t.TSUM(1), 3.5f, 0.01f);
  EXPECT_EQ(t.TSUM(2), 0.0f);
  EXPECT_EQ(t.ICUR, 1);
}

TEST(MirtaneCpuTime, AClockThatWentBackFarIsTakenAsADay) {
  CpuTimes t;
  sxto(t, 0, 0.0f);
  sxto(t, 1, 100.0f);
  sxto(t, 1, 99.0f);  // back by one second: booked unchanged
  EXPECT_NEAR(t.TSUM(1), -1.0f, 0.01f);
  sxto(t, 1, 10.0f);  // back by 89 seconds: a day has passed
  EXPECT_NEAR(t.TSUM(1), -1.0f + 86400.0f - 89.0f, 0.02f);
}

TEST(MirtaneCpuTime, ClearingStartsAfresh) {
  CpuTimes t;
  sxto(t, 1, 0.0f);
  sxto(t, 1, 7.0f);
  sxto(t, 0, 8.0f);
  EXPECT_EQ(t.TSUM(1), 0.0f);
  EXPECT_EQ(t.ICUR, 0);
}

TEST(MirtaneCpuTime, ReportBlock) {
  CpuTimes t;
  t.TSUM(1) = 12.34f;
  std::string printed;
  suite::Printer out(&printed);
  printCpuTimes(t, out);
  EXPECT_EQ(printed, "\n " + std::string(78, '=') + "\n\n       CPU times required in seconds\n       " +
                         std::string(29, '-') + "\n        12.3 - Total time\n         0.0 - time for something\n\n");
}

}  // namespace
}  // namespace mirtane
