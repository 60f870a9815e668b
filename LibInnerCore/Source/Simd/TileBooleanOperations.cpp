// Operation pointers, resolvers and entries of the tile booleans and threshold tests.
#include "Simd/TileBooleanKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/TileBooleanKernels.h"

#define YSIMD_TILE_PAIR (uint16_t * pTile, const uint16_t* pSrc, uint64_t nStride), (pTile, pSrc, nStride)
#define YSIMD_TILE_TEST (const uint16_t* pSrc, uint64_t nStride, uint16_t v), (pSrc, nStride, v)

YSIMD_OPERATION(UnionTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (sse41, Flags),
                (base, None))
YSIMD_OPERATION(IntersectTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (sse41, Flags),
                (base, None))
YSIMD_OPERATION(SubtractTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(AbsDiffTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(SubSatTileU16, void, YSIMD_TILE_PAIR, (avx512vl, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyGreaterU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyLessU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyNotEqualU16Plane256, uint64_t, YSIMD_TILE_TEST, (avx512bw, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyGreaterU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyLessU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyNotEqualU16Tile16, uint64_t, YSIMD_TILE_TEST, (avx512vl, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))

YSIMD_ENTRY(UnionTileU16, void, YSIMD_TILE_PAIR)
YSIMD_ENTRY(IntersectTileU16, void, YSIMD_TILE_PAIR)
YSIMD_ENTRY(SubtractTileU16, void, YSIMD_TILE_PAIR)
YSIMD_ENTRY(AbsDiffTileU16, void, YSIMD_TILE_PAIR)
YSIMD_ENTRY(SubSatTileU16, void, YSIMD_TILE_PAIR)
YSIMD_ENTRY(bAnyGreaterU16Plane256, uint64_t, YSIMD_TILE_TEST)
YSIMD_ENTRY(bAnyLessU16Plane256, uint64_t, YSIMD_TILE_TEST)
YSIMD_ENTRY(bAnyNotEqualU16Plane256, uint64_t, YSIMD_TILE_TEST)
YSIMD_ENTRY(bAnyGreaterU16Tile16, uint64_t, YSIMD_TILE_TEST)
YSIMD_ENTRY(bAnyLessU16Tile16, uint64_t, YSIMD_TILE_TEST)
YSIMD_ENTRY(bAnyNotEqualU16Tile16, uint64_t, YSIMD_TILE_TEST)
