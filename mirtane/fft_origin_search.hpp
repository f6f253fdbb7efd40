// Origin-shift searches built on phase-difference maps. The permitted origin shifts of a space
// group follow from its class code MO (the table of suite::OriginClass): a short fixed list of
// shifts, one-dimensional maps along a polar axis, or layered three-dimensional maps where the
// origin is free in all directions (P 1 and its centred settings) or along the cell diagonal
// (R 3 on rhombohedral axes). The highest map peaks are scored by the weighted mean phase
// difference they leave; the best one at 90 degrees or below becomes the shift.
//
// A search splits into an expensive scan, which needs nothing from earlier calls and may run
// for all sets of a cycle at once on worker threads, and a cheap settle step, run in set order,
// that keeps the returned shift TS and gives the result. Only a call in which no candidate
// qualifies (or work storage fails) returns the shift kept from the call before it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/space_group.hpp"
#include "foundation/words.hpp"
#include "mirtane/origin_shift.hpp"
#include "mirtane/set_on_reference.hpp"

namespace mirtane {

// fft: the grid of the maps, fixed once per run by setfft and only read afterwards.
struct FftGrid {
  int32_t NX = 0;    // grid points along a (a power of two)
  int32_t NY = 0;    // grid points along b (a power of two)
  int32_t NZ = 0;    // z sections from ZLO to ZHI, both ends included
  int32_t NXY2 = 0;  // 2 NX NY: the floats of one complex grid layer
  float ZLO = 0.0f;  // lower end of the z range, fractions of c
  float ZHI = 0.0f;  // upper end of the z range, fractions of c
};

// The largest index magnitudes over every symmetry image of the reference reflections,
// each at least 1.
struct FftIndexLimits {
  int32_t hmax = 1;
  int32_t kmax = 1;
  int32_t lmax = 1;
};

// Largest |h'|, |k'|, |l'| of the images (h, k, l) R of the first NREF reflections under every
// operator of the group, the identity included.
FftIndexLimits fftIndexLimits(const suite::SpaceGroup& group, int32_t NREF,
                              std::span<const int32_t> IH, std::span<const int32_t> IK,
                              std::span<const int32_t> IL);

// setfft: the map grid from the asymmetric slab rule with the targets NINT(3 hmax),
// NINT(3 kmax) and the z density 3 lmax.
FftGrid setfft(const suite::SpaceGroup& group, int32_t NREF, std::span<const int32_t> IH,
               std::span<const int32_t> IK, std::span<const int32_t> IL);

inline constexpr int32_t kCandidateSlots = 24;      // BX, BY, BZ, BT
inline constexpr int32_t kMostMapCandidates = 20;   // candidates a map may leave
inline constexpr int32_t kCorrelationSlots = 20;    // CT

// The arrays one search routine keeps from call to call (all zero at program start): the
// candidate shifts BX, BY, BZ with their map heights, later mean phase differences, BT; the
// E^2-weighted mean cosines CT; and TS, the shift the previous call returned (TS(1..3)).
// The main procedure owns one for sxosfft and one for sxosfftcc.
struct FftSearchState {
  suite::Words<kCandidateSlots> BX, BY, BZ, BT;
  suite::Words<kCorrelationSlots> CT;
  suite::Words<4> TS;
};

// How a search ended. noWorkStorage: the maps' work storage could not be had (or a grid not
// made by setfft asks for more than a 32-bit index can address); the result is then taken at
// the kept shift and the caller prints kNoWorkStorageMessage between blank lines.
enum class FftSearchStatus { searched, noWorkStorage };

inline constexpr char kNoWorkStorageMessage[] =
    " ** Cannot allocate enough memory for origin shift check";

// sxosfft reports no map correlation; sxosfftcc reports it.
enum class FftSearchKind { plain, mapCorrelation };

// What the scan of one search leaves for its settle step.
struct FftScan {
  FftSearchKind kind = FftSearchKind::plain;
  FftSearchStatus status = FftSearchStatus::searched;
  FftSearchState arrays;            // BX..CT as this search wrote them (TS unused)
  int32_t slotsWritten = 0;         // positions 1.. of BX, BY, BZ, BT this search wrote
  int32_t correlationsWritten = 0;  // positions 1.. of CT this search wrote
  int32_t n = 0;                    // candidates scored
  float best = 90.0f;               // lowest mean phase difference that made a shift
  float second = 200.0f;            // the one above it
  bool shiftChosen = false;
  std::array<float, 3> shift{};     // the shift chosen, each component in -0.499 .. 0.501
  float correlation = 0.0f;         // 100 CT of the candidate chosen
  float weightSum = 0.0f;           // sum of the weights at the chosen shift
  float differenceSum = 0.0f;       // sum of weight times difference at the chosen shift
};

// The scan: maps or fixed list, candidates, scoring and choice, for the set's phases against the
// reference phases, under the operators of the group; the class code MO (the group's, or
// originFixed once the cycles assume one origin) chooses maps or list. Reads none of the kept
// state.
FftScan scanOriginShifts(FftSearchKind kind, const FftGrid& grid, const suite::SpaceGroup& group,
                         suite::OriginClass MO, const SetOnReference& set);

// The settle step: takes the scan's shift into TS (or keeps TS when none qualified or storage
// failed) and gives the weighted mean phase difference at TS (kNoShift when no reflection
// carries weight), the shift TS, the map correlation (-1.0 for sxosfft; for sxosfftcc 0.0 when
// no candidate became the shift) and the margin second - best.
OriginShift settleOriginShift(FftSearchState& state, const FftScan& scan,
                              const SetOnReference& set);

// One whole search, scan and settle, and how it ended.
struct FftSearchOutcome {
  OriginShift result;
  FftSearchStatus status = FftSearchStatus::searched;
};

// sxosfft: the search without the map correlation.
FftSearchOutcome sxosfft(FftSearchState& state, const FftGrid& grid, const suite::SpaceGroup& group,
                         suite::OriginClass MO, const SetOnReference& set);

// sxosfftcc: the same search, with the map correlation of the shift.
FftSearchOutcome sxosfftcc(FftSearchState& state, const FftGrid& grid,
                           const suite::SpaceGroup& group, suite::OriginClass MO,
                           const SetOnReference& set);

// ---- Parts of the search, open to tests ----

// A shift component reduced to -0.499 <= t < 0.501: s + 99 - AINT(s + 99.499).
float reducedShift(float s);

// The candidate list of a map: positions 1..n of BX, BY, BZ, BT. A peak below the threshold
// is dropped; an accepted one goes to the next slot, the threshold becomes half the highest
// height, lower entries are removed (the rest keep their order), and with 20 entries the next
// slot is the lowest entry (the last of equal lowest), which a later accepted peak replaces.
struct MapCandidates {
  suite::Words<kCandidateSlots> BX, BY, BZ, BT;
  int32_t n = 0;
  int32_t next = 1;
  float threshold = 0.0f;
  int32_t slotsWritten = 0;

