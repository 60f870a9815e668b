/*
 * Moves single z layers between a field of 256-voxel bricks and flat slices, and combines slices
 * into a field by boolean operations. A layer number is split into brick, grain layer and plane; a
 * walk then locks one brick after another and treats it as a single constant or goes on to its 16
 * x 16 grains of that layer, which are again constants or blocks of 16 planes. Writes consult
 * eBrickWrite, then eGrainWrite, so a constant that would not change needs no values of its own.
 * BooleanSlicesThreadFn joins both directions: turned, shifted layers of a source are combined
 * into a destination.
 */
#include "BooleanKernels.h"
#include "Concurrency/BrickLock.h"
#include "DensityField/ZSlice.h"
#include "GridStorageAliases.h"
#include "SparseGrid/WriteRule.h"

#include "Simd/BlockKernels.h"
#include "Simd/FastCopy.h"
#include "Simd/FastLine.h"
#include "Simd/TileBooleanKernels.h"
#include "Simd/TileCopyKernels.h"
#include "SliceGeometry.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace Kv
{

namespace
{

// Room for one blended 16 x 16 grain plane; the 64-byte alignment is what BlendLines asks of its
// lines.
struct alignas(64) SPlane
{
    TDensity a[256];
};

// ((65536 - w) a + w b) >> 16 per value of two lines (64-byte aligned, whole 256 bytes).
void BlendLines(TDensity* pDst, const TDensity* pA, const TDensity* pB, uint32_t w, uint64_t nBytes)
{
    // The casts only satisfy bAttach; the inputs are not meant to be written unless pDst is one of
    // them, as when poGetSliceAtHeight blends its tail in place. With w = 16384, the values 100
    // and 200 give (49152 * 100 + 16384 * 200) >> 16 = 125.
    YFastLine oA, oB, oDst;
    oA.bAttach(const_cast<TDensity*>(pA), nBytes);
    oB.bAttach(const_cast<TDensity*>(pB), nBytes);
    oDst.bAttach(pDst, nBytes);
    oA.Blend16(oDst, oB, w);
}

// The stride counts values, not bytes; what lies between nColumns and the stride is left alone.
void FillRows(TDensity* pDst, int64_t nStride, int nRows, int nColumns, TDensity tValue)
{
    for (int r = 0; r < nRows; ++r)
        YFastFill16(pDst + r * nStride, tValue, uint64_t(nColumns));
}

// The squares [first, end) of a brick's 16 along one axis, the brick starting at o, that meet
// the voxels [lo, hi): a limited read or write steps over the others without testing them.
std::pair<uint32_t, uint32_t> oSquaresMeeting(int o, int lo, int hi)
{
    // The difference is taken in 64 bits so that distant corners cannot overflow, and the shift
    // rounds down for negative distances too. For o = 0 and [20, 40) this gives 20 >> 4 = 1 and
    // (39 >> 4) + 1 = 3: squares 1 and 2, voxels 16 to 47.
    const int64_t g0 = std::max<int64_t>(0, (int64_t(lo) - o) >> 4);
    const int64_t g1 = std::min<int64_t>(16, ((int64_t(hi) - o - 1) >> 4) + 1);
    // A brick that misses the interval must give an empty range, not one whose end lies before its
    // start: [300, 310) from o = 0 gives g0 = 18 and g1 = 16, returned as {18, 18}.
    return {uint32_t(g0), uint32_t(std::max(g0, g1))};
}

// Grows rc to hold [x0, x1) x [y0, y1). The box is not tested for being empty, so callers pass
// only boxes that cover something.
void JoinRect(TYIntegerRect<int>& rc, int x0, int y0, int x1, int y1)
{
    rc.vecMin.x = std::min(rc.vecMin.x, x0);
    rc.vecMin.y = std::min(rc.vecMin.y, y0);
    rc.vecMax.x = std::max(rc.vecMax.x, x1);
    rc.vecMax.y = std::max(rc.vecMax.y, y1);
}

// Whether a boolean can change a constant c over a window of the slice; bPlane selects the
// 256 x 256 tests, else the 16 x 16 ones. Codes outside 0-4 never change anything.
bool bBooleanCanChange(TDensity c, const TDensity* pSrc, uint64_t nStride, EBooleanOp eOp, bool bPlane)
{
    // Mask 31 tests the first row for a 32-byte boundary; a stride that is a multiple of 16
    // values, 32 bytes, then keeps the following rows on one.
    if ((reinterpret_cast<uintptr_t>(pSrc) & 31) != 0 || (nStride & 15) != 0)
    {
        // Windows off the kernels' alignment: try every value.
        if (unsigned(eOp) > 4)
            return false;
        const int n = bPlane ? 256 : 16;
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k)
                if (tBoolean<TDensity>(c, pSrc[r * nStride + k], eOp) != c)
                    return true;
        return false;
    }
    // The three tests below pose one question about the whole window against a single limit, so
    // the switch can decide without combining the values one by one.
    auto fnGreater = [&](TDensity v)
    {
        return bPlane ? YSimd::bAnyGreaterU16Plane256(pSrc, nStride, v)
                      : YSimd::bAnyGreaterU16Tile16(pSrc, nStride, v);
    };
    auto fnLess = [&](TDensity v)
    {
        return bPlane ? YSimd::bAnyLessU16Plane256(pSrc, nStride, v)
                      : YSimd::bAnyLessU16Tile16(pSrc, nStride, v);
    };
    auto fnNotEqual = [&](TDensity v)
    {
        return bPlane ? YSimd::bAnyNotEqualU16Plane256(pSrc, nStride, v)
                      : YSimd::bAnyNotEqualU16Tile16(pSrc, nStride, v);
    };
    switch (eOp)
    {
    case BOOLEAN_UNION:
        // Only a larger source value raises a union, and nothing is larger than 65535.
        return c != 65535 && fnGreater(c) != 0;
    case BOOLEAN_DIFFERENCE:
        // A source value b matters once 65535 - b falls below c. For c = 40000 the limit is 25535:
        // b = 25536 leaves 39999, which is less than c.
        return c != 0 && fnGreater(static_cast<TDensity>(65535 - c)) != 0;
    case BOOLEAN_INTERSECTION:
        return c != 0 && fnLess(c) != 0;
    case BOOLEAN_EXCLUSION:
        // Two uniform windows leave c as it is: all 0, and all 2c, since 2c lies as far from c as
        // 0 does. From 32768 on, 2c no longer fits 16 bits, so that test is left out. A window
        // mixing 0 and 2c is reported as a change, which costs a write but loses nothing.
        return fnNotEqual(0) != 0 && (c >= 32768 || fnNotEqual(static_cast<TDensity>(2 * c)) != 0);
    case BOOLEAN_DIFFERENCE_SMOOTH:
        // Any source value other than 0 is taken as a possible change; the exact result is left to
        // the write itself.
        return c != 0 && fnNotEqual(0) != 0;
    default:
        return false;
    }
}

void ApplyTileBoolean(TDensity* pTile, const TDensity* pSrc, uint64_t nStride, EBooleanOp eOp)
{
    // The tile kernels want 32-byte aligned rows; other slices take the plain loop.
    const SBooleanKernels* poKernels = poBooleanKernels(eOp);
    // An operation without kernels leaves the tile as it is.
    if (!poKernels)
        return;
    // The tile is packed, 16 values to a row, while the source keeps the stride of its slice; both
    // paths have to respect the two different row steps.
    if ((reinterpret_cast<uintptr_t>(pSrc) & 31) == 0 && (nStride & 15) == 0)
        return poKernels->pfnTile(pTile, pSrc, nStride);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            pTile[16 * r + c] = tBoolean<TDensity>(pTile[16 * r + c], pSrc[r * nStride + c], eOp);
}

// One layer of a brick combined with a constant operand b. The caller holds the write lock.
bool bCombineLayerWithConstant(CDensityField::CBrick& oBrick, uint32_t nGrainZ, uint32_t nPlane, TDensity b,
                               EBooleanOp eOp)
{
    // True means that nothing failed, not that something changed; false is kept for running out of
    // memory.
    if (unsigned(eOp) > 4)
        return true;
    // A fresh brick stays fresh: the layer alone does not decide its constant.
    if (!oBrick.bHasGrains() && oBrick.bFresh())
        return true;
    // One evaluation answers for a whole constant brick or grain, because both operands are the
    // same throughout.
    auto fnChanges = [b, eOp](TDensity c) { return tBoolean<TDensity>(c, b, eOp) != c; };
    if (const EWrite e = eBrickWrite(oBrick, oBrick.tConstant(), fnChanges); e != EWrite::eWrite)
        return e == EWrite::eSkip;
    // The low eight bits of a grain number are its place in x and y, the next four its layer. With
    // nGrainZ = 3, g = 18 becomes 768 + 18 = 786, the grain at x = 2, y = 1.
    for (uint32_t g = 0; g < 256; ++g)
    {
        CDensityField::CGrain& oGrain = SDensity::oGrain(oBrick, g | (nGrainZ << 8));
        const EWrite eGrain = eGrainWrite(oGrain, oGrain.tConstant(), fnChanges);
        if (eGrain == EWrite::eOutOfMemory)
            return false;
        if (eGrain == EWrite::eSkip)
            continue;
        // A block holds its 16 planes one after another, 256 values each, so only layer nPlane of
        // this grain is touched.
        TDensity* p = SDensity::ptBlock(oGrain) + nPlane * 256;
        for (int i = 0; i < 256; ++i)
            p[i] = tBoolean<TDensity>(p[i], b, eOp);
        // Statistics are dropped and the change is marked after a real write; grains that were
        // skipped do not reach this point.
        SDensity::InvalidateStatistics(oGrain);
        SDensity::MarkChanged(oBrick);
        SDensity::InvalidateStatistics(oBrick);
    }
    return true;
}

// The voxels of layer z of the field's window: the box its layer walks take.
TYIntegerBox<int> oLayerBox(const CDensityField& oField, int z)
{
    // The box is one voxel thick, so a walk over it meets one brick for each place in x and y, and
    // callers work out the z index of the brick themselves.
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    return TYIntegerBox<int>({oWindow.vecMin.x, oWindow.vecMin.y, z},
                             {oWindow.vecMax.x, oWindow.vecMax.y, z + 1});
}

} // namespace

