/*
 * Lists the operations on whole grains and declares them through YSIMD_DECLARE_KERNELS: narrowing
 * to 8 bits, copy, swap, fill, and value-by-value combination with a second grain or a constant.
 * The combining operations read pDst as their first operand and write the result over it. Chains
 * run from the widest level down to base and differ between operations; the union of two grains,
 * for example, goes from avx2 straight to sse41, while the union with a constant has an avx step
 * between. Names and parameters must agree with the definitions in the source file.
 */
#pragma once

// The grain kernels, one list entry per operation (Simd/Levels.h); Kernels/GrainKernels.cpp
// is compiled once per level.

#include "Simd/Levels.h"

// For CopyGrainU16 pDst is output only; the combining operations that share this signature need it
// filled beforehand.
#define YSIMD_U16_PAIR (unsigned short* pDst, const unsigned short* pSrc), (pDst, pSrc)
// uValue is passed as 32 bits, but the kernels cut it to its low 16. FillGrainU8 spells out its
// own lists because its pDst is uint8_t.
#define YSIMD_U16_CONST (unsigned short* pDst, uint32_t uValue), (pDst, uValue)

// clang-format off
#define YSIMD_GRAIN_OPERATIONS(X) \
    X(Entry, ConvertGrainU16ToU8, void, (uint8_t* pDst, const unsigned short* pSrc), (pDst, pSrc), \
        (avx512vbmi, Flags), (avx512vl, Flags), (avx2, Flags), (base, None)) \
    X(Entry, CopyGrainU16, void, YSIMD_U16_PAIR, (avx512f, Flags), (avx, FlagsUnlessPrefer128), \
        (base, None)) \
    X(Entry, CopyGrainU8, void, (uint8_t* pDst, const uint8_t* pSrc), (pDst, pSrc), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, SwapGrainU16, void, (unsigned short* pA, unsigned short* pB), (pA, pB), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, FillGrainU16, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (base, None)) \
    X(Entry, FillGrainU8, void, (uint8_t* pDst, uint32_t uValue), (pDst, uValue), (avx512bw, Flags), \
        (avx2, Flags), (ssse3, Flags), (base, None)) \
    X(Entry, UnionGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, IntersectGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, SubtractGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, AbsDiffGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, SubSatGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, UnionGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, IntersectGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, AbsDiffGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, SubSatGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_GRAIN_OPERATIONS)
