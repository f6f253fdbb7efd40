// The factors between the units of a phase: degrees, radians and cycles (whole turns).
#pragma once

namespace mirtane {

inline constexpr float kDegToRad = 0.0174533f;
inline constexpr float kRadToDeg = 57.29578f;
inline constexpr float kRadToCycles = 0.1591549f;
inline constexpr float kDegToCycles = 0.002777778f;
inline constexpr float kCyclesToRad = 6.283188f;

}  // namespace mirtane
