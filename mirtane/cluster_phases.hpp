// The cluster phases: the members of a cycle merged, figure-of-merit weighted, on the
// reference list. They become the next cycle's reference phases and, after the last cycle, the
// records of the phifile.
#pragma once

#include <cstddef>
#include <vector>

namespace mirtane {

struct ClusterPhases {
  std::vector<float> phase;          // degrees
  std::vector<float> figureOfMerit;  // of the merged phase, at most 1
  // The members' figures of merit times the cosine and the sine of their phases, summed over
  // the members merged so far: the vector whose angle and length give phase and figure of merit.
  std::vector<float> cosineSum, sineSum;

  // n reflections, every value zero.
  void reset(size_t n) {
    for (auto* v : {&phase, &figureOfMerit, &cosineSum, &sineSum}) v->assign(n, 0.0f);
  }
};

}  // namespace mirtane