// ---- Reading layers ----

std::shared_ptr<CDensityField::CZSlice> CDensityField::oGetSlice(int z, std::shared_ptr<CZSlice> poReuse,
                                                                 bool bWantNonZeroRect, int iBlendWeight,
                                                                 const TYIntegerRect<int>* prcVoxels) const
{
    // A weight of 65536 asks for layer z alone; other weights mix it with layer z + 1. The
    // positive modulo matters just below the window: zRel = -1 gives 15, so the caller takes two
    // slices and the border value is blended with the first real layer.
    const int zRel = z - m_oDataWindow.vecMin.z;
    const bool bBlend = iBlendWeight != 65536;
    // Layer z + 1 lies in the next grain layer: the caller blends two plain slices.
    if (bBlend && iPositiveMod(zRel, 16) == 15)
        return {};

    std::shared_ptr<CZSlice> poSlice = std::move(poReuse);
    // A slice is reused only when its rectangle fits exactly. Its voxel size is set again because
    // the rectangle alone says nothing about it.
    if (poSlice && poSlice->m_rc == m_rcDataWindowXY)
        poSlice->m_oVoxelSize = m_oVoxelSize;
    else
        poSlice = std::make_shared<CZSlice>(m_rcDataWindowXY, m_oVoxelSize);

    // This has to come before the indices below, where a negative zRel would turn into a huge
    // unsigned number.
    if (z < m_oDataWindow.vecMin.z || z >= m_oDataWindow.vecMax.z)
    {
        poSlice->Fill(tBorderValue());
        return poSlice;
    }
    poSlice->InvalidateStatistics();

    // For zRel = 300 this gives brick 1, grain layer 2 and plane 12: 256 + 2 * 16 + 12 = 300.
    const uint32_t nBrickZ = uint32_t(zRel) >> 8;
    const uint32_t nGrainZ = (uint32_t(zRel) >> 4) & 15;
    const uint32_t nPlane = uint32_t(zRel) & 15;
    const int64_t nStride = poSlice->m_nStride;
    const int64_t nStrideBytes = nStride * 2;
    // The bounds start inverted, minimum above maximum, which is how the end of the method
    // recognises that no tile contributed.
    YSimd::STileBounds oBounds{{0xFFFF, 0xFFFF}, {0, 0}, 0, 0};
    TYIntegerRect<int> rcNonZero; // constant squares; the tiles widen oBounds
    SPlane oBlended;
    // Squares (relative to the window) outside the rectangle are not read.
    const TYIntegerRect<int> rcRead = prcVoxels ? *prcVoxels : m_rcDataWindowXY;
    // Takes a corner relative to the window and shifts it to voxel coordinates, in which rcRead is
    // given. Both boxes are half-open, so boxes that merely touch do not meet.
    auto fnMeets = [&](int x0, int y0, int n)
    {
        x0 += m_oDataWindow.vecMin.x, y0 += m_oDataWindow.vecMin.y;
        return x0 < rcRead.vecMax.x && x0 + n > rcRead.vecMin.x && y0 < rcRead.vecMax.y &&
               y0 + n > rcRead.vecMin.y;
    };

    // The callback shares oBlended, oBounds and rcNonZero across bricks without protecting them,
    // so the walk has to stay on the calling thread.
    GridWalk::bForEachBrick(
        *this, oLayerBox(*this, z), GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            // Bricks outside the rectangle are neither locked nor copied; in a reused slice their
            // pixels keep what they held before.
            if (!fnMeets(int(bx * 256), int(by * 256), 256))
                return;
            const int xOrigin = m_oDataWindow.vecMin.x + int(bx * 256),
                      yOrigin = m_oDataWindow.vecMin.y + int(by * 256);
            const auto axSquares = oSquaresMeeting(xOrigin, rcRead.vecMin.x, rcRead.vecMax.x);
            const auto aySquares = oSquaresMeeting(yOrigin, rcRead.vecMin.y, rcRead.vecMax.y);
            const CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            // The lock covers one brick at a time. The values of a brick belong together, but a
            // writer may come in between two bricks of the same layer.
            CScopedReadLock oLock(oBrick.m_oLock);
            TDensity* pBrickOrigin = poSlice->m_ptValues + int64_t(by) * 256 * nStride + int64_t(bx) * 256;
            // A constant needs no blending: layers z and z + 1 lie in the same brick here, and
            // mixing a value with itself gives that value.
            if (!oBrick.bHasGrains())
            {
                const TDensity c = oBrick.tConstant();
                // With a rectangle, only the 16 x 16 squares that meet it are filled. They are
                // filled whole, so up to 15 pixels beyond its edges change too.
                if (prcVoxels)
                {
                    for (uint32_t gy = aySquares.first; gy < aySquares.second; ++gy)
                        for (uint32_t gx = axSquares.first; gx < axSquares.second; ++gx)
                        {
                            const int iPixelX = int(bx * 256 + gx * 16), iPixelY = int(by * 256 + gy * 16);
                            YSimd::FillTileU16Strided(pBrickOrigin + int64_t(gy) * 16 * nStride +
                                                          int64_t(gx) * 16,
                                                      c, nStrideBytes);
                            if (bWantNonZeroRect && c != 0)
                                JoinRect(rcNonZero, iPixelX, iPixelY, iPixelX + 16, iPixelY + 16);
                        }
                    return;
                }
                FillRows(pBrickOrigin, nStride, 256, 256, c);
                if (bWantNonZeroRect && c != 0)
                    JoinRect(rcNonZero, int(bx * 256), int(by * 256), int(bx * 256 + 256),
                             int(by * 256 + 256));
                return;
            }
            for (uint32_t gy = aySquares.first; gy < aySquares.second; ++gy)
                for (uint32_t gx = axSquares.first; gx < axSquares.second; ++gx)
                {
                    const int iPixelX = int(bx * 256 + gx * 16), iPixelY = int(by * 256 + gy * 16);
                    const CGrain& oGrain = oBrick.oGrain(gx | (gy << 4) | (nGrainZ << 8));
                    TDensity* pDst = pBrickOrigin + int64_t(gy) * 16 * nStride + int64_t(gx) * 16;
                    // Layer z + 1 is part of the same grain, so a constant grain can skip the
                    // blend as well.
                    if (!oGrain.bHasData())
                    {
                        YSimd::FillTileU16Strided(pDst, oGrain.tConstant(), nStrideBytes);
                        if (bWantNonZeroRect && oGrain.tConstant() != 0)
                            JoinRect(rcNonZero, iPixelX, iPixelY, iPixelX + 16, iPixelY + 16);
                        continue;
                    }
                    const TDensity* pPlane = oGrain.pData() + nPlane * 256;
                    // The next plane follows directly in the block. Plane 15, which has none, was
                    // turned away at the start. The 512 bytes are the 256 values of one plane.
                    if (bBlend)
                    {
                        BlendLines(oBlended.a, pPlane, pPlane + 256, uint32_t(iBlendWeight), 512);
                        pPlane = oBlended.a;
                    }
                    if (bWantNonZeroRect)
                    {
                        // The kernel sees only a tile; the origin lets it widen the bounds in
                        // pixels of the whole slice.
                        oBounds.usOriginX = uint16_t(iPixelX);
                        oBounds.usOriginY = uint16_t(iPixelY);
                        YSimd::CopyTileOutU16WithBounds(pDst, pPlane, nStrideBytes, &oBounds);
                        continue;
                    }
                    YSimd::CopyTileOutU16(pDst, pPlane, nStrideBytes);
                }
        });

    if (bWantNonZeroRect)
    {
        // The bounds are inclusive, the rectangle is half-open, hence the + 1: a single value at x
        // = 5 gives [5, 6). If no tile set them, 0xFFFF <= 0 fails and only the constant squares
        // count.
        if ((oBounds.aMin[0] & 0xFFFF) <= (oBounds.aMax[0] & 0xFFFF))
            JoinRect(rcNonZero, int(oBounds.aMin[0] & 0xFFFF), int(oBounds.aMin[1] & 0xFFFF),
                     int(oBounds.aMax[0] & 0xFFFF) + 1, int(oBounds.aMax[1] & 0xFFFF) + 1);
        // This rectangle is relative to the corner of the slice, unlike prcVoxels, which is in
        // voxel coordinates.
        poSlice->m_rcNonZero = rcNonZero;
        poSlice->m_bNonZeroRectValid = true;
    }
    return poSlice;
}