  void offer(float x, float y, float z, float height);
};

// Where an image lands in the map buffer: a layer of NX by NY points (triclinic, R 3 on
// rhombohedral axes), or a line of N points along b (monoclinic) or along c (the other classes
// with a polar axis).
enum class MapAxis { layer, alongB, alongC };
struct MapLayout {
  MapAxis axis = MapAxis::layer;
  int32_t NX = 1;
  int32_t NY = 1;
  int32_t N = 1;
};

// The expanded list: every image of every usable reflection as a complex weight
// A + iB = w e^(i sigma phi) with w = weight E^2 and phi = set phase - reference phase, its
// indices in the upper half (sigma = -1 where the image was negated to get there), and the
// float offset of its point in the map buffer. An image that repeats one stored before it for
// the same reflection, within the leading run of entries with its h' and k', is not stored
// again.
struct ExpandedList {
  std::vector<float> A, B;
  std::vector<int32_t> H, K, L;
  std::vector<int32_t> P;
  int32_t count() const { return static_cast<int32_t>(A.size()); }
};

// Builds the expanded list (throws std::bad_alloc when its storage cannot be had).
ExpandedList expandImages(const suite::SpaceGroup& group, const SetOnReference& set,
                          const MapLayout& layout);

}  // namespace mirtane
