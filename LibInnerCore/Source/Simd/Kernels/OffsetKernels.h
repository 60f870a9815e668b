/*
 * Pairs each kernel name with a return type, a signature macro and a chain macro, and hands the
 * finished list to YSIMD_DECLARE_KERNELS. A signature macro expands to two parenthesised lists,
 * the parameters and then the matching arguments; a chain macro expands to pairs of level and
 * condition. Their commas separate arguments only after expansion, so a macro passed as X first
 * receives five arguments and has to forward them before it can take the lists apart.
 */
#pragma once

// The chamfer offset kernels and the gradient repair's choice, one list entry per operation (Simd/Levels.h);
// Kernels/OffsetKernels.cpp is compiled once per level. The row initialisations run on every
// processor. Every chain ends in the base variant, the same source compiled for the plain
// instruction set, so that no caller looks at the processor.

#include "Simd/Levels.h"

#include <cstddef>

// The second list must name the parameters in the order of the first. pPrev1 and pPrev2 have the
// same type, so swapping them in one list would still compile.
#define YSIMD_OFFSET_ROW                                                                                     \
    (int32_t * pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,                 \
     size_t nRowBytes, uint32_t nCount),                                                                     \
        (pDst, pPrev1, pPrev2, pDensity, nRowBytes, nCount)
// pValues is the only writable array, so a pass can hand back results only there or in its
// uint32_t return value. iRowOffset is signed and can therefore point to either side.
#define YSIMD_OFFSET_PASS                                                                                    \
    (int32_t * pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount),                    \
        (pValues, pDensity, iRowOffset, nCount)
#define YSIMD_OFFSET_SELECT                                                                                  \
    (uint16_t * pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount, const uint16_t* pSrc),       \
        (pDst, pValues, iOffset, nCount, pSrc)
// Takes the first four parameters of YSIMD_OFFSET_SELECT but no pSrc; the only density row these
// kernels are given is pDst.
#define YSIMD_OFFSET_MERGE                                                                                   \
    (uint16_t * pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount),                             \
        (pDst, pValues, iOffset, nCount)

#define YSIMD_OFFSET_PARTIAL_BITS                                                                            \
    (uint64_t * pBits, const uint16_t* pDensity, uint32_t nCount), (pBits, pDensity, nCount)
// One iLimit serves both the Max and the Min kernel; the direction lies in the kernel's name, not
// in an argument.
#define YSIMD_OFFSET_LIVE_BITS                                                                               \
    (uint64_t * pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount),                             \
        (pBits, pValues, iLimit, nCount)

// Results leave through pCode, pStep and the bool. The five density rows share one type, so their
// order is not checked by the compiler.
#define YSIMD_OFFSET_REPAIR                                                                                  \
    (uint8_t * pCode, double* pStep, const uint16_t* pRow, const uint16_t* pYLow, const uint16_t* pZLow,     \
     const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward, bool bBackward, uint32_t nCount),        \
        (pCode, pStep, pRow, pYLow, pZLow, pYHigh, pZHigh, bForward, bBackward, nCount)

#define YSIMD_OFFSET_ROW_CHAIN                                                                               \
    (avx512vl_bmi2, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)
// Here avx2 depends on FlagsIfFast256, while the other three chains give it plain Flags.
#define YSIMD_OFFSET_PASS_CHAIN (avx2, FlagsIfFast256), (avx, Flags), (sse41, Flags), (base, None)
// There is no avx or sse41 step, so a processor without AVX2 runs the base variant.
#define YSIMD_OFFSET_BITS_CHAIN (avx2, Flags), (base, None)
#define YSIMD_OFFSET_STORE_CHAIN (avx512vl, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)

// clang-format off
#define YSIMD_OFFSET_OPERATIONS(X) \
    X(Entry, DilateRowI32, void, YSIMD_OFFSET_ROW, YSIMD_OFFSET_ROW_CHAIN) \
    X(Entry, ErodeRowI32, void, YSIMD_OFFSET_ROW, YSIMD_OFFSET_ROW_CHAIN) \
    X(Entry, OffsetMaxPassA, uint32_t, YSIMD_OFFSET_PASS, YSIMD_OFFSET_PASS_CHAIN) \
    X(Entry, OffsetMaxPassB, uint32_t, YSIMD_OFFSET_PASS, YSIMD_OFFSET_PASS_CHAIN) \
    X(Entry, OffsetMinPassA, uint32_t, YSIMD_OFFSET_PASS, YSIMD_OFFSET_PASS_CHAIN) \
    X(Entry, OffsetMinPassB, uint32_t, YSIMD_OFFSET_PASS, YSIMD_OFFSET_PASS_CHAIN) \
    X(Entry, OffsetStoreClampA, void, YSIMD_OFFSET_SELECT, YSIMD_OFFSET_STORE_CHAIN) \
    X(Entry, OffsetStoreClampB, void, YSIMD_OFFSET_SELECT, YSIMD_OFFSET_STORE_CHAIN) \
    X(Entry, OffsetStoreMaxA, void, YSIMD_OFFSET_MERGE, YSIMD_OFFSET_STORE_CHAIN) \
    X(Entry, OffsetStoreMinA, void, YSIMD_OFFSET_MERGE, YSIMD_OFFSET_STORE_CHAIN) \
    X(Entry, RepairCandidates, bool, YSIMD_OFFSET_REPAIR, YSIMD_OFFSET_PASS_CHAIN) \
    X(Entry, OffsetPartialBits, void, YSIMD_OFFSET_PARTIAL_BITS, YSIMD_OFFSET_BITS_CHAIN) \
    X(Entry, OffsetLiveBitsMax, void, YSIMD_OFFSET_LIVE_BITS, YSIMD_OFFSET_BITS_CHAIN) \
    X(Entry, OffsetLiveBitsMin, void, YSIMD_OFFSET_LIVE_BITS, YSIMD_OFFSET_BITS_CHAIN)
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_OFFSET_OPERATIONS)
