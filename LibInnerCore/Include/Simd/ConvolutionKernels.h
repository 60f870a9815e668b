#pragma once

// Row filters of the voxel convolution and the write-back of its accumulated values. A row is
// an array of elements of 16 uint32 lanes (64 bytes); a filter runs along the row in each lane
// on its own. Positions before the row's start read its first element, positions past its end
// its last.

#include <cstdint>

namespace YSimd
{

// Box filter of width 2r + 1 (r <= n, n >= 1): dst[i] = min(FFFFFFFFh, (S(i) * s + 7FFFh) >> 16),
// S(i) the sum of the window around i. Callers pass s = (65536 + r) / (2r + 1). dst starts on a 16-byte
// boundary; dst and src do not overlap. Exact for S(i) * s + 7FFFh below 2^52.
void ConvolveRowA(uint32_t* pDst, const uint32_t* pSrc, uint32_t nRadius, uint32_t nCount, uint32_t nScale);
// Weighted filter of m (odd) weights: output i = bits 16 to 47 of sum w[k] * src[i + k - (m-1)/2],
// no rounding, stored at dst + i * t elements (dst on a 64-byte boundary). Exact for products
// below 2^52.
void ConvolveRowB(uint32_t* pDst, const uint32_t* pSrc, uint32_t nCount, const uint32_t* pnWeights,
                  uint32_t nWeights, uint32_t nStride);

// dst[i] = clamp((int32)(hi32(src[i] * factor) + offset), 0, 65535) for the 4096 values of a
// grain; dst on a 32-byte boundary.
void ScaleU32ToU16Row(unsigned short* pDst, const uint32_t* pSrc, uint32_t nFactor, int32_t iOffset);
// dst[i] = src[i] where lo <= src[i] <= hi, else 0, for a grain (both on 64-byte boundaries;
// dst may be src).
void ZeroOutsideRangeGrainU16(unsigned short* pDst, const unsigned short* pSrc, unsigned short usLo,
                              unsigned short usHi);

} // namespace YSimd
