#pragma once

// Fixed-size block copies and tile transforms. A tile is 16 rows of 16 elements (element
// 16 * row + column); packed tiles and blocks of 256, 512 or 1024 bytes start on 64-byte
// boundaries. Strided arrays hold a tile's rows iStride elements apart (bytes for 8-bit
// tiles; negative strides walk backwards), each row start aligned to the row's length.

#include <cstdint>

namespace YSimd
{

void Copy256(void* pDst, const void* pSrc);
void Copy512(void* pDst, const void* pSrc);
void Copy1024(void* pDst, const void* pSrc);
void Swap512(void* pA, void* pB);
void FillU8x256(void* pDst, uint8_t uValue);
void FillU16x256(void* pDst, unsigned short usValue);
void FillU32x256(void* pDst, uint32_t uValue);
void UnionU16x256(unsigned short* pDst, const unsigned short* pSrc); // max(dst, src)
void UnionU16x256Const(unsigned short* pDst, unsigned short usValue);
bool bAnyNonZero512(const void* p);
bool bAnyNonZero1K(const void* p);
bool bAnyNotEqualFirstU32x256(const uint32_t* p); // any of the 256 values differs from the first

// dst[r * iStride + c] = src[16r + c]
void CopyTileOutU8Strided(uint8_t* pDst, const uint8_t* pSrc, int64_t iStride);
void CopyTileOutU16Strided(unsigned short* pDst, const unsigned short* pSrc, int64_t iStride);
void CopyTileOutU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride);
// dst[16r + c] = src[r * iStride + c]
void CopyTileInU16Strided(unsigned short* pDst, const unsigned short* pSrc, int64_t iStride);
void CopyTileInU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride);

// Densities to the 32-bit working values of the convolution and back: (v << 16) | (odd ? FFFFh
// : 0), and w >> 16. Both may work on one 1024-byte buffer: widening with the source in its
// upper half, narrowing with dst == src into its lower half.
void WidenTileU16ToU32(uint32_t* pDst, const unsigned short* pSrc);
void NarrowTileU32ToU16(unsigned short* pDst, const uint32_t* pSrc);

// dst[r][c] = src[15 - c][r], src[c][15 - r], src[c][r]; dst may be src.
void PermuteTileU16A(unsigned short* pDst, const unsigned short* pSrc);
void PermuteTileU16B(unsigned short* pDst, const unsigned short* pSrc);
void TransposeTileU16(unsigned short* pDst, const unsigned short* pSrc);
// dst[r][c] = src[15 - r][15 - c], src[r][15 - c], src[15 - r][c]; dst may be src.
void FlipTileU16(unsigned short* pDst, const unsigned short* pSrc);
void MirrorTileU16Rows(unsigned short* pDst, const unsigned short* pSrc);
void FlipTileU16RowOrder(unsigned short* pDst, const unsigned short* pSrc);
// dst[r][c] = src[c][r]; dst and src are distinct tiles.
void TransposeTileU32(uint32_t* pDst, const uint32_t* pSrc);

} // namespace YSimd
