#pragma once

// The uniformity tests and grain analysis of every level.

#include "Simd/GrainAnalysis.h"
#include "Simd/Levels.h"

#define YSIMD_GRAIN_ANALYSIS_KERNELS                                                                         \
    uint64_t bAnyNotEqualU16x256(const uint16_t* pBlock, const uint16_t* pValue);                            \
    uint64_t bAnyNotEqualU16x16(const uint16_t* pBlock, const uint16_t* pValue);                             \
    void AnalyzeGrainU16(SGrainStats* poResult, const uint16_t* pGrain, const void* pPrefetch);

YSIMD_DECLARE_VARIANTS(YSIMD_GRAIN_ANALYSIS_KERNELS)
