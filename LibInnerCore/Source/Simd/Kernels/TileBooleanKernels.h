/*
 * Lists the operations that combine two tiles and those that compare 16-bit values with a
 * threshold, as one macro list that YSIMD_DECLARE_KERNELS takes in at the end. An entry gives the
 * operation, its return type, a signature macro and then its levels from the widest down to base,
 * which alone carries None. Union and intersection go from avx2 straight to sse41, while the other
 * entries also name avx.
 */
#pragma once

// The tile booleans and threshold tests, one list entry per operation (Simd/Levels.h);
// Kernels/TileBooleanKernels.cpp is compiled once per level.

#include "Simd/Levels.h"

// Expands to two arguments, the parameter list and the matching call list, so names and order must
// agree in both. Only pTile is writable.
#define YSIMD_TILE_PAIR                                                                                      \
    (unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride), (pTile, pSrc, nStride)
// The source is const here; the answer comes back in the uint64_t return value.
#define YSIMD_TILE_TEST (const unsigned short* pSrc, uint64_t nStride, unsigned short v), (pSrc, nStride, v)

// clang-format off
#define YSIMD_TILE_BOOLEAN_OPERATIONS(X) \
    X(Entry, UnionTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, IntersectTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (sse41, Flags), \
        (base, None)) \
    X(Entry, SubtractTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, AbsDiffTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, SubSatTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags), \
        (sse41, Flags), (base, None)) \
    X(Entry, bAnyGreaterU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyLessU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyGreaterU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyLessU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, bAnyNotEqualU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags), \
        (avx, Flags), (sse41, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_TILE_BOOLEAN_OPERATIONS)
