/*
 * Moves an orbit camera between poses and derives its eye frame and matrices. Setters write the
 * goal pose and call Commit, which either copies it to the shown pose or restarts a transition;
 * bAnimate then blends from the start pose to the goal and stores the result as the shown pose.
 * The perspective amount runs through the same scheme with its own progress value. Eye frame,
 * matrices and inverse are built from the shown state on demand, each behind its own valid flag.
 */
#include "Viewport/Camera.h"

#include "Math/Easing.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

constexpr float fPi = 3.14159265358979f;
constexpr unsigned int nEaseInOutCubic = 9;

float fRadians(float fDegrees)
{
    return fDegrees * fPi / 180.0f;
}

} // namespace

void CCamera::SetViewport(unsigned int nWidth, unsigned int nHeight, float fFieldOfView, float fNearOffset,
                          float fFarOffset)
{
    // At least 2, because oScreenRay divides by the size minus one.
    m_nWidth = std::max(nWidth, 2u);
    m_nHeight = std::max(nHeight, 2u);
    m_fFieldOfView = fFieldOfView;
    m_fNearOffset = fNearOffset;
    m_fFarOffset = fFarOffset;
    InvalidateCaches();
}

void CCamera::InvalidateCaches()
{
    m_bEyeFrameValid = false;
    m_bMatricesValid = false;
    m_bClipToWorldValid = false;
}

void CCamera::Orbit(int iDx, int iDy)
{
    if (iDx == 0 && iDy == 0)
        return;
    // Works from the goal, so quick successive drags add up. A tilt of -45 dragged by 100 pixels
    // would reach 5 and is held at 0.
    const float fX = std::clamp(m_oGoal.rotationX + 0.5f * float(iDy), -180.0f, 0.0f);
    // fmod keeps the sign of its first argument: -135 dragged by -500 pixels gives -385, which
    // becomes -25.
    const float fZ = std::fmod(m_oGoal.rotationZ + 0.5f * float(iDx), 360.0f);
    if (fX == m_oGoal.rotationX && fZ == m_oGoal.rotationZ)
        return;
    m_oGoal.rotationX = fX;
    m_oGoal.rotationZ = fZ;
    Commit(true);
}

// Casts a ray through the pixel that lies opposite the drag from the viewport centre and makes its
// hit on the target plane the new target. After a drag of 10 pixels to the right, the point that
// was 10 pixels left of the centre becomes the target, so the scene moves right.
void CCamera::Pan(int iDx, int iDy)
{
    const TYRay<float> oRay =
        oScreenRay(float(m_nWidth) * 0.5f - float(iDx), float(m_nHeight) * 0.5f - float(iDy));
    const TY3Vector<float> n = vecGoalPlaneNormal();
    const float fDen = n.rDot(oRay.vecDirection);
    // A ray almost parallel to the plane has no usable hit, and the division below would blow up.
    if (std::fabs(fDen) < 1e-6f)
        return;
    const TY3Vector<float> vecHit =
        oRay.vecOrigin + oRay.vecDirection * ((m_oGoal.target - oRay.vecOrigin).rDot(n) / fDen);
    // This is a squared length, so moves shorter than 0.001 units are ignored.
    if ((vecHit - m_oGoal.target).rLengthSqr() < 1e-6f)
        return;
    m_oGoal.target = vecHit;
    Commit(true);
}

void CCamera::ResetRotation(bool bImmediate)
{
    if (m_oGoal.rotationX == -45.0f && m_oGoal.rotationZ == -135.0f)
        return;
    m_oGoal.rotationX = -45.0f;
    m_oGoal.rotationZ = -135.0f;
    Commit(bImmediate);
}

void CCamera::SetRotation(float fRotationX, float fRotationZ, bool bImmediate)
{
    // Compares with the goal rather than the shown pose, so repeating the same request during a
    // transition does not restart it.
    if (fRotationX == m_oGoal.rotationX && fRotationZ == m_oGoal.rotationZ)
        return;
    m_oGoal.rotationX = fRotationX;
    m_oGoal.rotationZ = fRotationZ;
    Commit(bImmediate);
}

void CCamera::SetDistance(float fDistance, bool bImmediate)
{
    if (fDistance == m_oGoal.distance)
        return;
    m_oGoal.distance = fDistance;
    Commit(bImmediate);
}

void CCamera::SetTarget(const TY3Vector<float>& vecTarget, bool bImmediate)
{
    if ((vecTarget - m_oGoal.target).rLengthSqr() < 1e-6f)
        return;
    m_oGoal.target = vecTarget;
    Commit(bImmediate);
}

