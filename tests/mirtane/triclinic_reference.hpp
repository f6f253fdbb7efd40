// A plain triclinic origin search, trial after trial, every pass over the whole reflection list
// with the validity test inline: the yardstick that the fast search must match bit for bit.
// Used by the tests only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/words.hpp"
#include "mirtane/set_on_reference.hpp"
#include "mirtane/origin_shift.hpp"
#include "mirtane/triclinic_origin_search.hpp"

namespace mirtane::reference {

// Signed residual in cycles of d - q, reduced to -0.5 .. 0.5.
inline float residual(float d, float q) { return (999.0f + d - q) - std::trunc(999.5f + d - q); }

// Runs the origin search one trial at a time. It builds weighted normal matrices from the indices,
// then for each trial starts y and z from two congruential sequences and refines them on the h = 0
// reflections. It then sets x from the h = ±1 reflections, refines all three, and keeps the shift
// with the lowest weighted mean difference. On degenerate input it stores kNoShift in
// D.meanDifference and returns.
inline void triclinicSearch(const SetOnReference& in, bool mapCorrelation,
                            OriginShift& D) {
  const int32_t n = in.usable(mapCorrelation);
  const auto valid = [&](int32_t i) { return in.takesPart(static_cast<size_t>(i)); };
  // The phase difference in degrees times 1/360, so in cycles, the unit residual works in.
  const auto d = [&](int32_t i) { return (in.referencePhase[i] - in.setPhase[i]) * 0.002777778f; };
  // B(17) collects the total weight. B(7), B(8), B(4), B(9), B(5) and B(6) hold the weighted 3x3
  // normal matrix of (h,k,l) as hh, hk, hl, kk, kl and ll. B(1..3) hold the kk, kl, ll matrix of
  // the h = 0 reflections alone.
  suite::Words<24> B;
  int32_t Kmax = 0, Lmax = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!valid(i)) continue;
    const float f = in.weight[i];
    // Indices are widened to 64 bits before they are multiplied.
    const int64_t h = in.h[i], k = in.k[i], l = in.l[i];
    B(17) += f;
    B(7) += f * static_cast<float>(h * h);
    B(8) += f * static_cast<float>(h * k);
    B(4) += f * static_cast<float>(h * l);
    B(9) += f * static_cast<float>(k * k);
    B(5) += f * static_cast<float>(k * l);
    B(6) += f * static_cast<float>(l * l);
    if (h != 0) continue;
    B(1) += f * static_cast<float>(k * k);
    B(2) += f * static_cast<float>(k * l);
    B(3) += f * static_cast<float>(l * l);
    // Kmax and Lmax come from the h = 0 reflections only, and they fix the trial count below.
    Kmax = std::max(Kmax, std::abs(in.k[i]));
    Lmax = std::max(Lmax, std::abs(in.l[i]));
  }
  // The negated comparison also rejects a NaN total.
  if (!(B(17) >= 0.1f) || !std::isfinite(B(17))) {
    D.meanDifference = kNoShift;
    return;
  }
  // Rejects a 2x2 matrix whose determinant is within 1e-6 of its diagonal product, or is not
  // finite.
  const float det2 = B(1) * B(3) - B(2) * B(2);
  if (!std::isfinite(det2) || !(std::fabs(det2) > 1.0e-6f * std::fabs(B(1) * B(3)))) {
    D.meanDifference = kNoShift;
    return;
  }
  // After the division the inverse reads B(3), -B(2), -B(2), B(1) in adjugate order, which the y,
  // z step below uses directly.
  B(1) /= det2, B(2) /= det2, B(3) /= det2;
  // c11..c13 are first-row cofactors. The symmetric inverse goes to B(10) = inv11, B(11) = inv12,
  // B(12) = inv13, B(13) = inv22, B(14) = inv23 and B(15) = inv33.
  const float c11 = B(9) * B(6) - B(5) * B(5);
  const float c12 = B(5) * B(4) - B(8) * B(6);
  const float c13 = B(8) * B(5) - B(9) * B(4);
  const float det3 = B(7) * c11 + B(8) * c12 + B(4) * c13;
  if (!std::isfinite(det3) || !(std::fabs(det3) > 1.0e-6f * std::fabs(B(7) * B(9) * B(6)))) {
    D.meanDifference = kNoShift;
    return;
  }
  B(10) = c11 / det3, B(11) = c12 / det3, B(12) = c13 / det3;
  B(13) = (B(7) * B(6) - B(4) * B(4)) / det3;
  B(14) = (B(8) * B(4) - B(7) * B(5)) / det3;
  B(15) = (B(7) * B(9) - B(8) * B(8)) / det3;
  for (int32_t j = 1; j <= 15; ++j) {
    if (!std::isfinite(B(j))) {
      D.meanDifference = kNoShift;
      return;
    }
  }
  const int64_t trials = triclinicTrialCount(Kmax, Lmax);
  // Both seeds start at 0 and advance before use, so trial 1 starts from 45289 and 150889.
  int32_t s1 = 0, s2 = 0;
  float best = kNoShift;
  for (int64_t trial = 1; trial <= trials; ++trial) {
    s1 = (3613 * s1 + 45289) % 214326;
    s2 = (1366 * s2 + 150889) % 714025;
    float x = 0.0f;
    float y = static_cast<float>(s1) * 2.9316023e-05f;
    float z = static_cast<float>(s2) * 8.799671e-06f;
    // Gauss–Newton on y and z only, since x drops out when h = 0. The loop ends once SR fails to
    // fall by at least 1e-4, or is NaN, because both comparisons are then false.
    for (float previous = 9.0e9f;;) {
      float SR = 0.0f, Gy = 0.0f, Gz = 0.0f;
      for (int32_t i = 0; i < n; ++i) {
        if (!valid(i) || in.h[i] != 0) continue;
        const float k = static_cast<float>(in.k[i]), l = static_cast<float>(in.l[i]);
        // The residual folds d - q to the nearest whole cycle: 0.7 gives 999.7 - 1000 = -0.3, and
        // 0.2 gives 0.2.
        const float r = residual(d(i), k * y + l * z);
        SR += in.weight[i] * (r * r);
        Gy += in.weight[i] * k * r;
        Gz += in.weight[i] * l * r;
      }
      if (!(SR <= previous - 0.0001f) || !(SR >= -3.0e38f)) break;
      previous = SR;
      y += B(3) * Gy - B(2) * Gz;
      z += B(1) * Gz - B(2) * Gy;
    }
    // x is the circular mean of the h = ±1 phase offsets, converted by atan2/(2π) into cycles
    // within -0.5..0.5. Without such reflections x stays 0.
    float C = 0.0f, S = 0.0f;
    bool unit = false;
    for (int32_t i = 0; i < n; ++i) {
      if (!valid(i) || (in.h[i] != 1 && in.h[i] != -1)) continue;
      const float h = static_cast<float>(in.h[i]);
      const float k = static_cast<float>(in.k[i]), l = static_cast<float>(in.l[i]);
      const float angle = h * (in.referencePhase[i] - in.setPhase[i] - 360.0f * (k * y + l * z)) * 0.0174533f;
      C += in.weight[i] * std::cos(angle);
      S += in.weight[i] * std::sin(angle);
      unit = true;
    }
    if (unit) x = std::atan2(S, C) * 0.1591549f;
    // Four fixed Newton passes on all three coordinates using the inverse in B(10..15), with no
    // convergence test.
    for (int pass = 0; pass < 4; ++pass) {
      float Gx = 0.0f, Gy = 0.0f, Gz = 0.0f;
      for (int32_t i = 0; i < n; ++i) {
        if (!valid(i)) continue;
        const float h = static_cast<float>(in.h[i]);
        const float k = static_cast<float>(in.k[i]), l = static_cast<float>(in.l[i]);
        const float r = residual(d(i), h * x + k * y + l * z);
        Gx += in.weight[i] * h * r;
        Gy += in.weight[i] * k * r;
        Gz += in.weight[i] * l * r;
      }
      const float dx = B(10) * Gx + B(11) * Gy + B(12) * Gz;
      const float dy = B(11) * Gx + B(13) * Gy + B(14) * Gz;
      const float dz = B(12) * Gx + B(14) * Gy + B(15) * Gz;
      x += dx, y += dy, z += dz;
    }
    // The score is the weighted mean absolute residual times 360, in degrees. One reflection with
    // a residual of 0.05 cycles scores 18.
    float sum = 0.0f, correlation = 0.0f, e2 = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (!valid(i)) continue;
      const float h = static_cast<float>(in.h[i]);
      const float k = static_cast<float>(in.k[i]), l = static_cast<float>(in.l[i]);
      const float term = std::fabs(residual(d(i), h * x + k * y + l * z));
      sum += in.weight[i] * term;
      if (mapCorrelation) {
        correlation += in.e[i] * in.e[i] * std::cos(6.283188f * term);
        e2 += in.e[i] * in.e[i];
      }
    }
    const float m = 360.0f * sum / B(17);
    // Only a strictly smaller score replaces the best, so the earlier trial wins a tie and a NaN
    // score never wins.
    if (!(m < best)) continue;
    best = m;
    D.shift[0] = x, D.shift[1] = y, D.shift[2] = z;
    // Gives -1 when not asked for, 0 when every E is zero, and otherwise 100 times the E²-weighted
    // mean of cos(2π|r|).
    D.mapCorrelation = !mapCorrelation ? -1.0f : e2 != 0.0f ? 100.0f * (correlation / e2) : 0.0f;
  }
  D.meanDifference = best;
}

}  // namespace mirtane::reference