std::shared_ptr<CDensityField::CZSlice>
CDensityField::poGetSliceAtHeight(float fZ, std::shared_ptr<CZSlice> poReuse, bool bWantNonZeroRect) const
{
    // Rounding down, not towards zero, keeps the fraction positive below zero as well: 10.25 gives
    // layer 10 and w = 16384, -0.25 gives layer -1 and w = 49152.
    const float fBase = std::floor(fZ);
    const int b = int(fBase);
    const int w = int(std::lround((fZ - fBase) * 65536.0f));
    // One pass is enough when both layers lie in the same grains. poReuse is passed as a copy so
    // that it is still there for the second attempt.
    std::shared_ptr<CZSlice> poSlice = oGetSlice(b, poReuse, bWantNonZeroRect, w);
    if (poSlice)
        return poSlice;
    // The weight 65536 rules out the empty answer, so both slices exist. The second gets storage
    // of its own, since the first may sit in the reused one.
    std::shared_ptr<CZSlice> poFirst = oGetSlice(b, std::move(poReuse), bWantNonZeroRect, 65536);
    std::shared_ptr<CZSlice> poSecond = oGetSlice(b + 1, nullptr, bWantNonZeroRect, 65536);
    // The whole value arrays in 256-byte steps, the tail through a buffer.
    const uint64_t nCount = uint64_t(poFirst->m_nStride) * uint64_t(poFirst->m_iHeight);
    // 128 values make one step of 256 bytes. A count of 1000 gives 896 values in bulk and 104
    // through the buffers.
    const uint64_t nBulk = nCount / 128 * 128;
    YFastLine oFirst, oSecond;
    if (nBulk && oFirst.bAttach(poFirst->m_ptValues, nBulk * 2) &&
        oSecond.bAttach(poSecond->m_ptValues, nBulk * 2))
        oFirst.Blend16(oFirst, oSecond, uint32_t(w));
    if (nBulk < nCount)
    {
        // The tail is blended as a full step. The zeros behind it are blended along but never
        // copied back.
        alignas(64) TDensity atA[128] = {}, atB[128] = {};
        std::copy(poFirst->m_ptValues + nBulk, poFirst->m_ptValues + nCount, atA);
        std::copy(poSecond->m_ptValues + nBulk, poSecond->m_ptValues + nCount, atB);
        BlendLines(atA, atA, atB, uint32_t(w), 256);
        std::copy_n(atA, nCount - nBulk, poFirst->m_ptValues + nBulk);
    }
    // Both rectangles are saved first, because the statistics of layer b no longer describe the
    // slice once it holds the blend.
    const TYIntegerRect<int> rcFirst = poFirst->m_rcNonZero, rcSecond = poSecond->m_rcNonZero;
    poFirst->InvalidateStatistics();
    if (bWantNonZeroRect)
    {
        // The union is an outer bound: a value of 1 mixed with 0 can round down to 0, so the blend
        // may fill less than this rectangle.
        poFirst->m_rcNonZero = rcUnion(rcFirst, rcSecond); // an empty rectangle adds nothing
        poFirst->m_bNonZeroRectValid = true;
    }
    return poFirst;
}

