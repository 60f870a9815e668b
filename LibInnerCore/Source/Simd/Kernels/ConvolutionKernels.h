#pragma once

// The convolution's row filters and grain write-back, one list entry per operation
// (Simd/Levels.h); Kernels/ConvolutionKernels.cpp is compiled once per level. Every variant
// computes in 64-bit integers, so all give the same integers.

#include "Simd/Levels.h"

// clang-format off
#define YSIMD_CONVOLUTION_OPERATIONS(X) \
    X(Entry, ConvolveRowA, void, \
        (uint32_t* pDst, const uint32_t* pSrc, uint32_t nRadius, uint32_t nCount, uint32_t nScale), \
        (pDst, pSrc, nRadius, nCount, nScale), (avx512ifma, Flags), (avx512dq, Flags), (avx2, Flags), \
        (avx, Flags), (sse42, Flags), (base, None)) \
    X(Entry, ConvolveRowB, void, \
        (uint32_t* pDst, const uint32_t* pSrc, uint32_t nCount, const uint32_t* pnWeights, uint32_t nWeights, \
         uint32_t nStride), \
        (pDst, pSrc, nCount, pnWeights, nWeights, nStride), (avx512ifma, Flags), (avx512bw, Flags), \
        (avx2, Flags), (sse41, Flags), (base, None)) \
    X(Entry, ScaleU32ToU16Row, void, \
        (unsigned short* pDst, const uint32_t* pSrc, uint32_t nFactor, int32_t iOffset), \
        (pDst, pSrc, nFactor, iOffset), (avx512vl, Flags), (avx2, Flags), (sse41, Flags), (base, None)) \
    X(Entry, ZeroOutsideRangeGrainU16, void, \
        (unsigned short* pDst, const unsigned short* pSrc, unsigned short usLo, unsigned short usHi), \
        (pDst, pSrc, usLo, usHi), (avx512vl, Flags), (avx2, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_CONVOLUTION_OPERATIONS)
