/*
 * Provides the shared steps of filters that change a density field in a band near its surface,
 * guided by a UV map. bTakeArguments prepares the input and the map's image, bCastRays derives the
 * pixel rectangle and the surface depths, and bBuildOutput copies the input and sets up the band's
 * box. bRunBricks then walks the output, where ThreadFn blends the densities from tVoxelValue into
 * the copy, and bAssign stores a field as return 0. The steps depend on members set by the earlier
 * ones, so they must run in this order.
 */
#include "Modelling/MapSurfaceFilter.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/OperandParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FieldCopy.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Kv
{

namespace
{
// Written as a negation so that NaN counts as no surface too, along with FLT_MAX and infinity; f
// >= FLT_MAX would let NaN through.
bool bNoSurface(float f)
{
    return !(f < FLT_MAX);
}

// One pass over n cells nStep apart, through the scratch line.
void SmoothLine(float* pf, int n, ptrdiff_t nStep, float* pfScratch)
{
    // Neighbours weigh half as much as the cell, and the sum is divided by the weights present. In
    // 2, 4, 6 the middle gives (4 + 1 + 3) / 2 = 4; without a surface on the right it gives (4 +
    // 1) / 1.5 = 3.33. Cells without a surface keep their value, so holes neither fill nor leak
    // into the rest.
    for (int i = 0; i < n; ++i)
    {
        const float f = pf[i * nStep];
        if (bNoSurface(f))
        {
            pfScratch[i] = f;
            continue;
        }
        float fSum = f, fWeight = 1;
        if (i > 0 && !bNoSurface(pf[(i - 1) * nStep]))
        {
            fSum += 0.5f * pf[(i - 1) * nStep];
            fWeight += 0.5f;
        }
        if (i + 1 < n && !bNoSurface(pf[(i + 1) * nStep]))
        {
            fSum += 0.5f * pf[(i + 1) * nStep];
            fWeight += 0.5f;
        }
        pfScratch[i] = fSum / fWeight;
    }
    // Copied back only now, because each cell's right neighbour needs the unsmoothed value.
    for (int i = 0; i < n; ++i)
        pf[i * nStep] = pfScratch[i];
}
} // namespace

void SmoothDepthSlice(const std::shared_ptr<TZSlice<float>>& poSlice, int nPasses)
{
    if (!poSlice)
        return;
    const int w = iRectWidth(poSlice->m_rc), h = iRectHeight(poSlice->m_rc);
    // Rows and columns share this line, so it takes the longer of the two.
    std::vector<float> afScratch(size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y)
        for (int n = 0; n < nPasses; ++n)
            SmoothLine(poSlice->ptRow(poSlice->m_rc.vecMin.y + y), w, 1, afScratch.data());
    // Columns start from the smoothed rows and step by the stride, which need not equal the width.
    for (int x = 0; x < w; ++x)
        for (int n = 0; n < nPasses; ++n)
            SmoothLine(poSlice->ptRow(poSlice->m_rc.vecMin.y) + x, h, ptrdiff_t(poSlice->m_nStride),
                       afScratch.data());
}

TShaperParameterList CMapSurfaceFilter::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

// Blends the four cells around (i + fx, j + fy) bilinearly. The slope is the larger step from cell
// (i, j) to its right or lower neighbour, per cell and not per unit. With f00 = 1, f10 = 3, f01 =
// 2, f11 = 4 and both fractions 0.5, the value is 2.5 and the slope 2.
CMapSurfaceFilter::SSample CMapSurfaceFilter::oSample(const TZSlice<float>& oSlice, int i, int j, float fx,
                                                      float fy)
{
    const TYIntegerRect<int>& rc = oSlice.m_rc;
    // Cells outside the rectangle read as no surface, so a sample across its edge turns invalid
    // instead of reading out of bounds.
    auto fAt = [&](int x, int y)
    {
        return x >= rc.vecMin.x && x < rc.vecMax.x && y >= rc.vecMin.y && y < rc.vecMax.y
                   ? oSlice.ptRow(y)[x - rc.vecMin.x]
                   : FLT_MAX;
    };
    SSample o;
    const float f00 = fAt(i, j), f10 = fAt(i + 1, j), f01 = fAt(i, j + 1), f11 = fAt(i + 1, j + 1);
    // A corner without a surface spoils the sample: no material rather than a ramp from a
    // blend with FLT_MAX or infinity.
    if (bNoSurface(f00) || bNoSurface(f10) || bNoSurface(f01) || bNoSurface(f11))
        return o;
    o.bValid = true;
    o.fValue = (f00 * (1 - fx) + f10 * fx) * (1 - fy) + (f01 * (1 - fx) + f11 * fx) * fy;
    o.fSlope = std::max(std::fabs(f01 - f00), std::fabs(f10 - f00));
    return o;
}

TDensity CMapSurfaceFilter::tSlab(float c, float fLower, float kLower, float fUpper, float kUpper) const
{
    const float fScale = 32767.5f / m_fDiagonal;
    auto tRamp = [&](float fInside, float k) -> TDensity
    {
        // An infinite k would make the formula infinity divided by infinity, a NaN; it reads as no
        // material instead.
        if (std::isinf(k))
            return 0;
        const float f = (m_fDiagonal * k - fInside) * fScale / k + 0.5f;
        return static_cast<TDensity>(std::trunc(std::min(std::max(f, 0.0f), 65535.0f)));
    };
    return std::min(tRamp(c - fUpper, kUpper), tRamp(fLower - c, kLower));
}

bool CMapSurfaceFilter::bTakeArguments(const CCall& oCall, const std::shared_ptr<CDensityInstance>& poInput,
                                       const std::shared_ptr<CUVMap>& poMap, float fDepth, bool bRepair)
{
    m_strName = oCall.strShaper();
    m_poInputInstance = poInput;
    m_poMap = poMap;
    m_fDepth = fDepth;
    m_poInput = m_poInputInstance->poField();
    if (!m_poInput)
        return false;
    if (bRepair && !m_poInput->bGradientsValid())
    {
        std::shared_ptr<CDensityField> poRepaired = m_poInput->poFixedGradientsCopy();
        if (!poRepaired)
        {
            YSetError(m_strName + YTr(": Out of memory"));
            return false;
        }
        // Just the working field is swapped. The instance keeps the field it came with, and the
        // object fit and bAssign go on using that instance.
        m_poInput = poRepaired;
    }
    const CVoxelSize& oSize = m_poInput->oVoxelSize();
    m_fVoxelsPerUnit = oSize.m_fVoxelsPerUnit;
    m_fVoxel = oSize.m_fVoxelSize;
    m_fDiagonal = oSize.m_fVoxelDiagonal;
    // A map that already has a fit keeps it; otherwise it is fitted to this input before its image
    // is made.
    if (!m_poMap->bFitted())
        m_poMap->ApplyObjectFit(m_poInputInstance);
    m_poMap->Prepare(oSize, m_poInput);
    // The preparation has said why it made no image.
    return m_poMap->oSlice() != nullptr;
}

bool CMapSurfaceFilter::bCastRays()
{
    const std::shared_ptr<CDensityField::CZSlice>& poImage = m_poMap->oSlice();
    TYIntegerRect<int> rc = poImage->m_rc;
    // In a repeating direction the object's projection sets the extent instead of the image. An
    // image over x 0 to 100 and an object over -50 to 250 give -50 to 250 with a repeat in U, and
    // 0 to 100 without.
    if (m_poMap->bRepeatU() || m_poMap->bRepeatV())
    {
        const TYIntegerRect<int> rcObject = m_poMap->oProjectedPixelBox(m_poInputInstance);
        if (m_poMap->bRepeatU())
        {
            rc.vecMin.x = rcObject.vecMin.x;
            rc.vecMax.x = rcObject.vecMax.x;
        }
        if (m_poMap->bRepeatV())
        {
            rc.vecMin.y = rcObject.vecMin.y;
            rc.vecMax.y = rcObject.vecMax.y;
        }
    }
    // oSample also reads cells i + 1 and j + 1, so the margin keeps samples at the former edge
    // inside the rectangle.
    rc.vecMin.x -= 2;
    rc.vecMin.y -= 2;
    rc.vecMax.x += 2;
    rc.vecMax.y += 2;
    m_rcPixels = rc;
    m_poMapImage = poImage->poExpandedCopy(rc, m_poMap->bRepeatU() ? 1 : 0, m_poMap->bRepeatV() ? 1 : 0);

    const CUVMap::SFrame oFrame = m_poMap->oEffectiveFrame();
    m_vecU = oFrame.vecR;
    m_vecV = oFrame.vecU;
    // Heights along m_vecW grow against the frame's vecD.
    m_vecW = -oFrame.vecD;
    m_vecOrigin = m_poMap->vecEffectiveOrigin();
    m_poRayMaximum = std::make_shared<CDensityField::CZSlice>(rc, m_poInput->oVoxelSize());
    m_poRayMaximum->Fill(0);
    m_poRayMaximum->InvalidateStatistics();
    float afMinMax[2] = {FLT_MAX, 0};
    m_poSurface =
        m_poInput->poSurfaceDepthSlice(m_vecOrigin, m_vecU, m_vecV, m_vecW, rc, afMinMax, m_poRayMaximum);
    m_fMinimum = afMinMax[0];
    m_fMaximum = afMinMax[1];
    return m_poSurface != nullptr;
}

bool CMapSurfaceFilter::bBuildOutput(float fBandMin, float fBandMax, float fMargin)
{
    const float s = m_fVoxel;
    // Pixel i has its centre at (i + 0.5) * s, which ThreadFn reverses. With s = 0.5, pixel 3 lies
    // at 1.75, and 1.75 * 2 - 0.5 is 3 again.
    const float a0 = (float(m_rcPixels.vecMin.x) + 0.5f) * s, a1 = (float(m_rcPixels.vecMax.x) + 0.5f) * s;
    const float b0 = (float(m_rcPixels.vecMin.y) + 0.5f) * s, b1 = (float(m_rcPixels.vecMax.y) + 0.5f) * s;
    // This box is in U, V, W coordinates relative to m_vecOrigin, unlike oBox below, which counts
    // voxels of the field.
    m_oLocalBox = TYAxisAlignedBox<float>(TY3Vector<float>(a0 - fMargin, b0 - fMargin, fBandMin - fMargin),
                                          TY3Vector<float>(a1 + fMargin, b1 + fMargin, fBandMax + fMargin));
    m_fBandMaximum = fBandMax;
    TY3Vector<double> vecMin(DBL_MAX, DBL_MAX, DBL_MAX), vecMax(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    // The band may be rotated against the grid, so all eight corners are needed for its extent.
    // The bits of n pick the corner: n = 5 takes a1, b0 and fBandMax.
    for (int n = 0; n < 8; ++n)
    {
        const TY3Vector<float> p = m_vecOrigin + m_vecU * ((n & 1) ? a1 : a0) + m_vecV * ((n & 2) ? b1 : b0) +
                                   m_vecW * ((n & 4) ? fBandMax : fBandMin);
        for (int k = 0; k < 3; ++k)
        {
            vecMin[k] = std::min(vecMin[k], double(p[k]));
            vecMax[k] = std::max(vecMax[k], double(p[k]));
        }
    }
    // A band beyond any field the grid can hold is refused like memory that cannot be had.
    auto iVoxel = [](double d) { return std::isfinite(d) && std::fabs(d) < 1e9 ? int(d) : INT32_MAX; };
    TYIntegerBox<int> oBox;
    bool bSane = true;
    for (int k = 0; k < 3; ++k)
    {
        // The maximum is exclusive, hence the + 1. At 2 voxels per unit, 1.1 to 3.1 gives
        // floor(1.7) = 1 and ceil(5.7) + 1 = 7, so voxels 1 to 6.
        oBox.vecMin[k] = iVoxel(std::floor(double(m_fVoxelsPerUnit) * vecMin[k] - 0.5));
        oBox.vecMax[k] = iVoxel(std::ceil(double(m_fVoxelsPerUnit) * vecMax[k] - 0.5) + 1);
        bSane = bSane && oBox.vecMin[k] != INT32_MAX && oBox.vecMax[k] != INT32_MAX;
    }
    // Starting from a full copy lets ThreadFn skip whatever it does not change.
    m_poOutput = poFullCopy(*m_poInput, m_strName.toUtf8().constData());
    if (!m_poOutput)
        return false;
    if (!bSane || !m_poOutput->ExpandToContain(oBox))
    {
        m_poOutput.reset();
        YSetError(m_strName + YTr(": Out of memory"));
        return false;
    }
    return true;
}

float CMapSurfaceFilter::fSquaredDistanceToBox(const TY3Vector<float>& p) const
{
    // p is relative to m_vecOrigin, and the result is 0 inside the box. The squares add up to a
    // distance because the three axes are taken as perpendicular unit vectors.
    const float a = p.rDot(m_vecU), b = p.rDot(m_vecV), c = p.rDot(m_vecW);
    const float da = a - std::clamp(a, m_oLocalBox.vecMin.x, m_oLocalBox.vecMax.x);
    const float db = b - std::clamp(b, m_oLocalBox.vecMin.y, m_oLocalBox.vecMax.y);
    const float dc = c - std::clamp(c, m_oLocalBox.vecMin.z, m_oLocalBox.vecMax.z);
    return da * da + db * db + dc * dc;
}

bool CMapSurfaceFilter::bRunBricks()
{
    const float s = m_fVoxel;
    // A brick has 256 voxels along each edge, so its corners lie 128 voxel diagonals from its
    // centre; one more diagonal is slack. Bricks farther away cannot touch the box.
    const float fReach = 128.0f * m_fDiagonal + m_fDiagonal;
    m_bFailed.store(false);
    // Each brick within reach of the band is a job of its own; it writes only its brick.
    GridWalk::bForEachBrick(
        *m_poOutput, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o)
        {
            // The first voxel's centre relative to m_vecOrigin, the form that the distance test
            // and ThreadFn's projections expect.
            const TY3Vector<float> vecOrigin((float(o.vecOrigin.x) + 0.5f) * s - m_vecOrigin.x,
                                             (float(o.vecOrigin.y) + 0.5f) * s - m_vecOrigin.y,
                                             (float(o.vecOrigin.z) + 0.5f) * s - m_vecOrigin.z);
            const TY3Vector<float> vecCentre = vecOrigin + TY3Vector<float>(128 * s, 128 * s, 128 * s);
            if (fSquaredDistanceToBox(vecCentre) <= fReach * fReach)
                ThreadFn(o.vecOrigin, vecOrigin);
            return !m_bFailed.load(std::memory_order_relaxed);
        });
    if (m_bFailed.load())
    {
        YSetError(m_strName + YTr(": Out of memory"));
        return false;
    }
    return true;
}

void CMapSurfaceFilter::ThreadFn(const TY3IntVector<int>& vecFirstVoxel,
                                 const TY3Vector<float>& vecBrickOrigin)
{
    const float s = m_fVoxel;
    // The same test one level down: a grain has 16 voxels along each edge, so its corners lie 8
    // diagonals from its centre.
    const float fReach = 8.0f * m_fDiagonal + m_fDiagonal;
    const TYAxisAlignedBox<float>& oBox = m_oLocalBox;
    CDensityField::CReadAccessor oRead(*m_poInput);
    CDensityField::CWriteAccessor oWrite(*m_poOutput);
    TDensity atOld[16], atNew[16], atValue[16];
    for (int gz = 0; gz < 16; ++gz)
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx)
            {
                if (m_bFailed.load(std::memory_order_relaxed))
                    return;
                const TY3Vector<float> vecGrain =
                    vecBrickOrigin + TY3Vector<float>(float(gx), float(gy), float(gz)) * (16.0f * s);
                if (fSquaredDistanceToBox(vecGrain + TY3Vector<float>(8 * s, 8 * s, 8 * s)) > fReach * fReach)
                    continue;
                for (int vz = 0; vz < 16; ++vz)
                    for (int vy = 0; vy < 16; ++vy)
                    {
                        bool bAny = false;
                        for (int vx = 0; vx < 16; ++vx)
                        {
                            atValue[vx] = 0;
                            const TY3Vector<float> p =
                                vecGrain + TY3Vector<float>(float(vx), float(vy), float(vz)) * s;
                            const float a = p.rDot(m_vecU), b = p.rDot(m_vecV), c = p.rDot(m_vecW);
                            // Skipped voxels keep the 0 set above, which the blend below takes as
                            // no change.
                            if (a < oBox.vecMin.x || a > oBox.vecMax.x || b < oBox.vecMin.y ||
                                b > oBox.vecMax.y || c < oBox.vecMin.z || c > oBox.vecMax.z)
                                continue;
                            // The whole part picks the map cell, the rest is the blend weight.
                            // floor keeps the weight from 0 up to 1 for negative positions too:
                            // -0.25 gives cell -1 and weight 0.75.
                            const float px = m_fVoxelsPerUnit * a - 0.5f, py = m_fVoxelsPerUnit * b - 0.5f;
                            const float fi = std::floor(px), fj = std::floor(py);
                            atValue[vx] = tVoxelValue(c, int(fi), int(fj), px - fi, py - fj);
                            bAny = bAny || atValue[vx] != 0;
                        }
                        if (!bAny)
                            continue;
                        const TY3IntVector<int> vecRow(vecFirstVoxel.x + 16 * gx,
                                                       vecFirstVoxel.y + 16 * gy + vy,
                                                       vecFirstVoxel.z + 16 * gz + vz);
                        oRead.GetRow(vecRow, 16, atOld);
                        bool bChanged = false;
                        for (int vx = 0; vx < 16; ++vx)
                        {
                            const TDensity t = atValue[vx];
                            // A union takes the greater density; otherwise the old one is capped
                            // at the complement of t. An old 50000 with t = 40000 stays 50000 in a
                            // union and becomes 25535 otherwise.
                            atNew[vx] = t == 0     ? atOld[vx]
                                        : bUnion() ? std::max(atOld[vx], t)
                                                   : std::min(atOld[vx], static_cast<TDensity>(65535 - t));
                            bChanged = bChanged || atNew[vx] != atOld[vx];
                        }
                        // The grid's write rule gives a constant grain memory only when the
                        // row changes it.
                        if (bChanged && !oWrite.bSetRow(vecRow, 16, atNew))
                        {
                            // Other jobs stop when they see the flag, and bRunBricks reports the
                            // failure once.
                            m_bFailed.store(true);
                            return;
                        }
                    }
            }
}

bool CMapSurfaceFilter::bAssign(const CCall& oCall, const std::shared_ptr<CDensityField>& poField)
{
    // Built from the original input instance, even when m_poInput is a repaired copy.
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poField, m_poInputInstance.get()));
    return true;
}

} // namespace Kv
