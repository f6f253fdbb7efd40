// mirtane's command line: banner and help text, switches and name stem, and their validation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/printer.hpp"

namespace mirtane {

// How the origin shift of a set is found: scored over the shifts the space group permits
// (default), or from FFT phase-difference maps (-o), with a map correlation as well (-k).
enum class OriginSearch { direct, fft, fftWithMapCorrelation };

// The settings of a run, with their defaults; const once validated.
struct Settings {
  float resolution = 2.0f;        // -r: highest resolution in Å
  float largestS2 = 0.0f;         // largest s^2 kept in any list, 0.25 / resolution^2
  float phaseTolerance = 75.0f;   // -t: degrees, for cluster membership
  int32_t seedPosition = 0;       // -s: in the order by correlation, 0 = no seed
  int32_t cycles = 3;             // -c: cluster cycles
  bool weightByE = false;         // -e: comparison weights FOM x E
  bool compareWithFcf = false;    // -f: compare with the known phases of name.fcf
  OriginSearch originSearch = OriginSearch::direct;  // -o, -k: the later of the two wins
  bool sameOriginAfterFirstCycle = false;  // -q: the origin assumed unchanged after cycle 1
  std::string stem;               // the name stem, trailing blanks dropped ("" when none given)
};

// The banner, the usage line and both help blocks.
void printBannerAndHelp(suite::Printer& out);

// Reads the arguments in order, echoing each after "nodrith ". A switch value that cannot be
// read ends the run with the read diagnostic.
Settings readSwitches(const std::vector<std::string>& arguments, suite::Printer& out);

// The validated settings: none for no stem, cycles outside 1..999, a negative seed position,
// or a resolution outside 0.0001..20. With -f the seed position is set to 0 first.
// The largest s^2 is set from the resolution.
std::optional<Settings> validateSwitches(Settings settings);

}  // namespace mirtane
