/*
 * Moves the surface of a density field along one coordinate axis by the values of a map, in two
 * passes over the voxel lines parallel to that axis. The first pass finds each line's surface and
 * stores its shifted position and its peak in a shared height map. The second reads the line again
 * from the input, takes the slope from the neighbouring cells of the height map and writes the
 * reshaped line to the output. The second pass needs the cells of other tiles, so the first must
 * have finished completely. Both count scan positions from the end the projection points to.
 */
#include "Modelling/AxisAlignedEmboss.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityCrossing.h"
#include "Modelling/EmbossImage.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CAxisAlignedEmboss, "AxisAlignedEmboss", SHAPER_TYPE_FILTER);

// One voxel diagonal in voxels, and half the density range over it.
constexpr float fDiagonal = 1.7320508f;
constexpr float fDiagonalSlope = 0.28867513f;

// The in-plane axes of a line axis: A then B.
int iAxisA(int iAxis)
{
    // Axis 0 gives A = 1 and B = 2, axis 1 gives 0 and 2, axis 2 gives 0 and 1.
    return iAxis == 0 ? 1 : 0;
}
int iAxisB(int iAxis)
{
    return iAxis == 2 ? 1 : 2;
}

// Input outside 0..1 is clamped, so callers may let a ramp overshoot. 0.5 gives 32767.5, which
// rounds to 32768 in the default rounding mode.
TDensity tRamp(float f)
{
    return static_cast<TDensity>(std::lrint(std::clamp(f, 0.0f, 1.0f) * 65535.0f));
}
} // namespace

TShaperParameterList CAxisAlignedEmboss::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CAxisAlignedEmboss::strDescription()
{
    return YTr("Embosses (or engraves) the image `mapMap` on the surface of `denInput`.\nThis version of the "
               "algorithm works only if the projection direction of the map is aligned to an axis.") +
           strParameterLines();
}

TY3IntVector<int> CAxisAlignedEmboss::vecLineStart(int a, int b) const
{
    // Positions count from the output window. Along the line axis the result stays at the window's
    // first voxel.
    TY3IntVector<int> vec = m_vecWindowMin;
    vec[iAxisA(m_iAxis)] += a;
    vec[iAxisB(m_iAxis)] += b;
    return vec;
}

TDensity* CAxisAlignedEmboss::atReadLine(int a, int b)
{
    // Each worker owns one stretch of the shared buffer, so the returned line lasts until the same
    // worker reads its next one. The thread index must stay below the thread count the buffer was
    // sized for.
    TDensity* at =
        m_atLineBuffers.data() + size_t(YThreadPool::iCurrentThreadIndex()) * size_t(m_nLineLength);
    // The output window may reach beyond the input along the axis; those voxels must read as empty
    // and not as leftovers of the previous line.
    std::fill_n(at, m_nLineLength, 0);
    TY3IntVector<int> vec = vecLineStart(a, b);
    // Reading starts at the input's own first voxel and lands at the matching place in the output
    // line: with an input minimum of 0 and an output minimum of -8 the offset is 8.
    vec[m_iAxis] = m_poInput->oDataWindow().vecMin[m_iAxis];
    m_poInput->GetAxisLine(vec, EYAxis(m_iAxis), at + m_iAxisOffset);
    return at;
}

