#pragma once

// Downsampling, octant fills and the neighbour-mean dilation, one list entry per operation
// (Simd/Levels.h); Kernels/VolumeTextureKernels.cpp is compiled once per level. The dilation
// divides exactly (rounding to nearest even), so every variant gives the same bytes.

#include "Simd/Levels.h"

#define YSIMD_DILATE (uint8_t * pDst, const uint8_t* pXSlab, const uint8_t* pYZSlab), (pDst, pXSlab, pYZSlab)
#define YSIMD_DILATE_CHAIN                                                                                   \
    (avx512fp16, Flags), (avx512vl, Flags), (avx101, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags),    \
        (base, None)

// clang-format off
#define YSIMD_VOLUME_TEXTURE_OPERATIONS(X) \
    X(Entry, DownsampleGrainU16, void, (unsigned short* pDstOctant, const unsigned short* pSrcGrain), \
        (pDstOctant, pSrcGrain), (avx512dq, Flags), (avx101, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, DownsampleBlockU8, void, (uint8_t* pDstOctant, const uint8_t* pSrcGrain), (pDstOctant, pSrcGrain), \
        (avx512vbmi, Flags), (avx512dq, Flags), (avx101, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, FillOctantU16, void, (unsigned short* pDstOctant, uint64_t uValue), (pDstOctant, uValue), \
        (avx512bw, FlagsWidth512), (avx101, Flags), (avx2, Flags), (base, None)) \
    X(Entry, FillOctantU8, void, (uint8_t* pDstOctant, uint64_t uValue), (pDstOctant, uValue), \
        (avx512bw, FlagsWidth512), (avx101, Flags), (avx2, Flags), (ssse3, Flags), (base, None)) \
    X(Entry, DilateMeanGrainU8, void, YSIMD_DILATE, YSIMD_DILATE_CHAIN) \
    X(Entry, DilateMeanGrainU8Min2, void, YSIMD_DILATE, YSIMD_DILATE_CHAIN)
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_VOLUME_TEXTURE_OPERATIONS)
