#pragma once

// Writing one 16 x 16 tile of 16-bit densities (a z-plane of a grain, element 16r + c, on a
// 64-byte boundary) into a slice: plainly, turned by one to three quarter turns, while
// widening the slice's occupied rectangle, or as a constant. Destination row r starts
// r x iStride bytes after pDst (rows on 2-byte boundaries, on 32-byte boundaries for
// FillTileU16Strided and CopyTileOutU16WithBounds); nothing outside the 16 x 16 window is
// written. dst[r][c] below is the value at byte offset r x iStride + 2c.

#include <cstdint>

namespace YSimd
{

// The running rectangle of the non-zero values of a slice. The low 16 bits of each bound
// hold it (readers ignore the upper bits). A slice starts with both minima at FFFFh and both
// maxima at 0, and sets the origin (slice x and y of the tile's column and row 0) per tile.
struct STileBounds
{
    uint32_t aMin[2]; // smallest x, smallest y
    uint32_t aMax[2]; // largest x, largest y
    uint16_t usOriginX;
    uint16_t usOriginY;
};

// dst[r][c] = tile[16r + c]
void CopyTileOutU16(unsigned short* pDst, const unsigned short* pTile, int64_t iStride);
// dst[r][c] = tile[16(15 - c) + r], a quarter turn; the scratch (32 bytes) means nothing.
void CopyTileOutU16PermutedA(unsigned short* pDst, const unsigned short* pTile, int64_t iStride,
                             void* pScratch);
// dst[r][c] = tile[16(15 - r) + 15 - c], a half turn
void CopyTileOutU16Reversed(unsigned short* pDst, const unsigned short* pTile, int64_t iStride);
// dst[r][c] = tile[16c + 15 - r], a quarter turn the other way
void CopyTileOutU16PermutedB(unsigned short* pDst, const unsigned short* pTile, int64_t iStride,
                             void* pScratch);
// dst[r][c] = tile[16r + c], and each non-zero value at (origin x + c, origin y + r), in
// 16-bit arithmetic, widens the bounds.
void CopyTileOutU16WithBounds(unsigned short* pDst, const unsigned short* pTile, int64_t iStride,
                              STileBounds* pBounds);
// dst[r][c] = usValue
void FillTileU16Strided(unsigned short* pDst, unsigned short usValue, int64_t iStride);

} // namespace YSimd