void CCamera::Zoom(float fSteps)
{
    if (std::fabs(fSteps) <= 1e-6f)
        return;
    // Two steps take a distance of 100 to 81. The far offset is applied last, so it wins should it
    // ever be below 1.
    const float fDistance = std::min(std::max(m_oGoal.distance * std::pow(0.9f, fSteps), 1.0f), m_fFarOffset);
    if (fDistance == m_oGoal.distance)
        return;
    m_oGoal.distance = fDistance;
    Commit(true);
}

void CCamera::SetPerspective(bool bPerspective, bool bImmediate)
{
    const float fGoal = bPerspective ? 1.0f : 0.0f;
    if (fGoal == m_fPerspectiveGoal)
        return;
    m_fPerspectiveGoal = fGoal;
    if (bImmediate)
    {
        m_fPerspectiveStart = m_fPerspectiveShown = fGoal;
        m_fPerspectiveProgress = 1;
        m_bMatricesValid = false;
        m_bClipToWorldValid = false;
    }
    else
    {
        // Starts from the amount now on screen, so that reversing a blend halfway causes no jump.
        m_fPerspectiveStart = m_fPerspectiveShown;
        m_fPerspectiveProgress = 0;
    }
}

// A progress of 1 means that no transition is running. The animated branch starts from the shown
// pose, so a new goal set in mid-transition continues from what is visible; the caches stay valid
// there because the shown pose changes only when bAnimate runs.
void CCamera::Commit(bool bImmediate)
{
    if (bImmediate)
    {
        m_oStart = m_oShown = m_oGoal;
        m_fPoseProgress = 1;
        InvalidateCaches();
    }
    else
    {
        m_oStart = m_oShown;
        m_fPoseProgress = 0;
    }
}

bool CCamera::bAnimate(float fSeconds)
{
    const FYEasing fnEase = fnYEasing(nEaseInOutCubic);
    bool bMoved = false;
    if (m_fPoseProgress < 1)
    {
        bMoved = true;
        // Progress grows by 3 per second, so a transition lasts a third of a second; a frame of
        // 0.1 s adds 0.3.
        m_fPoseProgress += 3 * fSeconds;
        if (m_fPoseProgress >= 1)
        {
            m_fPoseProgress = 1;
            // Copies the goal instead of blending at 1, so that the final pose is exact.
            m_oShown = m_oStart = m_oGoal;
        }
        else
        {
            const float e = fnEase(m_fPoseProgress);
            auto fBlend = [e](float a, float b) { return (1 - e) * a + e * b; };
            for (int i = 0; i < 3; ++i)
                m_oShown.target[i] = fBlend(m_oStart.target[i], m_oGoal.target[i]);
            m_oShown.rotationX = fBlend(m_oStart.rotationX, m_oGoal.rotationX);
            m_oShown.rotationZ = fBlend(m_oStart.rotationZ, m_oGoal.rotationZ);
            m_oShown.distance = fBlend(m_oStart.distance, m_oGoal.distance);
        }
    }
    if (m_fPerspectiveProgress < 1)
    {
        bMoved = true;
        m_fPerspectiveProgress += 3 * fSeconds;
        if (m_fPerspectiveProgress >= 1)
        {
            m_fPerspectiveProgress = 1;
            m_fPerspectiveShown = m_fPerspectiveStart = m_fPerspectiveGoal;
        }
        else
        {
            const float e = fnEase(m_fPerspectiveProgress);
            m_fPerspectiveShown = (1 - e) * m_fPerspectiveStart + e * m_fPerspectiveGoal;
        }
    }
    if (bMoved)
        InvalidateCaches();
    return bMoved;
}

void CCamera::SnappedAngles(float* pfRotationX, float* pfRotationZ) const
{
    float fX = m_oShown.rotationX, fZ = m_oShown.rotationZ;
    const float p = m_fPerspectiveShown;
    if (m_bSnapWhileBlending && p < 1)
    {
        // Moves the angle towards the nearest multiple of 90 by the share of perspective that is
        // gone. For -50 the nearest is -90: at p = 0.5 the result is -70, at p = 0 it is -90.
        // Halves round away from zero, so -45 also goes to -90.
        auto fSnap = [p](float a) { return a + (std::round(a / 90.0f) * 90.0f - a) * (1 - p); };
        fX = fSnap(fX);
        fZ = fSnap(fZ);
    }
    *pfRotationX = fX;
    *pfRotationZ = fZ;
}

