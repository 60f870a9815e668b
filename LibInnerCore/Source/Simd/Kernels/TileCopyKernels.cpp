// Tile copy-out kernels, compiled once per level. Every destination row is written with
// whole-register stores from values rearranged in registers.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/TileCopyKernels.h"
#include "Simd/Kernels/TileShuffles.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// A tile row, or half of one where registers are 16 bytes wide.
using VRow = TV<unsigned short, (nMoveBytes < 32 ? nMoveBytes : 32)>;
// A 32-byte register gives 16 lanes and one pass per row, a 16-byte one gives 8 lanes and two
// passes.
constexpr int nCopyRowLanes = sizeof(VRow) / 2;
// One row of 16 lanes for the bounds (two registers below AVX2).
using VBounds = TV<uint16_t, 32>;

// iStride counts bytes, hence the step through uint8_t: with a stride of 64, row 3 starts 192
// bytes or 96 values on.
inline unsigned short* pRow(unsigned short* pDst, int64_t iStride, int r)
{
    return reinterpret_cast<unsigned short*>(reinterpret_cast<uint8_t*>(pDst) + r * iStride);
}

inline void StoreHalves(unsigned short* pDst, int64_t iStride, const VH16* o)
{
    for (int r = 0; r < 16; ++r)
    {
        StoreU(pRow(pDst, iStride, r), o[2 * r]);
        StoreU(pRow(pDst, iStride, r) + 8, o[2 * r + 1]);
    }
}

inline void TurnOut(unsigned short* pDst, const unsigned short* pTile, int64_t iStride, bool bReverseIn,
                    bool bReverseOut)
{
    if constexpr (nInt16Bytes >= 32)
    {
        VRow16 o[16];
        TransposeRows(pTile, o, bReverseIn, bReverseOut);
        for (int r = 0; r < 16; ++r)
            StoreU(pRow(pDst, iStride, r), o[r]);
        return;
    }
    VH16 a[32], o[32];
    LoadTile(pTile, a);
    TransposeHalves(a, o, bReverseIn, bReverseOut);
    StoreHalves(pDst, iStride, o);
}

// Reads 16 lanes, one per tile column; lane 0 is the seed, so the loop starts at 1.
inline uint16_t usMinLane(VBounds v)
{
    uint16_t us = v[0];
    for (int i = 1; i < 16; ++i)
        us = tMin<uint16_t>(us, v[i]);
    return us;
}

inline uint16_t usMaxLane(VBounds v)
{
    uint16_t us = v[0];
    for (int i = 1; i < 16; ++i)
        us = tMax<uint16_t>(us, v[i]);
    return us;
}

} // namespace

void CopyTileOutU16(unsigned short* pDst, const unsigned short* pTile, int64_t iStride)
{
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; k += nCopyRowLanes)
            StoreU(pRow(pDst, iStride, r) + k, vLoad<VRow>(pTile + 16 * r + k));
}

// Cell (r, c) of the result is pTile[16 * (15 - c) + r]: the first output row is the tile's first
// column read upwards from pTile[240].
void CopyTileOutU16PermutedA(unsigned short* pDst, const unsigned short* pTile, int64_t iStride, void*)
{
    TurnOut(pDst, pTile, iStride, true, false);
}

// Cell (r, c) of the result is pTile[16 * c + 15 - r]: the first output row is the last column
// read downwards from pTile[15]. This undoes CopyTileOutU16PermutedA.
void CopyTileOutU16PermutedB(unsigned short* pDst, const unsigned short* pTile, int64_t iStride, void*)
{
    TurnOut(pDst, pTile, iStride, false, true);
}

// Value i of the result is pTile[255 - i]; half row 0, for one, is half row 31 with its lanes
// reversed.
void CopyTileOutU16Reversed(unsigned short* pDst, const unsigned short* pTile, int64_t iStride)
{
    VH16 a[32], o[32];
    LoadTile(pTile, a);
    for (int v = 0; v < 32; ++v)
        o[v] = Reverse(a[31 - v]);
    StoreHalves(pDst, iStride, o);
}

// Copies the tile and widens the box in pBounds, which keeps what it already covers, so successive
// tiles can share one box. With origin (32, 48), a non-zero value at row 2, column 5 makes the box
// take in (37, 50).
void CopyTileOutU16WithBounds(unsigned short* pDst, const unsigned short* pTile, int64_t iStride,
                              STileBounds* pBounds)
{
    // Per column lane: the bounds of the non-zero values seen in that column, compared
    // unsigned; reduced to one value at the end.
    const VBounds vColumn =
        VBounds{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + pBounds->usOriginX;
    // These starting values are neutral for min and max, so a tile of zeros adds nothing in the
    // merge below.
    VBounds vMinX = vSplat<VBounds>(uint16_t(0xFFFF)), vMinY = vMinX;
    VBounds vMaxX = vSplat<VBounds>(uint16_t(0)), vMaxY = vMaxX;
    for (int r = 0; r < 16; ++r)
    {
        const VBounds vValues = vLoad<VBounds>(pTile + 16 * r);
        StoreU(pRow(pDst, iStride, r), vValues);
        const auto vSet = vValues != 0;
        const VBounds vRowY = vSplat<VBounds>(uint16_t(pBounds->usOriginY + r));
        vMinX = vSet ? vMin(vMinX, vColumn) : vMinX;
        vMaxX = vSet ? vMax(vMaxX, vColumn) : vMaxX;
        vMinY = vSet ? vMin(vMinY, vRowY) : vMinY;
        vMaxY = vSet ? vMax(vMaxY, vRowY) : vMaxY;
    }
    pBounds->aMin[0] = tMin<uint16_t>(uint16_t(pBounds->aMin[0]), usMinLane(vMinX));
    pBounds->aMin[1] = tMin<uint16_t>(uint16_t(pBounds->aMin[1]), usMinLane(vMinY));
    pBounds->aMax[0] = tMax<uint16_t>(uint16_t(pBounds->aMax[0]), usMaxLane(vMaxX));
    pBounds->aMax[1] = tMax<uint16_t>(uint16_t(pBounds->aMax[1]), usMaxLane(vMaxY));
}

// Writes just the 16 values of each row; what the stride leaves between rows stays as it was.
void FillTileU16Strided(unsigned short* pDst, unsigned short usValue, int64_t iStride)
{
    const VRow v = vSplat<VRow>(usValue);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; k += nCopyRowLanes)
            StoreU(pRow(pDst, iStride, r) + k, v);
}

} // namespace YSimd::YSIMD_LEVEL_NS
