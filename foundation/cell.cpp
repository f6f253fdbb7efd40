#include "foundation/cell.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "foundation/angle_constants.hpp"
#include "foundation/cell_metric.hpp"
#include "foundation/fixed_text.hpp"
#include "foundation/text_input.hpp"

namespace suite {
namespace {

constexpr float kRowUnread = -999.0f;  // translation word of a SCALE row not yet read

bool rowRead(const ScaleMatrix& PB, int n) { return PB(4 * n) > -998.0f; }

// The sines and cosines of the cell angles that setupf builds its frame with.
struct FrameAngles {
  float ca, sb, cb, sg, cg;
};
FrameAngles frameAngles(float alpha, float beta, float gamma) {
  const float ta = kDegToRad * alpha, tb = kDegToRad * beta, tg = kDegToRad * gamma;
  return {std::cos(ta), std::sin(tb), std::cos(tb), std::sin(tg), std::cos(tg)};
}

// setupf can build its frame from the cell: sin beta sin gamma is not zero and the c axis
// leaves the ab plane (1 - X² above zero), so it takes no square root of a negative number and
// divides by no zero. Rounding can leave a flat cell (gamma = alpha + beta, say) whose volume
// term comes out just above zero but that has no such frame.
bool frameExists(const CrystalArray& A) {
  const auto [ca, sb, cb, sg, cg] = frameAngles(A(5), A(6), A(7));
  const float sbsg = sb * sg;
  if (sbsg == 0.0f) return false;
  const float X = (cb * cg - ca) / sbsg;
  return 1.0f - X * X > 0.0f;
}

void presetCrystal(CrystalArray& A) {
  for (int i = 2; i <= 32; ++i) A(i) = 0.0f;
  A(20) = 1.0f;
  A(21) = 1.0f;
  A(25) = 1.0f;
  A(29) = 1.0f;
}

}  // namespace

bool readScaleRow(const std::string& record, int n, ScaleMatrix& PB) {
  const auto r1 = readFixedReal(record, 11, 10, 6);
  const auto r2 = readFixedReal(record, 21, 10, 6);
  const auto r3 = readFixedReal(record, 31, 10, 6);
  const auto t = readFixedReal(record, 46, 10, 5);
  if (!r1 || !r2 || !r3 || !t) return false;
  PB(4 * n - 3) = *r1;
  PB(4 * n - 2) = *r2;
  PB(4 * n - 1) = *r3;
  PB(4 * n) = *t;
  return true;
}

void scaleFromCell(const CrystalArray& A, const CellTrig& D, float Q, ScaleMatrix& PB) {
  const float ca = D(2), cb = D(3), cg = D(4), sg = D(7);
  const float rootQ = std::sqrt(Q);
  PB = ScaleMatrix{};
  PB(1) = 1.0f / A(2);
  PB(2) = -PB(1) * cg / sg;
  PB(3) = PB(1) * rootQ * (ca * cg - cb) / sg;
  PB(6) = 1.0f / (A(3) * sg);
  PB(7) = PB(6) * rootQ * (cb * cg - ca);
  PB(11) = rootQ * sg / A(4);
}

CellScan rdcell(const std::string& fileName, CrystalArray& A, CellTrig& D, ScaleMatrix& PB,
                Printer& out) {
  TextInput file;
  if (!file.open(fileName)) {
    CellScan scan;
    scan.symbolText = std::string(kRecordWidth, ' ');
    scan.end = CellScanEnd::cannotOpen;
    return scan;
  }
  return rdcell(file, A, D, PB, out);
}

CellScan rdcell(TextInput& file, CrystalArray& A, CellTrig& D, ScaleMatrix& PB, Printer& out) {
  CellScan scan;
  scan.symbolText = std::string(kRecordWidth, ' ');
  presetCrystal(A);

  enum class State { seeking, awaiting, ended };
  State state = State::seeking;
  bool cellTaken = false;    // a CRYST1 line has been taken
  bool cellFailed = false;   // the last one taken failed the checks of the metric
  bool metricEver = false;   // some CRYST1 set has given a metric
  std::string line;
  while (state != State::ended) {
    const TextInput::Read read = file.next(line);
    if (read == TextInput::Read::failed) {
      scan.end = CellScanEnd::readFailed;
      return scan;
    }
    std::string KK = asRecord(line);
    if (state == State::seeking) {
      if (read != TextInput::Read::line) break;
      blankControlCharacters(KK);
      upperCase(KK);
      if (KK.compare(0, 6, "CRYST1") != 0) continue;
      scan.crystRecord = KK;
      FreeFormatRead cell(std::string_view(KK).substr(6));
      for (int i = 2; i <= 7; ++i) cell.real(A(i));
      if (!cell.ok()) {
        scan.end = CellScanEnd::unreadableCell;
        scan.cellReadFailure = cell.failure();
        return scan;
      }
      scan.symbolText = padded(std::string_view(KK).substr(55), kRecordWidth);
      PB(4) = PB(8) = PB(12) = kRowUnread;
      cellTaken = true;
      cellFailed = false;
      state = State::awaiting;
      continue;
    }
    // Awaiting SCALE rows: the line is taken as it stands.
    bool setEnds = read == TextInput::Read::end;
    if (!setEnds) {
      if (KK.compare(0, 5, "SCALE") != 0) continue;
      const auto n = readFixedInt(KK, 6, 1);
      if (!n || *n < 1 || *n > 3 || !readScaleRow(KK, *n, PB)) break;
      setEnds = rowRead(PB, 1) && rowRead(PB, 2) && rowRead(PB, 3);
      if (!setEnds) continue;
    }
    if (!cellMetric(MetricFormula::rdcell, A, D)) {
      cellFailed = true;
      break;
    }
    metricEver = true;
    if (!(rowRead(PB, 1) && rowRead(PB, 2) && rowRead(PB, 3)))
      scaleFromCell(A, D, inverseVolumeTerm(D), PB);
    state = read == TextInput::Read::end ? State::ended : State::seeking;
  }
  // A cell that failed the checks, or one that never gave a metric, cannot be carried on: the
  // cell matrices divide by its edges and the sines of its angles.
  scan.cellUsable = cellTaken && metricEver && !cellFailed;
  for (int i = 2; i <= 4 && scan.cellUsable; ++i)
    scan.cellUsable = A(i) >= kEdgeMinimum && A(i + 3) >= kAngleMinimum;
  scan.cellUsable = scan.cellUsable && frameExists(A);
  out.line(FreeLine().text("The space group is ").text(scan.symbolText));
  return scan;
}

void setupf(UnitCell& u) {
  const auto [ca, sb, cb, sg, cg] = frameAngles(u.cell[3], u.cell[4], u.cell[5]);
  const float a = u.cell[0], b = u.cell[1], c = u.cell[2];
  const float X = (cb * cg - ca) / (sb * sg);
  std::array<float, 6>& o = u.toOrthogonal;
  o[0] = a;
  o[1] = b * cg;
  o[2] = c * cb;
  o[3] = b * sg;
  o[4] = -c * sb * X;
  o[5] = c * sb * std::sqrt(1.0f - X * X);
  const float Z = 1.0f / (o[0] * o[3] * o[5]);
  std::array<float, 6>& f = u.toFractional;
  f[0] = 1.0f / o[0];
  f[1] = -f[0] * o[1] / o[3];
  f[2] = Z * (o[1] * o[4] - o[2] * o[3]);
  f[3] = 1.0f / o[3];
  f[4] = -Z * o[0] * o[4];
  f[5] = 1.0f / o[5];
}

}  // namespace suite