// Each job writes just the height map cells of its own tile, so the pass needs no lock.
void CAxisAlignedEmboss::AnalysisThreadFn(const TYIntegerBox<int>& oTile)
{
    const float s = m_poInput->oVoxelSize().m_fVoxelSize;
    for (int b = oTile.vecMin.y; b < oTile.vecMax.y; ++b)
        for (int a = oTile.vecMin.x; a < oTile.vecMax.x; ++a)
        {
            const TY3IntVector<int> vecFirst = vecLineStart(a, b);
            const TY3Vector<float> vecWorld((float(vecFirst.x) + 0.5f) * s, (float(vecFirst.y) + 0.5f) * s,
                                            (float(vecFirst.z) + 0.5f) * s);
            // One sample per line is enough, as the map projects along the line. It is taken at a
            // voxel centre.
            const float m = float(m_poMap->tWorldLookUp(vecWorld));
            const TDensity* at = atReadLine(a, b);
            auto tAt = [&](int k) { return at[iIndexOf(k)]; };
            // H and F hold the highest density of the scan and its first position, E and G the
            // same for the first rise alone.
            unsigned H = 0, E = 0;
            int F = 0, G = 0;
            bool bFrozen = false;
            // Starting at 1 guarantees a predecessor for the crossing search and leaves peak
            // position 0 free to mean that nothing was found.
            for (int k = 1; k < m_nLineLength; ++k)
            {
                const unsigned v = tAt(k);
                if (v > H)
                {
                    H = v;
                    F = k;
                }
                if (!bFrozen)
                {
                    if (v > E)
                    {
                        E = v;
                        G = k;
                    }
                    else if (v < E)
                    {
                        // The first rise ends: a run that passed half density is the surface.
                        if (E > 0x7FFF)
                            break;
                        // A first rise that stayed at or below half density is taken as faint
                        // material. For 0, 20000, 15000, 65535 it freezes at 20000 and the scan
                        // goes on to the peak at 3; for 0, 40000, 30000 it stops with the peak at
                        // 1.
                        bFrozen = true;
                    }
                }
                // Nothing can exceed full density, so neither peak can change any more.
                if (v == 65535)
                    break;
            }
            const bool bFirstRun = E > 0x7FFF;
            const unsigned nPeak = bFirstRun ? E : H;
            const int iPeak = bFirstRun ? G : F;
            float* pf = pfCell(a, b);
            pf[1] = float(iPeak);
            // The line is empty from position 1 on; its surface stays at the initial -1 and the
            // second pass copies it unchanged.
            if (iPeak == 0)
                continue;
            int idx = iPeak;
            // Walks back from the peak to the first voxel of the run above half the peak, so the
            // crossing lies between idx - 1 and idx. Stopping at 1 keeps idx - 1 valid.
            while (idx - 1 >= 1 && tAt(idx - 1) > nPeak / 2)
                --idx;
            const float K = float(idx) - fDensityGradient(tAt(idx), tAt(idx - 1));
            // A full map value of 65535 moves the surface by the whole depth towards the scan
            // start: K = 40 and depth 10 give 30. A negative depth moves it into the material.
            if (K > 0)
                pf[0] = K - m * m_fDepth / 65535.0f;
        }
}

void CAxisAlignedEmboss::ProcessingThreadFn(const TYIntegerBox<int>& oTile)
{
    for (int b = oTile.vecMin.y; b < oTile.vecMax.y; ++b)
        for (int a = oTile.vecMin.x; a < oTile.vecMax.x; ++a)
        {
            // Relaxed order is enough for stopping early; the result is decided by the check in
            // bRun after the wait.
            if (m_bFailed.load(std::memory_order_relaxed))
                return;
            TDensity* at = atReadLine(a, b);
            const float* pf = pfCell(a, b);
            const float B = pf[0];
            if (B > 0)
            {
                // C and D become the lowest and highest surface among the line and its neighbours,
                // Eo and Fi the smallest cosine towards the lower and the higher ones.
                float C = B, D = B, Eo = 1, Fi = 1;
                for (int db = -1; db <= 1; ++db)
                    for (int da = -1; da <= 1; ++da)
                    {
                        if (da == 0 && db == 0)
                            continue;
                        // The one-cell border keeps these indices valid at the window's edge, and
                        // its -1 is skipped like a line without surface.
                        const float G = pfCell(a + da, b + db)[0];
                        if (!(G > 0))
                            continue;
                        const float h2 = (da != 0 && db != 0) ? 2.0f : 1.0f;
                        // Cosine of the surface's slope towards this neighbour, from the squared
                        // in-plane distance h2. Equal heights give 1; a face neighbour 3 voxels
                        // away in height gives sqrt(1 / 10) = 0.316, which stretches the ramp from
                        // 1.73 to about 5.5 voxels.
                        const float fCos = std::sqrt(h2 / (h2 + (G - B) * (G - B)));
                        if (G < B)
                        {
                            C = std::min(C, G);
                            Eo = std::min(Eo, fCos);
                        }
                        else
                        {
                            D = std::max(D, G);
                            Fi = std::min(Fi, fCos);
                        }
                    }
                const int n = int(pf[1]);
                // The peak is read before the loop changes the line. It scales the ramp, so a line
                // that never reaches full density keeps its own maximum.
                const float P = float(at[iIndexOf(n)]);
                const float f = P / 65535.0f;
                // Embossing stops before the old peak and leaves what lies behind it alone.
                // Engraving may have to go past the peak and ends once the ramp is over.
                const int kEnd = m_fDepth > 0 ? n : m_nLineLength;
                for (int k = 0; k < kEnd; ++k)
                {
                    // The new profile is empty, then rises through half the peak at B, then stays
                    // at the peak. For B = 30, level neighbours and a full peak, positions 29, 30
                    // and 31 get 13849, 32768 and 51686.
                    TDensity J;
                    const float fk = float(k);
                    if (fk < C - fDiagonal)
                        J = 0;
                    else if (fk < B)
                        J = tRamp(f * 0.5f - (B - fk) * Eo * fDiagonalSlope * f);
                    else if (fk < D + fDiagonal)
                        J = tRamp(f * 0.5f + (fk - B) * Fi * fDiagonalSlope * f);
                    else if (k >= n)
                        break;
                    else
                        J = static_cast<TDensity>(P);
                    TDensity& t = at[iIndexOf(k)];
                    // The maximum lets embossing add density but not remove any; the minimum does
                    // the reverse for engraving.
                    t = m_fDepth > 0 ? std::max(t, J) : std::min(t, J);
                }
            }
            if (!m_poOutput->bSetAxisLine(vecLineStart(a, b), EYAxis(m_iAxis), at))
            {
                m_bFailed.store(true);
                return;
            }
        }
}

