#pragma once

// The line kernels, one list entry per operation (Simd/Levels.h); Kernels/LineKernels.cpp
// is compiled once per level. Lines start on 64-byte boundaries; counts are 32-bit words.

#include "Simd/Levels.h"

// clang-format off
#define YSIMD_LINE_OPERATIONS(X) \
    X(Entry, LineSwap, void, (void* pA, void* pB, uint64_t nWords), (pA, pB, nWords), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_LINE_OPERATIONS)