void CCamera::UpdateEyeFrame() const
{
    if (m_bEyeFrameValid)
        return;
    m_bEyeFrameValid = true;
    float fRotationX, fRotationZ;
    SnappedAngles(&fRotationX, &fRotationZ);
    const float rx = fRadians(fRotationX), rz = fRadians(fRotationZ);
    const TY3Vector<float>& t = m_oShown.target;
    // Spherical coordinates around the target: both angles at 0 put the eye straight above it,
    // while a tilt of -90 with no turn puts it along negative Y.
    m_vecEye = t + TY3Vector<float>(std::sin(rz) * std::sin(rx), std::cos(rz) * std::sin(rx), std::cos(rx)) *
                       m_oShown.distance;
    const TY3Vector<float> f = (m_vecEye - t).vecNormalized();
    // The cross product needs a helper axis that is not parallel to the view direction, so Y
    // replaces X when the camera looks along X.
    const TY3Vector<float> h = std::fabs(f.x) > 0.999999f ? TY3Vector<float>::vecYAxis() : TY3Vector<float>::vecXAxis();
    m_vecSide = f.vecCross(h).vecNormalized();
    m_vecUp = m_vecSide.vecCross(f).vecNormalized();
}

// Uses the same direction formula as the eye position but with the goal angles, unsnapped. The
// result has unit length by construction.
TY3Vector<float> CCamera::vecGoalPlaneNormal() const
{
    const float rx = fRadians(m_oGoal.rotationX), rz = fRadians(m_oGoal.rotationZ);
    return {std::sin(rx) * std::sin(rz), std::sin(rx) * std::cos(rz), std::cos(rx)};
}

const TY44Matrix<float>& CCamera::matClipToWorld() const
{
    if (!m_bClipToWorldValid || !m_bMatricesValid)
    {
        // Must come first, since the inverse is taken from m_matWorldToClip; it returns at once
        // when the matrices are current.
        UpdateMatrices();
        m_matClipToWorldCache = m_matWorldToClip.matInverted();
        m_bClipToWorldValid = true;
    }
    return m_matClipToWorldCache;
}

void CCamera::UpdateMatrices() const
{
    if (m_bMatricesValid)
        return;
    const float p = m_fPerspectiveShown;
    // The orthographic look is a perspective view with an angle of 0.1 degrees, because a true
    // zero would break the cotangent below.
    const float fAngle = std::max(m_fFieldOfView * p, 0.1f);
    float D = m_oShown.distance;
    // Moves the camera back as the angle narrows so that the target keeps its size on screen. With
    // a field of view of 45 and a distance of 500, the 0.1 degree view stands about 237,000 units
    // away.
    if (p < 1 && std::sin(fRadians(fAngle) / 2) > 1e-6f)
        D = D * std::tan(fRadians(m_fFieldOfView) / 2) / std::tan(fRadians(fAngle) / 2);
    const float fFar = D + m_fFarOffset;
    // Both planes are offsets around the target, and the near one must stay in front of the eye:
    // distance 100 with offset -200 would give -100 and becomes 0.01.
    const float fNear = std::max(D + m_fNearOffset, 0.01f);
    const float fAspect = float(m_nWidth) / float(m_nHeight);

    m_matProjection = TY44Matrix<float>();
    // Guards the divisions below; when it fails, the projection keeps its default value.
    if (std::fabs(fFar - fNear) >= 1e-6f && std::fabs(fAspect) > 1e-6f && std::fabs(fAngle) > 1e-6f)
    {
        const float fHalf = fRadians(fAngle) / 2;
        const float f = std::sin(fHalf) > 1e-6f ? std::cos(fHalf) / std::sin(fHalf) : 0.0f;
        TY44Matrix<float> matPerspective;
        for (float& t : matPerspective.m)
            t = 0;
        // Elements are stored by column. Index 11 copies the negated view depth into w, which
        // makes the later divide shrink distant things.
        matPerspective.m[0] = f / fAspect;
        matPerspective.m[5] = f;
        matPerspective.m[10] = -(fFar + fNear) / (fFar - fNear);
        matPerspective.m[11] = -1;
        matPerspective.m[14] = -2 * fNear * fFar / (fFar - fNear);
        matPerspective.iKind = TY44Matrix<float>::nKindGeneral;
        m_matProjection = m_matProjection * matPerspective;
    }

    float fRotationX, fRotationZ;
    SnappedAngles(&fRotationX, &fRotationZ);
    m_matView = TY44Matrix<float>();
    // The calls read outermost first: a world point is moved relative to the target, turned about
    // Z, tilted about X and finally pushed D away from the eye.
    m_matView.Translate({0, 0, -D});
    m_matView.Rotate(fRotationX, TY3Vector<float>::vecXAxis());
    m_matView.Rotate(fRotationZ, TY3Vector<float>::vecZAxis());
    m_matView.Translate(-m_oShown.target);
    m_matWorldToClip = m_matProjection * m_matView;
    m_bMatricesValid = true;
}

} // namespace Kv
