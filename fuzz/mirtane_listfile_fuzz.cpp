// Fuzz target: a whole input pass of a cluster run (opnlst, rdcrys, rdphs) on a scratch folder.
// The input is split at NUL bytes into the listfile name.ls, then fam_01.phs, fam_01.lst,
// fam_02.phs and fam_02.lst (missing parts are missing files); "@" in the listfile stands for
// the folder, so "@/fam_01.phs" names the first phase file. The pdafile is fixed:
// P 21 21 21, the resolution limit 2 Å.
#include <array>
#include <cstdlib>
#include <cmath>
#include <filesystem>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/mirtane_fuzz.hpp"
#include "mirtane/phase_input.hpp"
#include "mirtane/steps.hpp"

namespace {

constexpr std::array<const char*, 4> kPartNames = {"fam_01.phs", "fam_01.lst", "fam_02.phs",
                                                   "fam_02.lst"};

std::string withFolder(const std::string& listfile, const std::string& folder) {
  std::string text;
  for (const char c : listfile) {
    if (c == '@') text += folder;
    else text += c;
  }
  return text;
}

// Lays out the folder for one input.
void writeFolder(const fuzz::ScratchFolder& folder, const std::vector<std::string>& parts) {
  static bool pdafileWritten = false;
  if (!pdafileWritten) {
    folder.write("fam.pda", "CRYST1   40.000   50.000   60.000  90.00  90.00  90.00 P 21 21 21\n");
    pdafileWritten = true;
  }
  folder.write("fam.ls", parts.empty() ? std::string() : withFolder(parts[0], folder.path()));
  for (size_t i = 0; i < kPartNames.size(); ++i) {
    const std::string name = kPartNames[i];
    if (i + 1 < parts.size()) {
      folder.write(name, parts[i + 1]);
    } else {
      std::error_code ignored;
      std::filesystem::remove(folder.path() + "/" + name, ignored);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchFolder folder;
  static const int threads = ::setenv("SUITE_THREADS", "2", 0);  // the batch read, on 2 threads
  (void)threads;
  const std::vector<std::string> parts = fuzz::split(fuzz::asText(data, size), '\0');
  if (parts.size() > 1 + kPartNames.size()) return 0;
  writeFolder(folder, parts);

  mirtane::RunStart start;
  start.settings.stem = folder.path() + "/fam";
  start.settings.largestS2 = 0.0625f;
  mirtane::Run run(start);
  std::string printed;
  run.out = suite::Printer(&printed);
  const auto end = fuzz::untilRunEnd([&] {
    mirtane::opnlst(run);
    mirtane::readCrystal(run);
    FUZZ_CHECK(run.haveListfile && run.group.operatorCount() == 4);
    mirtane::rdphs(run);
  });
  if (end) {
    FUZZ_CHECK(*end == suite::kStatusFailure);
    return 0;
  }
  FUZZ_CHECK(run.NF >= 1 && run.NF <= run.phaseSets.capacity());
  FUZZ_CHECK(run.ref.NREF >= 1 && run.ref.NREF <= mirtane::LD);
  FUZZ_CHECK(run.setsOnReference.NREF == run.ref.NREF);
  for (int32_t I = 1; I <= run.NF; ++I)
    FUZZ_CHECK(std::isfinite(run.phaseSets.set(I).listingCorrelation));
  return 0;
}
