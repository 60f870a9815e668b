/*
 * Turns one four-cornered sub-cell of a surface into a point at the mean of its corners with a
 * cross-product normal, and files it in the cloud under the current surface number, with a copy in
 * that surface's edge list if it lies on a border.
 */
#include "LatticeInstance/ParametricSampler.h"

namespace Kv
{

void CParametricSampler::Emit(const SSurfacePoint& A, const SSurfacePoint& B, const SSurfacePoint& C,
                              const SSurfacePoint& D, ECallType eType)
{
    if (!A.bValid || !B.bValid || !C.bValid || !D.bValid)
        return;
    const TY3Vector<double> vecC(C.vecPosition);
    const TY3Vector<float> vecNormal((TY3Vector<double>(D.vecPosition) - vecC)
                                         .vecCross(TY3Vector<double>(A.vecPosition) - vecC)
                                         .vecNormalized());
    // A collapsed sub-cell, such as one with D equal to C, has no direction to offer and is
    // dropped.
    if (vecNormal.bIsZero())
        return;
    const TY3Vector<float> vecPosition =
        (A.vecPosition + B.vecPosition + C.vecPosition + D.vecPosition) / 4.0f;

    // Exact comparisons: the sub-cell touches the border of the unit square.
    if (eType == eCallTypeNextToInvalid || C.vecUV.x == 0.0f || C.vecUV.y == 0.0f || B.vecUV.x == 1.0f ||
        B.vecUV.y == 1.0f)
        m_aSurfaceExtras.back().lstEdgePoints.push_back({vecPosition, vecNormal});
    m_poCloud->m_aPoints.push_back({vecPosition, vecNormal, uint32_t(m_iSurfaceCount)});
}

} // namespace Kv
