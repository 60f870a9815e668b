#pragma once

// The orbit camera of the 3D viewport: a pose is a target, a tilt about X, a turn about Z
// and a distance from the target. Setters either jump to the new pose or start a short
// transition that bAnimate advances; the matrices are caches recomputed on demand.
//
// It lies below the geometry layer because every drawable instance draws with it. A plain
// value class: no heap members, no lock; the caches are mutable so that drawing code that
// holds a const camera can bring them up to date.

#include "Math/IntVector2.h"
#include "Math/Matrix44.h"
#include "Math/Ray.h"
#include "Math/Vector3.h"

#include <cstdint>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Kv
{

struct SCameraPose
{
    TY3Vector<float> target{0, 0, 100};
    // Degrees: 0 looks straight down the Z axis, -90 horizontally, -180 from below.
    float rotationX = -45;
    float rotationZ = -135;
    float distance = 500;
};

class CCamera
{
public:
    CCamera() = default;

    // Width and height are raised to 2 when smaller.
    void SetViewport(unsigned int nWidth, unsigned int nHeight, float fFieldOfView, float fNearOffset,
                     float fFarOffset);
    // Turns by half a degree per pixel: dy tilts (clamped to [-180, 0]), dx turns about Z
    // (kept in (-360, 360)). Immediate.
    void Orbit(int iDx, int iDy);
    // Moves the target so that the scene follows the pointer on the plane through the target
    // facing the camera. Immediate.
    void Pan(int iDx, int iDy);
    // Back to the rotations -45 and -135.
    void ResetRotation(bool bImmediate);
    void SetRotation(float fRotationX, float fRotationZ, bool bImmediate);
    void SetDistance(float fDistance, bool bImmediate);
    void SetTarget(const TY3Vector<float>& vecTarget, bool bImmediate);
    // Distance times 0.9^steps, kept in [1, far offset]; positive steps move closer. Immediate.
    void Zoom(float fSteps);
    // Perspective (1) or the narrow-angle orthographic look (0); animated changes blend.
    void SetPerspective(bool bPerspective, bool bImmediate);
    // The pose a reset of the view returns to (the project sets them from the print
    // volume); kept apart from the shown and goal poses.
    void SetSavedDefaultTarget(const TY3Vector<float>& vecTarget) { m_vecSavedTarget = vecTarget; }
    void SetSavedDefaultDistance(float fDistance) { m_fSavedDistance = fDistance; }
    const TY3Vector<float>& vecSavedDefaultTarget() const { return m_vecSavedTarget; }
    float fSavedDefaultDistance() const { return m_fSavedDistance; }

    // The goal pose as the empty element "Camera" with "target" ("%g,%g,%g"), "rotationX",
    // "rotationZ" and "distance" (%g).
    void WriteXml(QXmlStreamWriter& oWriter) const;
    // Reads those four attributes of the element the reader is on and jumps to that pose;
    // false, with the camera unchanged, when one is missing or is no number. The reader is
    // left after the element's end either way.
    bool bReadXml(QXmlStreamReader& oReader);

    // Advances the running transitions; true when anything moved.
    bool bAnimate(float fSeconds);

    // Eye position and the side and up axes of the shown pose (m_vecEye, m_vecSide, m_vecUp).
    void UpdateEyeFrame() const;
    // View (world to camera) and world-to-clip matrices of the shown pose.
    void UpdateMatrices() const;
    const TY44Matrix<float>& matClipToWorld() const;

    // The world ray through a pixel (centres at integer coordinates, y downwards); the
    // direction runs from the near to the far plane and is not normalised.
    TYRay<float> oScreenRay(float fX, float fY) const;
    // Pixel x and y (y downwards) and the depth between the near and far offsets.
    TY3Vector<float> vecWorldToScreen(const TY3Vector<float>& vecPoint) const;
    // The move that keeps a point on the plane through the anchor facing the camera under
    // the pointer from A to B; horizontal keeps it at its height. Zero when a ray runs
    // along the plane.
    TY3Vector<float> vecDragOnPlane(const TY3Vector<float>& vecAnchor, const TY2IntVector<int>& vecA,
                                    const TY2IntVector<int>& vecB, bool bHorizontal) const;
    // The height change of a point at the given height dragged from A to B.
    float fDragHeight(float fHeight, const TY2IntVector<int>& vecA, const TY2IntVector<int>& vecB) const;

    uint32_t m_nWidth = 2;
    uint32_t m_nHeight = 2;
    float m_fFieldOfView = 45;
    float m_fNearOffset = -200;
    float m_fFarOffset = 200;
    SCameraPose m_oGoal;
    SCameraPose m_oStart;
    SCameraPose m_oShown;
    float m_fPoseProgress = 1;
    float m_fPerspectiveGoal = 1;
    float m_fPerspectiveStart = 1;
    float m_fPerspectiveShown = 1;
    float m_fPerspectiveProgress = 1;
    mutable bool m_bEyeFrameValid = false;
    mutable TY3Vector<float> m_vecEye;
    mutable TY3Vector<float> m_vecSide;
    mutable TY3Vector<float> m_vecUp;
    mutable TY44Matrix<float> m_matProjection;
    mutable TY44Matrix<float> m_matView;
    mutable TY44Matrix<float> m_matWorldToClip;
    mutable TY44Matrix<float> m_matClipToWorldCache;
    mutable bool m_bMatricesValid = false;
    mutable bool m_bClipToWorldValid = false;
    // Pulls an orthographic view onto the nearest axis-aligned view while blending.
    bool m_bSnapWhileBlending = true;
    TY3Vector<float> m_vecSavedTarget{0, 0, 100};
    float m_fSavedDistance = 500;

private:
    void Commit(bool bImmediate);
    void InvalidateCaches();
    // Normal of the plane facing the camera, from the goal rotations (towards the eye).
    TY3Vector<float> vecGoalPlaneNormal() const;
    // The shown rotations, snapped towards whole quarter turns as the perspective fades.
    void SnappedAngles(float* pfRotationX, float* pfRotationZ) const;
};

} // namespace Kv