std::shared_ptr<CDensityField::CZSlice>
CDensityField::poGetRotatedSlice(int z, int dx, int dy, int nQuarterTurns,
                                 std::shared_ptr<CZSlice> poReuse) const
{
    // The mask also brings negative turns into range: -1 becomes 3.
    const int q = nQuarterTurns & 3;
    if (q == 0 && dx == 0 && dy == 0)
        return oGetSlice(z, std::move(poReuse), false, 65536);

    // The window is turned first and shifted afterwards; fnMappedCorner below has to keep the same
    // order, or bricks would land outside their place.
    TYIntegerRect<int> rcMapped = rcTurned(m_rcDataWindowXY, q);
    rcMapped.vecMin = rcMapped.vecMin + TY2IntVector<int>(dx, dy);
    rcMapped.vecMax = rcMapped.vecMax + TY2IntVector<int>(dx, dy);
    const TYIntegerRect<int> rcSlice = CVoxelSize::rcExpandToBricks(rcMapped);
    std::shared_ptr<CZSlice> poSlice = std::move(poReuse);
    // A reused slice keeps its border strips from the earlier call. That holds as long as it comes
    // back for the same field, turn and shift, as in BooleanSlicesThreadFn.
    const bool bNew = !poSlice || poSlice->m_rc != rcSlice;
    if (bNew)
        poSlice = std::make_shared<CZSlice>(rcSlice, m_oVoxelSize);
    poSlice->InvalidateStatistics();
    if (z < m_oDataWindow.vecMin.z || z >= m_oDataWindow.vecMax.z)
    {
        poSlice->Fill(tBorderValue());
        return poSlice;
    }
    const int64_t nStride = poSlice->m_nStride;
    const int64_t nStrideBytes = nStride * 2;
    if (bNew)
    {
        // Only the strips around the mapped window are read by nobody else: give them the
        // border value; the bricks fill the rest.
        poSlice->m_tBackground = tBorderValue();
        // Rows beyond the mapped window are filled over the full stride, the others only left and
        // right of it; either strip may be empty.
        for (int y = rcSlice.vecMin.y; y < rcSlice.vecMax.y; ++y)
        {
            TDensity* pRow = poSlice->ptRow(y);
            if (y < rcMapped.vecMin.y || y >= rcMapped.vecMax.y)
                YFastFill16(pRow, tBorderValue(), uint64_t(nStride));
            else
            {
                YFastFill16(pRow, tBorderValue(), uint64_t(rcMapped.vecMin.x - rcSlice.vecMin.x));
                YFastFill16(pRow + (rcMapped.vecMax.x - rcSlice.vecMin.x), tBorderValue(),
                            uint64_t(nStride - (rcMapped.vecMax.x - rcSlice.vecMin.x)));
            }
        }
    }

    const int zRel = z - m_oDataWindow.vecMin.z;
    const uint32_t nBrickZ = uint32_t(zRel) >> 8;
    const uint32_t nGrainZ = (uint32_t(zRel) >> 4) & 15;
    const uint32_t nPlane = uint32_t(zRel) & 15;
    // The slice pixel of the lowest corner of a mapped square of n voxels whose source
    // corner is (x, y).
    auto fnMappedCorner = [&](int x, int y, int n) -> TDensity*
    {
        // Which corner ends up lowest depends on the turn, so two opposite corners are turned and
        // the smaller coordinate is taken on each axis. n - 1 names the last voxel inside the
        // square, not the one after it.
        const TY2IntVector<int> a = vecTurned(x, y, q), b = vecTurned(x + n - 1, y + n - 1, q);
        const int X = std::min(a.x, b.x) + dx, Y = std::min(a.y, b.y) + dy;
        return poSlice->ptRow(Y) + (X - rcSlice.vecMin.x);
    };
    alignas(64) uint8_t aScratch[64];
    GridWalk::bForEachBrick(
        *this, oLayerBox(*this, z), GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            const CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            CScopedReadLock oLock(oBrick.m_oLock);
            const int x0 = m_oDataWindow.vecMin.x + int(bx * 256),
                      y0 = m_oDataWindow.vecMin.y + int(by * 256);
            if (!oBrick.bHasGrains())
            {
                // A turned constant square looks the same, so only its place has to be worked out.
                FillRows(fnMappedCorner(x0, y0, 256), nStride, 256, 256, oBrick.tConstant());
                return;
            }
            for (uint32_t gy = 0; gy < 16; ++gy)
                for (uint32_t gx = 0; gx < 16; ++gx)
                {
                    const CGrain& oGrain = oBrick.oGrain(gx | (gy << 4) | (nGrainZ << 8));
                    TDensity* pDst = fnMappedCorner(x0 + int(gx * 16), y0 + int(gy * 16), 16);
                    if (!oGrain.bHasData())
                    {
                        FillRows(pDst, nStride, 16, 16, oGrain.tConstant());
                        continue;
                    }
                    const TDensity* pPlane = oGrain.pData() + nPlane * 256;
                    // fnMappedCorner has placed the tile; the kernel now turns the values within
                    // it. Both follow the same q, so a change to one needs the other. The mask
                    // leaves 3 as the only value for the default case.
                    switch (q)
                    {
                    case 0:
                        YSimd::CopyTileOutU16(pDst, pPlane, nStrideBytes);
                        break;
                    case 1:
                        YSimd::CopyTileOutU16PermutedA(pDst, pPlane, nStrideBytes, aScratch);
                        break;
                    case 2:
                        YSimd::CopyTileOutU16Reversed(pDst, pPlane, nStrideBytes);
                        break;
                    default:
                        YSimd::CopyTileOutU16PermutedB(pDst, pPlane, nStrideBytes, aScratch);
                        break;
                    }
                }
        });
    return poSlice;
}

