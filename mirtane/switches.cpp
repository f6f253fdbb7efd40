/*
 * Turns mirtane's command line into Settings. printBannerAndHelp prints the fixed banner, the
 * usage line and both help blocks. readSwitches walks the arguments in order, echoing each; it
 * takes any argument not starting with '-' as the stem and hands every argument to applySwitch.
 * validateSwitches then rejects unusable values and derives largestS2. Switch letters match in
 * either case, values are read from the text after the two-character switch, and a repeated switch
 * overrides its earlier setting.
 */
#include "mirtane/switches.hpp"

#include <array>
#include <string_view>

#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "foundation/run_frame.hpp"

namespace mirtane {
namespace {

constexpr std::array<std::string_view, 8> kFirstHelpBlock = {
    " This reads CELL, LATT and SYMM from the file name.ins. If -f is given",
    " on the on the command line, known phases are read from name.fcf and",
    " the -s, -t and -c switches are ignored. The -r switch sets the highest",
    " resolution to be used; this is useful for removing free lunch phases.",
    " If -e is set, mean phase errors are weighted by E as well as FOM. The",
    " program reads name.ls (made by ls -1 *.phs > name.ls) and extracts the",
    " phases from the .phs files specified (one per line). If no .ls file",
    " is found, the phases in name.phs are compared to those in name.fcf.",
};

constexpr std::array<std::string_view, 14> kSecondHelpBlock = {
    " If -f is not specified, a cluster analysis is performed, using as a",
    " seed the Nth best phase set (-sN) based on the CC value for the input",
    " atoms shown in the corresponding .lst file from shelxe. If -s0 is",
    " specified or this file is not found, the seed phases are taken from",
    " the first .phs file in the list. -t sets the phase tolerance in",
    " degrees. -c sets the number of cluster iterations. The E*FOM-weighted",
    " mean phase errors are listed relative to the true phases (-f set)",
    " or to the cluster phases (-f not set). If -f is not set, the final",
    " cluster phases and FOMs are output to name_N.phi for input to shelxe,",
    " where N is the value of the -s switch.",
    " If -o is set, an FFT  algorithm is used to find the origin shift, use for P1.",
    " If -k is set, CC is calculated as well as MPE.",
    " If -q is set, the same origin is assumed, shift unchecked.",
    " If -s1 is set and nothing is clustered, it moves down the ' list checking seeds until a "
    "cluster is formed",
};

// The value written directly after a switch letter: characters 3..80 of the argument.
std::string_view switchValue(std::string_view argument) {
  // A bare switch such as "-r", or one cut to two characters, yields an empty value view.
  const std::string_view field = argument.substr(0, std::min(argument.size(), suite::kArgumentWidth));
  return field.size() > 2 ? field.substr(2) : std::string_view{};
}

template <typename T>
void readSwitchValue(std::string_view argument, T& target) {
  suite::FreeFormatRead read(switchValue(argument));
  // Only resolution and phaseTolerance are float; seedPosition and cycles are int32_t and take the
  // integer read.
  if constexpr (std::is_same_v<T, float>) read.real(target);
  else read.integer(target);
  // The diagnostic names the switch by its first two characters, so "-rx" is reported as "switch
  // -r".
  if (!read.ok()) suite::readDiagnostic(read.failure(), "switch " + std::string(argument.substr(0, 2)));
}

void applySwitch(std::string_view argument, Settings& s) {
  // A stem argument or a lone "-" reaches this point and changes no setting.
  if (argument.size() < 2 || argument[0] != '-') return;
  switch (argument[1]) {
    case 'e': case 'E': s.weightByE = true; break;
    case 'f': case 'F': s.compareWithFcf = true; break;
    // -o and -k write the same field, so "-k -o" leaves fft and "-o -k" leaves
    // fftWithMapCorrelation.
    case 'o': case 'O': s.originSearch = OriginSearch::fft; break;
    case 'k': case 'K': s.originSearch = OriginSearch::fftWithMapCorrelation; break;
    case 'q': case 'Q': s.sameOriginAfterFirstCycle = true; break;
    case 'r': case 'R': readSwitchValue(argument, s.resolution); break;
    case 't': case 'T': readSwitchValue(argument, s.phaseTolerance); break;
    case 's': case 'S': readSwitchValue(argument, s.seedPosition); break;
    case 'c': case 'C': readSwitchValue(argument, s.cycles); break;
    default: break;  // any other switch is ignored without a message
  }
}

}  // namespace

void printBannerAndHelp(suite::Printer& out) {
  const std::string plusses = "     " + std::string(60, '+');
  out.blank();
  out.line(plusses);
  out.line("     +  MIRTANE  -  PHASE COMPARISON AND MERGING  -  BETA TEST  +");
  out.line(plusses);
  out.blank();
  out.line(" Usage: mirtane name [-r2.0] [-s0] [-t75] [-c3]");
  out.blank();
  for (std::string_view l : kFirstHelpBlock) out.line(l);
  out.blank();
  for (std::string_view l : kSecondHelpBlock) out.line(l);
  out.blank();
}

Settings readSwitches(const std::vector<std::string>& arguments, suite::Printer& out) {
  Settings s;
  for (const std::string& argument : arguments) {
    // The echo uses the trimmed argument, so trailing blanks do not appear in it.
    out.line(suite::FreeLine().text("nodrith ").text(suite::trimmed(argument)));
    // The last non-switch argument wins as the stem. An empty argument after a name sets the stem
    // back to "", and validation then fails.
    if (argument.empty() || argument[0] != '-') s.stem = std::string(suite::trimmed(argument));
    applySwitch(argument, s);
  }
  return s;
}

std::optional<Settings> validateSwitches(Settings s) {
  if (suite::padded(s.stem, 2) == "  ") return std::nullopt;
  // Forcing 0 before the negative check lets "-f -s-3" pass validation.
  if (s.compareWithFcf) s.seedPosition = 0;
  if (s.cycles < 1 || s.cycles > 999) return std::nullopt;
  if (s.seedPosition < 0) return std::nullopt;
  if (s.resolution < 0.0001f || s.resolution > 20.0f) return std::nullopt;
  // With the default 2.0 Å this gives 0.25 / 4 = 0.0625; at the 20 Å limit it gives 0.000625.
  s.largestS2 = 0.25f / (s.resolution * s.resolution);
  return s;
}

}  // namespace mirtane
