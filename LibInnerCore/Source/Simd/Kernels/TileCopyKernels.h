#pragma once

// The tile copy-out kernels of every level (Kernels/TileCopyKernels.cpp compiled per level).

#include "Simd/Levels.h"
#include "Simd/TileCopyKernels.h"

#define YSIMD_TILE_COPY_KERNELS                                                                              \
    void CopyTileOutU16(uint16_t* pDst, const uint16_t* pTile, int64_t iStride);                             \
    void CopyTileOutU16PermutedA(uint16_t* pDst, const uint16_t* pTile, int64_t iStride, void* pScratch);    \
    void CopyTileOutU16Reversed(uint16_t* pDst, const uint16_t* pTile, int64_t iStride);                     \
    void CopyTileOutU16PermutedB(uint16_t* pDst, const uint16_t* pTile, int64_t iStride, void* pScratch);    \
    void CopyTileOutU16WithBounds(uint16_t* pDst, const uint16_t* pTile, int64_t iStride,                    \
                                  STileBounds* pBounds);                                                     \
    void FillTileU16Strided(uint16_t* pDst, uint16_t usValue, int64_t iStride);

YSIMD_DECLARE_VARIANTS(YSIMD_TILE_COPY_KERNELS)
