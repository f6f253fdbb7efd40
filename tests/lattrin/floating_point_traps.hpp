// Invalid operations, divisions by zero and overflows trap while one of these is alive, as they
// do in a lattrin run, so a test fails loudly where the program would stop.
#pragma once

#include <fenv.h>

namespace lattrin {

class FloatingPointTraps {
public:
  FloatingPointTraps() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~FloatingPointTraps() { fedisableexcept(FE_ALL_EXCEPT); }
  FloatingPointTraps(const FloatingPointTraps&) = delete;
  FloatingPointTraps& operator=(const FloatingPointTraps&) = delete;
};

}  // namespace lattrin
