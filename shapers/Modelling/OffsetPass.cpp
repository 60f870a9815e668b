// The per-slice pass of the offset: row seeding from the two slices before, the two in-slice
// passes and the store back into densities. The vector kernels do the bulk; the scalar rule
// here finishes what they leave and runs alone on processors without SSE4.1.
#include "Modelling/Offset.h"

#include "Concurrency/ThreadPool.h"
#include "Simd/CPUInfo.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Kv
{

namespace
{

// The voxels the slice before must have seeded for the next seeding to go to the pool.
constexpr int64_t nPoolSeedVoxels = 1 << 15;

// The scalar rule of the in-slice passes for one voxel at p: iSign +1 is the first
// (descending) pass, -1 the second, whose mask is the first's negated; r is the row stride.
template <bool bGrow> inline void UpdateVoxel(int32_t* p, uint16_t tDensity, ptrdiff_t r, int iSign)
{
    if (tDensity != (bGrow ? 0 : 65535))
        return;
    int32_t t = *p;
    for (const YSimd::SChamferTerm& o : YSimd::aInSliceMask)
    {
        const int32_t n = p[iSign * (o.dx + o.dy * r)];
        t = bGrow ? std::max(t, n - o.iWeight) : std::min(t, n + o.iWeight);
    }
    if (bGrow ? t > YSimd::iDilateUnset : t < YSimd::iErodeUnset)
        *p = t;
}

// The scalar rule of the stores over n voxels.
template <bool bGrow>
void StoreRow(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, int n, const uint16_t* pSrc)
{
    for (int i = 0; i < n; ++i)
    {
        const int32_t v = pValues[i];
        const bool bValid = bGrow ? v > YSimd::iDilateUnset : v < YSimd::iErodeUnset;
        const uint16_t t = uint16_t(std::clamp(v + iOffset, 0, 65535));
        if (pSrc)
            pDst[i] = bValid ? t : pSrc[i];
        else if (bValid)
            pDst[i] = bGrow ? std::max(pDst[i], t) : std::min(pDst[i], t);
    }
}

// Whether one of the four densities at p lies strictly between 0 and 65535: such a density
// has two neighbouring bits that differ.
inline bool bPartialWord(const uint16_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return ((w ^ (w << 1)) & 0xFFFEFFFEFFFEFFFEull) != 0;
}
inline bool bPartial(uint16_t t)
{
    return uint16_t(t + 1) > 1;
}

// The columns [lo, hi) of p[lo .. hi) from the first to the last partial density; empty
// when there is none.
std::pair<int, int> aPartialColumns(const uint16_t* p, int lo, int hi)
{
    int a = lo;
    while (a + 4 <= hi && !bPartialWord(p + a))
        a += 4;
    while (a < hi && !bPartial(p[a]))
        ++a;
    if (a == hi)
        return {0, 0};
    int b = hi;
    while (b - 4 >= a && !bPartialWord(p + b - 4))
        b -= 4;
    while (!bPartial(p[b - 1]))
        --b;
    return {a, b};
}

// The columns from the first to the last live value of p[lo .. hi).
template <bool bGrow> std::pair<int, int> aLiveColumns(const int32_t* p, int lo, int hi, int32_t iLimit)
{
    auto bLive = [iLimit](int32_t v) { return bGrow ? v > iLimit : v < iLimit; };
    int a = lo;
    while (a < hi && !bLive(p[a]))
        ++a;
    if (a == hi)
        return {0, 0};
    int b = hi;
    while (!bLive(p[b - 1]))
        --b;
    return {a, b};
}

// The two passes and the store of one slice in one mode.
struct SSlicePass
{
    int32_t* pValues;
    int W; // integer row stride
    uint16_t* pOut;
    const uint16_t* pIn;
    int Wd;     // density row strides
    int nWidth; // voxels per row stored
    int nHeight;
    int x0, y0, x1, y1;
    int32_t iOffset;
    bool bReplace, bVector, bStream;
    // The columns each row's passes cover; the rows' written and live columns come out.
    const COffset::SSpan* pPass;
    COffset::SSpan* pWritten;
    COffset::SSpan* pLive;
    int32_t iLiveLimit;

    int32_t* pRow(int y) const { return pValues + ptrdiff_t(y) * W; }
    const uint16_t* pDensity(int y) const { return pIn + ptrdiff_t(y) * Wd; }

    template <bool bGrow> void PassA(int y) const
    {
        const int xs = pPass[y].lo, n = pPass[y].hi - xs;
        int32_t* p = pRow(y);
        const uint16_t* d = pDensity(y);
        int nLeft = n;
        if (bVector)
            nLeft = int((bGrow ? YSimd::OffsetMaxPassA : YSimd::OffsetMinPassA)(
                p + xs + n, d + xs + n, ptrdiff_t(W) * 4, uint32_t(n)));
        for (int x = xs + nLeft - 1; x >= xs; --x)
            UpdateVoxel<bGrow>(p + x, d[x], W, 1);
    }

    template <bool bGrow> void PassB(int y) const
    {
        const int xs = pPass[y].lo, n = pPass[y].hi - xs;
        int32_t* p = pRow(y);
        const uint16_t* d = pDensity(y);
        int nDone = 0;
        if (bVector)
            nDone = n - int((bGrow ? YSimd::OffsetMaxPassB
                                   : YSimd::OffsetMinPassB)(p + xs, d + xs, -ptrdiff_t(W) * 4, uint32_t(n)));
        for (int x = xs + nDone; x < xs + n; ++x)
            UpdateVoxel<bGrow>(p + x, d[x], W, -1);
    }

    template <bool bGrow> void Store(int y) const
    {
        uint16_t* pDst = pOut + ptrdiff_t(y) * Wd;
        const int32_t* pV = pRow(y);
        const uint16_t* pSrc = bReplace ? pDensity(y) : nullptr;
        if (!bVector)
        {
            StoreRow<bGrow>(pDst, pV, iOffset, nWidth, pSrc);
            return;
        }
        const uint32_t n = uint32_t(nWidth);
        if (bReplace)
            (bGrow ? (bStream ? YSimd::OffsetStoreClampC : YSimd::OffsetStoreClampA)
                   : (bStream ? YSimd::OffsetStoreClampD : YSimd::OffsetStoreClampB))(pDst, pV, iOffset, n,
                                                                                      pSrc);
        else
            (bGrow ? (bStream ? YSimd::OffsetStoreMaxB : YSimd::OffsetStoreMaxA)
                   : (bStream ? YSimd::OffsetStoreMinB : YSimd::OffsetStoreMinA))(pDst, pV, iOffset, n);
    }

    template <bool bGrow> void Run() const
    {
        const int yFirst = y0 + 2, yLast = y1 - 3;
        const bool bInner = x1 - x0 > 4 && yLast >= yFirst;
        if (bInner)
        {
            for (int y = yLast; y >= yFirst; --y)
                if (!pPass[y].bEmpty())
                    PassA<bGrow>(y);
            for (int y = yFirst; y <= yLast; ++y)
            {
                pWritten[y] = pPass[y];
                pLive[y] = {};
                if (!pPass[y].bEmpty())
                {
                    PassB<bGrow>(y);
                    const auto [lo, hi] = aLiveColumns<bGrow>(pRow(y), pPass[y].lo, pPass[y].hi, iLiveLimit);
                    pLive[y] = {lo, hi};
                }
                Store<bGrow>(y);
            }
        }
        // The rows the passes do not reach hold what seeding left there: the sentinel, which
        // the stores pass over.
        for (int y = 0; y < nHeight; ++y)
            if (!bInner || y < yFirst || y > yLast)
                Store<bGrow>(y);
        if (bStream)
            YSimd::StoreFence();
    }
};

} // namespace

void COffset::SeedRows(const CDensityField::CZSlice& oInput, int iFirst, int nCount)
{
    TZSlice<int>& oCurrent = *m_apoSlices[0];
    const int W = int(oCurrent.m_nStride);
    const int xs = m_rc.vecMin.x + 2, xe = m_rc.vecMax.x - 2;
    if (xe <= xs)
        return;
    const int yFirst = m_rc.vecMin.y + 2, yLast = m_rc.vecMax.y - 3;
    auto pfnRow = m_iFar < 0 ? YSimd::DilateRowI32 : YSimd::ErodeRowI32;
    for (int y = iFirst; y < iFirst + nCount; ++y)
    {
        // What the slice held three layers ago becomes the sentinel again.
        int32_t* pRow = oCurrent.m_ptValues + ptrdiff_t(y) * W;
        SSpan& oWritten = m_aoSpans[0].aWritten[size_t(y)];
        if (!oWritten.bEmpty())
            std::fill(pRow + oWritten.lo, pRow + oWritten.hi, m_iFar);
        oWritten = {};
        m_aoSpans[0].aLive[size_t(y)] = {};

        // The partial densities of the row and the live values within two voxels before.
        const uint16_t* pDensity = oInput.m_ptValues + ptrdiff_t(y) * oInput.m_nStride;
        auto [lo, hi] = aPartialColumns(pDensity, xs, xe);
        if (hi <= lo)
            lo = INT32_MAX, hi = INT32_MIN;
        for (int i = 1; i < 3; ++i)
            for (int r = std::max(yFirst, y - 2); r <= std::min(yLast, y + 2); ++r)
            {
                const SSpan& o = m_aoSpans[i].aLive[size_t(r)];
                if (!o.bEmpty())
                    lo = std::min(lo, o.lo - 2), hi = std::max(hi, o.hi + 2);
            }
        lo = std::max(lo, xs);
        hi = std::min(hi, xe);
        m_aSeed[size_t(y)] = lo < hi ? SSpan{lo, hi} : SSpan{};
        if (lo < hi)
            pfnRow(pRow + lo, m_apoSlices[1]->m_ptValues + ptrdiff_t(y) * W + lo,
                   m_apoSlices[2]->m_ptValues + ptrdiff_t(y) * W + lo, pDensity + lo, size_t(W) * 4,
                   uint32_t(hi - lo));
    }
}

void COffset::BeginSweep(int zFirst, int zEnd)
{
    for (int i = 1; i < 3; ++i)
    {
        TZSlice<int>& o = *m_apoSlices[i];
        for (size_t y = 0; y < m_aoSpans[i].aWritten.size(); ++y)
        {
            SSpan& s = m_aoSpans[i].aWritten[y];
            if (!s.bEmpty())
                std::fill(o.m_ptValues + ptrdiff_t(y) * o.m_nStride + s.lo,
                          o.m_ptValues + ptrdiff_t(y) * o.m_nStride + s.hi, m_iFar);
            s = {};
        }
    }
    for (SRowSpans& o : m_aoSpans)
        std::fill(o.aLive.begin(), o.aLive.end(), SSpan{});
    // The largest distance of the sweep bounds what can still change a stored density.
    int64_t nDistance = std::abs(int64_t(m_iDistance));
    for (int z = zFirst; z < zEnd; ++z)
        nDistance = std::max(nDistance, std::abs(int64_t(iGetDistanceForSlice(z))));
    nDistance = std::min<int64_t>(nDistance, 1 << 29);
    m_iLiveLimit = m_iFar < 0 ? int(-nDistance) : int(65535 + nDistance);
    // A value rises from at most 65534 and loses at least one axis step per voxel it travels.
    m_iReach = int((65534 + nDistance) / YSimd::iOffsetStep + 1);
    m_nSeeded = 0;
}

void COffset::ProcessSlice(const CDensityField::CZSlice& oInput, CDensityField::CZSlice& oOutput)
{
    // 1. Seeding: rows are independent, so they spread over the pool when there are enough.
    const int yFirst = m_rc.vecMin.y + 2, nRows = m_rc.vecMax.y - m_rc.vecMin.y - 4;
    if (nRows > 0)
    {
        YThreadPool* poPool = YThreadPool::poGlobal();
        // A thin band seeds faster here than the pool hands it out.
        if (unsigned(nRows) < poPool->nThreadCount() || m_nSeeded < nPoolSeedVoxels)
            SeedRows(oInput, yFirst, nRows);
        else
        {
            poPool->AddWorkBatch(yFirst, nRows,
                                 [this, &oInput](int iStart, int iCount, int)
                                 { SeedRows(oInput, iStart, iCount); });
            poPool->WaitForWork(false);
        }
    }
    oOutput.InvalidateStatistics();

    // The passes cover the seeded columns of the rows within reach, widened by the reach.
    const int yLast = m_rc.vecMax.y - 3;
    m_nSeeded = 0;
    for (int y = yFirst; y <= yLast; ++y)
    {
        m_nSeeded += int64_t(m_aSeed[size_t(y)].hi - m_aSeed[size_t(y)].lo);
        int lo = INT32_MAX, hi = INT32_MIN;
        for (int r = std::max(yFirst, y - m_iReach); r <= std::min(yLast, y + m_iReach); ++r)
        {
            const SSpan& o = m_aSeed[size_t(r)];
            if (!o.bEmpty())
                lo = std::min(lo, o.lo), hi = std::max(hi, o.hi);
        }
        lo = std::max(lo - m_iReach, m_rc.vecMin.x + 2);
        hi = std::min(hi + m_iReach, m_rc.vecMax.x - 2);
        m_aPass[size_t(y)] = lo < hi ? SSpan{lo, hi} : SSpan{};
    }

    // 2. The passes and the store, on this thread.
    TZSlice<int>& oCurrent = *m_apoSlices[0];
    SSlicePass o;
    o.pValues = oCurrent.m_ptValues;
    o.W = int(oCurrent.m_nStride);
    o.pOut = oOutput.m_ptValues;
    o.pIn = oInput.m_ptValues;
    o.Wd = int(oInput.m_nStride);
    o.nWidth = std::min(o.W, o.Wd);
    o.nHeight = std::min(oCurrent.m_iHeight, oInput.m_iHeight);
    o.x0 = m_rc.vecMin.x;
    o.y0 = m_rc.vecMin.y;
    o.x1 = m_rc.vecMax.x;
    o.y1 = m_rc.vecMax.y;
    o.iOffset = m_iSliceDistance;
    o.pPass = m_aPass.data();
    o.pWritten = m_aoSpans[0].aWritten.data();
    o.pLive = m_aoSpans[0].aLive.data();
    o.iLiveLimit = m_iLiveLimit;
    o.bReplace = m_bReplaceStore;
    // The store kernels take whole 32-voxel runs of equally laid out rows.
    o.bVector = o.W == o.Wd && o.W % 32 == 0 && oOutput.m_nStride == oInput.m_nStride;
    o.bStream = o.bVector && int64_t(o.W) * o.nHeight * 4 > int64_t(YCPUInfo::oGlobal().iCacheSize);
    if (m_iFar < 0)
        o.Run<true>();
    else
        o.Run<false>();

    // 3. The ring turns: the oldest slice is the next current one.
    std::rotate(m_apoSlices, m_apoSlices + 2, m_apoSlices + 3);
    std::rotate(m_aoSpans, m_aoSpans + 2, m_aoSpans + 3);
}

} // namespace Kv
