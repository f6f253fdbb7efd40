#include "mirtane/direct_origin_search.hpp"

#include <cmath>
#include <new>
#include <vector>

#include "foundation/angle_constants.hpp"
#include "foundation/rounding.hpp"
#include "mirtane/shift_ranking.hpp"
#include "mirtane/triclinic_origin_search.hpp"

namespace mirtane {
namespace {

constexpr float kLeastWeight = 0.0001f;   // weight sum below which the discrete branch gives up
constexpr float kLeastNormal = 0.1f;      // normal sum below which the polar branch gives up
constexpr float kTolerance = 0.1f;        // a shift component counts as non-zero above this
constexpr int32_t kPolarPasses = 10;      // least-squares passes, index limit 1, 2, 4, ... 512

// NINT of an operator word; words too large to be a rotation entry give a value no test accepts.
int64_t rounded(float x) { return std::fabs(x) < 1.0e6f ? suite::nint(x) : 1000000; }

// What the operators 2..NSYM say about the origin: polar axes, permuting and coupled rows.
struct OperatorAnalysis {
  bool aPolar = true, bPolar = true, cPolar = true;
  bool xPermuting = false, zPermuting = false, xyCoupled = false;
  bool improper = false;
};

OperatorAnalysis analyseOperators(const std::vector<suite::SymOp>& ops) {
  OperatorAnalysis a;
  for (size_t i = 1; i < ops.size(); ++i) {
    const suite::SymOp& op = ops[i];
    int64_t R[3][3];
    for (int row = 1; row <= 3; ++row)
      for (int col = 1; col <= 3; ++col) R[row - 1][col - 1] = rounded(op.r(row, col));
    a.aPolar = a.aPolar && R[0][0] == 1;
    a.bPolar = a.bPolar && R[1][1] == 1;
    a.cPolar = a.cPolar && R[2][2] == 1;
    a.xPermuting = a.xPermuting || R[0][0] == 0;
    a.zPermuting = a.zPermuting || R[2][2] == 0;
    a.xyCoupled = a.xyCoupled || rounded(op.r(1, 1) * op.r(1, 2)) != 0;
    const int64_t det = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
                        R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                        R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (det != 1) {  // a mirror, an inversion or no rotation at all
      a.improper = true;
      return a;
    }
  }
  return a;
}

// The polar code of the analysed operators of a group of NSYM operators.
PolarCode polarCode(const OperatorAnalysis& a, int32_t NSYM) {
  int32_t sum = 0;
  if (a.aPolar) sum += static_cast<int32_t>(PolarCode::alongA);
  if (a.bPolar) sum += static_cast<int32_t>(PolarCode::alongB);
  if (a.cPolar) sum += static_cast<int32_t>(PolarCode::alongC);
  const auto code = static_cast<PolarCode>(sum);
  return code == PolarCode::none && NSYM == 3 ? PolarCode::alongDiagonal : code;
}

// How the direct search scores the shifts of a polar code (see PolarCode).
enum class ScoringBranch { discrete, polar, triclinic };

ScoringBranch scoringBranch(PolarCode code) {
  switch (code) {
    case PolarCode::alongA:
    case PolarCode::alongB:
    case PolarCode::alongC:
    case PolarCode::alongDiagonal: return ScoringBranch::polar;
    case PolarCode::triclinic: return ScoringBranch::triclinic;
    case PolarCode::none:
    case PolarCode::alongBAndC: break;
  }
  return ScoringBranch::discrete;
}

// The lattice table of discrete shifts (P, R and an unnamed lattice: all eight).
void latticeTable(suite::Lattice lattice, PermittedShifts& s) {
  const float h = 0.5f;
  using enum suite::Lattice;
  switch (lattice) {
    case bodyCentred: case bCentred: case cCentred:
      s.add(0, 0, 0), s.add(0, 0, h), s.add(0, h, 0), s.add(0, h, h);
      return;
    case aCentred:
      s.add(0, 0, 0), s.add(0, 0, h), s.add(h, 0, 0), s.add(h, 0, h);
      return;
    case faceCentred:
      s.add(0, 0, 0), s.add(0, 0, h);
      return;
    default:
      s.add(0, 0, 0), s.add(0, 0, h), s.add(0, h, 0), s.add(0, h, h);
      s.add(h, 0, 0), s.add(h, 0, h), s.add(h, h, 0), s.add(h, h, h);
  }
}

// Drops the table entries after the first that the polar axes or the operator rows forbid.
void filterTable(const OperatorAnalysis& a, PermittedShifts& s) {
  const PermittedShifts table = s;
  s.n = 0;
  for (int32_t j = 1; j <= table.n; ++j) {
    const float x = table.DX(j), y = table.DY(j), z = table.DZ(j);
    const bool dropped = j > 1 && ((x > kTolerance && a.aPolar) || (y > kTolerance && a.bPolar) ||
                                   (z > kTolerance && a.cPolar) ||
                                   (std::fabs(x) > kTolerance && a.xyCoupled) ||
                                   (std::fabs(x - y) > kTolerance && a.xPermuting));
    if (!dropped) s.add(x, y, z);
  }
}

// 100 times a ratio of E^2-weighted sums; 0 when the E values sum to nothing.
float percent(float numerator, float denominator, bool scaleFirst) {
  if (!(denominator != 0.0f)) return 0.0f;
  return scaleFirst ? 100.0f * numerator / denominator : 100.0f * (numerator / denominator);
}

// The discrete branch: every permitted shift scored over all valid reflections.
void discreteSearch(const SetOnReference& in, int32_t n, const PermittedShifts& s,
                    bool mapCorrelation, OriginShift& D) {
  suite::Words<36> B;
  if (mapCorrelation) D.meanDifference = kNoShift;
  for (int32_t i = 0; i < n; ++i) {
    if (!in.takesPart(static_cast<size_t>(i))) continue;
    // Indices modulo 12 leave every term unchanged modulo 360, the shifts being quarters.
    const auto h = static_cast<float>(in.h[i] % 12);
    const auto k = static_cast<float>(in.k[i] % 12);
    const auto l = static_cast<float>(in.l[i] % 12);
    const float diff = in.referencePhase[i] - in.setPhase[i];
    const float f = in.weight[i];
    for (int32_t j = 1; j <= s.n; ++j) {
      const float shift = h * s.DX(j) + k * s.DY(j) + l * s.DZ(j);
      const float d = std::fabs(std::fmod(diff - 360.0f * shift + 10620.0f, 360.0f) - 180.0f);
      B(j) += f * d;
      if (mapCorrelation) B(17 + j) += in.e[i] * in.e[i] * std::cos(d * suite::kDegToRad);
    }
    B(17) += f;
    if (mapCorrelation) B(34) += in.e[i] * in.e[i];
  }
  if (!(B(17) >= kLeastWeight)) {
    D.meanDifference = kNoShift;
    return;
  }
  ShiftRanking rank;
  for (int32_t j = 1; j <= s.n; ++j) {
    if (!rank.enter(B(j) / B(17))) continue;
    D.shift = {s.DX(j), s.DY(j), s.DZ(j)};
    D.mapCorrelation = mapCorrelation ? percent(B(17 + j), B(34), true) : -1.0f;
  }
  D.meanDifference = rank.recorded ? rank.best : kNoShift;
  D.margin = rank.second - rank.best;
}

// The valid reflections of the polar branch with their polar index w (the work array).
struct PolarTerms {
  std::vector<float> w, h, k, l, diff, f, e2;
  void add(float wi, int32_t hi, int32_t ki, int32_t li, float di, float fi, float ei) {
    w.push_back(wi), h.push_back(static_cast<float>(hi)), k.push_back(static_cast<float>(ki));
    l.push_back(static_cast<float>(li)), diff.push_back(di), f.push_back(fi), e2.push_back(ei);
  }
  size_t size() const { return w.size(); }
};

PolarTerms polarTerms(const SetOnReference& in, int32_t n, PolarCode P, bool mapCorrelation) {
  PolarTerms t;
  t.w.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    if (!in.takesPart(static_cast<size_t>(i))) continue;
    const int64_t h = in.h[i], k = in.k[i], l = in.l[i];
    const int64_t w = P == PolarCode::alongA   ? h
                      : P == PolarCode::alongB ? k
                      : P == PolarCode::alongC ? l
                                               : h + k + l;
    const float e = mapCorrelation ? in.e[i] * in.e[i] : 0.0f;
    t.add(static_cast<float>(w), in.h[i], in.k[i], in.l[i], in.referencePhase[i] - in.setPhase[i],
          in.weight[i], e);
  }
  return t;
}

// The polar branch: each permitted shift plus a least-squares shift t along the polar
// direction. Ends early, with no shift, when the reflections cannot fix t.
void polarSearch(const SetOnReference& in, int32_t n, const PermittedShifts& s,
                 bool mapCorrelation, OriginShift& D) {
  D.meanDifference = kNoShift;
  const PolarTerms t = polarTerms(in, n, s.P, mapCorrelation);
  const size_t m = t.size();
  std::vector<float> shift(m);
  ShiftRanking rank;
  for (int32_t j = 1; j <= s.n; ++j) {
    for (size_t i = 0; i < m; ++i) shift[i] = t.h[i] * s.DX(j) + t.k[i] * s.DY(j) + t.l[i] * s.DZ(j);
    // Start value from the reflections of polar index +-1.
    float C = 0.0f, S = 0.0f;
    bool anyUnit = false;
    for (size_t i = 0; i < m; ++i) {
      if (t.w[i] != 1.0f && t.w[i] != -1.0f) continue;
      const float angle = t.w[i] * (t.diff[i] - 360.0f * shift[i]) * suite::kDegToRad;
      C += t.f[i] * std::cos(angle);
      S += t.f[i] * std::sin(angle);
      anyUnit = true;
    }
    if (!anyUnit) return;
    float shiftT = std::atan2(S, C) * suite::kRadToCycles;
    // Least squares with a growing index limit, so that t is fixed before high indices fold.
    float limit = 1.0f;
    for (int32_t pass = 1; pass <= kPolarPasses; ++pass, limit *= 2.0f) {
      float N = 0.0f, Q = 0.0f;
      for (size_t i = 0; i < m; ++i) {
        const float w = t.w[i];
        if (std::fabs(w) > limit) continue;
        const float u = t.diff[i] * suite::kDegToCycles + 999.5f - w * shiftT - shift[i];
        const float r = u - std::trunc(u) - 0.5f;
        const float f2 = t.f[i] * t.f[i];
        N += w * f2 * r;
        Q += w * w * f2;
      }
      if (!(Q >= kLeastNormal)) return;
      shiftT += N / Q;
    }
    float SF = 0.0f, SW = 0.0f, SC = 0.0f, SE = 0.0f;
    for (size_t i = 0; i < m; ++i) {
      const float v = t.diff[i] * suite::kDegToCycles + 999.0f - t.w[i] * shiftT - shift[i];
      const float term = std::fabs(v - std::trunc(v + 0.5f));
      SF += t.f[i] * term;
      SW += t.f[i];
      if (mapCorrelation) {
        SC += t.e2[i] * std::cos(suite::kCyclesToRad * term);
        SE += t.e2[i];
      }
    }
    if (!rank.enter(360.0f * SF / SW)) continue;
    D.meanDifference = rank.best;
    D.mapCorrelation = mapCorrelation ? percent(SC, SE, false) : -1.0f;
    D.shift = {s.DX(j), s.DY(j), s.DZ(j)};
    if (s.P == PolarCode::alongA || s.P == PolarCode::alongDiagonal) D.shift[0] += shiftT;
    if (s.P == PolarCode::alongB || s.P == PolarCode::alongDiagonal) D.shift[1] += shiftT;
    if (s.P == PolarCode::alongC || s.P == PolarCode::alongDiagonal) D.shift[2] += shiftT;
  }
  D.margin = rank.second - rank.best;
}

// sxos and sxoscc: the branch chosen by the operators.
std::optional<OriginShift> originSearch(const SetOnReference& in, const suite::SpaceGroup& group,
                                        bool mapCorrelation, const OriginShift& start) {
  OriginShift D = start;
  const PermittedShifts s = permittedShifts(group);
  if (!s.usable) {
    D.meanDifference = kNoShift;
    return D;
  }
  const ScoringBranch branch = scoringBranch(s.P);
  if (branch == ScoringBranch::triclinic) {
    if (!triclinicSearch(in, mapCorrelation, D)) return std::nullopt;
    return D;
  }
  const int32_t n = in.usable(mapCorrelation);
  try {
    if (branch == ScoringBranch::polar) {
      polarSearch(in, n, s, mapCorrelation, D);
    } else {
      discreteSearch(in, n, s, mapCorrelation, D);
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return D;
}

}  // namespace

void PermittedShifts::add(float x, float y, float z) {
  ++n;
  DX(n) = x, DY(n) = y, DZ(n) = z;
}

PermittedShifts permittedShifts(const suite::SpaceGroup& group) {
  PermittedShifts s;
  if (group.ops.empty()) {
    s.usable = false;
    return s;
  }
  const int32_t NSYM = group.operatorCount();
  using enum suite::Lattice;
  const suite::Lattice L = group.lattice;
  const OperatorAnalysis a = analyseOperators(group.ops);
  if (a.improper) {
    s.usable = false;
    return s;
  }
  s.P = polarCode(a, NSYM);
  if (L == faceCentred && NSYM == 4) {
    s.add(0, 0, 0), s.add(0, 0, 0.5f), s.add(0.25f, 0.25f, 0.25f), s.add(0.25f, 0.25f, 0.75f);
  } else if (a.zPermuting) {
    s.add(0, 0, 0);
    if (L != bodyCentred && s.P != PolarCode::alongDiagonal) {
      s.add(0.5f, 0.5f, 0.5f);
      if (L == faceCentred && NSYM <= 12) s.add(0.25f, 0.25f, 0.25f), s.add(0.75f, 0.75f, 0.75f);
    }
  } else {
    latticeTable(L, s);
    filterTable(a, s);
  }
  return s;
}

std::optional<OriginShift> sxos(const SetOnReference& set, const suite::SpaceGroup& group,
                                const OriginShift& start) {
  return originSearch(set, group, false, start);
}

std::optional<OriginShift> sxoscc(const SetOnReference& set, const suite::SpaceGroup& group,
                                  const OriginShift& start) {
  return originSearch(set, group, true, start);
}

}  // namespace mirtane
