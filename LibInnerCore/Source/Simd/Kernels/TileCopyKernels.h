/*
 * Lists the kernels that write a 16 x 16 tile to a destination with its own row stride: plain,
 * turned, reversed, with bounds, or filled with one value. YSIMD_DECLARE_KERNELS takes the list in
 * at the end, and an entry holds the name, return type, signature macro and level variants, widest
 * first. The plain copy is the one entry whose wide variant is tied to FlagsUnlessPrefer128
 * instead of Flags.
 */
#pragma once

// The tile copy-out kernels, one list entry per operation (Simd/Levels.h);
// Kernels/TileCopyKernels.cpp is compiled once per level; every chain ends in the base
// variant.

#include "Simd/Levels.h"
#include "Simd/TileCopyKernels.h"

#define YSIMD_TILE_OUT                                                                                       \
    (unsigned short* pDst, const unsigned short* pTile, int64_t iStride), (pDst, pTile, iStride)
// Shared by the two turns, which have a scratch pointer in their signature where the plain copy
// has none.
#define YSIMD_TILE_TURN                                                                                      \
    (unsigned short* pDst, const unsigned short* pTile, int64_t iStride, void* pScratch),                    \
        (pDst, pTile, iStride, pScratch)
// pBounds goes both ways: its origin is read and its box is updated.
#define YSIMD_TILE_BOUNDS                                                                                    \
    (unsigned short* pDst, const unsigned short* pTile, int64_t iStride, STileBounds* pBounds),              \
        (pDst, pTile, iStride, pBounds)
#define YSIMD_TILE_FILL                                                                                      \
    (unsigned short* pDst, unsigned short usValue, int64_t iStride), (pDst, usValue, iStride)

// clang-format off
#define YSIMD_TILE_COPY_OPERATIONS(X) \
    X(Entry, CopyTileOutU16, void, YSIMD_TILE_OUT, (avx, FlagsUnlessPrefer128), (base, None)) \
    X(Entry, CopyTileOutU16PermutedA, void, YSIMD_TILE_TURN, (avx512vl, Flags), (avx2, Flags), \
        (avx, Flags), (base, None)) \
    X(Entry, CopyTileOutU16PermutedB, void, YSIMD_TILE_TURN, (avx512vl, Flags), (avx2, Flags), \
        (avx, Flags), (base, None)) \
    X(Entry, CopyTileOutU16Reversed, void, YSIMD_TILE_OUT, (avx512vl, Flags), (avx2, Flags), \
        (ssse3, Flags), (base, None)) \
    X(Entry, CopyTileOutU16WithBounds, void, YSIMD_TILE_BOUNDS, (avx512vl, Flags), (avx2, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, FillTileU16Strided, void, YSIMD_TILE_FILL, (avx2, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_TILE_COPY_OPERATIONS)
