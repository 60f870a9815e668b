/*
 * Moves the masked part of a surface by one fixed depth, as a slab with parallel faces that is
 * added to the object or cut from it. Only the surface is stored per pixel; tVoxelValue derives
 * the second face by subtracting m_fDepth. bRun therefore shifts the surface and the depth
 * together, and both must be final before the bricks run.
 */
#include "Modelling/ExtrudeSurface.h"

#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Modelling/DensityLists.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CExtrudeSurface, "ExtrudeSurface", SHAPER_TYPE_FILTER);
} // namespace

QString CExtrudeSurface::strDescription()
{
    return YTr("Extrudes the surface of `denInput` by `fExtrudeDepth` in the projection direction of "
               "`mapMap`.\nThe extrusion is masked by the contents of `mapMap`.\nUnlike `EmbossImage`, this "
               "shaper produces straight vertical walls, but doesn't work well with textures or other images "
               "containing smooth gradients.") +
           strParameterLines();
}

bool CExtrudeSurface::bRun(const CCall& oCall, IYActionProgress*)
{
    if (!bTakeArguments(oCall, oCall[m_poInputParam], oCall[m_poMapParam], oCall[m_fDepthParam], false))
        return false;
    try
    {
        if (!bCastRays())
        {
            // Unlike in EmbossImage, a map that misses the object makes the run fail.
            YSetError(YTr("ExtrudeSurface: map projection doesn't intersect the target object."));
            return false;
        }
        SmoothDepthSlice(m_poSurface, 5);
        // The surface moves a voxel diagonal away from the new material, so that the slab
        // overlaps the old surface; the depth grows by as much.
        const float fShift = m_fDepth > 0 ? m_fDiagonal : -m_fDiagonal;
        const TYIntegerRect<int>& rc = m_poSurface->m_rc;
        for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        {
            float* pf = m_poSurface->ptRow(y);
            for (int x = 0; x < iRectWidth(rc); ++x)
                if (pf[x] < FLT_MAX)
                    pf[x] += fShift;
        }
        // The band uses the depth as the caller gave it, so it has to be computed before the shift
        // is added to m_fDepth.
        const float fBandMin = m_fDepth > 0 ? m_fMinimum - m_fDepth : m_fMinimum - m_fDiagonal;
        const float fBandMax = m_fDepth > 0 ? m_fMaximum + m_fDiagonal : m_fMaximum - m_fDepth;
        // This keeps the far face in place: with depth 3, a diagonal of 1.7 and a surface at 20,
        // the surface moves to 21.7 and the depth to 4.7, so the second face is still at 17. The
        // shift has the depth's sign, so the mode test below is unaffected.
        m_fDepth += fShift;
        if (!bBuildOutput(fBandMin, fBandMax, 0))
            return false;
        m_iBooleanMode = m_fDepth > 0 ? 0 : 1;
        if (!bRunBricks())
            return false;
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("ExtrudeSurface: Out of memory"));
        return false;
    }
    // The voxels have changed, so gradients held by the field no longer describe them.
    m_poOutput->m_bGradientsValid = false;
    return bAssign(oCall, m_poOutput);
}

TDensity CExtrudeSurface::tVoxelValue(float c, int i, int j, float fx, float fy) const
{
    const SSample oS = oSample(*m_poSurface, i, j, fx, fy);
    if (!oS.bValid)
        return 0;
    const float px = float(i) + fx, py = float(j) + fy;
    const TDensity tRay = m_poRayMaximum->fBilinearValue(px, py, false, false);
    if (tRay == 0)
        return 0;
    const TDensity tMap = m_poMapImage->fBilinearValue(px, py, false, false);
    if (tMap == 0)
        return 0;
    // When adding, the density also stays within what the object reaches along the ray; when
    // cutting, only the map's grey level limits it.
    const TDensity tCap = bUnion() ? std::min(tRay, tMap) : tMap;
    const float fR = oS.fValue - m_fDepth;
    const float k = fStretch(oS.fSlope);
    // The faces differ by a constant distance and so have the same slope, which is why one stretch
    // serves both.
    const TDensity t = tSlab(c, std::min(oS.fValue, fR), k, std::max(oS.fValue, fR), k);
    return std::min(t, tCap);
}

} // namespace Kv
