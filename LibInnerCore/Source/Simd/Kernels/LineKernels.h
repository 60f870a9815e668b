/*
 * Declares a family of operations on lines of 32-bit words: copying, filling, 16-bit arithmetic,
 * blending, resampling, packing and bit tests. An entry gives the operation's name, return type,
 * parameters and call arguments, followed by its levels from the most demanding down to base, each
 * with the condition it is listed under. YSIMD_DECLARE_KERNELS takes the whole list, so a
 * signature changed in the kernel source must change here too. The Alt entries have the parameters
 * of their namesakes but a shorter chain of levels.
 */
#pragma once

// The line kernels, one list entry per operation (Simd/Levels.h); Kernels/LineKernels.cpp
// is compiled once per level. Lines start on 64-byte boundaries (the second and later planes
// of the interleavers excepted); counts are 32-bit words, a positive multiple of 64 (whole
// 256-byte groups) except for LineSwap and bLineNoneHasBits, which take any count.

#include "Simd/Levels.h"

// Stands for two parts of a list entry at once: the parenthesised parameter list and the matching
// call arguments, which LineSwap, for one, writes out. The preprocessor passes it to X as a single
// argument, and its inner comma separates the two only once it is expanded. The names and order in
// both parentheses must agree.
#define YSIMD_LINE_UNARY (void* pDst, const void* pSrc, uint64_t nWords), (pDst, pSrc, nWords)
// Two sources and one destination, all of the same length; used by the minimum and maximum
// kernels.
#define YSIMD_LINE_BINARY                                                                                    \
    (void* pDst, const void* pA, const void* pB, uint64_t nWords), (pDst, pA, pB, nWords)
// The weight is that of pB, and pA gets the remainder: out of 256 for the 8-bit blends, out of
// 65536 for the 16-bit ones.
#define YSIMD_LINE_BLEND                                                                                     \
    (void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords),                         \
        (pDst, pA, pB, nWeight, nWords)
// The kernel reads entries 34, 35 and 36 of pnTable, so the table must have at least 37 entries.
// Here nWords measures the output; how far the source is read depends on the positions in the
// table.
#define YSIMD_LINE_RESAMPLE                                                                                  \
    (void* pDst, const void* pSrc, const uint32_t* pnTable, uint64_t nWords), (pDst, pSrc, pnTable, nWords)
// Only the first plane has a pointer; the others follow at nStride bytes each, and any stride will
// do because the planes are read without an alignment requirement. Here nWords counts the pixels
// written, which is also the number of bytes read from each plane.
#define YSIMD_LINE_PLANAR                                                                                    \
    (void* pDst, const void* pSrc, uint64_t nStride, uint64_t nWords), (pDst, pSrc, nStride, nWords)

// clang-format off
#define YSIMD_LINE_OPERATIONS(X) \
    X(Entry, LineCopy, void, YSIMD_LINE_UNARY, (avx512f, Flags), (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, LineSwap, void, (void* pA, void* pB, uint64_t nWords), (pA, pB, nWords), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, LineFill32, void, (void* pDst, uint32_t nPattern, uint64_t nWords), (pDst, nPattern, nWords), \
        (avx512f, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineNot, void, YSIMD_LINE_UNARY, (avx512f, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineMinU16, void, YSIMD_LINE_BINARY, (avx512bw, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, LineMaxU16, void, YSIMD_LINE_BINARY, (avx512bw, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, LineMinMaxU16, uint32_t, (const void* pSrc, uint64_t nWords), (pSrc, nWords), \
        (avx512vl, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineScaleU16, void, \
        (void* pDst, const void* pSrc, const double* pdFactor, const double* pdOffset, uint64_t nWords), \
        (pDst, pSrc, pdFactor, pdOffset, nWords), (avx512vl, Flags), (fma, Flags), (fma4, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, LineDoubleAddSatU16, void, YSIMD_LINE_UNARY, (avx512bw, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineBlend8, void, YSIMD_LINE_BLEND, (avx512bw, Flags), (avx101, Flags), (avx2, Flags), \
        (xop, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, LineBlend16, void, YSIMD_LINE_BLEND, (avx512bw, Flags), (avx101, Flags), (avx2, Flags), \
        (xop, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, LineBlend8Alt, void, YSIMD_LINE_BLEND, (avx101, Flags), (avx2, Flags), (xop, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, LineBlend16Alt, void, YSIMD_LINE_BLEND, (avx101, Flags), (avx2, Flags), (xop, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, LineResample, void, YSIMD_LINE_RESAMPLE, (avx512vl, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, LineResampleAlt, void, YSIMD_LINE_RESAMPLE, (avx2, Flags), (avx, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, LineU16ToU8, void, YSIMD_LINE_UNARY, (avx512vbmi, Flags), (avx512bw, Flags), (avx2, Flags), \
        (base, None)) \
    X(Entry, LineSignToMask8, void, YSIMD_LINE_UNARY, (avx512f, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineSignToBits, void, YSIMD_LINE_UNARY, (avx512bw, Flags), (avx2, Flags), (base, None)) \
    X(Entry, LineFromGray8, void, YSIMD_LINE_UNARY, (avx512dq, Flags), (avx2, Flags), (avx, Flags), \
        (ssse3, Flags), (base, None)) \
    X(Entry, LineFromPlanar3, void, YSIMD_LINE_PLANAR, (avx512dq, Flags), (avx2, Flags), (avx, Flags), \
        (base, None)) \
    X(Entry, LineFromPlanar4, void, YSIMD_LINE_PLANAR, (avx512dq, Flags), (avx2, Flags), (avx, Flags), \
        (base, None)) \
    X(Entry, LinePack4444, void, YSIMD_LINE_UNARY, (avx512vbmi, Flags), (avx512bw, Flags), (avx101, Flags), \
        (avx2, Flags), (avx, Flags), (ssse3, Flags), (base, None)) \
    X(Entry, LinePack5551, void, YSIMD_LINE_UNARY, (avx512bw, Flags), (avx101, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Own, bLineNoneHasBits, uint64_t, (const void* pWords, uint32_t nMask, uint64_t nWords), \
        (pWords, nMask, nWords), (avx512dq, Flags), (avx2, Flags), (sse41, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_LINE_OPERATIONS)