void CAxisAlignedEmboss::RunTiles(bool bAnalysis, IYActionProgress* poProgress, float fFrom, float fTo)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int e = m_nTileEdge;
    // Rounded up to count a partial last row; at least 1, as it is a divisor.
    const int nRows = std::max(1, (m_nExtentB + e - 1) / e);
    for (int b = 0, nRow = 0; b < m_nExtentB && !m_bFailed.load(); b += e, ++nRow)
    {
        for (int a = 0; a < m_nExtentA; a += e)
        {
            // Half open and cut at the extents, so tiles neither overlap nor leave the window.
            const TYIntegerBox<int> oTile({a, b, 0},
                                          {std::min(a + e, m_nExtentA), std::min(b + e, m_nExtentB), 1});
            // The tile is captured by value because the job may run after this iteration has
            // ended.
            if (bAnalysis)
                poPool->AddSynchronousWork([this, oTile] { AnalysisThreadFn(oTile); });
            else
                poPool->AddSynchronousWork([this, oTile] { ProcessingThreadFn(oTile); });
        }
        if (poProgress)
            poProgress->ActionProgress(fFrom + (fTo - fFrom) * float(nRow + 1) / float(nRows));
    }
    // Reached after a failure too: queued jobs still use this object and its buffers.
    poPool->WaitForWork(false);
}

// The input, the map prepared on it, the depth in voxels and the axis the map faces along.
bool CAxisAlignedEmboss::bTakeArguments(const CCall& oCall)
{
    m_poInputInstance = oCall[m_poInputParam];
    m_poMap = oCall[m_poMapParam];
    m_fDepth = oCall[m_fDepthParam];
    m_poInput = m_poInputInstance->poField();
    if (!m_poInput)
        return false;
    const CVoxelSize& oSize = m_poInput->oVoxelSize();
    // The fit has to precede Prepare, and a map that is already fitted keeps its placement.
    if (!m_poMap->bFitted())
        m_poMap->ApplyObjectFit(m_poInputInstance);
    m_poMap->Prepare(oSize, m_poInput);
    if (!m_poMap->oSlice())
        return false;
    // From here on the depth is in voxels: 0.5 units at 20 voxels per unit is 10.
    m_fDepth *= oSize.m_fVoxelsPerUnit;

    const TY3Vector<float> Z = m_poMap->oEffectiveFrame().vecD;
    // For a unit vector this allows about 0.08 degrees of tilt, and at most one axis can pass.
    if (std::fabs(Z.x) > 0.999999f)
        m_iAxis = 0;
    else if (std::fabs(Z.y) > 0.999999f)
        m_iAxis = 1;
    else if (std::fabs(Z.z) > 0.999999f)
        m_iAxis = 2;
    else
    {
        YSetError(YTr("AxisAlignedEmboss: Map projection direction is not aligned with any axis."));
        return false;
    }
    m_bPositive = Z[m_iAxis] > 0;
    return true;
}

