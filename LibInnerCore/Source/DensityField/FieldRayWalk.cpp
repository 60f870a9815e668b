// Walks along rays through the field: the sampling shared by the surface search along a
// ray and the highest density along a ray.

#include "FieldRayWalk.h"

#include "Math/VectorGeometry.h"

#include <cfloat>
#include <cmath>

namespace Kv
{

CFieldRayWalk::CFieldRayWalk(const CDensityField& oField, const TYRay<float>& oRay,
                             const TYAxisAlignedBox<float>& oClip)
    : m_oField(oField), m_oBoundingBox(oField.oBoundingBox())
{
    const TY3Vector<float>& vecDir = oRay.vecDirection;
    const double dVpu = oField.oVoxelSize().m_fVoxelsPerUnit;
    if ((vecDir.x == 0 && vecDir.y == 0 && vecDir.z == 0) || !oClip.bIsValid() || m_oBoundingBox.bIsEmpty() ||
        dVpu <= 0)
        return;
    float fEnter = 0, fExit = 0;
    if (!bYRayBoxIntersection(oClip, oRay, &fEnter, &fExit, 0.0f, FLT_MAX))
        return;
    m_bStartsInside = fEnter < 0;
    TY3Vector<double> vecDirection;
    for (int a = 0; a < 3; ++a)
        vecDirection[a] = double(vecDir[a]) * dVpu;
    const double ax = std::fabs(vecDirection.x), ay = std::fabs(vecDirection.y),
                 az = std::fabs(vecDirection.z);
    m_iDominant = (az >= ay && az >= ax) ? 2 : (ay >= ax ? 1 : 0);
    m_iFirst = m_iDominant == 0 ? 1 : 0;
    m_iSecond = m_iDominant == 2 ? 1 : 2;
    // A walk from outside starts one step before the box (never behind the origin), so that
    // its first sample reads the layer outside: solid that fills the box's outer layer is
    // entered, not mistaken for a start inside the solid.
    const double dStart =
        m_bStartsInside ? 0.0 : std::max(double(fEnter) - 1.0 / std::fabs(vecDirection[m_iDominant]), 0.0);
    for (int a = 0; a < 3; ++a)
        m_vecStart[a] = double(oRay.vecOrigin[a]) * dVpu - 0.5 + dStart * vecDirection[a];
    const double dScale = std::fabs(vecDirection[m_iDominant]);
    m_vecStep = vecDirection / dScale;
    m_vecStep[m_iDominant] = vecDirection[m_iDominant] > 0 ? 1.0 : -1.0;
    // Each step moves one voxel along the dominant axis; past the clip box's extent plus a
    // margin the walk is beyond the field (this also ends walks of non-finite points).
    const double dExtent = double(oClip.vecMax[m_iDominant] - oClip.vecMin[m_iDominant]) * dVpu;
    const double dFromStart =
        std::fabs(m_vecStart[m_iDominant] - (double(oClip.vecMin[m_iDominant]) * dVpu - 0.5));
    if (!std::isfinite(dExtent) || !std::isfinite(dFromStart) || !std::isfinite(m_vecStep.x) ||
        !std::isfinite(m_vecStep.y) || !std::isfinite(m_vecStep.z))
        return;
    m_nStepLimit = int(std::min(dExtent + dFromStart + 8.0, 1e8));
    m_bValid = true;
}

void CFieldRayWalk::ReadSample(const TY3Vector<double>& vecPoint, TDensity atValues[4]) const
{
    TY3IntVector<int> vecVoxel(int(std::floor(vecPoint.x)), int(std::floor(vecPoint.y)),
                               int(std::floor(vecPoint.z)));
    const int f1 = vecVoxel[m_iFirst], f2 = vecVoxel[m_iSecond];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            vecVoxel[m_iFirst] = f1 + i;
            vecVoxel[m_iSecond] = f2 + j;
            atValues[i + 2 * j] = m_oField.tGetValueUnsafe(vecVoxel);
        }
}

TDensity CFieldRayWalk::tInterpolate(const TY3Vector<double>& vecPoint,
                                           const TDensity atValues[4], int iFirst, int iSecond)
{
    const uint64_t w1 = uint64_t((vecPoint[iFirst] - std::floor(vecPoint[iFirst])) * 65536.0);
    const uint64_t w2 = uint64_t((vecPoint[iSecond] - std::floor(vecPoint[iSecond])) * 65536.0);
    const uint64_t nUpper = uint64_t(atValues[3]) * w1 + uint64_t(atValues[2]) * (65536 - w1);
    const uint64_t nLower = uint64_t(atValues[1]) * w1 + uint64_t(atValues[0]) * (65536 - w1);
    return static_cast<TDensity>((nUpper * w2 + nLower * (65536 - w2)) >> 32);
}

bool CFieldRayWalk::bBeyondField(const TY3Vector<double>& vecPoint) const
{
    // Past the box on an axis towards which the walk moves (or along which it does not
    // move): the sample's voxels there (the layer on the dominant axis, two rows on the
    // others) lie wholly outside and later samples only farther.
    for (int a = 0; a < 3; ++a)
    {
        const int iLow = int(std::floor(vecPoint[a]));
        const int iHigh = a == m_iDominant ? iLow : iLow + 1;
        if (iHigh < m_oBoundingBox.vecMin[a] && m_vecStep[a] <= 0)
            return true;
        if (iLow >= m_oBoundingBox.vecMax[a] && m_vecStep[a] >= 0)
            return true;
    }
    return false;
}

TDensity CDensityField::tMaxValueAlongRay(const TYRay<float>& oRay) const
{
    const float s = m_oVoxelSize.m_fVoxelSize;
    const TYAxisAlignedBox<float> oGrown(TY3Vector<float>((float(m_oBoundingBox.vecMin.x) - 0.5f) * s,
                                                          (float(m_oBoundingBox.vecMin.y) - 0.5f) * s,
                                                          (float(m_oBoundingBox.vecMin.z) - 0.5f) * s),
                                         TY3Vector<float>((float(m_oBoundingBox.vecMax.x) + 0.5f) * s,
                                                          (float(m_oBoundingBox.vecMax.y) + 0.5f) * s,
                                                          (float(m_oBoundingBox.vecMax.z) + 0.5f) * s));
    const CFieldRayWalk oWalk(*this, oRay, oGrown);
    if (!oWalk.bValid())
        return 0;
    TDensity tMax = 0;
    TY3Vector<double> vecPoint = oWalk.vecStart();
    for (int i = 0; i <= oWalk.nStepLimit(); ++i)
    {
        if (i > 0 && oWalk.bBeyondField(vecPoint))
            break;
        TDensity at[4];
        oWalk.ReadSample(vecPoint, at);
        if (at[0] > tMax || at[1] > tMax || at[2] > tMax || at[3] > tMax)
        {
            tMax = std::max(tMax, oWalk.tInterpolate(vecPoint, at));
            if (tMax == 0xFFFF)
                break;
        }
        vecPoint += oWalk.vecStep();
    }
    return tMax;
}

} // namespace Kv
