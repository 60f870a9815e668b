#pragma once

// The pattern density kernels, one list entry per operation (Simd/Levels.h);
// Kernels/PatternKernels.cpp is compiled once per level, without contraction of multiply-add
// pairs, so that every variant gives the bits of the scalar rule.

#include "Simd/Levels.h"

namespace YSimd
{
struct SPatternDensityParams;
} // namespace YSimd

// clang-format off
#define YSIMD_PATTERN_OPERATIONS(X) \
    X(Entry, PatternGrainDensities, void, \
        (unsigned short* pDst, const float* pfValues, const float* pfWall, const unsigned short* pSource, \
         const SPatternDensityParams* poParams), \
        (pDst, pfValues, pfWall, pSource, poParams), \
        (avx512f, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_PATTERN_OPERATIONS)
