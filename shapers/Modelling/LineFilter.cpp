/*
 * Drives a filter that rewrites a density field line by line along one axis. bProduceResult
 * fetches the input, lets the subclass set itself up, sizes one scratch buffer and queues tiles of
 * lines on the thread pool; ProcessColumn reads each line, passes it to ProcessLine and writes it
 * to the result. The jobs share the buffer, split by worker index, and a failure flag that makes
 * the others stop early.
 */
#include "Modelling/LineFilter.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/OperandParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <new>

namespace Kv
{

namespace
{
// The two cross axes of a line axis: the first runs in the inner loop.
void CrossAxes(EYAxis eAxis, int& iFirst, int& iSecond)
{
    iFirst = eAxis == eYAxisX ? 1 : 0;
    iSecond = eAxis == eYAxisZ ? 1 : 2;
}
} // namespace

TShaperParameterList CLineFilter::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

void CLineFilter::ProcessColumn(int a0, int a1, int b0, int b1)
{
    int iFirst = 0, iSecond = 0;
    CrossAxes(m_eAxis, iFirst, iSecond);
    // The index must lie below the thread count that sized the buffer. With one line of 300 values
    // per worker, worker 2 starts at element 600.
    const unsigned nWorker = YThreadPool::iCurrentThreadIndex();
    TDensity* atLine = m_atLineBuffer.data() + size_t(nWorker) * m_nLinesPerWorker * m_nLineLength;
    const TYIntegerBox<int> oWindow = m_poSource->oDataWindow();
    TY3IntVector<int> vecPos = oWindow.vecMin;
    for (int b = b0; b < b1; ++b)
        for (int a = a0; a < a1; ++a)
        {
            // Relaxed order is enough: seeing the flag late costs a few more lines, and
            // bProduceResult reads it again after the wait.
            if (m_bFailed.load(std::memory_order_relaxed))
                return;
            vecPos[iFirst] = a;
            vecPos[iSecond] = b;
            m_poSource->GetAxisLine(vecPos, m_eAxis, atLine);
            ProcessLine(TY2IntVector<int>(a, b), atLine);
            if (!m_poResult->bSetAxisLine(vecPos, m_eAxis, atLine))
            {
                m_bFailed.store(true);
                return;
            }
        }
}

bool CLineFilter::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                 IYActionProgress* poProgress)
{
    m_poInput = poFilterInput(oArguments, poRecipe, QStringLiteral("LineFilter"));
    if (!m_poInput)
        return false;
    m_poSource = m_poInput->poField();
    m_poResult = poNewFieldLike(*m_poSource);
    if (!m_poResult)
    {
        YSetError(YTr("LineFilter: Out of memory"));
        return false;
    }
    // Runs once both fields exist and before the axis and line count are used, because the
    // subclass may change these.
    if (!bInitialize(oArguments, poRecipe))
        return false;
    if (int(m_eAxis) < 0 || int(m_eAxis) > 2)
        return false;
    const int iAxis = int(m_eAxis);
    const TYIntegerBox<int> oWindow = m_poSource->oDataWindow();
    const TYIntegerBox<int> oBox = m_poSource->oBoundingBox();
    m_nLineLength = uint32_t(oWindow.vecMax[iAxis] - oWindow.vecMin[iAxis]);
    m_iContentMin = oBox.vecMin[iAxis] - oWindow.vecMin[iAxis];
    m_iContentMax = oBox.vecMax[iAxis] - oWindow.vecMin[iAxis];
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nWorkers = poPool->nThreadCount();
    try
    {
        m_atLineBuffer.assign(size_t(nWorkers) * std::max(1u, m_nLinesPerWorker) * m_nLineLength, 0);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("LineFilter: Out of memory"));
        return false;
    }
    // ProcessColumn multiplies by this member, so it needs the same floor of one as the buffer
    // size; at 0 all workers would write to the same slice.
    m_nLinesPerWorker = std::max(1u, m_nLinesPerWorker);
    int iFirst = 0, iSecond = 0;
    CrossAxes(m_eAxis, iFirst, iSecond);
    const int a0 = oWindow.vecMin[iFirst], a1 = oWindow.vecMax[iFirst];
    const int b0 = oWindow.vecMin[iSecond], b1 = oWindow.vecMax[iSecond];
    // Columns of 256 x 256 lines, or of 16 x 16 when there are too few for the workers.
    int nEdge = 256;
    // Integer division counts whole tiles: 600 x 500 lines make 2 * 1 = 2, so 8 workers get an
    // edge of 16.
    if (int64_t((a1 - a0) / 256) * ((b1 - b0) / 256) < int64_t(nWorkers))
        nEdge = 16;
    m_bFailed.store(false);
    const int nOuterRows = (b1 - b0) / nEdge;
    for (int b = b0, nRow = 0; b < b1 && !m_bFailed.load(); b += nEdge, ++nRow)
    {
        for (int a = a0; a < a1 && !m_bFailed.load(); a += nEdge)
            poPool->AddSynchronousWork(
                [this, a, b, nEdge, a1, b1]
                { ProcessColumn(a, std::min(a + nEdge, a1), b, std::min(b + nEdge, b1)); });
        if (poProgress)
            poProgress->ActionProgress(float(nRow + 1) / float(std::max(1, nOuterRows)));
    }
    // Queued jobs use this object and its buffer, so the wait comes before the failure return too.
    poPool->WaitForWork(false);
    if (m_bFailed.load())
    {
        YSetError(YTr("LineFilter: Out of memory"));
        return false;
    }
    Finalize();
    m_poResult->Simplify(poProgress, false);
    return bAssignFilterResult(oArguments, poRecipe, m_poResult, m_poInput.get());
}

} // namespace Kv
