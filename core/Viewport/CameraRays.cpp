// Screen points and world points of the camera: picking rays, projection to pixels and the
// drags that follow the pointer.

#include "Viewport/Camera.h"

#include <cmath>

namespace Kv
{

TYRay<float> CCamera::oScreenRay(float fX, float fY) const
{
    const float fNdcX = 2.0f * fX / float(m_nWidth - 1) - 1.0f;
    const float fNdcY = 1.0f - 2.0f * fY / float(m_nHeight - 1);
    const TY44Matrix<float>& mat = matClipToWorld();
    const TY3Vector<float> vecNear = mat * TY3Vector<float>(fNdcX, fNdcY, 0.0f);
    const TY3Vector<float> vecFar = mat * TY3Vector<float>(fNdcX, fNdcY, 1.0f);
    TYRay<float> oRay(vecNear, vecFar - vecNear);
    // In the orthographic look the eye sits far back; start before the clip-space middle so
    // that picking also finds what lies in front of it.
    if (m_fPerspectiveGoal < 1)
        oRay.vecOrigin = vecNear - oRay.vecDirection.vecNormalized() * m_fFarOffset;
    return oRay;
}

TY3Vector<float> CCamera::vecWorldToScreen(const TY3Vector<float>& vecPoint) const
{
    UpdateMatrices();
    const TY3Vector<float> c = m_matWorldToClip * vecPoint;
    return {float(m_nWidth - 1) * (c.x + 1) * 0.5f, float(m_nHeight - 1) * (c.y - 1) * -0.5f,
            m_fNearOffset + (m_fFarOffset - m_fNearOffset) * c.z};
}

TY3Vector<float> CCamera::vecDragOnPlane(const TY3Vector<float>& vecAnchor, const TY2IntVector<int>& vecA,
                                         const TY2IntVector<int>& vecB, bool bHorizontal) const
{
    const TY3Vector<float> n = vecGoalPlaneNormal();
    TY3Vector<float> avecHit[2];
    const TY2IntVector<int>* apvec[2] = {&vecA, &vecB};
    for (int i = 0; i < 2; ++i)
    {
        const TYRay<float> oRay = oScreenRay(float(apvec[i]->x), float(apvec[i]->y));
        const float fDen = oRay.vecDirection.rDot(n);
        if (std::fabs(fDen) < 1e-6f)
            return {0, 0, 0};
        avecHit[i] = oRay.vecOrigin + oRay.vecDirection * ((vecAnchor - oRay.vecOrigin).rDot(n) / fDen);
    }
    const TY3Vector<float> d = avecHit[1] - avecHit[0];
    if (!bHorizontal)
        return d;
    if (std::fabs(n.x) <= 1e-6f && std::fabs(n.y) <= 1e-6f)
        return {d.x, d.y, 0};
    return {d.x - n.x * d.z, d.y - n.y * d.z, 0};
}

float CCamera::fDragHeight(float fHeight, const TY2IntVector<int>& vecA, const TY2IntVector<int>& vecB) const
{
    const TYRay<float> oA = oScreenRay(float(vecA.x), float(vecA.y));
    const TYRay<float> oB = oScreenRay(float(vecB.x), float(vecB.y));
    const float tA = (fHeight - oA.vecOrigin.z) / oA.vecDirection.z;
    return oB.vecOrigin.z + tA * oB.vecDirection.z - fHeight;
}

} // namespace Kv
