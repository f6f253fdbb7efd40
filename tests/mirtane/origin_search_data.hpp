// Constructed phase sets for the origin-search tests: reflections obeying a lattice's centring
// condition, random reference phases, and sets made from them by a known origin shift and a
// known phase noise, with an independent test of shift equivalence.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "foundation/crystal.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/space_group.hpp"
#include "mirtane/direct_origin_search.hpp"
#include "mirtane/set_on_reference.hpp"
#include "mirtane/origin_shift.hpp"
#include "tests/crystal_types.hpp"

namespace mirtane::testdata {

struct Crystal {
  suite::CrystalArray A{suite::kCrystalWordsPhases};
  int32_t LY = -1;
  suite::OriginClass MO = suite::kClassNoMatch;
};

// The operators of a space-group symbol; beta and gamma choose hexagonal or rhombohedral axes.
inline Crystal crystal(const std::string& symbol, float beta = 90.0f, float gamma = 90.0f) {
  Crystal c;
  c.A(5) = 90.0f, c.A(6) = beta, c.A(7) = gamma;
  std::string symbolField = suite::padded(symbol, suite::kSymbolFieldWidth);
  suite::spagnm(symbolField, c.LY, 0, c.A, c.MO);
  return c;
}

using Shift = std::array<double, 3>;

// Lattice translations (centring vectors) of a lattice letter; 'H' is R on hexagonal axes.
inline std::vector<Shift> centringVectors(char lattice) {
  const double h = 0.5, t = 1.0 / 3.0;
  switch (lattice) {
    case 'I': return {{0, 0, 0}, {h, h, h}};
    case 'C': return {{0, 0, 0}, {h, h, 0}};
    case 'A': return {{0, 0, 0}, {0, h, h}};
    case 'F': return {{0, 0, 0}, {0, h, h}, {h, 0, h}, {h, h, 0}};
    case 'H': return {{0, 0, 0}, {2 * t, t, t}, {t, 2 * t, 2 * t}};
    default: return {{0, 0, 0}};
  }
}

// The reflection condition of a centred lattice.
inline bool allowed(char lattice, int h, int k, int l) {
  switch (lattice) {
    case 'I': return (h + k + l) % 2 == 0;
    case 'C': return (h + k) % 2 == 0;
    case 'A': return (k + l) % 2 == 0;
    case 'F': return (h + k) % 2 == 0 && (k + l) % 2 == 0;
    case 'H': return ((-h + k + l) % 3 + 3) % 3 == 0;
    default: return true;
  }
}

// Two shifts describe the same origin when they differ by a lattice translation.
inline bool equivalent(const Shift& a, const Shift& b, char lattice, double tolerance) {
  for (const Shift& c : centringVectors(lattice)) {
    bool all = true;
    for (int i = 0; i < 3; ++i) {
      const double d = a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)] -
                       c[static_cast<size_t>(i)];
      all = all && std::fabs(d - std::round(d)) < tolerance;
    }
    if (all) return true;
  }
  return false;
}

struct PhaseData {
  std::vector<int32_t> IH, IK, IL;
  std::vector<float> ET, PA, PT, FA;

  int32_t NREF() const { return static_cast<int32_t>(IH.size()); }
  void add(int32_t h, int32_t k, int32_t l, float e, float pa, float pt, float fa) {
    IH.push_back(h), IK.push_back(k), IL.push_back(l);
    ET.push_back(e), PA.push_back(pa), PT.push_back(pt), FA.push_back(fa);
  }
  SetOnReference input() const {
    return {.count = NREF(), .h = IH, .k = IK, .l = IL, .referencePhase = PT, .setPhase = PA,
            .weight = FA, .e = ET};
  }
};

inline float wrapDegrees(double phase) {
  double p = std::fmod(phase, 360.0);
  if (p < 0) p += 360.0;
  return static_cast<float>(p);
}

// Indices with |h|, |k| up to hk and l from 0 to lmax obeying the lattice condition (not 0 0 0);
// random reference phases, weights 0.2..1 and E values 0.3..2.5; the set equals the reference.
inline PhaseData reflections(char lattice, int hk, int lmax, std::mt19937& rng) {
  std::uniform_real_distribution<float> phase(0.0f, 360.0f), weight(0.2f, 1.0f), e(0.3f, 2.5f);
  PhaseData d;
  for (int l = 0; l <= lmax; ++l)
    for (int k = -hk; k <= hk; ++k)
      for (int h = -hk; h <= hk; ++h) {
        if ((h == 0 && k == 0 && l == 0) || !allowed(lattice, h, k, l)) continue;
        const float p = phase(rng);
        d.add(h, k, l, e(rng), p, p, weight(rng));
      }
  return d;
}

// The set phases: reference - 360 (h s) plus Gaussian noise of sigma degrees, so that adding
// the shift s to the set brings it back onto the reference.
inline void shiftSet(PhaseData& d, const Shift& s, double sigma, std::mt19937& rng) {
  std::normal_distribution<double> noise(0.0, sigma > 0 ? sigma : 1.0);
  for (size_t i = 0; i < d.IH.size(); ++i) {
    const double hs = d.IH[i] * s[0] + d.IK[i] * s[1] + d.IL[i] * s[2];
    d.PA[i] = wrapDegrees(d.PT[i] - 360.0 * hs + (sigma > 0 ? noise(rng) : 0.0));
  }
}

// Every field of a result: mean difference, shift along a, b and c, map correlation, margin.
inline std::array<float, 6> fieldsOf(const OriginShift& D) {
  return {D.meanDifference, D.shift[0], D.shift[1], D.shift[2], D.mapCorrelation, D.margin};
}

// A result with recognisable values in the fields a search may leave alone.
inline OriginShift sentinelResult() {
  return {.meanDifference = 8.0f, .shift = {9.0f, 10.0f, 11.0f}, .mapCorrelation = 12.0f,
          .margin = 13.0f};
}

inline OriginShift runSxos(const Crystal& c, const PhaseData& d, bool cc = false,
                           OriginShift start = sentinelResult()) {
  const std::optional<OriginShift> D = (cc ? sxoscc : sxos)(d.input(), decodedGroup(c), start);
  if (!D) {
    start.meanDifference = -12345.0f;
    return start;
  }
  return *D;
}

inline Shift shiftOf(const OriginShift& D) { return {D.shift[0], D.shift[1], D.shift[2]}; }

}  // namespace mirtane::testdata
