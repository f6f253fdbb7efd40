#include "bourvel/arguments.hpp"

#include "foundation/fixed_text.hpp"
#include "foundation/run_frame.hpp"

namespace bourvel {

Arguments rdargs(const std::vector<std::string>& arguments) {
  Arguments a;
  suite::CommandEcho echo;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string KR(suite::trimmed(arguments[i]));
    echo.add(KR);
    if (i == 0) a.KT = KR;
    if (i == 1) a.KA = KR;
    if (i == 2) {
      a.third = KR;
      a.outcome = Arguments::Outcome::thirdArgument;
      return a;
    }
  }
  if (a.KT.empty() || a.KA.empty()) {
    a.outcome = Arguments::Outcome::usage;
    return a;
  }
  if (!(a.KA.size() >= 4 && a.KA.compare(a.KA.size() - 4, 4, ".seq") == 0)) std::swap(a.KT, a.KA);
  a.outcome = Arguments::Outcome::names;
  a.echoLine = echo.line("bourvel");
  return a;
}

}  // namespace bourvel
