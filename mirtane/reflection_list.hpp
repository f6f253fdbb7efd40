// Reflection lists in canonical form: every reflection its standard symmetry equivalent, the
// list in ascending order of l, then k, then h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/space_group.hpp"

namespace mirtane {

// LD: the most reflections one list may hold.
inline constexpr int32_t LD = 1000000;

// The reference list, against which every phase set is compared (NREF entries in use).
struct ReferenceList {
  int32_t NREF = 0;
  std::vector<int32_t> h, k, l;          // Miller indices
  std::vector<float> amplitude;          // F
  std::vector<float> amplitudeSigma;     // sigma(F), 0.0001 when the list comes from a phase set
  std::vector<float> phase;              // reference phase in degrees
  std::vector<float> sqrtEpsilon;        // square root of the epsilon factor
  std::vector<float> stolSquared;        // (sin theta / lambda)^2
  std::vector<float> normalisedE;        // normalised E, softly limited to 4

  // Sizes every array to n entries (new entries zero) and sets NREF = n.
  void resize(int32_t n);
};

// One phase set as read from its file (NCUR entries in use), in canonical form once
// canonicalise has run.
struct SetList {
  int32_t NCUR = 0;
  std::vector<int32_t> h, k, l;     // Miller indices
  std::vector<float> amplitude;     // F
  std::vector<float> figureOfMerit;
  std::vector<float> phase;         // degrees

  void resize(int32_t n);
};

// stanin: replaces each of the N reflections by its standard equivalent (the upper-half member
// of its symmetry and Friedel images with the largest l, then k, then h) and adjusts its phase
// in degrees (negated for a Friedel mate, folded into 0.5 .. 360.5, whichever sign it was
// written with; phases below the absent marker -998 are left alone) under the operators of the
// group. N is taken as at most the arrays' length.
void stanin(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
            std::span<int32_t> K, std::span<int32_t> L, std::span<float> P);

// Work storage of the list sorts. A caller that sorts many lists keeps one for the run and
// hands it to every call: the storage is then taken once, not afresh for every list (taking
// it afresh costs several times the sort itself, most of it in fresh memory pages).
struct SortWork {
  std::vector<int32_t> next;         // per key value: the next place for an entry of that key
  std::vector<int32_t> order, dest;  // entry numbers in the order before and after a pass
  std::vector<int32_t> key;          // joined sort keys
  std::vector<int32_t> whole;        // an integer array being moved
  std::vector<float> real;           // a float array being moved
};

// sxis: stable counting sort of the first N entries of the seven arrays by I1, ascending
// (N at most the arrays' length; keys spread far wider than the list are ordered by a stable
// comparison sort, with the same result). Work storage that cannot be had throws
// std::bad_alloc, which ends the run with the memory message.
void sxis(int32_t N, std::span<int32_t> I1, std::span<int32_t> I2, std::span<int32_t> I3,
          std::span<float> R1, std::span<float> R2, std::span<float> R3, SortWork& work);
void sxis(int32_t N, std::span<int32_t> I1, std::span<int32_t> I2, std::span<int32_t> I3,
          std::span<float> R1, std::span<float> R2, std::span<float> R3);

// stanin, then the three sxis passes (H, K, L, ...), (K, L, H, ...), (L, H, K, ...) that leave
// the list ordered by l, then k, then h, ties in input order; the float arrays are moved with
// their reflection. The form without SortWork takes its own storage for the call. Storage
// that cannot be had throws std::bad_alloc: the caller decides how the run ends.
void canonicalise(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
                  std::span<int32_t> K, std::span<int32_t> L, std::span<float> R1,
                  std::span<float> R2, std::span<float> P, SortWork& work);
void canonicalise(int32_t N, const suite::SpaceGroup& group, std::span<int32_t> H,
                  std::span<int32_t> K, std::span<int32_t> L, std::span<float> R1,
                  std::span<float> R2, std::span<float> P);

}  // namespace mirtane
