/*
 * Builds the matrix that takes world positions into the pattern's local frame, and rebuilds it
 * only after a setter has run. Both setters store their values and clear the validity flag; the
 * next read composes the offsets and the three rotations, caches the result and sets the flag
 * again. The setters write without taking the lock, so they have to be done before threads start
 * reading.
 */
#include "Patterns/ImplicitPatternAccurate.h"

namespace Kv
{

using CLocalOrientation = CImplicitPatternAccurate::CImplicitPatternAccurateLocalOrientation;

CLocalOrientation::CImplicitPatternAccurateLocalOrientation(const TYAxisAlignedBox<float>& oBox)
    : m_oBox(oBox)
{
}

void CLocalOrientation::SetCoordinateSystem(ECoordinateSystem eSystem)
{
    m_eSystem = eSystem;
    m_bCacheValid.store(false, std::memory_order_release);
}

void CLocalOrientation::SetOrientation(const TY3Vector<float>& vecAngles, const TY3Vector<float>& vecOrigin,
                                       bool bMoveToDefaultOrigin)
{
    m_vecAngles = vecAngles;
    m_oOrigin = vecOrigin;
    m_bMoveToDefaultOrigin = bMoveToDefaultOrigin;
    m_bCacheValid.store(false, std::memory_order_release);
}

TY3Vector<float> CLocalOrientation::vecGetDefaultOrigin() const
{
    if (m_eSystem == ECoordinateSystem::Cylindrical || m_eSystem == ECoordinateSystem::Spherical)
        return (m_oBox.vecMin + m_oBox.vecMax) * 0.5f;
    return m_oBox.vecMin;
}

TY44Matrix<float> CLocalOrientation::matGetLocalOrientation() const
{
    if (m_bCacheValid.load(std::memory_order_acquire))
        return m_matCached;
    std::lock_guard oGuard(m_oLock);
    // Another thread may have built the matrix while this one waited for the lock, so the flag is
    // checked again.
    if (m_bCacheValid.load(std::memory_order_acquire))
        return m_matCached;
    TY44Matrix<float> m;
    // No origin is set until SetOrientation runs; until then the default origin alone moves the
    // frame.
    if (m_oOrigin)
    {
        m.m[12] = -m_oOrigin->x;
        m.m[13] = -m_oOrigin->y;
        m.m[14] = -m_oOrigin->z;
        m.iKind |= TY44Matrix<float>::nKindTranslation;
    }
    if (m_bMoveToDefaultOrigin)
        m.Translate(-vecGetDefaultOrigin());
    // Each axis read from the matrix as it stands: the rotations compose about the axes
    // the earlier ones left.
    m.Rotate(m_vecAngles.x, -TY3Vector<float>(m.m[0], m.m[4], m.m[8]));
    m.Rotate(m_vecAngles.y, -TY3Vector<float>(m.m[1], m.m[5], m.m[9]));
    m.Rotate(m_vecAngles.z, -TY3Vector<float>(m.m[2], m.m[6], m.m[10]));
    m.Optimize();
    m_matCached = m;
    m_bCacheValid.store(true, std::memory_order_release);
    return m;
}

} // namespace Kv
