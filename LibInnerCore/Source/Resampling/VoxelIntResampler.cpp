/*
 * Scales voxel slices and whole density fields with 16.16 fixed-point weights, blending two
 * neighbours linearly when enlarging and averaging a box when shrinking. Both operations first
 * store sizes, starts and steps in members that the passes then read. A slice is resampled on the
 * calling thread, rows first and then columns. A field becomes one pool job per target layer: each
 * job takes source layers, already resampled in X and Y, from a shared cache, combines them in Z
 * and writes the result to the target. Every part has its own stretch of the scratch arrays; only
 * the cache is shared under a mutex.
 */
#include "Resampling/VoxelIntResampler.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

namespace Kv
{

namespace
{

// ---- Sums of one element type: a value times a 16-bit weight, added up ----

inline void ClearSum(uint64_t& s)
{
    s = 0;
}
inline void AddWeighted(uint64_t& s, uint64_t w, TDensity t)
{
    // Weights run up to 65536, which stands for one whole source voxel.
    s += w * t;
}
inline TDensity tShifted(uint64_t s)
{
    // For sums whose full weight is 65536. Values 100 and 200 with weights 49152 and 16384 add up
    // to 8192000, which shifts down to 125; fractions are cut off, not rounded.
    return static_cast<TDensity>(s >> 16);
}
inline TDensity tDivided(uint64_t s, uint64_t d)
{
    // For box sums, where the divisor is the step, the total weight of a full box.
    return static_cast<TDensity>(s / d);
}

inline void ClearSum(TColorSum& s)
{
    s.a[0] = s.a[1] = s.a[2] = s.a[3] = 0;
}
inline void AddWeighted(TColorSum& s, uint64_t w, const S32BitColor& t)
{
    // No weight passes 65536, so the narrowing loses nothing.
    const unsigned int u = static_cast<unsigned int>(w);
    s.a[0] += u * t.r;
    s.a[1] += u * t.g;
    s.a[2] += u * t.b;
    s.a[3] += u * t.a;
}
inline S32BitColor tShifted(const TColorSum& s)
{
    return S32BitColor{uint8_t(s.a[0] >> 16), uint8_t(s.a[1] >> 16), uint8_t(s.a[2] >> 16),
                       uint8_t(s.a[3] >> 16)};
}
inline S32BitColor tDivided(const TColorSum& s, uint64_t d)
{
    const unsigned int u = static_cast<unsigned int>(d);
    return S32BitColor{uint8_t(s.a[0] / u), uint8_t(s.a[1] / u), uint8_t(s.a[2] / u), uint8_t(s.a[3] / u)};
}

// A source index under the edge options: wrapping first, then clamping; -1 when the index
// lies outside and neither applies.
inline int64_t iSourceIndex(int64_t i, int64_t n, bool bWrap, bool bClamp)
{
    // With n = 5, index 7 wraps to 2 or clamps to 4, and index -1 wraps to 4 or clamps to 0.
    if (i >= 0 && i < n)
        return i;
    // Keeps an empty source away from the modulo below, which would divide by zero, and from a
    // clamp to index -1 or 0.
    if (n <= 0)
        return -1;
    if (bWrap)
    {
        i %= n;
        // The remainder takes the sign of the dividend in C++, so a negative one is moved up by n.
        return i < 0 ? i + n : i;
    }
    if (bClamp)
        return i < 0 ? 0 : n - 1;
    return -1;
}

// 16.16 step between neighbouring target voxels for ratio a.
inline int64_t iStepFor(double a)
{
    // Rounded to the nearest unit: a ratio of 2 steps by 32768, half a source voxel, and a ratio
    // of 0.5 by 131072, two source voxels.
    return int64_t(std::floor(65536.0 / a + 0.5));
}

} // namespace

template <typename F> TVoxelIntResampler<F>::~TVoxelIntResampler()
{
    m_lCache.clear();
    m_apoSpareSlices.clear();
}

// Picks the stretch of the scratch arrays that the running job may write, so two jobs at work
// together must not get the same number. Threads outside the pool, and workers whose index lies
// past m_nParts, use part 0.
template <typename F> uint32_t TVoxelIntResampler<F>::nCurrentPart() const
{
    const unsigned nIndex = YThreadPool::iCurrentThreadIndex();
    return YThreadPool::bOnWorker() && nIndex < m_nParts ? nIndex : 0;
}

// ---- Column and row passes ----

template <typename F>
void TVoxelIntResampler<F>::ResampleLine(const TElement* ptSource, TElement* ptTarget) const
{
    // Positions count from the first voxel of ptSource in 16.16: the high bits name a voxel, the
    // low 16 the fraction past it. The shift rounds down for negative positions too, so -16384
    // gives voxel -1 and fraction 49152.
    const int64_t n = m_iSourceX, nStep = m_iStepX;
    int64_t x = m_iStartX;
    if (m_fRatioX > 1.0f)
    {
        for (int32_t j = 0; j < m_iTargetX; ++j, x += nStep)
        {
            const int64_t g = x >> 16;
            const uint64_t f = uint64_t(x & 0xFFFF);
            TSum s;
            ClearSum(s);
            // With both neighbours inside, which is the usual case, the edge options need not be
            // asked.
            if (g >= 0 && g + 1 < n)
            {
                AddWeighted(s, 65536 - f, ptSource[g]);
                AddWeighted(s, f, ptSource[g + 1]);
            }
            else
            {
                // Each neighbour is resolved by itself. One that stays outside adds nothing while
                // the shift still divides by the full 65536, so values fade towards zero at an
                // open edge.
                const int64_t a = iSourceIndex(g, n, m_bWrapX, m_bClamp);
                const int64_t b = iSourceIndex(g + 1, n, m_bWrapX, m_bClamp);
                if (a >= 0)
                    AddWeighted(s, 65536 - f, ptSource[a]);
                if (b >= 0)
                    AddWeighted(s, f, ptSource[b]);
            }
            ptTarget[j] = tShifted(s);
        }
        return;
    }
    for (int32_t j = 0; j < m_iTargetX; ++j, x += nStep)
    {
        const int64_t g = x >> 16;
        const uint64_t f = uint64_t(x & 0xFFFF);
        // The box is nStep long: the rest of voxel g, then nWhole full voxels, then nRest of one
        // more. A step of 163840 at fraction 16384 leaves r = 114688, so the weights are 49152,
        // 65536 and 49152, which add up to the step again. A ratio of exactly 1 also comes here
        // and copies when the fraction is 0.
        const int64_t r = nStep + int64_t(f) - 65536;
        const int64_t nWhole = r >> 16;
        const uint64_t nRest = uint64_t(r & 0xFFFF);
        TSum s;
        ClearSum(s);
        // Tests the voxel after the whole ones even when nRest is 0; a box ending flush with the
        // source then takes the other path, with the same result.
        if (g >= 0 && g + nWhole + 1 < n)
        {
            AddWeighted(s, 65536 - f, ptSource[g]);
            for (int64_t k = 1; k <= nWhole; ++k)
                AddWeighted(s, 65536, ptSource[g + k]);
            if (nRest)
                AddWeighted(s, nRest, ptSource[g + nWhole + 1]);
        }
        else
        {
            auto fnAdd = [&](int64_t i, uint64_t w)
            {
                const int64_t k = iSourceIndex(i, n, m_bWrapX, m_bClamp);
                if (k >= 0)
                    AddWeighted(s, w, ptSource[k]);
            };
            fnAdd(g, 65536 - f);
            for (int64_t k = 1; k <= nWhole; ++k)
                fnAdd(g + k, 65536);
            if (nRest)
                fnAdd(g + nWhole + 1, nRest);
        }
        // Divides by the whole step even if part of the box lay outside, so the outside counts as
        // zero.
        ptTarget[j] = tDivided(s, uint64_t(nStep));
    }
}

template <typename F>
template <class R>
void TVoxelIntResampler<F>::ResampleSlice(R&& fnRow, TElement* ptTarget, int64_t nStride, uint32_t nPart)
{
    // fnRow gives a source row by its index from 0. The row is resampled in X at once, so fnRow
    // may reuse one buffer for all its rows. Rows are then weighted in Y into one row of sums
    // belonging to nPart.
    const int32_t W = m_iTargetX;
    const int64_t n = m_iSourceY, nStep = m_iStepY;
    // Two X-resampled rows; a row asked for again is not resampled again.
    TElement* aptLine[2] = {m_aLine.data() + size_t(nPart) * 2 * size_t(W),
                            m_aLine.data() + (size_t(nPart) * 2 + 1) * size_t(W)};
    // Resolved row indices are never negative, so -1 marks an empty place.
    int64_t aiHeld[2] = {-1, -1};
    int iRecent = 0;
    auto fnLine = [&](int64_t iRow) -> const TElement*
    {
        for (int k = 0; k < 2; ++k)
            if (aiHeld[k] == iRow)
            {
                iRecent = k;
                return aptLine[k];
            }
        // Overwrites the row used less recently. When enlarging, the lower row of one target row
        // is often the upper row of the next, so it is still held. A returned pointer lasts until
        // two other rows have been asked for.
        const int k = 1 - iRecent;
        ResampleLine(fnRow(int32_t(iRow)), aptLine[k]);
        aiHeld[k] = iRow;
        iRecent = k;
        return aptLine[k];
    };
    // The first W sums of the part belong to this pass. The H rows behind them hold ThreadFn's
    // layer sums, which must survive when a job builds a cached layer halfway through its own
    // summing.
    TSum* psRow = m_aSum.data() + size_t(nPart) * size_t(m_iTargetY + 1) * size_t(W);
    auto fnAddRow = [&](int64_t iRow, uint64_t w, bool bFirst)
    {
        // A missing row returns false and leaves the sums uncleared, so the caller must pass
        // bFirst again with the next row.
        const int64_t k = iSourceIndex(iRow, n, m_bWrapY, m_bClamp);
        if (k < 0)
            return false;
        const TElement* pt = fnLine(k);
        for (int32_t j = 0; j < W; ++j)
        {
            if (bFirst)
                ClearSum(psRow[j]);
            AddWeighted(psRow[j], w, pt[j]);
        }
        return true;
    };

    int64_t y = m_iStartY;
    for (int32_t i = 0; i < m_iTargetY; ++i, y += nStep)
    {
        // The offsets place the target inside a result that may have been widened to whole bricks.
        TElement* ptOut = ptTarget + (int64_t(i) + m_iOffsetY) * nStride + m_iOffsetX;
        const int64_t g = y >> 16;
        const uint64_t f = uint64_t(y & 0xFFFF);
        if (m_fRatioY > 1.0f)
        {
            const bool bFirst = fnAddRow(g, 65536 - f, true);
            const int64_t k = iSourceIndex(g + 1, n, m_bWrapY, m_bClamp);
            if (k >= 0)
            {
                // The second row is added and written out in the same pass; if the first was
                // missing, the sums still hold the previous target row and are cleared here.
                const TElement* pt = fnLine(k);
                for (int32_t j = 0; j < W; ++j)
                {
                    if (!bFirst)
                        ClearSum(psRow[j]);
                    AddWeighted(psRow[j], f, pt[j]);
                    ptOut[j] = tShifted(psRow[j]);
                }
            }
            else if (bFirst)
                for (int32_t j = 0; j < W; ++j)
                    ptOut[j] = tShifted(psRow[j]);
            // Both rows absent: the target row keeps what it holds.
            continue;
        }
        // The same split into a first part, whole rows and a rest as in ResampleLine, here along
        // Y.
        const int64_t r = nStep + int64_t(f) - 65536;
        const int64_t nWhole = r >> 16;
        const uint64_t nRest = uint64_t(r & 0xFFFF);
        // In the calls that follow, fnAddRow stands before the "||" on purpose: with bAny first,
        // the short circuit would skip every row after the first one found.
        bool bAny = fnAddRow(g, 65536 - f, true);
        for (int64_t k = 1; k <= nWhole; ++k)
            bAny = fnAddRow(g + k, 65536, !bAny) || bAny;
        if (nRest)
            bAny = fnAddRow(g + nWhole + 1, nRest, !bAny) || bAny;
        // Unlike the enlarging branch, a box wholly outside the source writes empty elements over
        // what the target held.
        if (bAny)
            for (int32_t j = 0; j < W; ++j)
                ptOut[j] = tDivided(psRow[j], uint64_t(nStep));
        else
            for (int32_t j = 0; j < W; ++j)
                ptOut[j] = TElement{};
    }
}

// ---- Slice operation ----

template <typename F>
std::shared_ptr<typename TVoxelIntResampler<F>::CSlice>
TVoxelIntResampler<F>::poResample(const CSlice* poSource, const TYIntegerRect<int>& rcSource,
                                  const TYIntegerRect<int>& rcTarget, bool bExpand, bool bClamp, bool bWrapX,
                                  bool bWrapY)
{
    if (!poSource)
        return nullptr;
    const int32_t nSourceW = iRectWidth(rcSource), nSourceH = iRectHeight(rcSource);
    const int32_t nTargetW = iRectWidth(rcTarget), nTargetH = iRectHeight(rcTarget);
    // An empty source side gives ratio 1 instead of a division by zero.
    m_fRatioX = nSourceW ? float(nTargetW) / float(nSourceW) : 1.0f;
    m_fRatioY = nSourceH ? float(nTargetH) / float(nSourceH) : 1.0f;
    m_fRatioZ = 1.0f;
    // Equal sizes give a copy of the whole source slice, with its own rectangle; rcTarget's
    // position and the edge options play no part.
    if (m_fRatioX == 1.0f && m_fRatioY == 1.0f)
        return std::make_shared<CSlice>(*poSource);

    // Measured from the slice's own first voxel, not from rcSource, so an rcSource covering only
    // part of the slice still finds real neighbours beyond its border.
    m_iStartX = int64_t(rcSource.vecMin.x - int64_t(poSource->m_rc.vecMin.x)) * 65536;
    m_iStartY = int64_t(rcSource.vecMin.y - int64_t(poSource->m_rc.vecMin.y)) * 65536;
    m_iStartZ = 0;
    m_iStepX = iStepFor(m_fRatioX);
    m_iStepY = iStepFor(m_fRatioY);
    m_iStepZ = 0;
    // A box begins half a box before the centre of its target voxel.
    if (m_fRatioX < 1.0f)
        m_iStartX += 32768 - (m_iStepX >> 1);
    // At ratio 0.5 the step is 131072 and the shift -32768. From a start of 0 the box then takes
    // half of voxel -1, all of voxel 0 and half of voxel 1.
    if (m_fRatioY < 1.0f)
        m_iStartY += 32768 - (m_iStepY >> 1);
    m_iSourceX = iRectWidth(poSource->m_rc);
    m_iSourceY = iRectHeight(poSource->m_rc);
    m_iSourceZ = 0;
    m_iTargetX = nTargetW;
    m_iTargetY = nTargetH;
    m_iTargetZ = 0;
    // One part is enough, as the slice is resampled on the calling thread.
    m_nParts = 1;
    m_aLine.assign(2 * size_t(nTargetW), TElement{});
    m_aSum.assign(size_t(nTargetH + 1) * size_t(nTargetW), TSum{});

    // Expanded or not, only the rcTarget area is resampled; the border added around it keeps the
    // background.
    const TYIntegerRect<int> rcResult = bExpand ? CVoxelSize::rcExpandToBricks(rcTarget) : rcTarget;
    m_iOffsetX = rcTarget.vecMin.x - rcResult.vecMin.x;
    m_iOffsetY = rcTarget.vecMin.y - rcResult.vecMin.y;
    m_iOffsetZ = 0;
    m_bClamp = bClamp;
    m_bWrapX = bWrapX;
    m_bWrapY = bWrapY;

    auto poResult = std::make_shared<CSlice>(rcResult, poSource->m_oVoxelSize);
    const TElement tDefault = poSource->m_tBackground;
    // Must come before the resampling: target rows that find no source row when enlarging keep
    // this background.
    std::fill(poResult->m_ptValues,
              poResult->m_ptValues + size_t(poResult->m_nStride) * size_t(poResult->m_iHeight), tDefault);
    poResult->m_tBackground = tDefault;
    if (nTargetW > 0 && nTargetH > 0)
        ResampleSlice([&](int32_t iRow) { return poSource->ptRow(poSource->m_rc.vecMin.y + iRow); },
                      poResult->m_ptValues, int64_t(poResult->m_nStride), 0);
    if constexpr (std::is_same_v<F, CDensityField>)
        poResult->InvalidateStatistics();
    return poResult;
}

// ---- Field operation ----

template <typename F>
TYIntegerBox<int> TVoxelIntResampler<F>::oTargetWindow(const TYIntegerBox<int>& oSource, float a)
{
    // Voxel centres are scaled and rounded outward, with the maximum exclusive. A range of 0 to 10
    // becomes 0 to 6 at a = 0.5, from 0.25 and 5.25, and 1 to 21 at a = 2.
    auto fnLow = [a](int v) { return int(std::floor((float(v) + 0.5f) * a)); };
    auto fnHigh = [a](int v) { return int(std::ceil((float(v) + 0.5f) * a)); };
    return TYIntegerBox<int>(
        TY3IntVector<int>(fnLow(oSource.vecMin.x), fnLow(oSource.vecMin.y), fnLow(oSource.vecMin.z)),
        TY3IntVector<int>(fnHigh(oSource.vecMax.x), fnHigh(oSource.vecMax.y), fnHigh(oSource.vecMax.z)));
}

// Null means failure. Equal voxel sizes hand back poSource itself, so the caller then shares the
// field instead of owning a copy. Nothing here empties the cache or lowers m_bFailed, and cached
// layers are known by their number alone, so each field needs a fresh resampler.
template <typename F>
std::shared_ptr<F>
TVoxelIntResampler<F>::poResample(std::shared_ptr<F> poSource, const CVoxelSize& oTargetVoxelSize,
                                  IYActionProgress* poProgress) requires std::is_same_v<F, CDensityField>
{
    if (!poSource)
    {
        YSetError("VoxelResampling: No field to resample");
        return nullptr;
    }
    const float a = poSource->oVoxelSize().m_fVoxelSize / oTargetVoxelSize.m_fVoxelSize;
    if (a == 1.0f)
        return poSource;
    if (!std::isfinite(a) || !(a > 0.0f))
    {
        YSetError("VoxelResampling: Invalid voxel size");
        return nullptr;
    }
    const TYIntegerBox<int> oSourceWindow = poSource->oDataWindow();
    // Windows beyond int range cannot be addressed; the sanity test refuses the others.
    for (const double d :
         {double(oSourceWindow.vecMin.x), double(oSourceWindow.vecMin.y), double(oSourceWindow.vecMin.z),
          double(oSourceWindow.vecMax.x), double(oSourceWindow.vecMax.y), double(oSourceWindow.vecMax.z)})
        if (std::fabs((d + 0.5) * double(a)) > 1.0e9)
        {
            // Tested in double before oTargetWindow converts to int, since converting a float
            // beyond int range is undefined; 1.0e9 stays well below the limit of 2147483647.
            YSetError("VoxelResampling: Target field too large");
            return nullptr;
        }
    const TYIntegerBox<int> oWindow = oTargetWindow(oSourceWindow, a);
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oWindow)))
        return nullptr;

    try
    {
        m_poSource = poSource;
        m_poTarget = std::make_shared<CDensityField>(oWindow, oTargetVoxelSize);
        const CDensityField& oSource = *m_poSource;
        CDensityField& oTarget = *m_poTarget;
        // Sizes and starts follow the window the target itself reports, as that is the grid the
        // jobs write to.
        const TYIntegerBox<int> oS = oSource.oDataWindow(), oT = oTarget.oDataWindow();

        m_fRatioX = m_fRatioY = m_fRatioZ = a;
        // Finds the centre of the first target voxel in source voxels, counted from the source
        // window. With both windows starting at 0 and a = 2 this is -0.25, or -16384: a quarter of
        // the weight falls on voxel -1 and the rest on voxel 0.
        auto fnStart = [a](int g0, int f0)
        { return int64_t(std::floor(((double(g0) + 0.5) / double(a) - 0.5 - double(f0)) * 65536.0 + 0.5)); };
        m_iStartX = fnStart(oT.vecMin.x, oS.vecMin.x);
        m_iStartY = fnStart(oT.vecMin.y, oS.vecMin.y);
        m_iStartZ = fnStart(oT.vecMin.z, oS.vecMin.z);
        m_iOffsetX = m_iOffsetY = m_iOffsetZ = 0;
        m_iStepX = m_iStepY = m_iStepZ = iStepFor(a);
        if (a < 1.0f)
        {
            // Moves from the centre to the start of the box. With a = 0.5 and both windows
            // starting at 0, the centre is 32768 and the shift -32768, so the first box covers
            // exactly voxels 0 and 1.
            const int64_t iShift = 32768 - (m_iStepX >> 1);
            m_iStartX += iShift;
            m_iStartY += iShift;
            m_iStartZ += iShift;
        }
        m_iSourceX = oS.vecMax.x - oS.vecMin.x;
        m_iSourceY = oS.vecMax.y - oS.vecMin.y;
        m_iSourceZ = oS.vecMax.z - oS.vecMin.z;
        m_iTargetX = oT.vecMax.x - oT.vecMin.x;
        m_iTargetY = oT.vecMax.y - oT.vecMin.y;
        m_iTargetZ = oT.vecMax.z - oT.vecMin.z;
        // Outside the source window nothing is added, so the field fades to zero there.
        m_bClamp = m_bWrapX = m_bWrapY = false;

        YThreadPool& oPool = *YThreadPool::poGlobal();
        m_nParts = std::max(1u, oPool.nThreadCount());
        // At most one cached layer is in use per worker at a time, so this bound always
        // holds while leaving two layers for neighbouring target layers to share.
        m_nCacheLimit = m_nParts + 2;
        const size_t W = size_t(m_iTargetX), H = size_t(m_iTargetY);
        // All scratch memory is sized before the first job starts; jobs only index into their own
        // part, and resizing while they run would pull the arrays from under them.
        m_aLine.assign(m_nParts * 2 * W, 0);
        m_aSum.assign(m_nParts * (H + 1) * W, 0);
        m_aSourceRow.assign(m_nParts * size_t(m_iSourceX), 0);
        m_aLayer.assign(m_nParts * W * H, 0);

        YComplexProgress oProgress(poProgress);
        oProgress.SetTotal(1.0f);
        oProgress.ActionProgress(0.0f);
        oProgress.SetBase(0.0f);
        oProgress.SetWeight(0.75f);

        int64_t s = m_iStartZ;
        for (int z = oT.vecMin.z; z < oT.vecMax.z; ++z, s += m_iStepZ)
        {
            // z and s are captured by value because the loop moves on while jobs wait.
            oPool.AddSynchronousWork([this, z, s] { ThreadFn(z, s); });
            // Counts layers handed to the pool, not finished ones. The test for more than one
            // layer keeps the divisor from being zero.
            if (poProgress && z % 16 == 0 && m_iTargetZ > 1)
                poProgress->ActionProgress(0.75f * float(z - oT.vecMin.z) / float(m_iTargetZ - 1));
        }
        // The failure flag and the target are final only once every job is done.
        oPool.WaitForWork(false);

        if (m_bFailed.load())
        {
            YSetError("VoxelResampling: Out of memory");
            return nullptr;
        }
        oProgress.SetBase(0.75f);
        oProgress.SetWeight(0.25f);
        oTarget.Simplify(&oProgress, false);
        return m_poTarget;
    }
    catch (const std::bad_alloc&)
    {
        // Jobs queued before the exception still use this object's arrays, so they must end before
        // the caller can destroy it.
        YThreadPool::poGlobal()->WaitForWork(false);
        YSetError("VoxelResampling: Out of memory");
        return nullptr;
    }
}

