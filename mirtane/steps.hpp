// The phases of mirtane's main procedure, in run order, that need more than one module.
#pragma once

#include "mirtane/run.hpp"

namespace mirtane {

// rdswit: banner and help, CPU-time accounting opened, switches and stem read and validated;
// a bad command line ends the run.
RunStart rdswit(int argc, char** argv);
// rdcrys on the pdafile that opnlst opened and mkcent, then the run's UnitCell and SpaceGroup
// built from the crystal array they filled.
void readCrystal(Run& run);
// setfft: the grid of the FFT origin searches, from the reference indices.
void planFftGrid(Run& run);
// mkeval: epsilon, s^2 and normalised E of the reference reflections.
void computeEValues(Run& run);
// wrtime: the CPU time booked and the CPU-time block of a complete run.
void wrtime(Run& run);

}  // namespace mirtane
