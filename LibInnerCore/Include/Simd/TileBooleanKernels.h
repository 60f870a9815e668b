#pragma once

// Merging a voxelized slice into a grain: five booleans combine a 16 x 16 window of the
// slice into one packed tile (element 16r + c, on a 64-byte boundary), and threshold tests
// tell whether a window would change a constant brick (256 x 256 values) or grain (16 x 16)
// at all. Windows are rows of a larger array, row r starting r x nStride elements after
// pSrc (rows on 32-byte boundaries for the booleans and tile tests, 16-byte for the plane
// tests); values past the window's width are never read. Comparisons are unsigned.

#include <cstdint>

namespace YSimd
{

// With d the tile value and s the window value at (r, c), the tile gets:
void UnionTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride); // max(d, s)
void SubtractTileU16(unsigned short* pTile, const unsigned short* pSrc,
                     uint64_t nStride); // min(d, 65535 - s)
void IntersectTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride); // min(d, s)
void AbsDiffTileU16(unsigned short* pTile, const unsigned short* pSrc,
                    uint64_t nStride); // max(d, s) - min(d, s)
void SubSatTileU16(unsigned short* pTile, const unsigned short* pSrc,
                   uint64_t nStride); // d - s when d > s, else 0

// Non-zero when some value x of the window has x > v, x < v or x != v; use only as a truth
// value (variants return different non-zero words).
uint64_t bAnyGreaterU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v);
uint64_t bAnyLessU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v);
uint64_t bAnyNotEqualU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v);
uint64_t bAnyGreaterU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v);
uint64_t bAnyLessU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v);
uint64_t bAnyNotEqualU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v);

} // namespace YSimd
