// Whole mirtane runs on generated phase-set families, against reviewed expected output and
// against the true phases the families were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/program_runner.hpp"

namespace {

using clitest::readFile;
using clitest::runProgram;
using clitest::ScratchFolder;

const std::string kMirtane = MIRTANE_PATH;
const std::filesystem::path kFamilies = std::filesystem::path(TEST_DATA_DIR) / "mirtane";

// A family copied into a scratch folder.
void copyFamily(const std::string& family, const ScratchFolder& f) {
  for (const auto& e : std::filesystem::directory_iterator(kFamilies / family))
    f.copyIn(e.path(), e.path().filename().string());
}

// The run's standard output with its status, the CPU seconds (which vary) masked.
std::string normalised(const clitest::ProgramResult& r) {
  std::string out = r.out;
  const size_t label = out.find(" - Total time\n");
  if (label != std::string::npos && label >= 12) out.replace(label - 12, 12, "         T.T");
  return out + "status " + std::to_string(r.status) + "\n";
}

struct RunCase {
  const char* name;
  const char* family;
  std::vector<std::string> switches;
  const char* phifile;  // "" in compare mode
};

const RunCase kRuns[] = {
    {"p212121_default", "p212121", {}, "fam_0.phi"},
    {"p212121_seed_e", "p212121", {"-s1", "-e", "-t60"}, "fam_1.phi"},
    {"p212121_compare", "p212121", {"-f"}, ""},
    {"p1_default", "p1", {"-c2"}, "fam_0.phi"},
    {"p1_fft", "p1", {"-o"}, "fam_0.phi"},
    {"p1_fft_cc", "p1", {"-k", "-c2"}, "fam_0.phi"},
};

// The run of a case in the folder holding its family, under the NAME=VALUE settings of
// `environment`.
clitest::ProgramResult runCase(const RunCase& c, const ScratchFolder& f,
                               const std::vector<std::string>& environment = {}) {
  std::vector<std::string> args = {"fam"};
  args.insert(args.end(), c.switches.begin(), c.switches.end());
  return runProgram(kMirtane, args, f.path(), environment);
}

// The normalised output and the phifile (none in compare mode) of a case run on a fresh copy of
// its family, changed by `prepare` first, under the NAME=VALUE settings of `environment`.
std::string outputAndPhifile(const RunCase& c, const std::vector<std::string>& environment = {},
                             const std::function<void(const ScratchFolder&)>& prepare = {}) {
  ScratchFolder f;
  copyFamily(c.family, f);
  if (prepare) prepare(f);
  const std::string out = normalised(runCase(c, f, environment));
  return out + (*c.phifile != '\0' ? f.read(c.phifile) : "");
}

TEST(MirtaneRuns, OutputAndPhifileAsReviewed) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    ScratchFolder f;
    copyFamily(c.family, f);
    const auto r = runCase(c, f);
    const std::filesystem::path expected = kFamilies / "expected";
    EXPECT_EQ(normalised(r), readFile(expected / (std::string(c.name) + ".out")));
    if (*c.phifile != '\0') {
      EXPECT_EQ(f.read(c.phifile), readFile(expected / (std::string(c.name) + ".phi")));
    } else {
      EXPECT_FALSE(std::filesystem::exists(f / "fam_0.phi"));
    }
  }
}

TEST(MirtaneRuns, ResultsIdenticalWhateverTheThreadCount) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputAndPhifile(c, {"SUITE_THREADS=1"}), outputAndPhifile(c, {"SUITE_THREADS=5"}));
  }
}

using Hkl = std::tuple<int, int, int>;

