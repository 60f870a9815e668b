/*
 * Lists the block copies, fills, tests and tile transforms in one macro that applies a given macro
 * X to each operation. An entry holds a kind, a name, a return type, the parameter list, the
 * matching argument list and a chain of (level, condition) pairs, ordered from the most demanding
 * level down to base. The last line hands the list to YSIMD_DECLARE_KERNELS, so a name or
 * signature changed here has to change in Kernels/BlockKernels.cpp too.
 */
#pragma once

// The block copies and tile transforms, one list entry per operation (Simd/Levels.h);
// Kernels/BlockKernels.cpp is compiled once per level. The three quarter turns and the transpose
// take a 64-byte scratch area as third argument; CopyTileOutU8Strided has a base variant only.

#include "Simd/Levels.h"

// The shorthands below stand for several entry parts at once. X receives such a shorthand as one
// argument, and its commas separate arguments only when X passes it on to another macro, so X
// cannot count on one parameter per part.
#define YSIMD_MOVE (void* pDst, const void* pSrc), (pDst, pSrc)
// The copies and the swap share this chain. Its avx step has a stricter condition than plain
// Flags, so a CPU with AVX may still end at base.
#define YSIMD_COPY_CHAIN (avx512f, Flags), (avx, FlagsIfFast256NotPrefer128), (base, None)
// The tests compute on integers, which is why their 32-byte step is avx2 and not avx as in the
// copies.
#define YSIMD_TEST_CHAIN (avx512f, Flags), (avx2, Flags), (sse41, Flags), (base, None)
// iStride is counted in elements of T, as CopyRows adds it to a typed pointer.
#define YSIMD_STRIDED(T) (T * pDst, const T* pSrc, int64_t iStride), (pDst, pSrc, iStride)
#define YSIMD_TILE16 (unsigned short* pDst, const unsigned short* pSrc), (pDst, pSrc)
// Unlike YSIMD_TILE16, this shorthand brings its own chain, so an entry that uses it must not add
// another.
#define YSIMD_PERMUTE                                                                                        \
    (unsigned short* pDst, const unsigned short* pSrc, void* pScratch), (pDst, pSrc, pScratch),              \
        (avx512vl, Flags), (avx2, Flags), (avx, Flags), (base, None)

// clang-format off
#define YSIMD_BLOCK_OPERATIONS(X) \
    X(Entry, Copy256, void, YSIMD_MOVE, YSIMD_COPY_CHAIN) \
    X(Entry, Copy512, void, YSIMD_MOVE, YSIMD_COPY_CHAIN) \
    X(Entry, Copy1024, void, YSIMD_MOVE, YSIMD_COPY_CHAIN) \
    X(Entry, Swap512, void, (void* pA, void* pB), (pA, pB), YSIMD_COPY_CHAIN) \
    X(Entry, FillU8x256, void, (void* pDst, uint8_t uValue), (pDst, uValue), (avx512bw, Flags), \
        (avx2, FlagsIfFast256), (base, None)) \
    X(Entry, FillU16x256, void, (void* pDst, unsigned short usValue), (pDst, usValue), (avx512bw, Flags), \
        (avx2, FlagsIfFast256), (base, None)) \
    X(Entry, FillU32x256, void, (void* pDst, uint32_t uValue), (pDst, uValue), (avx512f, Flags), \
        (avx2, FlagsIfFast256), (base, None)) \
    X(Entry, UnionU16x256, void, YSIMD_TILE16, (avx512bw, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, UnionU16x256Const, void, (unsigned short* pDst, unsigned short usValue), (pDst, usValue), \
        (avx512bw, Flags), (avx2, Flags), (avx, FlagsIfFast256), (sse41, Flags), (base, None)) \
    X(Own, bAnyNonZero512, uint64_t, (const void* p), (p), YSIMD_TEST_CHAIN) \
    X(Own, bAnyNonZero1K, uint64_t, (const void* p), (p), YSIMD_TEST_CHAIN) \
    X(Own, bAnyNotEqualFirstU32x256, uint64_t, (const uint32_t* p), (p), (avx512f, Flags), \
        (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, CopyTileOutU16Strided, void, YSIMD_STRIDED(unsigned short), (avx, FlagsIfFast256NotPrefer128), \
        (base, None)) \
    X(Entry, CopyTileInU16Strided, void, YSIMD_STRIDED(unsigned short), (avx, FlagsUnlessPrefer128), \
        (base, None)) \
    X(Entry, CopyTileOutU32Strided, void, YSIMD_STRIDED(uint32_t), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, CopyTileInU32Strided, void, YSIMD_STRIDED(uint32_t), (avx512f, Flags), \
        (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, WidenTileU16ToU32, void, (uint32_t* pDst, const unsigned short* pSrc), (pDst, pSrc), \
        (avx512dq, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, NarrowTileU32ToU16, void, (unsigned short* pDst, const uint32_t* pSrc), (pDst, pSrc), \
        (avx512bw, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Own, PermuteTileU16A, void, YSIMD_PERMUTE) \
    X(Own, PermuteTileU16B, void, YSIMD_PERMUTE) \
    X(Own, TransposeTileU16, void, YSIMD_PERMUTE) \
    X(Entry, FlipTileU16, void, YSIMD_TILE16, (avx512vl, Flags), (avx2, Flags), (ssse3, Flags), \
        (base, None)) \
    X(Entry, MirrorTileU16Rows, void, YSIMD_TILE16, (avx512bw, Flags), (avx2, Flags), (ssse3, Flags), \
        (base, None)) \
    X(Entry, FlipTileU16RowOrder, void, YSIMD_TILE16, (avx512f, Flags), (avx, Flags), (base, None)) \
    X(Entry, TransposeTileU32, void, (uint32_t* pDst, const uint32_t* pSrc), (pDst, pSrc), \
        (avx512f, Flags), (avx2, Flags), (avx, Flags), (base, None)) \
    X(Single, CopyTileOutU8Strided, void, (uint8_t* pDst, const uint8_t* pSrc, int64_t iStride), \
        (pDst, pSrc, iStride), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_BLOCK_OPERATIONS)
