/*
 * Builds a slab between the object's surface and an embossed copy of it, then adds the slab to the
 * object or cuts it away. Both surfaces are stored per map pixel as distances along the
 * projection, smaller values being nearer the viewer. bRun casts the rays, smooths the surface,
 * derives the target from the image and collects the range of distances in use before the output
 * is built and its bricks are run. tVoxelValue gives the slab's density at one sample from the two
 * finished surfaces, so both must be complete by then.
 */
#include "Modelling/EmbossImage.h"

#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Modelling/DensityLists.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <limits>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CEmbossImage, "EmbossImage", SHAPER_TYPE_FILTER);

void SetWarning(const QString& strText)
{
    YReportWarning(strText);
}
} // namespace

SFloatEdit oEmbossDepth()
{
    return SFloatEdit{QStringLiteral("fEmbossDepth"), YTr("Emboss depth"), 0.0f, 1, QString()};
}

SDocLine oEmbossDepthLine()
{
    return SDocLine{
        YTr("the overall magnitude of the effect. Positive values make the image protrude out of the "
            "object, negative values engrave into the object.")};
}

QString CEmbossImage::strDescription()
{
    return YTr("Embosses (or engraves) the image `mapMap` on the surface of `denInput`.\n`EmbossImage` works "
               "well with height maps, textures, and other images containing smooth gradients.\nFor a "
               "similar shaper optimized for straight extrusion of black & white images, see "
               "`ExtrudeSurface`.") +
           strParameterLines();
}

bool CEmbossImage::bRun(const CCall& oCall, IYActionProgress*)
{
    if (!bTakeArguments(oCall, oCall[m_poInputParam], oCall[m_poMapParam], oCall[m_fDepthParam], true))
        return false;
    try
    {
        if (!bCastRays())
        {
            // A map that misses the object is not an error here: the input is stored as the result
            // and the run succeeds.
            SetWarning(YTr("EmbossImage: Map projection doesn't intersect the target object."));
            return bAssign(oCall, m_poInput);
        }
        // Smoothing comes before the target is copied, so both faces of the slab start from the
        // same smoothed surface.
        SmoothDepthSlice(m_poSurface, 5);

        // The embossed surface per pixel; the surface moves a voxel diagonal into the object
        // (union) or out of it (difference) so that the slab between the two overlaps the old
        // surface.
        m_poTarget = std::make_shared<TZSlice<float>>(*m_poSurface);
        m_poTarget->m_tBackground = FLT_MAX;
        const float fInfinity = std::numeric_limits<float>::infinity();
        const TYIntegerRect<int>& rc = m_poSurface->m_rc;
        float fBandMin = FLT_MAX, fBandMax = -FLT_MAX;
        for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        {
            float* pfSurface = m_poSurface->ptRow(y);
            float* pfTarget = m_poTarget->ptRow(y);
            for (int x = rc.vecMin.x; x < rc.vecMax.x; ++x)
            {
                float& fS = pfSurface[x - rc.vecMin.x];
                float& fT = pfTarget[x - rc.vecMin.x];
                if (!(fS < FLT_MAX))
                {
                    fS = fT = fInfinity;
                    continue;
                }
                const TDensity m = m_poMapImage->tGetValue({x, y});
                // Black pixels keep both surfaces equal and stay out of the band; tVoxelValue then
                // finds no thickness and returns 0.
                if (m == 0)
                {
                    fT = fS;
                    continue;
                }
                // The target is taken from the surface before that moves, or the height would be
                // off by the diagonal. With a surface at 20 and a white pixel, depth 2 gives a
                // target of 18 and depth -2 gives 22.
                fT = float(double(fS) - double(m_fDepth) * double(m) / 65535.0);
                fS += m_fDepth > 0 ? m_fDiagonal : -m_fDiagonal;
                fBandMin = std::min({fBandMin, fS, fT});
                fBandMax = std::max({fBandMax, fS, fT});
            }
        }
        // The limits start crossed over and are still so only if no pixel had both a surface and a
        // non-zero image value.
        if (fBandMin > fBandMax)
        {
            SetWarning(
                YTr("EmbossImage: No non-zero value from image intersects density. Original density is "
                    "returned."));
            return bAssign(oCall, m_poInput);
        }
        if (!bBuildOutput(fBandMin, fBandMax, m_fDiagonal))
            return false;
        // Mode 0 adds the slab to the object and mode 1 removes it.
        m_iBooleanMode = m_fDepth > 0 ? 0 : 1;
        if (!bRunBricks())
            return false;
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("EmbossImage: Out of memory"));
        return false;
    }
    m_poOutput->Simplify(nullptr, false);
    std::shared_ptr<CDensityField> poResult = m_poOutput->poFixedGradientsCopy();
    if (!poResult)
    {
        YSetError(YTr("EmbossImage: Out of memory"));
        return false;
    }
    return bAssign(oCall, poResult);
}

TDensity CEmbossImage::tVoxelValue(float c, int i, int j, float fx, float fy) const
{
    const SSample oS = oSample(*m_poSurface, i, j, fx, fy);
    const SSample oT = oSample(*m_poTarget, i, j, fx, fy);
    // Without a surface, or with faces that coincide, there is no slab and the voxel contributes
    // nothing.
    if (!oS.bValid || !oT.bValid || std::fabs(oT.fValue - oS.fValue) < 1e-6f)
        return 0;
    const float kS = fStretch(oS.fSlope), kT = fStretch(oT.fSlope);
    const bool bSFirst = oS.fValue <= oT.fValue;
    // tSlab gets the nearer face first. Raised material has the target in front and engraving has
    // the surface in front, so the order is decided per sample, each face keeping its own stretch.
    TDensity t = bSFirst ? tSlab(c, oS.fValue, kS, oT.fValue, kT) : tSlab(c, oT.fValue, kT, oS.fValue, kS);
    // Added material never exceeds what the object reaches along the ray.
    if (t != 0 && bUnion())
        t = std::min(t, m_poRayMaximum->fBilinearValue(float(i) + fx, float(j) + fy, false, false));
    return t;
}

} // namespace Kv
