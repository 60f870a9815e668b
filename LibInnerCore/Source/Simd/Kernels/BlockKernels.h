#pragma once

// The block copies and tile transforms of every level. The three quarter turns and the
// transpose take a 64-byte scratch area as third argument.

#include "Simd/Levels.h"

#define YSIMD_BLOCK_KERNELS                                                                                  \
    void Copy256(void* pDst, const void* pSrc);                                                              \
    void Copy512(void* pDst, const void* pSrc);                                                              \
    void Copy1024(void* pDst, const void* pSrc);                                                             \
    void Swap512(void* pA, void* pB);                                                                        \
    void FillU8x256(void* pDst, uint8_t uValue);                                                             \
    void FillU16x256(void* pDst, uint16_t usValue);                                                          \
    void FillU32x256(void* pDst, uint32_t uValue);                                                           \
    void UnionU16x256(uint16_t* pDst, const uint16_t* pSrc);                                                 \
    void UnionU16x256Const(uint16_t* pDst, uint16_t usValue);                                                \
    uint64_t bAnyNonZero512(const void* p);                                                                  \
    uint64_t bAnyNonZero1K(const void* p);                                                                   \
    uint64_t bAnyNotEqualFirstU32x256(const uint32_t* p);                                                    \
    void CopyTileOutU8Strided(uint8_t* pDst, const uint8_t* pSrc, int64_t iStride);                          \
    void CopyTileOutU16Strided(uint16_t* pDst, const uint16_t* pSrc, int64_t iStride);                       \
    void CopyTileOutU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride);                       \
    void CopyTileInU16Strided(uint16_t* pDst, const uint16_t* pSrc, int64_t iStride);                        \
    void CopyTileInU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride);                        \
    void WidenTileU16ToU32(uint32_t* pDst, const uint16_t* pSrc);                                            \
    void NarrowTileU32ToU16(uint16_t* pDst, const uint32_t* pSrc);                                           \
    void PermuteTileU16A(uint16_t* pDst, const uint16_t* pSrc, void* pScratch);                              \
    void PermuteTileU16B(uint16_t* pDst, const uint16_t* pSrc, void* pScratch);                              \
    void TransposeTileU16(uint16_t* pDst, const uint16_t* pSrc, void* pScratch);                             \
    void FlipTileU16(uint16_t* pDst, const uint16_t* pSrc);                                                  \
    void MirrorTileU16Rows(uint16_t* pDst, const uint16_t* pSrc);                                            \
    void FlipTileU16RowOrder(uint16_t* pDst, const uint16_t* pSrc);                                          \
    void TransposeTileU32(uint32_t* pDst, const uint32_t* pSrc);

YSIMD_DECLARE_VARIANTS(YSIMD_BLOCK_KERNELS)
