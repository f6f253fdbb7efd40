// The ranking of candidate origin shifts by weighted mean phase difference, best and second.
#pragma once

namespace mirtane {

// Only a mean difference of 90 degrees or below can become the best; the second best starts at
// 200. Candidates are entered in list order; on a tie with the best, the direct searches keep
// the earlier shift and the map searches take the later one.
struct ShiftRanking {
  enum class Ties { keepEarlier, takeLater };
  Ties ties = Ties::keepEarlier;
  float best = 90.0f;
  float second = 200.0f;
  bool recorded = false;

  // Enters one mean difference; true when it is the new best. A value that is not a number is
  // no candidate.
  bool enter(float m) {
    if (!(m <= second)) return false;
    const bool beaten = ties == Ties::keepEarlier ? m < best : m <= best;
    if (!beaten) {
      second = m;
      return false;
    }
    second = best;
    best = m;
    recorded = true;
    return true;
  }
};

}  // namespace mirtane
