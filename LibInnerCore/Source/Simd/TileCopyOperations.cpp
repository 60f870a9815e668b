// Operation pointers, resolvers and entries of the tile copy-out kernels.
#include "Simd/TileCopyKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/TileCopyKernels.h"

#define YSIMD_TILE_OUT (uint16_t * pDst, const uint16_t* pTile, int64_t iStride), (pDst, pTile, iStride)
#define YSIMD_TILE_TURN                                                                                      \
    (uint16_t * pDst, const uint16_t* pTile, int64_t iStride, void* pScratch),                               \
        (pDst, pTile, iStride, pScratch)
#define YSIMD_TILE_BOUNDS                                                                                    \
    (uint16_t * pDst, const uint16_t* pTile, int64_t iStride, STileBounds* pBounds),                         \
        (pDst, pTile, iStride, pBounds)
#define YSIMD_TILE_FILL (uint16_t * pDst, uint16_t usValue, int64_t iStride), (pDst, usValue, iStride)

YSIMD_OPERATION(CopyTileOutU16, void, YSIMD_TILE_OUT, (avx, FlagsUnlessPrefer128), (base, None))
YSIMD_OPERATION(CopyTileOutU16PermutedA, void, YSIMD_TILE_TURN, (avx512vl, Flags), (avx2, Flags),
                (avx, Flags), (base, None))
YSIMD_OPERATION(CopyTileOutU16PermutedB, void, YSIMD_TILE_TURN, (avx512vl, Flags), (avx2, Flags),
                (avx, Flags), (base, None))
YSIMD_OPERATION(CopyTileOutU16Reversed, void, YSIMD_TILE_OUT, (avx512vl, Flags), (avx2, Flags),
                (ssse3, Flags), (base, None))
// The lowest variant needs SSE4.1 (see the header).
YSIMD_OPERATION(CopyTileOutU16WithBounds, void, YSIMD_TILE_BOUNDS, (avx512vl, Flags), (avx2, Flags),
                (sse41, None))
YSIMD_OPERATION(FillTileU16Strided, void, YSIMD_TILE_FILL, (avx2, Flags), (base, None))

YSIMD_ENTRY(CopyTileOutU16, void, YSIMD_TILE_OUT)
YSIMD_ENTRY(CopyTileOutU16PermutedA, void, YSIMD_TILE_TURN)
YSIMD_ENTRY(CopyTileOutU16PermutedB, void, YSIMD_TILE_TURN)
YSIMD_ENTRY(CopyTileOutU16Reversed, void, YSIMD_TILE_OUT)
YSIMD_ENTRY(CopyTileOutU16WithBounds, void, YSIMD_TILE_BOUNDS)
YSIMD_ENTRY(FillTileU16Strided, void, YSIMD_TILE_FILL)
