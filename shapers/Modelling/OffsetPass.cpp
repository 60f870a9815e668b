// The per-slice pass of the offset: row seeding from the two slices before, the two in-slice
// passes and the store back into densities. The vector kernels do the bulk; the scalar rule
// here finishes what they leave and runs alone on processors without SSE4.1.
#include "Modelling/Offset.h"

#include "Concurrency/ThreadPool.h"
#include "Simd/CPUInfo.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>

namespace Kv
{

namespace
{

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

    int32_t* pRow(int y) const { return pValues + ptrdiff_t(y) * W; }
    const uint16_t* pDensity(int y) const { return pIn + ptrdiff_t(y) * Wd; }

    template <bool bGrow> void PassA(int y) const
    {
        const int xs = x0 + 2, n = x1 - x0 - 4;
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
        const int xs = x0 + 2, n = x1 - x0 - 4;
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
                PassA<bGrow>(y);
            for (int y = yFirst; y <= yLast; ++y)
            {
                PassB<bGrow>(y);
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
    const int xs = m_rc.vecMin.x + 2, n = m_rc.vecMax.x - m_rc.vecMin.x - 4;
    if (n <= 0)
        return;
    auto pfnRow = m_iFar < 0 ? YSimd::DilateRowI32 : YSimd::ErodeRowI32;
    for (int y = iFirst; y < iFirst + nCount; ++y)
    {
        const ptrdiff_t i = ptrdiff_t(y) * W + xs;
        pfnRow(oCurrent.m_ptValues + i, m_apoSlices[1]->m_ptValues + i, m_apoSlices[2]->m_ptValues + i,
               oInput.m_ptValues + ptrdiff_t(y) * oInput.m_nStride + xs, size_t(W) * 4, uint32_t(n));
    }
}

void COffset::ProcessSlice(const CDensityField::CZSlice& oInput, CDensityField::CZSlice& oOutput)
{
    // 1. Seeding: rows are independent, so they spread over the pool when there are enough.
    const int yFirst = m_rc.vecMin.y + 2, nRows = m_rc.vecMax.y - m_rc.vecMin.y - 4;
    if (nRows > 0)
    {
        YThreadPool* poPool = YThreadPool::poGlobal();
        if (unsigned(nRows) < poPool->nThreadCount())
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
}

} // namespace Kv
