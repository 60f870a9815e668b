// The dense fuzzy inside/outside decision: the field's box goes into a dense buffer with a
// wall around it, floods climb the distance shell from the wall inward (complementing what
// they reach), eight 26-neighbour vote passes smooth the decision, and the write-back
// complements once more, so reached voxels keep their shell values, voxels above half keep
// theirs (the climb never enters them: they are inside already) and the rest become
// 65535 - v. The sparse road decides the same way on the sparse field: a flood fill climbs,
// a mirror of what it left at or below half, and the same vote passes through Z slices.
#include "FuzzyVoxelization.h"
#include "SliceTasks.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Simd/SystemInfo.h"
#include "Simd/VoxelizationKernels.h"
#include "SparseField/SparseField.h"
#include "Voxelization/FillLogicSupport.h"
#include "VoxelizationShared.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Kv
{

namespace
{

constexpr uint32_t nBlockEntries = 1048576;
constexpr uint64_t nBlockLimit = 0xFFFF0;

int32_t* piNewBlock()
{
    if (!Voxelization::bMayAllocate(EVoxelizationAllocation::StackBlock))
        return nullptr;
    return new (std::nothrow) int32_t[nBlockEntries];
}

TDensity usVote(const TDensity* p, int64_t nX, int64_t nXY)
{
    uint32_t nSum = 0;
    for (int64_t dz = -1; dz <= 1; ++dz)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
                nSum += p[dx + dy * nX + dz * nXY];
    const uint32_t c = *p;
    const uint32_t m = (nSum - c) / 26, w = 65535 - c;
    return static_cast<TDensity>((m > w ? m - w : w - m) < (m > c ? m - c : c - m) ? w : c);
}

void OutOfMemory()
{
    YSetError(QStringLiteral("Voxelization: Out of memory"));
}

constexpr unsigned char tOutside = 2;

// The outside creeps up the shell from below: an element below half density is outside when
// an outside neighbour is empty or lower.
class CFuzzyLogic1 final : public CProgressFillLogic
{
public:
    using CProgressFillLogic::CProgressFillLogic;
    bool bDecide(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_tDensity > 0x7FFF)
            return false;
        for (unsigned i = 0; i < o.m_nNeighbors; ++i)
        {
            if (o.bNeighborMaskAllocated(int(i)))
                continue;
            const TDensity d = o.tNeighborDensity(int(i));
            if (o.tNeighborMask(int(i)) == tOutside && (d == 0 || d < o.m_tDensity))
            {
                o.SetMark(tOutside);
                return false;
            }
        }
        return true;
    }
    unsigned int nPriority(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark != 0)
            return 0;
        return nCreepPriority(o, tOutside);
    }
    // Marks only go from 0 to outside, densities stay, and more outside neighbours never
    // undo a decision.
    bool bOrderFree() override { return true; }
    // The voxel decision above (voxels already marked are put off by the priority).
    bool bCreepRule(SCreepRule& oRule) override
    {
        oRule = {tOutside, 0x7FFF, true};
        return true;
    }
};

// The vote passes of the sparse road, layer by layer through Z slices: the same passes over
// the same voxels as the dense road's (the bounding box grown by one voxel, the wall beyond
// it outside), computed with its layer function on a three-layer buffer of the dense road's
// layout (values complemented), so that both roads give the same voxels. Each pass reads
// only what the previous one wrote: every band of layers keeps a copy of the layers on its
// two sides before any band writes.
class CSparseVote
{
public:
    CSparseVote(CDensityField& oField, const TYIntegerBox<int>& oBox)
        : m_oField(oField), m_oWindow(oField.oDataWindow()), m_tBorder(oField.tBorderValue()),
          m_nX(oBox.vecMax.x - oBox.vecMin.x + 4), m_nY(oBox.vecMax.y - oBox.vecMin.y + 4),
          m_nXY(size_t(m_nX) * size_t(m_nY)), m_iX0(oBox.vecMin.x - 2), m_iY0(oBox.vecMin.y - 2),
          m_iFirst(oBox.vecMin.z - 1), m_iEnd(oBox.vecMax.z + 1)
    {
    }

