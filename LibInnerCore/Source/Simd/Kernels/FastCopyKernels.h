/*
 * Declares the bulk copy and fill operations by passing one X-macro list to YSIMD_DECLARE_KERNELS.
 * Each entry gives a name, a return type, a parameter list with its matching argument list, and a
 * chain of (level, condition) pairs from the widest level down to base.
 */
#pragma once

// The fast copy and fill front-ends, one list entry per operation (Simd/Levels.h);
// Kernels/FastCopyKernels.cpp is compiled once per level.

#include "Simd/Levels.h"

// Expands to two groups, the parameters and then the names to pass on; both must keep the same
// order.
#define YSIMD_COPY (void* pDst, const void* pSrc, uint64_t nBytes), (pDst, pSrc, nBytes)
// T changes only the value's type, so the argument group serves all three fill widths.
#define YSIMD_FILL(T) (void* pDst, T uValue, uint64_t nCount), (pDst, uValue, nCount)
#define YSIMD_PLAIN_CHAIN (avx512bw_bmi2, Flags), (avx2, Flags), (base, None)
// Differs from the plain chain only in its first level.
#define YSIMD_STREAM_CHAIN (avx512vl, Flags), (avx2, Flags), (base, None)

// clang-format off
#define YSIMD_FAST_COPY_OPERATIONS(X) \
    X(Global, YFastCopy, void, YSIMD_COPY, (avx512bw_bmi2, Flags), (avx, FlagsUnlessPrefer128), \
        (base, None)) \
    X(Global, YFastCopyNarrow, void, YSIMD_COPY, (avx512vl_bmi2, Flags), (avx, FlagsUnlessPrefer128), \
        (base, None)) \
    X(Global, YFastCopyStreaming, void, YSIMD_COPY, (avx512vl, Flags), (avx, FlagsUnlessPrefer128), \
        (base, None)) \
    X(Global, YFastCopyInverted, void, YSIMD_COPY, YSIMD_PLAIN_CHAIN) \
    X(Global, YFastFill8, void, YSIMD_FILL(uint8_t), YSIMD_PLAIN_CHAIN) \
    X(Global, YFastFill16, void, YSIMD_FILL(unsigned short), YSIMD_PLAIN_CHAIN) \
    X(Global, YFastFill32, void, YSIMD_FILL(uint32_t), YSIMD_PLAIN_CHAIN) \
    X(Global, YFastFill8Streaming, void, YSIMD_FILL(uint8_t), YSIMD_STREAM_CHAIN) \
    X(Global, YFastFill16Streaming, void, YSIMD_FILL(unsigned short), YSIMD_STREAM_CHAIN) \
    X(Global, YFastFill32Streaming, void, YSIMD_FILL(uint32_t), YSIMD_STREAM_CHAIN)
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_FAST_COPY_OPERATIONS)
