#pragma once

// The SHA-1 block kernels, one list entry per operation (Simd/Levels.h); Kernels/Sha1Kernels.cpp
// is compiled once per level. The SHA extensions beat any vector width for one message. The
// base variants serve processors without SSSE3: the schedule a word at a time, and the lanes
// in as many plain registers as it takes.

#include "Simd/Levels.h"

#define YSIMD_SHA1_LANES                                                                                     \
    (uint8_t * pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork),                        \
        (pStates, ppData, nBlocks, pWork)

// clang-format off
#define YSIMD_SHA1_OPERATIONS(X) \
    X(Entry, Sha1Blocks, void, \
        (uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride), \
        (pState, pData, nBlocks, pWork, nStride), (sha, Flags), (avx512vl, Flags), (avx2_bmi2, Flags), \
        (avx, Flags), (sse41, Flags), (ssse3, Flags), (base, None)) \
    X(Entry, Sha1MultiBufferA, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512bw, Flags), (base, None)) \
    X(Entry, Sha1MultiBufferB, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512vl, Flags), \
        (avx2, Flags), (base, None)) \
    X(Entry, Sha1MultiBufferC, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512vl, Flags), \
        (avx2, Flags), (avx, Flags), (sse41, Flags), (ssse3, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_SHA1_OPERATIONS)
