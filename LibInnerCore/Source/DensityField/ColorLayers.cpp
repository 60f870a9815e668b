// Z layers of the sparse fields: colour layers for slice exports, integer distance layers for
// the offset and merge passes.

#include "Concurrency/BrickLock.h"
#include "DensityField/WriteRule.h"
#include "DensityField/ZSlice.h"
#include "SparseField/SparseField.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

using TColorField = TSparseField<S32BitColor, TColorSum>;

namespace
{

// Fills the part of the square [x0, x0 + n) x [y0, y0 + n) inside the clip.
template <typename T>
void FillSquare(TZSlice<T>& oSlice, const TYIntegerRect<int>& rcClip, int x0, int y0, int n, const T& tValue)
{
    // The clip bounds are half open, and the square must meet the clip in x, otherwise xb falls
    // below xa and std::fill gets a reversed range. The callers test for overlap first. A square
    // that misses in y just runs no rows.
    const int xa = std::max(x0, rcClip.vecMin.x), xb = std::min(x0 + n, rcClip.vecMax.x);
    const int ya = std::max(y0, rcClip.vecMin.y), yb = std::min(y0 + n, rcClip.vecMax.y);
    for (int y = ya; y < yb; ++y)
        std::fill(oSlice.ptRow(y) + (xa - oSlice.m_rc.vecMin.x),
                  oSlice.ptRow(y) + (xb - oSlice.m_rc.vecMin.x), tValue);
}

// Channel by channel (a (65536 - f) + b f) >> 16 in 32-bit arithmetic.
inline uint8_t tBlendChannel(uint8_t a, uint8_t b, uint32_t f)
{
    // f runs from 0 to 65536, so the weights sum to 65536 and the largest sum, 255 * 65536, fits
    // in 32 bits. The shift rounds down: a = 10, b = 11, f = 32768 gives 10.5 and stores 10.
    return uint8_t((uint32_t(a) * (65536u - f) + uint32_t(b) * f) >> 16);
}

// Alpha is blended with the same weight as the colours, and the colours are not premultiplied
// here.
inline S32BitColor tBlend(const S32BitColor& a, const S32BitColor& b, uint32_t f)
{
    return S32BitColor{tBlendChannel(a.r, b.r, f), tBlendChannel(a.g, b.g, f), tBlendChannel(a.b, b.b, f),
                       tBlendChannel(a.a, b.a, f)};
}

} // namespace