// The output, grown along the axis by the depth, with the line buffers and the height map
// over its window.
bool CAxisAlignedEmboss::bPrepareOutput()
{
    m_poOutput = poNewFieldLike(*m_poInput);
    // Only a positive depth needs room, rounded up to whole voxels. The cap keeps the conversion
    // to int defined for huge depths.
    const int nMargin = int(std::min(std::ceil(std::max(0.0f, m_fDepth)), 1e8f));
    TYIntegerBox<int> oGrowth = m_poInput->oBoundingBox();
    if (nMargin > 0 && !oGrowth.bIsEmpty())
    {
        // The union of the box and its shifted copy along the axis: 0 to 100 with a margin of 5 in
        // the positive direction becomes 0 to 105.
        TYIntegerBox<int> oShifted = oGrowth;
        oShifted.vecMin[m_iAxis] += m_bPositive ? nMargin : -nMargin;
        oShifted.vecMax[m_iAxis] += m_bPositive ? nMargin : -nMargin;
        oGrowth.vecMin[m_iAxis] = std::min(oGrowth.vecMin[m_iAxis], oShifted.vecMin[m_iAxis]);
        oGrowth.vecMax[m_iAxis] = std::max(oGrowth.vecMax[m_iAxis], oShifted.vecMax[m_iAxis]);
    }
    if (!m_poOutput || (!oGrowth.bIsEmpty() && !m_poOutput->ExpandToContain(oGrowth)))
    {
        YSetError(YTr("AxisAlignedEmboss: Out of memory"));
        return false;
    }
    // Must follow the expansion, since every extent and offset below comes from the final window.
    const TYIntegerBox<int> oWindow = m_poOutput->oDataWindow();
    m_vecWindowMin = oWindow.vecMin;
    m_nExtentA = oWindow.vecMax[iAxisA(m_iAxis)] - oWindow.vecMin[iAxisA(m_iAxis)];
    m_nExtentB = oWindow.vecMax[iAxisB(m_iAxis)] - oWindow.vecMin[iAxisB(m_iAxis)];
    m_nLineLength = oWindow.vecMax[m_iAxis] - oWindow.vecMin[m_iAxis];
    m_iAxisOffset = m_poInput->oDataWindow().vecMin[m_iAxis] - oWindow.vecMin[m_iAxis];
    const unsigned nWorkers = YThreadPool::poGlobal()->nThreadCount();
    try
    {
        m_atLineBuffers.assign(size_t(nWorkers) * size_t(m_nLineLength), 0);
        // Two floats per line plus the border, so extents of 100 by 50 take 2 * 102 * 52 = 10608.
        // The -1 marks a line without surface.
        m_afHeightMap.assign(2 * size_t(m_nExtentA + 2) * size_t(m_nExtentB + 2), -1.0f);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("AxisAlignedEmboss: Out of memory"));
        return false;
    }
    // With fewer whole 256-wide tiles than workers the small edge spreads the load: 1000 by 600
    // has 3 * 2 = 6, too few for 8 workers.
    m_nTileEdge = int64_t(m_nExtentA / 256) * (m_nExtentB / 256) < int64_t(nWorkers) ? 16 : 256;
    return true;
}

bool CAxisAlignedEmboss::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    if (!bTakeArguments(oCall) || !bPrepareOutput())
        return false;
    m_bFailed.store(false);
    RunTiles(true, poProgress, 0.0f, 0.25f);
    RunTiles(false, poProgress, 0.25f, 1.0f);
    // A line that could not be written fails the run: no partly written field is returned.
    if (m_bFailed.load())
    {
        m_poOutput.reset();
        YSetError(YTr("AxisAlignedEmboss: Out of memory"));
        return false;
    }
    // The densities were rewritten line by line, so gradients no longer match them.
    m_poOutput->m_bGradientsValid = false;
    m_poOutput->Simplify(poProgress, false);
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(m_poOutput, m_poInputInstance.get()));
    return true;
}

} // namespace Kv
