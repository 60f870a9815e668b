#pragma once

// The tile booleans and threshold tests of every level (Kernels/TileBooleanKernels.cpp
// compiled per level).

#include "Simd/Levels.h"

#define YSIMD_TILE_BOOLEAN_KERNELS                                                                           \
    void UnionTileU16(uint16_t* pTile, const uint16_t* pSrc, uint64_t nStride);                              \
    void SubtractTileU16(uint16_t* pTile, const uint16_t* pSrc, uint64_t nStride);                           \
    void IntersectTileU16(uint16_t* pTile, const uint16_t* pSrc, uint64_t nStride);                          \
    void AbsDiffTileU16(uint16_t* pTile, const uint16_t* pSrc, uint64_t nStride);                            \
    void SubSatTileU16(uint16_t* pTile, const uint16_t* pSrc, uint64_t nStride);                             \
    uint64_t bAnyGreaterU16Plane256(const uint16_t* pSrc, uint64_t nStride, uint16_t v);                     \
    uint64_t bAnyLessU16Plane256(const uint16_t* pSrc, uint64_t nStride, uint16_t v);                        \
    uint64_t bAnyNotEqualU16Plane256(const uint16_t* pSrc, uint64_t nStride, uint16_t v);                    \
    uint64_t bAnyGreaterU16Tile16(const uint16_t* pSrc, uint64_t nStride, uint16_t v);                       \
    uint64_t bAnyLessU16Tile16(const uint16_t* pSrc, uint64_t nStride, uint16_t v);                          \
    uint64_t bAnyNotEqualU16Tile16(const uint16_t* pSrc, uint64_t nStride, uint16_t v);

YSIMD_DECLARE_VARIANTS(YSIMD_TILE_BOOLEAN_KERNELS)