// Reads one integer height into a slice that spans the whole window rectangle. Constant bricks and
// grains become filled squares, and only grains with data are copied row by row. The clip limits
// what is written, not the size of the slice.
template <typename T, typename TSum>
std::shared_ptr<TZSlice<T>> TSparseField<T, TSum>::poGetZSlice(int z, std::shared_ptr<TZSlice<T>> poReuse,
                                                               const TYIntegerRect<int>* prcClip) const
{
    std::shared_ptr<TZSlice<T>> poSlice;
    // A slice is reused only when its rectangle is exactly the window's, since later row offsets
    // are taken from it. It is not cleared, so pixels outside the clip keep what the slice held
    // before.
    if (poReuse && poReuse->m_rc == m_rcDataWindowXY)
    {
        poSlice = std::move(poReuse);
        // The reused slice may have been filled from a field with another voxel size.
        poSlice->m_oVoxelSize = m_oVoxelSize;
    }
    else
        poSlice = std::make_shared<TZSlice<T>>(m_rcDataWindowXY, m_oVoxelSize);

    // The clip shares the window's voxel coordinates and can only shrink the window's rectangle,
    // so no brick outside the array is asked for.
    TYIntegerRect<int> rcClip = m_rcDataWindowXY;
    if (prcClip)
    {
        rcClip.vecMin.x = std::max(rcClip.vecMin.x, prcClip->vecMin.x);
        rcClip.vecMin.y = std::max(rcClip.vecMin.y, prcClip->vecMin.y);
        rcClip.vecMax.x = std::min(rcClip.vecMax.x, prcClip->vecMax.x);
        rcClip.vecMax.y = std::min(rcClip.vecMax.y, prcClip->vecMax.y);
    }
    if (rcClip.vecMin.x >= rcClip.vecMax.x || rcClip.vecMin.y >= rcClip.vecMax.y)
        return poSlice;

    // Unsigned subtraction makes a height below the window wrap to a huge number, so the one test
    // against m_nBricksZ catches both sides. With the window starting at -256, z = -100 gives d =
    // 156: brick 0, grain 9, voxel layer 12.
    const uint32_t d = uint32_t(z) - uint32_t(m_oDataWindow.vecMin.z);
    const uint32_t nBrickZ = d >> 8, nGrainZ = (d >> 4) & 15, nVoxelZ = d & 15;
    if (nBrickZ >= m_nBricksZ)
    {
        // Outside the window: the border value, never a read past the brick array.
        FillSquare(*poSlice, rcClip, rcClip.vecMin.x, rcClip.vecMin.y,
                   std::max(rcClip.vecMax.x - rcClip.vecMin.x, rcClip.vecMax.y - rcClip.vecMin.y),
                   m_oBorderBrick.tConstant());
        return poSlice;
    }
    GridWalk::bForEachBrick(
        *this,
        TYIntegerBox<int>({rcClip.vecMin.x, rcClip.vecMin.y, z}, {rcClip.vecMax.x, rcClip.vecMax.y, z + 1}),
        GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            // Brick cells count from the window's corner; x0 and y0 bring them back to the
            // coordinates of the clip and the slice.
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            const int x0 = m_oDataWindow.vecMin.x + int(bx * 256),
                      y0 = m_oDataWindow.vecMin.y + int(by * 256);
            // FillSquare and the row copies rely on a real overlap, so bricks beside the clip must
            // leave here.
            if (x0 + 256 <= rcClip.vecMin.x || x0 >= rcClip.vecMax.x || y0 + 256 <= rcClip.vecMin.y ||
                y0 >= rcClip.vecMax.y)
                return;
            const CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            // Held until the brick is done, so that a writer such as SetZSlice, which takes the
            // write lock, cannot change grains in the middle of the copy.
            CScopedReadLock oLock(oBrick.m_oLock);
            if (!oBrick.bHasGrains())
            {
                FillSquare(*poSlice, rcClip, x0, y0, 256, oBrick.tConstant());
                return;
            }
            for (uint32_t gy = 0; gy < 16; ++gy)
                for (uint32_t gx = 0; gx < 16; ++gx)
                {
                    const int gx0 = x0 + int(gx * 16), gy0 = y0 + int(gy * 16);
                    if (gx0 + 16 <= rcClip.vecMin.x || gx0 >= rcClip.vecMax.x ||
                        gy0 + 16 <= rcClip.vecMin.y || gy0 >= rcClip.vecMax.y)
                        continue;
                    // Grains are numbered x first, then y, then z, 16 along each axis. The height
                    // fixes nGrainZ, so at most 256 of the brick's 4096 grains are visited.
                    const CGrain& oGrain = oBrick.oGrain(gx + 16 * gy + 256 * nGrainZ);
                    if (!oGrain.bHasData())
                    {
                        FillSquare(*poSlice, rcClip, gx0, gy0, 16, oGrain.tConstant());
                        continue;
                    }
                    // A grain's block is 16 layers of 256 voxels, so this is the start of the
                    // layer at the wanted height.
                    const T* ptLayer = oGrain.pData() + 256 * nVoxelZ;
                    const int xa = std::max(gx0, rcClip.vecMin.x), xb = std::min(gx0 + 16, rcClip.vecMax.x);
                    const int ya = std::max(gy0, rcClip.vecMin.y), yb = std::min(gy0 + 16, rcClip.vecMax.y);
                    for (int y = ya; y < yb; ++y)
                        std::copy(ptLayer + 16 * (y - gy0) + (xa - gx0),
                                  ptLayer + 16 * (y - gy0) + (xb - gx0),
                                  poSlice->ptRow(y) + (xa - poSlice->m_rc.vecMin.x));
                }
        });
    return poSlice;
}