// ---- Writing and combining layers ----

bool CDensityField::bSetSlice(int z, const CZSlice& oSlice, const TYIntegerRect<int>* prcVoxels)
{
    // False also stands for running out of memory, so the result alone does not tell the two cases
    // apart.
    if (z < m_oDataWindow.vecMin.z || z >= m_oDataWindow.vecMax.z)
        return false;
    const TYIntegerRect<int> rc = prcVoxels ? *prcVoxels : m_rcDataWindowXY;
    const int zRel = z - m_oDataWindow.vecMin.z;
    const uint32_t nBrickZ = uint32_t(zRel) >> 8;
    const uint32_t nGrainZ = (uint32_t(zRel) >> 4) & 15;
    const uint32_t nPlane = uint32_t(zRel) & 15;
    const int64_t nStride = oSlice.m_nStride;
    // Unlike its namesake in oGetSlice, this takes voxel coordinates.
    auto fnMeets = [&](int x0, int y0, int n)
    { return x0 < rc.vecMax.x && x0 + n > rc.vecMin.x && y0 < rc.vecMax.y && y0 + n > rc.vecMin.y; };

    const bool bDone = GridWalk::bForEachBrick(
        *this, oLayerBox(*this, z), GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            const int x0 = m_oDataWindow.vecMin.x + int(bx * 256),
                      y0 = m_oDataWindow.vecMin.y + int(by * 256);
            if (!fnMeets(x0, y0, 256))
                return true;
            CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            CScopedWriteLock oLock(oBrick.m_oLock);
            // The offset comes from the brick's place in the window alone, so the slice must start
            // at the same corner as the window and cover it.
            const TDensity* pSquare = oSlice.m_ptValues + int64_t(by) * 256 * nStride + int64_t(bx) * 256;
            // The whole square is compared, even when rc limits the write. A difference outside rc
            // merely sends the brick on to the grain tests.
            const EWrite eBrick = eBrickWrite(
                oBrick, pSquare[0],
                [&](TDensity c) { return YSimd::bAnyNotEqualU16Plane256(pSquare, uint64_t(nStride), c); });
            // Bricks written before the failure stay written; nothing is rolled back.
            if (eBrick == EWrite::eOutOfMemory)
                return false;
            if (eBrick == EWrite::eSkip)
                return true;
            const auto axSquares = oSquaresMeeting(x0, rc.vecMin.x, rc.vecMax.x);
            const auto aySquares = oSquaresMeeting(y0, rc.vecMin.y, rc.vecMax.y);
            for (uint32_t gy = aySquares.first; gy < aySquares.second; ++gy)
                for (uint32_t gx = axSquares.first; gx < axSquares.second; ++gx)
                {
                    // Marked before the grain is tried, so the brick counts as changed even if the
                    // loop ends early for lack of memory.
                    oBrick.MarkChanged();
                    oBrick.InvalidateStatistics();
                    CGrain& oGrain = oBrick.oGrain(gx | (gy << 4) | (nGrainZ << 8));
                    const TDensity* pTile = pSquare + int64_t(gy) * 16 * nStride + int64_t(gx) * 16;
                    const EWrite eGrain =
                        eGrainWrite(oGrain, pTile[0],
                                    [&](TDensity c)
                                    { return YSimd::bAnyNotEqualU16Tile16(pTile, uint64_t(nStride), c); });
                    if (eGrain == EWrite::eOutOfMemory)
                        return false;
                    // The tile equals the constant of the grain throughout, so no block is needed
                    // for it.
                    if (eGrain == EWrite::eSkip)
                        continue;
                    YSimd::CopyTileInU16Strided(oGrain.ptBlock() + nPlane * 256, pTile, nStride);
                    oGrain.InvalidateStatistics();
                }
            return true;
        });
    return bDone;
}

