#include "mirtane/crystal_setup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/cell_metric.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/record_io.hpp"
#include "foundation/run_frame.hpp"
#include "foundation/space_group.hpp"
#include "foundation/words.hpp"

namespace mirtane {
namespace {

constexpr int32_t kCurvePoints = 21;  // points p = 0..20 of the scale curve over s^2
constexpr int32_t kWeightOffset = 21;  // W(p) sits 21 words behind S(p)

// The first line of the file whose columns 1-6 read CRYST1 once control characters are
// blanked and letters upper-cased, as such a cleaned 80-column record; false when the file
// ends or fails before one.
bool findCellRecord(suite::TextInput& pdafile, std::string& record) {
  std::string line;
  while (pdafile.next(line) == suite::TextInput::Read::line) {
    record = suite::asRecord(line);
    suite::blankControlCharacters(record);
    suite::upperCase(record);
    if (record.compare(0, 6, "CRYST1") == 0) return true;
  }
  return false;
}

// Where a reflection of s^2 = sq falls on the scale curve: below point i + 1 (0-based i, at
// most 19) by the fraction f.
struct CurvePlace {
  int32_t i;
  float f;
};

CurvePlace curvePlace(float sq, float T) {
  const float t = sq * T;
  int32_t i = 19;
  if (t < 19.0f) i = t > 0.0f ? static_cast<int32_t>(t) : 0;
  return {i, t - static_cast<float>(i)};
}

// 1 plus the operators after the identity that map (h, k, l) onto itself (not onto its
// Friedel mate).
int32_t epsilon(const std::vector<suite::SymOp>& ops, int32_t H, int32_t K, int32_t L) {
  const float h = static_cast<float>(H), k = static_cast<float>(K), l = static_cast<float>(L);
  int32_t count = 1;
  for (size_t o = 1; o < ops.size(); ++o) {
    const suite::IndexImage im = suite::imageOf(ops[o], h, k, l);
    const float ih = std::trunc(1.001f * im.h);
    const float ik = std::trunc(1.001f * im.k);
    const float il = std::trunc(1.001f * im.l);
    if (ih == h && ik == k && il == l) ++count;
  }
  return count;
}

// E softly limited to 4: (E'^-4 + 1/256)^(-1/4) with E' = MAX(0.01, E).
float softLimited(float E) {
  const float e = std::max(0.01f, E);
  const float e2 = e * e;
  return std::sqrt(std::sqrt(1.0f / (1.0f / (e2 * e2) + 0.00390625f)));
}

}  // namespace

void rdcrys(suite::TextInput& pdafile, suite::CrystalArray& A, int32_t& LY,
            suite::OriginClass& MO, suite::Printer& out) {
  for (int32_t i = 1; i <= 32; ++i) A(i) = 0.0f;
  A(20) = 1.0f;
  A(21) = A(25) = A(29) = 1.0f;
  std::string record;
  if (!findCellRecord(pdafile, record)) suite::badPdbFile();
  suite::FreeFormatRead cell(std::string_view(record).substr(6));
  for (int32_t i = 2; i <= 7; ++i) cell.real(A(i));
  if (!cell.ok()) suite::readDiagnostic(cell.failure(), "the cell of the CRYST1 record");
  std::string symbol = suite::padded(std::string_view(record).substr(55), suite::kRecordWidth);
  suite::CellTrig D;
  if (!suite::cellMetric(suite::MetricFormula::rdcrys, A, D)) suite::badPdbFile();
  pdafile.close();
  LY = -1;
  int32_t LV = 0;
  suite::spagnm(symbol, LY, LV, A, MO);
  out.line(suite::FreeLine().text(" spacegroup code ").integer(static_cast<int32_t>(MO)));
  if (LY < 1) suite::badPdbFile();
}

void mkeval(ReferenceList& ref, const suite::SpaceGroup& group, const suite::UnitCell& cell) {
  const std::vector<suite::SymOp>& ops = group.ops;
  size_t n = static_cast<size_t>(std::max(ref.NREF, 0));
  for (const auto* v : {&ref.amplitude, &ref.sqrtEpsilon, &ref.stolSquared, &ref.normalisedE})
    n = std::min(n, v->size());
  for (const auto* v : {&ref.h, &ref.k, &ref.l}) n = std::min(n, v->size());
  const suite::IndexMetric s2 = cell.sinThetaOverLambdaSquared();
  float smax = 0.0f;
  for (size_t r = 0; r < n; ++r) {
    ref.sqrtEpsilon[r] = std::sqrt(static_cast<float>(epsilon(ops, ref.h[r], ref.k[r], ref.l[r])));
    ref.stolSquared[r] = s2(ref.h[r], ref.k[r], ref.l[r]);
    if (ref.stolSquared[r] > smax) smax = ref.stolSquared[r];
  }
  const float T = 20.0f / std::max(smax, 0.0001f);

  // D(p + 1) gathers the sum S(p) of F^2/epsilon at point p, D(p + 22) its weight W(p).
  suite::Words<2 * kCurvePoints> D;
  for (size_t r = 0; r < n; ++r) {
    const auto [i, f] = curvePlace(ref.stolSquared[r], T);
    const float x = ref.amplitude[r] / ref.sqrtEpsilon[r];
    const float q = x * x;
    D(i + 1) += (1.0f - f) * q;
    D(i + 2) += f * q;
    D(i + 1 + kWeightOffset) += 1.0f - f;
    D(i + 2 + kWeightOffset) += f;
  }
  for (int32_t p = 0; p < kCurvePoints; ++p)
    D(p + 1) = D(p + 1 + kWeightOffset) / std::max(D(p + 1), 0.0001f);

  for (size_t r = 0; r < n; ++r) {
    const auto [i, f] = curvePlace(ref.stolSquared[r], T);
    const float g = (1.0f - f) * D(i + 1) + f * D(i + 2);
    ref.normalisedE[r] = softLimited(ref.amplitude[r] * std::sqrt(g) / ref.sqrtEpsilon[r]);
  }
}

}  // namespace mirtane
