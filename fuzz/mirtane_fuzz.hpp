// What the mirtane fuzz targets share: the crystal they read phase data against and a scratch
// folder for the files a run opens by name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_support.hpp"
#include "mirtane/crystal_setup.hpp"

namespace fuzz {

// P 21 21 21 with a 40 x 50 x 60 Å cell, set up by rdcrys from a fixed pdafile, as a run would.
struct MirtaneCrystal {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;
  int32_t LV = 0;
  suite::OriginClass MO = suite::OriginClass::originFixed;
  suite::SpaceGroup group;  // as mirtane's readCrystal builds them from A
  suite::UnitCell cell;
};

inline const MirtaneCrystal& mirtaneCrystal() {
  static const MirtaneCrystal crystal = [] {
    MirtaneCrystal c;
    const InputFile pda(std::string_view(
        "CRYST1   40.000   50.000   60.000  90.00  90.00  90.00 P 21 21 21\n"));
    suite::TextInput in;
    if (!in.open(pda.name())) failed("open the fixed pdafile", __FILE__, __LINE__);
    std::string printed;
    suite::Printer out(&printed);
    mirtane::rdcrys(in, c.A, c.LY, c.MO, out);
    if (c.LY != 57) failed("P 21 21 21 has four operators", __FILE__, __LINE__);
    suite::Words<12> EP;
    suite::mkcent(c.A, c.LY, c.LV, EP);
    c.group = suite::spaceGroupOf(c.A, c.LY, c.LV, c.MO);
    c.cell = suite::unitCellOf(c.A);
    return c;
  }();
  return crystal;
}

// A folder of the process's own (in memory where /dev/shm exists), removed at exit.
class ScratchFolder {
public:
  ScratchFolder() {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "mirtane_fuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) failed("mkdtemp", __FILE__, __LINE__);
    path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // Writes `bytes` to the file `name` of the folder, replacing it; gives its path.
  std::string write(const std::string& name, std::string_view bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                  static_cast<std::streamsize>(bytes.size()));
    return file;
  }

private:
  std::string path_;
};

}  // namespace fuzz
