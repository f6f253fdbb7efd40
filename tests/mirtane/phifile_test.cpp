/*
 * Tests phiRecord's fixed-width text record, the seed-suffixed name from phifileName, and wrphi,
 * which writes the cluster figures of merit and phases onto the reference list. wrphi writes a
 * file only when a listfile was read and fcf compare mode is off.
 */
#include "mirtane/phifile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace mirtane {
namespace {

TEST(MirtanePhifile, RecordColumns) {
  // Columns are 4, 4, 4, 9, 8 and 8 wide, 37 in all. Here 123.456 rounds to 123.46, 0.70711 to
  // 0.7071 and 271.25 to 271.3.
  EXPECT_EQ(phiRecord(1, -2, 3, 123.456f, 0.70711f, 271.25f), "   1  -2   3   123.46  0.7071   271.3");
  // -1000 needs five characters, so its four-wide h column fills with asterisks.
  EXPECT_EQ(phiRecord(-1000, 0, 12, 0.0f, 1.0f, 0.0f), "****   0  12     0.00  1.0000     0.0");
  // 1.0e7 overflows the nine-wide amplitude field. 359.96 rounds up to 360.0 and is not wrapped to
  // 0.
  EXPECT_EQ(phiRecord(0, 0, 0, 1.0e7f, 0.0f, 359.96f), "   0   0   0*********  0.0000   360.0");
  EXPECT_EQ(phiRecord(0, 0, 0, 1.0f, 0.0f, 0.0f).size(), 37u);
}

TEST(MirtanePhifile, NameCarriesTheFinalSeed) {
  EXPECT_EQ(phifileName("name", 0), "name_0.phi");
  EXPECT_EQ(phifileName("dir/x", 12), "dir/x_12.phi");
}

// wrphi writes each reference reflection's indices and amplitude with the cluster figure of
// merit and phase, in reference order; compare mode writes no file. The records are written
// out by hand.
TEST(MirtanePhifile, WritesTheClusterPhasesOnTheReferenceList) {
  struct Case {
    bool listfile, compareWithFcf;
    Phifile expected;
  };
  // Without a listfile wrphi reports noneInCompareMode, just as it does with compare mode on.
  const Case cases[] = {{true, false, Phifile::written},
                        {true, true, Phifile::noneInCompareMode},
                        {false, false, Phifile::noneInCompareMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.listfile << c.compareWithFcf);
    const testing_support::ScratchFolder folder;
    RunStart start;
    start.settings.stem = (folder / "name").string();
    start.settings.compareWithFcf = c.compareWithFcf;
    mirtane::Run run(start);
    std::string printed;
    run.out = suite::Printer(&printed);
    run.haveListfile = c.listfile;
    run.ref.h = {1, -2};
    run.ref.k = {0, 3};
    run.ref.l = {4, 5};
    run.ref.resize(2);
    run.ref.amplitude = {12.5f, 300.0f};
    run.ref.phase = {1.0f, 2.0f};  // the reference phases are not written
    run.cluster.reset(2);
    run.cluster.figureOfMerit = {0.25f, 1.0f};
    run.cluster.phase = {90.0f, 359.5f};
    // The seed 3 passed here names the file name_3.phi.
    EXPECT_EQ(wrphi(run, 3), c.expected);
    if (c.expected == Phifile::written) {
      EXPECT_EQ(folder.read("name_3.phi"), "   1   0   4    12.50  0.2500    90.0\n"
                                           "  -2   3   5   300.00  1.0000   359.5\n");
      EXPECT_NE(printed.find("     2 cluster phases written to "), std::string::npos);
    } else {
      EXPECT_FALSE(folder.exists("name_3.phi"));
    }
  }
}

}  // namespace
}  // namespace mirtane