template <typename F> void TVoxelIntResampler<F>::GiveBack(SCachedSlice* psEntry)
{
    // The same mutex guards the choice of layers to evict. Once the count reaches zero the entry
    // may be erased, so the caller must not touch it afterwards.
    std::lock_guard oGuard(m_oCacheMutex);
    --psEntry->iUsers;
}

template <typename F>
typename TVoxelIntResampler<F>::SCachedSlice* TVoxelIntResampler<F>::psGetSlice(int z, uint32_t nPart)
{
    // z counts from the source window's first layer. The entry comes back with one use counted,
    // which the caller must return through GiveBack, even if its poSlice is empty because the
    // build failed.
    SCachedSlice* psEntry = nullptr;
    bool bBuild = false;
    {
        std::lock_guard oGuard(m_oCacheMutex);
        for (SCachedSlice& o : m_lCache)
            if (o.iZ == z)
            {
                psEntry = &o;
                break;
            }
        // Counted before the lock is released, so the entry cannot be evicted while this thread
        // waits for it.
        if (psEntry)
            ++psEntry->iUsers;
        else
        {
            // Oldest unused layers go first; layers in use stay.
            for (auto it = m_lCache.begin(); m_lCache.size() >= m_nCacheLimit && it != m_lCache.end();)
                if (it->iUsers == 0)
                {
                    // Its storage serves the next layer: fresh pages cost more than the copy.
                    if (it->poSlice && it->poSlice.use_count() == 1)
                        m_apoSpareSlices.push_back(std::move(it->poSlice));
                    it = m_lCache.erase(it);
                }
                else
                    ++it;
            // Pointers to entries are used outside the lock, so m_lCache must be a container that
            // does not move its elements when others come or go.
            psEntry = &m_lCache.emplace_back();
            psEntry->iUsers = 1;
            psEntry->iZ = z;
            // Set under the lock, so that no other job can find the new entry and take it for
            // finished.
            psEntry->bLoading.store(true);
            m_nPeakCache = std::max(m_nPeakCache, uint32_t(m_lCache.size()));
            bBuild = true;
        }
    }
    if (!bBuild)
    {
        // Another job builds it, or has built it.
        psEntry->bLoading.wait(true, std::memory_order_acquire);
        return psEntry;
    }
    if constexpr (std::is_same_v<F, CDensityField>)
    {
        // Built outside the lock: the source layer read row by row and resampled in X and Y
        // onto the target's grid. A slice that cannot be had leaves the entry empty.
        try
        {
            const CDensityField& oSource = *m_poSource;
            const TYIntegerBox<int> oS = oSource.oDataWindow();
            std::shared_ptr<CDensityField::CZSlice> poSlice;
            {
                std::lock_guard oGuard(m_oCacheMutex);
                if (!m_apoSpareSlices.empty())
                {
                    poSlice = std::move(m_apoSpareSlices.back());
                    m_apoSpareSlices.pop_back();
                }
            }
            // Every cached slice has the target's XY window, so any spare fits any layer.
            if (!poSlice)
                poSlice = std::make_shared<CDensityField::CZSlice>(m_poTarget->rcDataWindowXY(),
                                                                   m_poTarget->oVoxelSize());
            // A spare still holds its former layer, and ResampleSlice leaves rows untouched where
            // it finds no source when enlarging.
            poSlice->Fill(0);
            CDensityField::CReadAccessor oReader(oSource);
            TDensity* ptRow = m_aSourceRow.data() + size_t(nPart) * size_t(m_iSourceX);
            const int zSource = oS.vecMin.z + z;
            ResampleSlice(
                [&](int32_t iRow)
                {
                    oReader.GetRow(TY3IntVector<int>(oS.vecMin.x, oS.vecMin.y + iRow, zSource), m_iSourceX,
                                   ptRow);
                    return static_cast<const TDensity*>(ptRow);
                },
                poSlice->m_ptValues, int64_t(poSlice->m_nStride), nPart);
            poSlice->InvalidateStatistics();
            psEntry->poSlice = std::move(poSlice);
        }
        catch (const std::bad_alloc&)
        {
            m_bFailed.store(true);
        }
    }
    // Reached after a failed build too, or the waiting jobs would never wake. The release pairs
    // with their acquire and makes the finished poSlice visible to them.
    psEntry->bLoading.store(false, std::memory_order_release);
    psEntry->bLoading.notify_all();
    return psEntry;
}

