// The convolution driver: filter choice, the three axis passes and post-processing.
#include "VoxelConvolution/ConvolutionBase.h"

#include "SparseGrid/GridWalk.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/LogFile.h"
#include "VoxelConvolution/LineFilters.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Kv
{

CConvolutionBase::CConvolutionBase() = default;

CConvolutionBase::~CConvolutionBase()
{
    FreeLineBuffers();
}

void CConvolutionBase::FreeLineBuffers()
{
    // The line buffers come from aligned_alloc and need free, the items from new[] and need
    // delete[]. Both accept null, so this may run repeatedly and after a partly failed allocation.
    std::free(m_pLineBuffers);
    m_pLineBuffers = nullptr;
    delete[] m_pLineItems;
    m_pLineItems = nullptr;
    m_nWorkerSlots = 0;
}

// Chooses the filter by sigma: identity below 1.0, a Gauss kernel of 7 to 11 taps up to 2.2, box
// blurs above. An empty m_aKernel is what tells the later steps to use the box widths. For
// example, 1.2 gives 7 taps and 3.0 gives box blurs.
void CConvolutionBase::SetRadius(float fSigma, unsigned int nPasses)
{
    m_nPasses = nPasses;
    m_aBoxWidths.assign(nPasses, 0);
    m_aKernel.clear();
    int nSize = 0;
    if (fSigma < 0.6f)
        nSize = 3;
    else if (fSigma < 1.0f)
        nSize = 5;
    else if (fSigma < 1.4f)
        nSize = 7;
    else if (fSigma < 1.8f)
        nSize = 9;
    else if (fSigma <= 2.2f)
        nSize = 11;
    if (nSize == 0)
    {
        BoxBlurWidths(fSigma, nPasses, m_aBoxWidths.data(), nullptr);
        return;
    }
    if (fSigma >= 1.0f)
    {
        m_aKernel.resize(size_t(nSize));
        CDensityField::CZSlice::BuildGaussKernel(fSigma, nSize, m_aKernel.data());
    }
    else
        m_aKernel = {0, 65536, 0};
    // With a kernel, the widths only tell ConvolveBundle how far the filter reaches. A sum of 1
    // rounds up to one tile of 16 positions, which covers the at most 5 positions that 11 taps
    // reach to each side.
    if (!m_aBoxWidths.empty())
        m_aBoxWidths[0] = 1;
}

// The kernel {0, 65536, 0} is the identity in 16-bit fixed point, where 65536 stands for 1, so
// bConvolve can copy instead of filtering.
bool CConvolutionBase::bHasFilter() const
{
    if (m_nPasses == 0 || m_aKernel.size() == 1)
        return false;
    return !(m_aKernel.size() == 3 && m_aKernel[1] == 65536);
}

// Runs the X, Y and Z passes into the accumulator, then post-processes it brick by brick into
// m_poResult. Without a filter, m_poResult becomes a new copy of the source and poResult is not
// used.
bool CConvolutionBase::bConvolve(std::shared_ptr<CDensityField> poSource,
                                 std::shared_ptr<CDensityField> poResult, IYActionProgress* poProgress)
{
    if (!poSource)
        return false;
    if (!bHasFilter())
    {
        try
        {
            m_poResult = std::make_shared<CDensityField>(*poSource);
        }
        catch (const std::bad_alloc&)
        {
            m_bAccumulationFailed.store(true);
            return false;
        }
        return true;
    }
    QElapsedTimer oTimer;
    oTimer.start();
    m_poSource = std::move(poSource);
    m_poResult = std::move(poResult);
    m_bAccumulationFailed.store(false);
    YThreadPool* poPool = YThreadPool::poGlobal();
    const CDensityField& oSource = *m_poSource;
    const uint32_t nMaxBricks = std::max({oSource.nBricksX(), oSource.nBricksY(), oSource.nBricksZ()});
    // Room for the grains of the longest axis plus one border tile of 16 positions at each end.
    // Three bricks give 768 + 32 = 800 positions, or 50 tiles.
    m_nLineLength = 256 * nMaxBricks + 32;
    FreeLineBuffers();
    m_nWorkerSlots = std::max(1u, poPool->nThreadCount());
    // Two buffers per worker, source and target of a pass, with 16 lines side by side. The size is
    // rounded up to whole 64-byte units to keep each slot aligned; ConvolveAxis computes the same
    // size to find its slot, so the two formulas must agree.
    const size_t nBufferBytes = (size_t(2) * 16 * m_nLineLength * sizeof(uint32_t) + 63) / 64 * 64;
    m_pLineBuffers = static_cast<uint32_t*>(std::aligned_alloc(64, nBufferBytes * m_nWorkerSlots));
    m_pLineItems = new (std::nothrow) SLineItem[size_t(m_nLineLength) * m_nWorkerSlots];
    try
    {
        const TYIntegerBox<int> oWindow = oSource.oDataWindow();
        // An accumulator with the same window is reused without clearing, since the X pass gives
        // each grain a new value, 0 where nothing reaches.
        if (m_poAccumulator && (m_poAccumulator->oDataWindow().vecMin != oWindow.vecMin ||
                                m_poAccumulator->oDataWindow().vecMax != oWindow.vecMax))
            m_poAccumulator.reset();
        if (!m_poAccumulator)
            m_poAccumulator = std::make_unique<TAccumulator>(oWindow, oSource.oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        m_poAccumulator.reset();
    }
    if (!m_pLineBuffers || !m_pLineItems || !m_poAccumulator)
    {
        FreeLineBuffers();
        m_bAccumulationFailed.store(true);
        return false;
    }

    const float c = fRelativePostProcessingComplexity();
    YComplexProgress oProgress(poProgress);
    // The three passes and the final Simplify take equal shares of what post-processing leaves.
    // With c = 0.2 each gets 0.2, post-processing runs from 0.6 to 0.8 and Simplify from there to
    // 1.
    const float fPassShare = (1.0f - c) * 0.25f;
    const TYIntegerBox<int> oWindow = oSource.oDataWindow();
    const uint32_t anBricks[3] = {oSource.nBricksX(), oSource.nBricksY(), oSource.nBricksZ()};
    // X has to come first: it alone reads the source densities, while Y and Z filter the
    // accumulator in place.
    for (int iAxis = 0; iAxis < 3; ++iAxis)
    {
        oProgress.SetBase(fPassShare * float(iAxis));
        oProgress.SetWeight(fPassShare);
        // The two cross axes: the first runs in the inner loop.
        const int iFirst = iAxis == 0 ? 1 : 0, iSecond = iAxis == 2 ? 1 : 2;
        for (uint32_t b = 0; b < anBricks[iSecond]; ++b)
        {
            for (uint32_t a = 0; a < anBricks[iFirst]; ++a)
            {
                // The full window along the axis, one brick of 256 voxels across it. Columns of
                // one pass share no brick, which lets ConvolveAxis write without brick locks.
                TYIntegerBox<int> oColumn = oWindow;
                oColumn.vecMin[iFirst] = oWindow.vecMin[iFirst] + int(256 * a);
                oColumn.vecMax[iFirst] = oColumn.vecMin[iFirst] + 256;
                oColumn.vecMin[iSecond] = oWindow.vecMin[iSecond] + int(256 * b);
                oColumn.vecMax[iSecond] = oColumn.vecMin[iSecond] + 256;
                const EYAxis eAxis = EYAxis(iAxis);
                poPool->AddSynchronousWork([this, eAxis, oColumn] { ConvolveAxis(eAxis, oColumn); });
            }
            oProgress.ActionProgress(float(b + 1) / float(anBricks[iSecond]));
        }
        // The next axis reads what this one wrote, and the jobs use the line buffers, so all must
        // be finished before going on or freeing anything.
        poPool->WaitForWork(false);
        if (m_bAccumulationFailed.load())
        {
            FreeLineBuffers();
            return false;
        }
    }
    FreeLineBuffers();
    YLogFile::poGlobal()->Log("Convolution", m_aKernel.empty() ? "Box blur: %d ms" : "Gaussian blur: %d ms",
                              int(oTimer.elapsed()));
    oTimer.restart();

    oProgress.SetBase(3.0f * fPassShare);
    oProgress.SetWeight(c);
    // Each job writes only its own brick of the result.
    const bool bDone = GridWalk::bForEachBrick(
        oSource, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o)
        {
            CDensityField::CWriteAccessor oWrite(*m_poResult);
            return bPostProcessBrick(&oSource.oBrick(o.nBrick), &m_poAccumulator->oBrick(o.nBrick), oWrite,
                                     o.nBrick);
        },
        &oProgress);
    YLogFile::poGlobal()->Log("Convolution", "Postprocess: %d ms", int(oTimer.elapsed()));
    if (!bDone)
        return false;
    // Reached only when post-processing succeeded; otherwise the result is left unsimplified.
    oProgress.SetBase(3.0f * fPassShare + c);
    oProgress.SetWeight(fPassShare);
    m_poResult->Simplify(&oProgress, false);
    return true;
}

} // namespace Kv
