#include "mirtane/phifile.hpp"

#include <gtest/gtest.h>

namespace mirtane {
namespace {

TEST(MirtanePhifile, RecordColumns) {
  EXPECT_EQ(phiRecord(1, -2, 3, 123.456f, 0.70711f, 271.25f), "   1  -2   3   123.46  0.7071   271.3");
  EXPECT_EQ(phiRecord(-1000, 0, 12, 0.0f, 1.0f, 0.0f), "****   0  12     0.00  1.0000     0.0");
  EXPECT_EQ(phiRecord(0, 0, 0, 1.0e7f, 0.0f, 359.96f), "   0   0   0*********  0.0000   360.0");
  EXPECT_EQ(phiRecord(0, 0, 0, 1.0f, 0.0f, 0.0f).size(), 37u);
}

TEST(MirtanePhifile, NameCarriesTheFinalSeed) {
  EXPECT_EQ(phifileName("name", 0), "name_0.phi");
  EXPECT_EQ(phifileName("dir/x", 12), "dir/x_12.phi");
}

}  // namespace
}  // namespace mirtane