template <typename F> void TVoxelIntResampler<F>::ThreadFn(int z, int64_t iSourceZ)
{
    if constexpr (std::is_same_v<F, CDensityField>)
    {
        // After a failure the whole result is dropped, so the remaining jobs end at once.
        if (m_bFailed.load(std::memory_order_relaxed))
            return;
        const uint32_t nPart = nCurrentPart();
        const size_t W = size_t(m_iTargetX), H = size_t(m_iTargetY), nValues = W * H;
        // Skips the part's first W sums, which ResampleSlice overwrites whenever this job has to
        // build a layer itself.
        TSum* psSum = m_aSum.data() + size_t(nPart) * (H + 1) * W + W;
        TDensity* ptLayer = m_aLayer.data() + size_t(nPart) * nValues;
        // The layer's values stay in the cache only while in use: take, use, give back.
        auto fnUse = [&](int64_t iLayer, auto&& fnValues)
        {
            // Z knows neither wrapping nor clamping: a layer outside adds nothing.
            if (iLayer < 0 || iLayer >= m_iSourceZ)
                return false;
            SCachedSlice* psEntry = nullptr;
            try
            {
                psEntry = psGetSlice(int(iLayer), nPart);
            }
            catch (const std::bad_alloc&)
            {
                m_bFailed.store(true);
                return false;
            }
            const CDensityField::CZSlice* poSlice = psEntry->poSlice.get();
            if (poSlice)
                fnValues(*poSlice);
            else
                m_bFailed.store(true);
            // The slice's storage may serve another layer from here on; below, the pointer is only
            // compared with null.
            GiveBack(psEntry);
            return poSlice != nullptr;
        };
        auto fnAccumulate = [&](uint64_t w, bool bFirst)
        {
            // The first layer overwrites the sums, so they need no clearing between target layers.
            return [&, w, bFirst](const CDensityField::CZSlice& o)
            {
                for (size_t y = 0; y < H; ++y)
                {
                    const TDensity* pt = o.m_ptValues + y * o.m_nStride;
                    TSum* ps = psSum + y * W;
                    if (bFirst)
                        for (size_t x = 0; x < W; ++x)
                            ps[x] = w * pt[x];
                    else
                        for (size_t x = 0; x < W; ++x)
                            ps[x] += w * pt[x];
                }
            };
        };

        const int64_t g = iSourceZ >> 16;
        const uint64_t f = uint64_t(iSourceZ & 0xFFFF);
        if (m_fRatioZ > 1.0f)
        {
            // Layer g is summed and given back before g + 1 is asked for, so a job holds one
            // cached layer at a time, as m_nCacheLimit assumes.
            const bool bHaveG = fnUse(g, fnAccumulate(65536 - f, true));
            const bool bHaveNext = fnUse(g + 1,
                                         [&](const CDensityField::CZSlice& o)
                                         {
                                             for (size_t y = 0; y < H; ++y)
                                             {
                                                 const TDensity* pt = o.m_ptValues + y * o.m_nStride;
                                                 const TSum* ps = psSum + y * W;
                                                 TDensity* ptOut = ptLayer + y * W;
                                                 // Blends straight into the output, saving a second
                                                 // pass over the sums. Without layer g the sums are
                                                 // left over from earlier work and must not be read.
                                                 for (size_t x = 0; x < W; ++x)
                                                     ptOut[x] = static_cast<TDensity>(
                                                         (f * pt[x] + (bHaveG ? ps[x] : 0)) >> 16);
                                             }
                                         });
            if (!bHaveNext)
            {
                // Past the last source layer only g counts: at fraction 16384 the result is three
                // quarters of its value.
                if (bHaveG)
                    for (size_t k = 0; k < nValues; ++k)
                        ptLayer[k] = tShifted(psSum[k]);
                else
                    std::fill(ptLayer, ptLayer + nValues, 0);
            }
        }
        else
        {
            // The box along Z, split as in ResampleLine; bFirst stays true until a layer inside
            // the source has been found.
            const int64_t r = m_iStepZ + int64_t(f) - 65536;
            const int64_t nWhole = r >> 16;
            const uint64_t nRest = uint64_t(r & 0xFFFF);
            bool bAny = fnUse(g, fnAccumulate(65536 - f, true));
            for (int64_t k = 1; k <= nWhole; ++k)
                bAny = fnUse(g + k, fnAccumulate(65536, !bAny)) || bAny;
            if (nRest)
                bAny = fnUse(g + nWhole + 1, fnAccumulate(nRest, !bAny)) || bAny;
            if (bAny)
                for (size_t k = 0; k < nValues; ++k)
                    ptLayer[k] = tDivided(psSum[k], uint64_t(m_iStepZ));
            else
                std::fill(ptLayer, ptLayer + nValues, 0);
        }
        // A layer that failed to build leaves the values incomplete, so nothing is written.
        if (m_bFailed.load(std::memory_order_relaxed))
            return;

        // Brick by brick, so that each brick's write lock is taken once per layer.
        CDensityField& oTarget = *m_poTarget;
        const TYIntegerBox<int> oT = oTarget.oDataWindow();
        CDensityField::CWriteAccessor oWriter(oTarget);
        bool bOk = true;
        for (size_t y0 = 0; y0 < H && bOk; y0 += CDensityField::nBrickEdge)
            for (size_t x0 = 0; x0 < W && bOk; x0 += CDensityField::nBrickEdge)
            {
                // The last run of a row is shorter when W is not a multiple of the brick edge:
                // with an edge of 8, a width of 20 would give runs of 8, 8 and 4.
                const int nRun = int(std::min<size_t>(CDensityField::nBrickEdge, W - x0));
                for (size_t y = y0; y < std::min<size_t>(y0 + CDensityField::nBrickEdge, H) && bOk; ++y)
                    bOk = oWriter.bSetRow(
                        TY3IntVector<int>(oT.vecMin.x + int(x0), oT.vecMin.y + int(y), z + m_iOffsetZ), nRun,
                        ptLayer + y * W + x0);
            }
        oWriter.Release();
        if (!bOk)
            m_bFailed.store(true);
    }
    else
    {
        (void)z;
        (void)iSourceZ;
    }
}