// Writes one height and returns false when some brick or grain could not take its values. The
// others are still written, so a false result can leave the layer partly stored. A height outside
// the window, or a clip that leaves nothing, counts as success.
template <typename T, typename TSum>
bool TSparseField<T, TSum>::SetZSlice(int z, const TZSlice<T>& oSlice, const TYIntegerRect<int>* prcClip)
{
    const uint32_t d = uint32_t(z) - uint32_t(m_oDataWindow.vecMin.z);
    const uint32_t nBrickZ = d >> 8, nGrainZ = (d >> 4) & 15, nVoxelZ = d & 15;
    if (nBrickZ >= m_nBricksZ)
        return true;
    // Only voxels that both the window's rectangle and the slice hold are written.
    TYIntegerRect<int> rcClip = prcClip ? *prcClip : m_rcDataWindowXY;
    // The slice's own rectangle takes part in the clip as well, because it may be smaller than the
    // window and its rows are read without further checks.
    rcClip.vecMin.x = std::max({rcClip.vecMin.x, m_rcDataWindowXY.vecMin.x, oSlice.m_rc.vecMin.x});
    rcClip.vecMin.y = std::max({rcClip.vecMin.y, m_rcDataWindowXY.vecMin.y, oSlice.m_rc.vecMin.y});
    rcClip.vecMax.x = std::min({rcClip.vecMax.x, m_rcDataWindowXY.vecMax.x, oSlice.m_rc.vecMax.x});
    rcClip.vecMax.y = std::min({rcClip.vecMax.y, m_rcDataWindowXY.vecMax.y, oSlice.m_rc.vecMax.y});
    if (rcClip.vecMin.x >= rcClip.vecMax.x || rcClip.vecMin.y >= rcClip.vecMax.y)
        return true;
    // Whether the part of the square [x0, x0 + n) x [y0, y0 + n) inside the clip holds a value
    // other than c.
    auto fnSquareDiffers = [&](int x0, int y0, int n)
    {
        // The square is captured by value because x0, y0 and n are parameters of the outer lambda
        // and are gone once it returns. The clip and the slice outlive both lambdas and stay
        // references.
        return [&, x0, y0, n](const T& c)
        {
            const int xa = std::max(x0, rcClip.vecMin.x), xb = std::min(x0 + n, rcClip.vecMax.x);
            const int ya = std::max(y0, rcClip.vecMin.y), yb = std::min(y0 + n, rcClip.vecMax.y);
            for (int y = ya; y < yb; ++y)
            {
                // Shifted so that the row can be indexed with window coordinates instead of
                // offsets into the slice.
                const T* pRow = oSlice.ptRow(y) - oSlice.m_rc.vecMin.x;
                for (int x = xa; x < xb; ++x)
                    if (pRow[x] != c)
                        return true;
            }
            return false;
        };
    };
    // The first value of the square's clipped part, against which the rest of the square is
    // compared. The square must overlap the clip, or this would read outside the slice.
    auto tFirst = [&](int x0, int y0) {
        return oSlice.ptRow(
            std::max(y0, rcClip.vecMin.y))[std::max(x0, rcClip.vecMin.x) - oSlice.m_rc.vecMin.x];
    };
    bool bStored = true;
    GridWalk::bForEachBrick(
        *this,
        TYIntegerBox<int>({rcClip.vecMin.x, rcClip.vecMin.y, z}, {rcClip.vecMax.x, rcClip.vecMax.y, z + 1}),
        GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const uint32_t bx = oPlace.vecCell.x, by = oPlace.vecCell.y;
            const int x0 = m_oDataWindow.vecMin.x + int(bx * 256),
                      y0 = m_oDataWindow.vecMin.y + int(by * 256);
            if (x0 + 256 <= rcClip.vecMin.x || x0 >= rcClip.vecMax.x || y0 + 256 <= rcClip.vecMin.y ||
                y0 >= rcClip.vecMax.y)
                return;
            CBrick& oBrick = m_paBricks[nBrickNumber(bx, by, nBrickZ)];
            CScopedWriteLock oLock(oBrick.m_oLock);
            // The rule gets the square's first value and a test for whether the square holds
            // another one. Only eWrite goes on to the grains. eSkip is a success with nothing left
            // to do here, and any other answer makes the result false without ending the walk.
            const EWrite eBrick = eBrickWrite(oBrick, tFirst(x0, y0), fnSquareDiffers(x0, y0, 256));
            if (eBrick != EWrite::eWrite)
            {
                bStored &= eBrick == EWrite::eSkip;
                return;
            }
            for (uint32_t gy = 0; gy < 16; ++gy)
                for (uint32_t gx = 0; gx < 16; ++gx)
                {
                    const int gx0 = x0 + int(gx * 16), gy0 = y0 + int(gy * 16);
                    if (gx0 + 16 <= rcClip.vecMin.x || gx0 >= rcClip.vecMax.x ||
                        gy0 + 16 <= rcClip.vecMin.y || gy0 >= rcClip.vecMax.y)
                        continue;
                    CGrain& oGrain = oBrick.oGrain(gx + 16 * gy + 256 * nGrainZ);
                    // The same decision on the 16 x 16 square of one grain, so a brick that needs
                    // writing can still have grains that are passed over.
                    const EWrite eGrain =
                        eGrainWrite(oGrain, tFirst(gx0, gy0), fnSquareDiffers(gx0, gy0, 16));
                    if (eGrain != EWrite::eWrite)
                    {
                        bStored &= eGrain == EWrite::eSkip;
                        continue;
                    }
                    // The block may be written only after the grain's rule has answered eWrite.
                    T* ptLayer = oGrain.ptBlock() + 256 * nVoxelZ;
                    const int xa = std::max(gx0, rcClip.vecMin.x), xb = std::min(gx0 + 16, rcClip.vecMax.x);
                    const int ya = std::max(gy0, rcClip.vecMin.y), yb = std::min(gy0 + 16, rcClip.vecMax.y);
                    for (int y = ya; y < yb; ++y)
                        std::copy(oSlice.ptRow(y) + (xa - oSlice.m_rc.vecMin.x),
                                  oSlice.ptRow(y) + (xb - oSlice.m_rc.vecMin.x),
                                  ptLayer + 16 * (y - gy0) + (xa - gx0));
                    // The voxels were changed through a raw pointer, so the grain's counts no
                    // longer describe them. Skipped grains keep their statistics.
                    oGrain.m_bStatisticsValid = false;
                }
            // Set while the write lock is still held, and also when every grain of the brick was
            // skipped or failed.
            oBrick.m_bChanged = true;
            oBrick.m_bStatisticsValid = false;
        });
    return bStored;
}

