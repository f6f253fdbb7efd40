#include "lattrin/options.hpp"

#include <string>
#include <string_view>

#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "foundation/run_frame.hpp"

namespace lattrin {
namespace {

bool optionIs(std::string_view KR, char lower) {
  return KR.size() >= 2 && KR[0] == '-' && (KR[1] == lower || KR[1] == lower - 'a' + 'A');
}

// The value behind the two option letters, read free-format from columns 3-80.
std::string_view optionValue(std::string_view KR) { return KR.size() > 2 ? KR.substr(2) : ""; }

}  // namespace

CommandLine rdopts(const std::vector<std::string>& arguments, suite::Printer& out) {
  CommandLine cl;
  suite::CommandEcho echo;
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] != '-') {  // the PDB file name, taken whole
      echo.add(argument);
      cl.pdbFile = std::string(suite::trimmed(argument));
      cl.haveFileName = true;
      break;
    }
    const std::string KR = suite::padded(argument, suite::kArgumentWidth);
    echo.add(KR);
    Options& o = cl.options;
    if (optionIs(KR, 'i')) o.interfaceFlag = 1;
    if (optionIs(KR, 'c')) {
      std::string chain(1, o.KC);
      suite::FreeFormatRead read(optionValue(KR));
      if (!read.text(chain, 1).ok()) suite::readDiagnostic(read.failure(), "the -c chain");
      o.KC = chain[0];
    }
    if (optionIs(KR, 'd')) {
      suite::FreeFormatRead read(optionValue(KR));
      if (!read.real(o.RD).ok()) suite::readDiagnostic(read.failure(), "the -d distance");
      // Zero or a negative value would turn the grid's labelling and search roles around, so
      // that a chain finds itself: it is no distance, and ends the run like a value that is no
      // number, before any output file is touched.
      if (!(o.RD > 0.0f)) {
        suite::readDiagnostic(suite::ReadDiagnostic::badValue,
                              "bad value \"" + std::string(suite::trimmed(optionValue(KR))) +
                                  "\" in item 1 of the -d distance: a distance above zero");
      }
    }
    if (optionIs(KR, 'm')) o.LIMOCC = 5;
    if (std::string_view("cdivmCDIVM").find(KR[1]) == std::string_view::npos)
      out.line(suite::FreeLine().text("WARNING: option ").text(KR.substr(0, 2)).text(" does not exist"));
  }
  cl.echoLine = echo.line("lattrin");
  return cl;
}

}  // namespace lattrin
