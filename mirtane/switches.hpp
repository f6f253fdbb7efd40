// mirtane's command line: banner and help text, switches and name stem, and their validation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/printer.hpp"

namespace mirtane {

// The settings of a run, with their defaults.
struct Settings {
  float RES = 2.0f;     // -r: highest resolution in Å
  float S2LIM = 0.0f;   // largest s^2 kept in any list, 0.25 / RES^2 after validation
  float TOL = 75.0f;    // -t: phase tolerance in degrees for cluster membership
  int32_t NSEED = 0;    // -s: seed position in the order by correlation, 0 = none
  int32_t NCYC = 3;     // -c: number of cluster cycles
  bool EWGT = false;    // -e: comparison weights FOM x E
  bool CMPMOD = false;  // -f: compare with the known phases of name.fcf
  int32_t OSMODE = 0;   // -o: 1 (FFT search), -k: -1 (FFT search with map correlation), else 0
  bool ORICHK = true;   // cleared by -q: same origin assumed after the first cycle
  std::string KF;       // the name stem, trailing blanks dropped ("" when none given)
};

// The banner, the usage line and both help blocks.
void printBannerAndHelp(suite::Printer& out);

// Reads the arguments in order, echoing each after "nodrith ". A switch value that cannot be
// read ends the run with the read diagnostic.
Settings readSwitches(const std::vector<std::string>& arguments, suite::Printer& out);

// The validation of the settings: false for no stem, NCYC outside 1..999, a negative NSEED, or
// RES outside 0.0001..20. In compare mode NSEED is set to 0 first. On success S2LIM is set.
bool validateSwitches(Settings& settings);

}  // namespace mirtane