// h k l -> (phase, weight) from the fcffile (true phases) or a phifile (cluster phases, FOM).
std::map<Hkl, std::pair<float, float>> phases(const std::string& text, bool fcf) {
  std::map<Hkl, std::pair<float, float>> m;
  std::istringstream in(text.substr(fcf ? text.find("_refln_phase_calc") + 18 : 0));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int h, k, ll;
    float a, b, c, d;
    if (fcf ? !(l >> h >> k >> ll >> a >> b >> c >> d) : !(l >> h >> k >> ll >> a >> b >> c)) continue;
    m[{h, k, ll}] = fcf ? std::make_pair(d, 1.0f) : std::make_pair(c, b);
  }
  return m;
}

// The merged cluster phases lie closer to the true phases than the noisiest member set: the
// FOM-weighted mean difference over the general reflections (whose phases no symmetry
// restricts, so the listed phase is the structure's own).
TEST(MirtaneRuns, ClusterPhasesApproachTheTruePhases) {
  for (const char* family : {"p212121", "p1"}) {
    SCOPED_TRACE(family);
    ScratchFolder f;
    copyFamily(family, f);
    const auto r = runProgram(kMirtane, {"fam"}, f.path());
    ASSERT_EQ(r.status, 0);
    const auto truth = phases(f.read("fam.fcf"), true);
    const auto cluster = phases(f.read("fam_0.phi"), false);
    double sum = 0, weights = 0;
    for (const auto& [hkl, pw] : cluster) {
      const auto [h, k, l] = hkl;
      if (h == 0 || k == 0 || l == 0) continue;
      const auto t = truth.find(hkl);
      ASSERT_NE(t, truth.end());
      sum += pw.second * std::fabs(std::remainder(pw.first - t->second.first, 360.0));
      weights += pw.second;
    }
    ASSERT_GT(weights, 0.0);
    EXPECT_LT(sum / weights, 20.0);  // members carry 20-50 degrees of noise
  }
}

// The generated sets were moved by known origin shifts; cycle 1 lists each set's shift, which
// must equal the applied one modulo whole cells.
TEST(MirtaneRuns, FirstCycleFindsTheAppliedShifts) {
  struct Shift { const char* file; float x, y, z; };
  const std::pair<const char*, std::vector<Shift>> cases[] = {
      {"p212121", {{"fam_02.phs", 0.5f, 0.0f, 0.5f}, {"fam_03.phs", 0.0f, 0.5f, 0.5f},
                   {"fam_04.phs", 0.5f, 0.5f, 0.5f}}},
      {"p1", {{"fam_02.phs", 0.31f, 0.77f, 0.13f}, {"fam_03.phs", 0.6f, 0.1f, 0.85f}}},
  };
  for (const auto& [family, shifts] : cases) {
    for (const char* search : {"-c1", "-o"}) {
      SCOPED_TRACE(std::string(family) + " " + search);
      ScratchFolder f;
      copyFamily(family, f);
      const auto r = runProgram(kMirtane, {"fam", search}, f.path());
      ASSERT_EQ(r.status, 0);
      for (const Shift& s : shifts) {
        const size_t end = r.out.find(std::string("   ") + s.file + "\n");
        ASSERT_NE(end, std::string::npos) << s.file;
        std::istringstream row(r.out.substr(end - 21, 21));
        float x, y, z;
        row >> x >> y >> z;
        EXPECT_NEAR(std::remainder(x - s.x, 1.0f), 0.0f, 0.01f) << s.file;
        EXPECT_NEAR(std::remainder(y - s.y, 1.0f), 0.0f, 0.01f) << s.file;
        EXPECT_NEAR(std::remainder(z - s.z, 1.0f), 0.0f, 0.01f) << s.file;
      }
    }
  }
}

// ---- phases written -180..180 ------------------------------------------------------------

// A phase as the same angle in -180..180, written with as many decimals as `phase` has.
std::string fromMinus180(const std::string& phase) {
  const size_t point = phase.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(phase.size() - point - 1);
  double value = std::stod(phase);
  if (value > 180.0) value -= 360.0;
  std::ostringstream out;
  out << std::fixed << std::setprecision(decimals) << value;
  return out.str();
}