    bool bRun(IYActionProgress* poProgress)
    {
        YThreadPool* poPool = YThreadPool::poGlobal();
        const int nLayers = m_iEnd - m_iFirst;
        const int nBands = std::max(1, std::min(nLayers, int(poPool->nThreadCount())));
        std::vector<std::vector<TDensity>> aaHalo(size_t(nBands) * 2);
        std::atomic<bool> bFailed{false};
        const auto fnBand = [&](int b, int* piFirst, int* piEnd)
        {
            *piFirst = m_iFirst + int(int64_t(nLayers) * b / nBands);
            *piEnd = m_iFirst + int(int64_t(nLayers) * (b + 1) / nBands);
        };
        for (int nPass = 0; nPass < 8; ++nPass)
        {
            if (poProgress && poProgress->bAbortAction())
                return false;
            poPool->AddWorkBatch(0, nBands,
                                 [&](int iBand, int nCount, int)
                                 {
                                     std::shared_ptr<CDensityField::CZSlice> poSlice;
                                     for (int b = iBand; b < iBand + nCount; ++b)
                                     {
                                         int iFirst = 0, iEnd = 0;
                                         fnBand(b, &iFirst, &iEnd);
                                         if (!bLoad(iFirst - 1, aaHalo[size_t(b) * 2], poSlice) ||
                                             !bLoad(iEnd, aaHalo[size_t(b) * 2 + 1], poSlice))
                                             bFailed.store(true);
                                     }
                                 });
            poPool->WaitForWork(false);
            if (bFailed.load())
                return false;
            poPool->AddWorkBatch(0, nBands,
                                 [&](int iBand, int nCount, int)
                                 {
                                     for (int b = iBand; b < iBand + nCount && !bFailed.load(); ++b)
                                     {
                                         int iFirst = 0, iEnd = 0;
                                         fnBand(b, &iFirst, &iEnd);
                                         if (!bBand(iFirst, iEnd, aaHalo[size_t(b) * 2],
                                                    aaHalo[size_t(b) * 2 + 1], poProgress))
                                             bFailed.store(true);
                                     }
                                 });
            poPool->WaitForWork(false);
            if (bFailed.load())
                return false;
        }
        return true;
    }

private:
    // Layer z, complemented, with the wall: the outermost rows and columns, and whole layers
    // outside the voted ones.
    bool bLoad(int z, std::vector<TDensity>& at, std::shared_ptr<CDensityField::CZSlice>& poSlice) const
    {
        try
        {
            at.assign(m_nXY, static_cast<TDensity>(65535));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        if (z < m_iFirst || z >= m_iEnd)
            return true;
        const bool bInside = z >= m_oWindow.vecMin.z && z < m_oWindow.vecMax.z;
        if (bInside)
            poSlice = m_oField.oGetSlice(z, std::move(poSlice), false);
        for (int j = 1; j + 1 < m_nY; ++j)
        {
            const int y = m_iY0 + j;
            TDensity* pRow = at.data() + size_t(j) * size_t(m_nX);
            const bool bRow = bInside && y >= poSlice->m_rc.vecMin.y && y < poSlice->m_rc.vecMax.y;
            const TDensity* pSource = bRow ? poSlice->ptRow(y) - poSlice->m_rc.vecMin.x : nullptr;
            for (int i = 1; i + 1 < m_nX; ++i)
            {
                const int x = m_iX0 + i;
                const bool bIn = bRow && x >= poSlice->m_rc.vecMin.x && x < poSlice->m_rc.vecMax.x;
                pRow[i] = static_cast<TDensity>(65535 - (bIn ? pSource[x] : m_tBorder));
            }
        }
        return true;
    }

    // The layers [iFirst, iEnd) of one pass: each layer's new values come from the layer
    // below (kept from before it was written), its own and the one above (still unwritten
    // in this band, or the copy taken before the pass).
    bool bBand(int iFirst, int iEnd, const std::vector<TDensity>& atBelow,
               const std::vector<TDensity>& atAbove, IYActionProgress* poProgress)
    {
        std::vector<TDensity> atIn, atOut;
        try
        {
            atIn.resize(3 * m_nXY);
            atOut.assign(3 * m_nXY, 0);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        std::shared_ptr<CDensityField::CZSlice> poSlice;
        std::vector<TDensity> atLayer;
        std::copy(atBelow.begin(), atBelow.end(), atIn.begin());
        if (!bLoad(iFirst, atLayer, poSlice))
            return false;
        std::copy(atLayer.begin(), atLayer.end(), atIn.begin() + std::ptrdiff_t(m_nXY));
        for (int z = iFirst; z < iEnd; ++z)
        {
            if (poProgress && poProgress->bAbortAction())
                return true;
            if (z + 1 < iEnd)
            {
                if (!bLoad(z + 1, atLayer, poSlice))
                    return false;
                std::copy(atLayer.begin(), atLayer.end(), atIn.begin() + std::ptrdiff_t(2 * m_nXY));
            }
            else
                std::copy(atAbove.begin(), atAbove.end(), atIn.begin() + std::ptrdiff_t(2 * m_nXY));
            Voxelization::FuzzyLogicSliceThreadFn(1, unsigned(m_nX), unsigned(m_nY), atOut.data(),
                                                  atIn.data());
            if (z >= m_oWindow.vecMin.z && z < m_oWindow.vecMax.z &&
                !bStore(z, atOut.data() + m_nXY, poSlice))
                return false;
            std::copy(atIn.begin() + std::ptrdiff_t(m_nXY), atIn.end(), atIn.begin());
        }
        return true;
    }

    bool bStore(int z, const TDensity* pLayer, std::shared_ptr<CDensityField::CZSlice>& poSlice)
    {
        poSlice = m_oField.oGetSlice(z, std::move(poSlice), false);
        bool bChanged = false;
        for (int j = 1; j + 1 < m_nY; ++j)
        {
            const int y = m_iY0 + j;
            if (y < poSlice->m_rc.vecMin.y || y >= poSlice->m_rc.vecMax.y)
                continue;
            TDensity* pRow = poSlice->ptRow(y) - poSlice->m_rc.vecMin.x;
            const TDensity* pIn = pLayer + size_t(j) * size_t(m_nX);
            for (int i = 1; i + 1 < m_nX; ++i)
            {
                const int x = m_iX0 + i;
                if (x < poSlice->m_rc.vecMin.x || x >= poSlice->m_rc.vecMax.x)
                    continue;
                const TDensity t = static_cast<TDensity>(65535 - pIn[i]);
                bChanged = bChanged || pRow[x] != t;
                pRow[x] = t;
            }
        }
        if (!bChanged)
            return true;
        poSlice->InvalidateStatistics();
        return m_oField.bSetSlice(z, *poSlice);
    }

    CDensityField& m_oField;
    const TYIntegerBox<int> m_oWindow;
    const TDensity m_tBorder;
    const int m_nX, m_nY;
    const size_t m_nXY;
    const int m_iX0, m_iY0, m_iFirst, m_iEnd;
};

// The decision on the sparse field, for fields whose dense copy would not fit in memory.
bool bDecideSparse(CDensityField& oField, IYActionProgress* poProgress, QElapsedTimer& oTimer)
{
    using Voxelization::szLog;
    CFuzzyLogic1 oFirst(poProgress);
    std::shared_ptr<TSparseField<unsigned char, unsigned int>> poMask =
        oField.poFloodFill(&oFirst, eNeighborhood26, 1, tOutside, nullptr);
    if (!poMask)
    {
        // An empty mask without an abort means the fill ran out of memory.
        if (!(poProgress && poProgress->bAbortAction()))
            OutOfMemory();
        return false;
    }
    YLogFile::poGlobal()->Log(szLog, "Mask: %d ms", int(oTimer.restart()));

    // Mirror what the outside did not reach, layer by layer over the bounding box (beyond
    // it the outside reached everything).
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    std::atomic<bool> bFailed{false};
    const TSparseField<unsigned char, unsigned int>* poMaskField = poMask.get();
    // Nobody writes the mask during the layers: its rows are read without locks.
    auto fnLayers = [&](int zFirst, int nLayers, int)
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice;
        std::vector<unsigned char> atMarks(size_t(std::max(0, oBox.vecMax.x - oBox.vecMin.x)));
        for (int z = zFirst; z < zFirst + nLayers && !bFailed.load(std::memory_order_relaxed); ++z)
        {
            if (poProgress && poProgress->bAbortAction())
                return;
            poSlice = oField.oGetSlice(z, std::move(poSlice), false);
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            {
                TDensity* pRow = poSlice->ptRow(y) + (oBox.vecMin.x - poSlice->m_rc.vecMin.x);
                poMaskField->GetRowUnlocked({oBox.vecMin.x, y, z}, int(atMarks.size()), atMarks.data());
                for (size_t i = 0; i < atMarks.size(); ++i)
                    if (pRow[i] <= 0x7FFF && atMarks[i] == 0)
                        pRow[i] = static_cast<TDensity>(65535 - pRow[i]);
            }
            poSlice->InvalidateStatistics();
            if (!oField.bSetSlice(z, *poSlice))
                bFailed.store(true);
        }
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (!oBox.bIsEmpty())
        poPool->AddWorkBatch(oBox.vecMin.z, oBox.vecMax.z - oBox.vecMin.z, fnLayers);
    poPool->WaitForWork(false);
    if (bFailed.load())
    {
        OutOfMemory();
        return false;
    }
    YLogFile::poGlobal()->Log(szLog, "Invert: %d ms", int(oTimer.restart()));
    if (poProgress && poProgress->bAbortAction())
        return false;

    poMask.reset();
    // An empty field's box is inverted at the ends of the int range: nothing to vote on.
    if (!oBox.bIsEmpty() && !CSparseVote(oField, oBox).bRun(poProgress))
    {
        if (!(poProgress && poProgress->bAbortAction()))
            OutOfMemory();
        return false;
    }
    if (poProgress && poProgress->bAbortAction())
        return false;
    YLogFile::poGlobal()->Log(szLog, "Fuzzy logic: %d ms", int(oTimer.restart()));
    return true;
}

} // namespace

void Voxelization::FloodFillDenseThreadFn(std::vector<SStackBlock>* paStack, unsigned nX, unsigned nXY,
                                          unsigned char* pnError)
{
    std::vector<SStackBlock>& a = *paStack;
    size_t b = 0;
    int32_t iTop = 0;
    while (true)
    {
        if (uint64_t(iTop) <= nBlockLimit)
            YSimd::FloodFillScanU16(a[b].piEntries, nX, nXY, nBlockLimit, &iTop);
        if (iTop >= 0)
        {
            a[b].iTop = iTop;
            ++b;
            if (b == a.size())
            {
                int32_t* pi = piNewBlock();
                if (!pi)
                {
                    *pnError = 255;
                    return;
                }
                a.push_back({pi, 0});
            }
            std::memcpy(a[b].piEntries, a[b - 1].piEntries + iTop, 3 * sizeof(int32_t));
            iTop = 0;
            continue;
        }
        if (b == 0)
        {
            *pnError = 0;
            return;
        }
        --b;
        std::memcpy(a[b].piEntries + a[b].iTop, a[b + 1].piEntries, 2 * sizeof(int32_t));
        iTop = a[b].iTop - 1;
        if (a.size() > b + 2)
        {
            delete[] a.back().piEntries;
            a.pop_back();
        }
    }
}

void Voxelization::FuzzyLogicSliceThreadFn(int z, unsigned nX, unsigned nY, TDensity* psOutput,
                                           const TDensity* psInput)
{
    const int64_t nXY = int64_t(nX) * nY;
    const int64_t nLayer = int64_t(z) * nXY;
    const int64_t nCount = (int64_t(nY) - 2) * nX - 2;
    int64_t nFirstScalar = 0; // run position from which the rule finishes the layer
    if (nCount >= 62)
    {
        const int64_t nCorner = nLayer - nXY;
        const uint64_t nLeft = YSimd::NeighbourSum27U16(psOutput + nCorner, psInput + nCorner,
                                                        int64_t(nX) * 2, nXY * 2, uint64_t(nCount));
        nFirstScalar = nCount - int64_t(nLeft);
        // The flat run passed over the wall columns; they keep their values.
        for (unsigned y = 1; y + 1 < nY; ++y)
        {
            const int64_t i = nLayer + int64_t(y) * nX;
            psOutput[i] = psInput[i];
            psOutput[i + nX - 1] = psInput[i + nX - 1];
        }
    }
    for (int64_t k = nFirstScalar; k < nCount; ++k)
    {
        const int64_t i = nLayer + nX + 1 + k;
        const int64_t x = (i - nLayer) % nX;
        if (x == 0 || x == int64_t(nX) - 1)
            continue;
        psOutput[i] = usVote(psInput + i, nX, nXY);
    }
}

bool bDecideFuzzyInside(CDensityField& oField, IYActionProgress* poProgress, QElapsedTimer& oTimer)
{
    using Voxelization::szLog;
    const int64_t lnTotal = YSystemInfo::oGlobal().lnTotalRAM();
    const int64_t lnReserve = 2147483648LL;
    const uint64_t nAvailable = lnTotal > lnReserve ? uint64_t(double(lnTotal - lnReserve) * 0.8) : 0;
    // An empty field's bounding box is inverted at the ends of the int range: its size would
    // overflow.
    const TYIntegerBox<int> oBounds = oField.oBoundingBox();
    const TY3IntVector<int> vecExtent = oBounds.bIsEmpty() ? TY3IntVector<int>(0, 0, 0) : oBounds.vecSize();
    const double dNeeded = 6.0 * (double(std::max(0, vecExtent.x)) + 2) *
                           (double(std::max(0, vecExtent.y)) + 2) * (double(std::max(0, vecExtent.z)) + 2);
    if (dNeeded > double(nAvailable) || !Voxelization::bMayAllocate(EVoxelizationAllocation::DenseBudget))
    {
        YLogFile::poGlobal()->Log(szLog, "Original fuzzy algorithm used");
        return bDecideSparse(oField, poProgress, oTimer);
    }
    YLogFile::poGlobal()->Log(szLog, "Fast fuzzy algorithm used");
    int nx = 0, ny = 0, nz = 0;
    std::unique_ptr<TDensity[]> psA;
    try
    {
        if (!Voxelization::bMayAllocate(EVoxelizationAllocation::DenseCopy))
            throw std::bad_alloc();
        psA.reset(oField.psToDenseBuffer(2, &nx, &ny, &nz, nullptr));
    }
    catch (const std::bad_alloc&)
    {
        OutOfMemory();
        return false;
    }
    const int64_t nXY = int64_t(nx) * ny;
    const int64_t nAll = nXY * nz;
    const int nThreads = std::max(1, std::min(QThread::idealThreadCount(), nz / 4));
    if (poProgress && poProgress->bAbortAction())
        return false;
    TDensity* pA = psA.get();
    auto fnWall = [&](TDensity* pDst, const TDensity* pSrc)
    {
        for (int z = 0; z < nz; ++z)
        {
            TDensity* pLayer = pDst + int64_t(z) * nXY;
            if (z == 0 || z == nz - 1)
            {
                if (pSrc)
                    std::memcpy(pLayer, pSrc + int64_t(z) * nXY, size_t(nXY) * 2);
                else
                    std::fill_n(pLayer, nXY, static_cast<TDensity>(65535));
                continue;
            }
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    if (y == 0 || y == ny - 1 || x == 0 || x == nx - 1)
                    {
                        const int64_t i = int64_t(y) * nx + x;
                        pLayer[i] = pSrc ? pSrc[int64_t(z) * nXY + i] : static_cast<TDensity>(65535);
                    }
        }
    };
    fnWall(pA, nullptr);

    // The values before the fill, in the second buffer (the vote passes need it anyway).
    std::unique_ptr<TDensity[]> psB(Voxelization::bMayAllocate(EVoxelizationAllocation::SecondBuffer)
                                        ? new (std::nothrow) TDensity[size_t(nAll)]
                                        : nullptr);
    if (!psB)
    {
        OutOfMemory();
        return false;
    }
    std::memcpy(psB.get(), pA, size_t(nAll) * sizeof(TDensity));

    std::vector<std::vector<Voxelization::SStackBlock>> aaStacks(static_cast<size_t>(nThreads));
    std::vector<unsigned char> anErrors(size_t(nThreads), 0);
    auto fnFreeStacks = [&]
    {
        for (auto& a : aaStacks)
            for (auto& o : a)
                delete[] o.piEntries;
        aaStacks.clear();
    };
    const float fSpacing = float(nz - 2) / float(nThreads);
    for (int i = 0; i < nThreads; ++i)
    {
        const int zi = int(float(i) * fSpacing + 0.5f) + 1;
        TDensity* pSeed = pA + int64_t(zi) * nXY + nx + 1;
        *pSeed = 65535;
        int32_t* pi = piNewBlock();
        if (!pi)
        {
            fnFreeStacks();
            OutOfMemory();
            return false;
        }
        pi[0] = 0;
        std::memcpy(pi + 1, &pSeed, sizeof pSeed);
        aaStacks[size_t(i)].push_back({pi, 0});
    }
    YLogFile::poGlobal()->Log(szLog, "Preprocess: %d ms", int(oTimer.restart()));
    if (poProgress && poProgress->bAbortAction())
    {
        fnFreeStacks();
        return false;
    }
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (int i = 0; i < nThreads; ++i)
        poPool->AddSynchronousWork(&Voxelization::FloodFillDenseThreadFn, &aaStacks[size_t(i)], unsigned(nx),
                                   unsigned(nXY), &anErrors[size_t(i)]);
    poPool->WaitForWork(false);
    fnFreeStacks();
    if (std::any_of(anErrors.begin(), anErrors.end(), [](unsigned char n) { return n != 0; }))
    {
        OutOfMemory();
        return false;
    }
    YLogFile::poGlobal()->Log(szLog, "Flood fill: %d ms", int(oTimer.restart()));

    // Voxels above half were never entered: they are inside and keep their values, which
    // the write-back's complement needs complemented here (the fill cannot tell them from
    // reached voxels, which hold values above half too).
    const TDensity* pBefore = psB.get();
    poPool->AddWorkBatch(1, nz - 2,
                         [&](int zFirst, int nLayers, int)
                         {
                             for (int z = zFirst; z < zFirst + nLayers; ++z)
                                 for (int y = 1; y + 1 < ny; ++y)
                                 {
                                     const int64_t i = int64_t(z) * nXY + int64_t(y) * nx;
                                     for (int x = 1; x + 1 < nx; ++x)
                                         if (pBefore[i + x] > 0x7FFF)
                                             pA[i + x] = static_cast<TDensity>(65535 - pBefore[i + x]);
                                 }
                         });
    poPool->WaitForWork(false);
    fnWall(psB.get(), pA);
    TDensity* pIn = pA;
    TDensity* pOut = psB.get();
    for (int nPass = 0; nPass < 8; ++nPass)
    {
        // Every interior layer in every pass, so that no layer of the output is left as it
        // was allocated.
        const bool bUp = (nPass & 1) == 0;
        for (int k = 1; k <= nz - 2; ++k)
        {
            const int z = bUp ? k : nz - 1 - k;
            poPool->AddSynchronousWork(&Voxelization::FuzzyLogicSliceThreadFn, z, unsigned(nx), unsigned(ny),
                                       pOut, static_cast<const TDensity*>(pIn));
            if (poProgress && poProgress->bAbortAction())
            {
                poPool->WaitForWork(false);
                return false;
            }
        }
        poPool->WaitForWork(false);
        std::swap(pIn, pOut);
    }
    YLogFile::poGlobal()->Log(szLog, "Fuzzy logic: %d ms", int(oTimer.restart()));
    // After an even number of passes the result is back in A.
    const bool bOk = oField.FromDenseBuffer(pIn, 2, nx, ny, nz);
    YLogFile::poGlobal()->Log(szLog, "Invert: %d ms", int(oTimer.restart()));
    if (!bOk)
    {
        OutOfMemory();
        return false;
    }
    return true;
}

} // namespace Kv
