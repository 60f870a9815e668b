#pragma once

// The triangle normal kernels, one list entry per operation (Simd/Levels.h);
// Kernels/NormalKernels.cpp is compiled once per level, without contraction of multiply-add
// pairs, so that every variant gives the bits of the scalar formula.

#include "Simd/Levels.h"

// clang-format off
#define YSIMD_NORMAL_OPERATIONS(X) \
    X(Entry, PreciseNormals, void, \
        (float* pfNormals, const float* pfPositions, uint32_t nStride, const uint32_t* anCorners, uint32_t nCount), \
        (pfNormals, pfPositions, nStride, anCorners, nCount), (avx, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_NORMAL_OPERATIONS)