// Reads a height between two layers by blending the layer below with the layer above. The reused
// slice becomes the lower layer and also takes the result.
template <typename T, typename TSum>
std::shared_ptr<TZSlice<T>> TSparseField<T, TSum>::poGetZSlice(float fHeight,
                                                               std::shared_ptr<TZSlice<T>> poReuse) const
{
    // Floor, not truncation, keeps the fraction positive below zero: a height of -0.25 gives a =
    // -1 and f = 49152, so three quarters of the blend come from layer 0.
    const float fFloor = std::floor(fHeight);
    const int a = int(fFloor);
    // Rounding can reach 65536 when the fraction is just below 1: 0.999995 * 65536 is about
    // 65535.7. That case is read as the next layer alone.
    const uint32_t f = uint32_t(std::lround(double(fHeight - fFloor) * 65536.0));
    if (f == 0)
        return poGetZSlice(a, std::move(poReuse), nullptr);
    if (f >= 65536)
        return poGetZSlice(a + 1, std::move(poReuse), nullptr);
    // The second layer needs a slice of its own, because the first is overwritten in place. Both
    // have the window's rectangle, so their rows and widths match.
    auto poA = poGetZSlice(a, std::move(poReuse), nullptr);
    auto poB = poGetZSlice(a + 1, nullptr, nullptr);
    const int iWidth = iRectWidth(poA->m_rc);
    for (int y = poA->m_rc.vecMin.y; y < poA->m_rc.vecMax.y; ++y)
    {
        T* pA = poA->ptRow(y);
        const T* pB = poB->ptRow(y);
        for (int x = 0; x < iWidth; ++x)
            pA[x] = tBlend(pA[x], pB[x], f);
    }
    return poA;
}

// The member templates are defined in this source file, so other translation units can link only
// to the types instantiated here.
template std::shared_ptr<TZSlice<int>>
TSparseField<int, long long>::poGetZSlice(int, std::shared_ptr<TZSlice<int>>,
                                          const TYIntegerRect<int>*) const;
template bool TSparseField<int, long long>::SetZSlice(int, const TZSlice<int>&, const TYIntegerRect<int>*);
// Mark fields (removal masks) are read and written a layer at a time as well.
template std::shared_ptr<TZSlice<unsigned char>>
TSparseField<unsigned char, unsigned int>::poGetZSlice(int, std::shared_ptr<TZSlice<unsigned char>>,
                                                       const TYIntegerRect<int>*) const;
template bool TSparseField<unsigned char, unsigned int>::SetZSlice(int, const TZSlice<unsigned char>&,
                                                                   const TYIntegerRect<int>*);
template std::shared_ptr<TZSlice<S32BitColor>>
TColorField::poGetZSlice(int, std::shared_ptr<TZSlice<S32BitColor>>, const TYIntegerRect<int>*) const;
// Only colours get the fractional height, since tBlend takes S32BitColor values.
template std::shared_ptr<TZSlice<S32BitColor>>
TColorField::poGetZSlice(float, std::shared_ptr<TZSlice<S32BitColor>>) const;

} // namespace Kv