// The members are defined in a .cpp, so other sources can use only the element types instantiated
// here. The colour version has no field operation, as its requires clause leaves it out.
template class TVoxelIntResampler<CDensityField>;
template class TVoxelIntResampler<TSparseField<S32BitColor, TColorSum>>;

// ---- The resized copy of a density slice built on it ----

std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poResampledCopy(const CVoxelSize& oNewVoxelSize, const TY2IntVector<int>* pvecOrigin,
                                        int32_t iNewWidth, int32_t iNewHeight) const
{
    std::shared_ptr<CZSlice> poResult;
    // A zero width or height means keeping the size. Unchanged sizes are handled here as well,
    // because poResample would return its copy without moving it to pvecOrigin.
    if (iNewWidth != 0 && iNewHeight != 0 && (iNewWidth != iWidth() || iNewHeight != m_iHeight))
    {
        TYIntegerRect<int> rcTarget;
        if (pvecOrigin)
            rcTarget = {*pvecOrigin, {pvecOrigin->x + iNewWidth, pvecOrigin->y + iNewHeight}};
        else
        {
            // Without an origin the result is centred on zero; an odd width of 5 runs from -2 to
            // 3, the end exclusive.
            rcTarget.vecMin = {-(iNewWidth / 2), -(iNewHeight / 2)};
            rcTarget.vecMax = {rcTarget.vecMin.x + iNewWidth, rcTarget.vecMin.y + iNewHeight};
        }
        TVoxelIntResampler<CDensityField> oResampler;
        // Clamping is on, so border voxels repeat outward and the edges do not fade to zero.
        poResult = oResampler.poResample(this, m_rc, rcTarget, false, true, false, false);
    }
    else
    {
        poResult = std::make_shared<CZSlice>(*this);
        if (pvecOrigin)
        {
            poResult->m_rc = {*pvecOrigin, {pvecOrigin->x + iWidth(), pvecOrigin->y + m_iHeight}};
            poResult->InvalidateStatistics();
        }
    }
    // The resampler reports running out of memory and gives nothing.
    if (!poResult)
        return nullptr;
    // The scaling came from the voxel counts alone; the new voxel size is only recorded on the
    // result.
    poResult->m_oVoxelSize = oNewVoxelSize;
    return poResult;
}

} // namespace Kv
