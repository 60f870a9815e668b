#pragma once

// Grain tests and octant classification, one list entry per operation (Simd/Levels.h);
// Kernels/GrainTestKernels.cpp is compiled once per level. The tests return the number of
// blocks not yet examined when the condition first held (0 when it never did); the public
// entries turn that into bool.

#include "Simd/Levels.h"

#define YSIMD_GRAIN_TEST_CHAIN (avx512dq, Flags), (avx2, Flags), (sse41, Flags), (base, None)
#define YSIMD_CLASSIFY (uint32_t * anOut, const unsigned short* pGrain), (anOut, pGrain)
#define YSIMD_CLASSIFY_CHAIN (avx512bw, Flags), (avx2, Flags), (sse41, Flags), (base, None)

// clang-format off
#define YSIMD_GRAIN_TEST_OPERATIONS(X) \
    X(Own, bAnyAboveHalfGrainU16, uint64_t, (const unsigned short* pGrain), (pGrain), YSIMD_GRAIN_TEST_CHAIN) \
    X(Own, bAnyAboveHalfOnlyInFirstU16, uint64_t, (const unsigned short* pA, const unsigned short* pB), \
        (pA, pB), YSIMD_GRAIN_TEST_CHAIN) \
    X(Own, bAnyAboveHalfInBothU16, uint64_t, (const unsigned short* pA, const unsigned short* pB), (pA, pB), \
        YSIMD_GRAIN_TEST_CHAIN) \
    X(Own, bAnyNonZeroGrainU8, uint64_t, (const uint8_t* pGrain), (pGrain), YSIMD_GRAIN_TEST_CHAIN) \
    X(Own, bAnyEqualGrainU8, uint64_t, (const uint8_t* pGrain, uint64_t uValue), (pGrain, uValue), \
        (avx512bw, Flags), (avx101, Flags), (avx2, Flags), (sse41, Flags), (ssse3, Flags), (base, None)) \
    X(Entry, ClassifyOctantsU16Top8, void, YSIMD_CLASSIFY, YSIMD_CLASSIFY_CHAIN) \
    X(Entry, ClassifyOctantsU16Top5, void, YSIMD_CLASSIFY, YSIMD_CLASSIFY_CHAIN) \
    X(Entry, ClassifyOctantsU16Top4, void, YSIMD_CLASSIFY, YSIMD_CLASSIFY_CHAIN) \
    X(Entry, OctantDiffMasksU8, void, (uint64_t * anOut, const uint8_t* pGrain), (anOut, pGrain), \
        (avx512bw, Flags), (avx2, Flags), (avx, Flags), (ssse3, Flags), (base, None)) \
    X(Single, PrefetchGrainU16, void, (const void* pGrain), (pGrain), (base, None)) \
    X(Single, PrefetchGrainU8, void, (const void* pGrain), (pGrain), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_GRAIN_TEST_OPERATIONS)