bool CDensityField::bBooleanSlice(int z, CZSlice& oSlice, EBooleanOp eOp, bool bSkipReadLock)
{
    oSlice.InvalidateStatistics();
    // z is not tested here; the indices below make sense only for a layer inside the window.
    const int zRel = z - m_oDataWindow.vecMin.z;
    const uint32_t nBrickZ = uint32_t(zRel) >> 8;
    const uint32_t nGrainZ = (uint32_t(zRel) >> 4) & 15;
    const uint32_t nPlane = uint32_t(zRel) & 15;
    const uint64_t nStride = oSlice.m_nStride;
    const TYIntegerRect<int>& rcSlice = oSlice.m_rc;

    const bool bDone = GridWalk::bForEachBrick(
        *this, oLayerBox(*this, z), GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            const int x0 = m_oDataWindow.vecMin.x + int(bx * 256),
                      y0 = m_oDataWindow.vecMin.y + int(by * 256);
            CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            // A brick counts as covered only when all of its 256 x 256 voxels lie in the slice.
            // One cut by the edge takes the background throughout, so the slice's edges should
            // fall on brick edges.
            if (x0 < rcSlice.vecMin.x || x0 + 256 > rcSlice.vecMax.x || y0 < rcSlice.vecMin.y ||
                y0 + 256 > rcSlice.vecMax.y)
            {
                // Outside the slice its background stands for every value: an intersection
                // with an empty background must still empty this part of the layer.
                std::optional<CScopedReadLock> oReadLock;
                if (!bSkipReadLock)
                    oReadLock.emplace(oBrick.m_oLock);
                // Declared after the read lock, so it is released before it.
                CScopedWriteLock oWriteLock(oBrick.m_oLock);
                if (!bCombineLayerWithConstant(oBrick, nGrainZ, nPlane, oSlice.m_tBackground, eOp))
                    return false;
                return true;
            }
            // The slice may start elsewhere than the window, so the offset is taken from the
            // corner of its own rectangle.
            const TDensity* pSquare = oSlice.m_ptValues + int64_t(x0 - rcSlice.vecMin.x) +
                                      int64_t(nStride) * (y0 - rcSlice.vecMin.y);
            std::optional<CScopedReadLock> oReadLock;
            if (!bSkipReadLock)
                oReadLock.emplace(oBrick.m_oLock);
            // The read lock's holder may take the write lock as well.
            CScopedWriteLock oWriteLock(oBrick.m_oLock);
            // For a constant brick the question is whether any value of the square would alter
            // that constant; if not, the brick is left without touching its grains.
            const EWrite eBrick =
                eBrickWrite(oBrick, tBorderValue(),
                            [&](TDensity c) { return bBooleanCanChange(c, pSquare, nStride, eOp, true); });
            if (eBrick == EWrite::eOutOfMemory)
                return false;
            if (eBrick == EWrite::eSkip)
                return true;
            for (uint32_t gy = 0; gy < 16; ++gy)
                for (uint32_t gx = 0; gx < 16; ++gx)
                {
                    oBrick.MarkChanged();
                    oBrick.InvalidateStatistics();
                    CGrain& oGrain = oBrick.oGrain(gx | (gy << 4) | (nGrainZ << 8));
                    const TDensity* pTile = pSquare + int64_t(gy) * 16 * int64_t(nStride) + int64_t(gx) * 16;
                    // The same question again for one 16 x 16 tile: a brick that changes somewhere
                    // can still keep many constant grains.
                    const EWrite eGrain = eGrainWrite(
                        oGrain, tBorderValue(),
                        [&](TDensity c) { return bBooleanCanChange(c, pTile, nStride, eOp, false); });
                    if (eGrain == EWrite::eOutOfMemory)
                        return false;
                    if (eGrain == EWrite::eSkip)
                        continue;
                    oGrain.InvalidateStatistics();
                    ApplyTileBoolean(oGrain.ptBlock() + nPlane * 256, pTile, nStride, eOp);
                }
            return true;
        });
    return bDone;
}