// The text with the last number of every reflection record (a line of six or more numbers, as
// in phase files and the fcf's loop) written -180..180; `negatives` counts the phases so
// rewritten.
std::string writtenFromMinus180(const std::string& text, int& negatives) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> items;
    for (std::string item; fields >> item;) items.push_back(item);
    const bool record = items.size() >= 6 && std::all_of(items.begin(), items.end(), [](const std::string& i) {
      return i.find_first_not_of("0123456789.-") == std::string::npos;
    });
    if (record && std::stod(items.back()) > 180.0) {
      ++negatives;
      line = line.substr(0, line.rfind(items.back())) + fromMinus180(items.back());
    }
    out += line + "\n";
  }
  return out;
}

// Every phase and fcf file of the family in the folder rewritten -180..180.
void writeFamilyFromMinus180(const ScratchFolder& f) {
  int negatives = 0;
  for (const auto& e : std::filesystem::directory_iterator(f.path())) {
    const std::string ext = e.path().extension().string();
    if (ext != ".phs" && ext != ".fcf") continue;
    const std::string name = e.path().filename().string();
    f.write(name, writtenFromMinus180(f.read(name), negatives));
  }
  ASSERT_GT(negatives, 100);
}

// Real fcf files and phases from MTZ files are written -180..180: a family so written runs as
// the one written 0..360, in cluster mode (direct and FFT searches) and in compare mode.
TEST(MirtaneRuns, PhasesWrittenFromMinus180GiveTheSameRun) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputAndPhifile(c), outputAndPhifile(c, {}, writeFamilyFromMinus180));
  }
}

// The wMPD of every set in the table of cycle 1, by file name.
std::map<std::string, float> firstCycleWmpd(const std::string& out) {
  std::map<std::string, float> wmpd;
  const size_t table = out.find("Cluster analysis cycle   1");
  if (table == std::string::npos) return wmpd;
  std::istringstream in(out.substr(table));
  std::string line;
  while (std::getline(in, line) && line.find("wMPD") == std::string::npos) continue;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int position;
    float cc, mpd;
    std::string file;
    if (!(row >> position >> cc >> mpd)) break;
    for (std::string item; row >> item;) file = item;
    wmpd[file] = mpd;
  }
  return wmpd;
}

// A phase set scores wMPD 0.0 against the same set written -180..180: in cluster mode a set
// and its copy so written, in compare mode an fcf so written and its own phases written 0..360.
TEST(MirtaneRuns, ASetAgainstItselfWrittenTheOtherWayScoresZero) {
  int negatives = 0;
  {
    ScratchFolder f;
    copyFamily("p212121", f);
    f.write("minus_01.phs", writtenFromMinus180(f.read("fam_01.phs"), negatives));
    f.write("minus_01.lst", f.read("fam_01.lst"));
    f.write("fam.ls", "fam_01.phs\nminus_01.phs\n");
    const auto r = runProgram(kMirtane, {"fam", "-c1"}, f.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(firstCycleWmpd(r.out), (std::map<std::string, float>{{"fam_01.phs", 0.0f},
                                                                    {"minus_01.phs", 0.0f}}));
  }
  {
    ScratchFolder f;
    copyFamily("p212121", f);
    std::filesystem::remove(f / "fam.ls");
    std::ostringstream phs;
    for (const auto& [hkl, pw] : phases(f.read("fam.fcf"), true)) {
      const auto [h, k, l] = hkl;
      phs << h << " " << k << " " << l << " 10.0 1.0 " << pw.first << "\n";
    }
    f.write("fam.phs", phs.str());
    f.write("fam.fcf", writtenFromMinus180(f.read("fam.fcf"), negatives));
    const auto r = runProgram(kMirtane, {"fam", "-f"}, f.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(firstCycleWmpd(r.out), (std::map<std::string, float>{{"fam.phs", 0.0f}}));
  }
  EXPECT_GT(negatives, 200);
}

}  // namespace
