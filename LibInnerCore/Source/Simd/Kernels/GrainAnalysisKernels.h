#pragma once

// The uniformity tests and the grain analysis, one list entry per operation (Simd/Levels.h);
// Kernels/GrainAnalysisKernels.cpp is compiled once per level; every chain ends in the base
// variant, so callers never look at the processor.

#include "Simd/GrainAnalysis.h"
#include "Simd/Levels.h"

#define YSIMD_UNIFORMITY (const unsigned short* pBlock, const unsigned short* pValue), (pBlock, pValue)
#define YSIMD_UNIFORMITY_OF(T) (const T* pBlock, const T* pValue), (pBlock, pValue)
#define YSIMD_ANALYSIS                                                                                       \
    (SGrainStats * poResult, const unsigned short* pGrain, const void* pPrefetch),                           \
        (poResult, pGrain, pPrefetch)

// clang-format off
#define YSIMD_GRAIN_ANALYSIS_OPERATIONS(X) \
    X(Entry, bAnyNotEqualU16x256, uint64_t, YSIMD_UNIFORMITY, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU16x16, uint64_t, YSIMD_UNIFORMITY, (avx512vl, Flags), (avx2, FlagsIfFast256), \
        (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU8x256, uint64_t, YSIMD_UNIFORMITY_OF(uint8_t), (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU8x16, uint64_t, YSIMD_UNIFORMITY_OF(uint8_t), (avx512vl, Flags), \
        (avx2, FlagsIfFast256), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU32x256, uint64_t, YSIMD_UNIFORMITY_OF(uint32_t), (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU32x16, uint64_t, YSIMD_UNIFORMITY_OF(uint32_t), (avx512vl, Flags), \
        (avx2, FlagsIfFast256), (sse41, Flags), (base, None)) \
    X(Entry, AnalyzeGrainU16, void, YSIMD_ANALYSIS, (avx512vl, Flags), (avx2, Flags), (avx, Flags), \
        (sse42, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_GRAIN_ANALYSIS_OPERATIONS)