// Combines the layers [zFirst, zFirst + nLayers) of poDest with the source. Failure is reported
// through the shared flag, which is set but never cleared here, so the caller has to start it as
// false.
void CDensityField::BooleanSlicesThreadFn(CDensityField* poDest, const CDensityField* poSource, int zFirst,
                                          int nLayers, TY3IntVector<int> vecOffset, int nQuarterTurns,
                                          EBooleanOp eOp, std::atomic<bool>* pbFailed)
{
    // Making a slice can throw; the handler turns that into the same flag as a failed write.
    try
    {
        // Passed from layer to layer: turn and shift stay the same, so the rectangle does too and
        // later layers reuse the storage.
        std::shared_ptr<CZSlice> poSlice;
        for (int z = zFirst; z < zFirst + nLayers; ++z)
        {
            // Destination layer z reads source layer z - vecOffset.z. Beyond the source this gives
            // a slice of its border value, which is still combined, since an intersection must
            // take effect there too.
            poSlice = poSource->poGetRotatedSlice(z - vecOffset.z, vecOffset.x, vecOffset.y, nQuarterTurns,
                                                  std::move(poSlice));
            if (!poDest->bBooleanSlice(z, *poSlice, eOp, false))
            {
                *pbFailed = true;
                return;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        *pbFailed = true;
    }
}

} // namespace Kv
