// In-place complex fast Fourier transforms (radix 2, decimation in time) of the FFT origin
// searches. Data are complex values stored as (real, imaginary) pairs of 32-bit floats; the
// value with index j occupies floats 2j and 2j+1 of the span.
#pragma once

#include <cstdint>
#include <span>

namespace mirtane {

// True for the point counts the kernels take: 1, 2, 4, ... up to 2^30.
bool isTransformLength(int32_t n);

// sxft1: replaces the N complex values x_j by X_k = sum_j x_j exp(2 pi i sign j k / N), without
// normalisation. The twiddle recurrence runs in 64-bit floats. Refuses (returns false and leaves
// the data alone) a count that is not a power of two, a sign other than +1 or -1, or a span
// shorter than 2N floats.
bool sxft1(std::span<float> data, int32_t N, int32_t sign);

// sxft: the two-dimensional transform of the NX by NY complex values x(j1, j2) at index
// j1 + NX j2 (the first index runs fastest), X(k1, k2) = sum x(j1, j2)
// exp(2 pi i sign (j1 k1 / NX + j2 k2 / NY)), all in 32-bit floats. Refuses counts that are not
// powers of two, a sign other than +1 or -1, a product beyond 2^30 points, or a short span.
bool sxft(std::span<float> data, int32_t NX, int32_t NY, int32_t sign);

}  // namespace mirtane
