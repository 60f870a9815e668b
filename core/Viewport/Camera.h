#pragma once

// The orbit camera of the 3D viewport: a pose is a target, a tilt about X, a turn about Z
// and a distance from the target. Setters either jump to the new pose or start a short
// transition that bAnimate advances; the matrices are caches recomputed on demand.
//
// It lies below the geometry layer because every drawable instance draws with it. A plain
// value class: no heap members, no lock; the caches are mutable so that drawing code that
// holds a const camera can bring them up to date.

#include "Math/Matrix44.h"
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
    void SetRotation(float fRotationX, float fRotationZ, bool bImmediate);
    void SetDistance(float fDistance, bool bImmediate);
    void SetTarget(const TY3Vector<float>& vecTarget, bool bImmediate);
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
    // false, with the camera unchanged, when one is missing or is no number.
    bool bReadXml(QXmlStreamReader& oReader);

    // Advances the running transitions; true when anything moved.
    bool bAnimate(float fSeconds);

    // View (world to camera) and world-to-clip matrices of the shown pose.
    void UpdateMatrices() const;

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
    mutable TY44Matrix<float> m_matProjection;
    mutable TY44Matrix<float> m_matView;
    mutable TY44Matrix<float> m_matWorldToClip;
    mutable bool m_bMatricesValid = false;
    // Pulls an orthographic view onto the nearest axis-aligned view while blending.
    bool m_bSnapWhileBlending = true;
    TY3Vector<float> m_vecSavedTarget{0, 0, 100};
    float m_fSavedDistance = 500;

private:
    void Commit(bool bImmediate);
    // The shown rotations, snapped towards whole quarter turns as the perspective fades.
    void SnappedAngles(float* pfRotationX, float* pfRotationZ) const;
};

} // namespace Kv
