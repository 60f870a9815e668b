// The display's camera and view operations: orbiting, panning, zooming, the pose setters,
// viewing along a direction, framing the project, fitting the projection to the element and
// the print volume, and the density field of the voxel view.
//
// The camera is the project's (a value copied out and back under the project's lock). The
// operations run on the GUI thread; called elsewhere (an app's thread) they queue themselves
// there, so the camera and the display members have one writer and GL objects are dropped
// with the context current.

#include "DensityField/DensityField.h"
#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/LogFile.h"
#include "VolumeTexture/3DTexture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

constexpr float fDegrees = 57.29577951308232f;

// Reads, edits and writes back in separate steps, so a camera set by another thread in between
// would be overwritten; the callers therefore move to the GUI thread first. The edit runs before
// this returns, so it may capture locals by reference.
template <typename F> void EditCamera(IProjectView& oProject, F&& fnEdit)
{
    CCamera oCamera = oProject.oCamera();
    fnEdit(oCamera);
    oProject.SetCamera(oCamera);
}

TY3Vector<float> vecPrintVolumeOrDefault(const IProjectView& oProject)
{
    const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter();
    return poPrinter ? poPrinter->m_vecPrintVolume : TY3Vector<float>(200, 200, 200);
}

// sqrt(2 (X² + Y² + Z²)) of the print volume: the far plane and the largest distance.
float fFarValue(const IProjectView& oProject)
{
    // For the default volume of 200 on each side: sqrt(2 * 120000), about 490.
    const TY3Vector<float> v = vecPrintVolumeOrDefault(oProject);
    return std::sqrt(2.0f * v.rLengthSqr());
}

// The distance that frames a box, within [1, far value].
float fFramingDistance(const TYAxisAlignedBox<float>& oBox, float fFar)
{
    // A box of 10 on each side gives sqrt(600), about 24.5; one of 0.1 gives about 0.24 and is
    // raised to 1, so the camera never sits on its target.
    const float f = std::sqrt(2.0f * oBox.vecSize().rLengthSqr());
    return std::min(std::max(f, 1.0f), fFar);
}

// Angle between two vectors in degrees; 0 when either is zero.
float fDegreesBetween(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    const float fLength = std::sqrt(a.rLengthSqr() * b.rLengthSqr());
    if (fLength <= 0)
        return 0;
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN. The result
    // has no sign and lies between 0 and 180.
    return std::acos(std::clamp(a.rDot(b) / fLength, -1.0f, 1.0f)) * fDegrees;
}

} // namespace

// Returns true when the work was queued, and the caller must then return at once. False means
// carry on here: this is the GUI thread already, or there is no application object. The queued
// function calls the same operation again, which then gets false and does the work.
bool CProjectDisplay::bPostToGUIThread(std::function<void(CProjectDisplay&)> fn)
{
    QCoreApplication* poApp = QCoreApplication::instance();
    if (!poApp || QThread::currentThread() == poApp->thread())
        return false;
    // A weak pointer, so a queued call neither keeps the display alive nor runs on one that is
    // gone; it is dropped then.
    const std::weak_ptr<CProjectDisplay> pxSelf = m_pxSelf;
    QMetaObject::invokeMethod(
        poApp,
        [pxSelf, fn = std::move(fn)]
        {
            if (const std::shared_ptr<CProjectDisplay> px = pxSelf.lock())
                fn(*px);
        },
        Qt::QueuedConnection);
    return true;
}

void CProjectDisplay::Orbit(int iDx, int iDy)
{
    if (bPostToGUIThread([iDx, iDy](CProjectDisplay& o) { o.Orbit(iDx, iDy); }))
        return;
    // Tested on the GUI thread, so a lock queued before this call already counts. Of the
    // operations here only Orbit heeds it; the pose setters still turn the camera.
    if (m_bCameraRotationLocked)
        return;
    EditCamera(oProjectView(),
               [&](CCamera& o)
               {
                   o.Orbit(iDx, iDy);
                   // Without this condition a turn would bring perspective back after
                   // SetPerspective(false).
                   if (m_bPerspective)
                       o.SetPerspective(bPerspectiveAt(o.m_oGoal.rotationX), false);
               });
    // The axes view turns by the same deltas to stay aligned with the project camera. It is looked
    // up by path on each call and may be absent.
    if (auto* po = dynamic_cast<CCoordinateSystem*>(
            poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr))
        po->Orbit(iDx, iDy);
    Invalidate();
}

void CProjectDisplay::Pan(int iDx, int iDy)
{
    if (bPostToGUIThread([iDx, iDy](CProjectDisplay& o) { o.Pan(iDx, iDy); }))
        return;
    EditCamera(oProjectView(), [&](CCamera& o) { o.Pan(iDx, iDy); });
    Invalidate();
}

void CProjectDisplay::LockCameraRotation()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.LockCameraRotation(); }))
        return;
    m_bCameraRotationLocked = true;
    YLogFile::poGlobal()->Log("Info", "Camera rotation locked");
}

void CProjectDisplay::UnlockCameraRotation()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.UnlockCameraRotation(); }))
        return;
    m_bCameraRotationLocked = false;
    YLogFile::poGlobal()->Log("Info", "Camera rotation unlocked");
}

void CProjectDisplay::ResetCameraDistance()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.ResetCameraDistance(); }))
        return;
    oProjectView().ResetCameraDistance();
    Invalidate();
}

void CProjectDisplay::ResetCameraRotation()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.ResetCameraRotation(); }))
        return;
    float fX = 0, fZ = 0;
    EditCamera(oProjectView(),
               [&](CCamera& o)
               {
                   o.ResetRotation(true);
                   // The angles are known only after the reset, so they are read inside the edit
                   // and handed to the axes view afterwards.
                   fX = o.m_oGoal.rotationX;
                   fZ = o.m_oGoal.rotationZ;
               });
    if (auto* po = dynamic_cast<CCoordinateSystem*>(
            poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr))
        po->SetRotation(fX, fZ);
    Invalidate();
}

void CProjectDisplay::SetCameraDistance(float fDistance)
{
    if (bPostToGUIThread([fDistance](CProjectDisplay& o) { o.SetCameraDistance(fDistance); }))
        return;
    EditCamera(oProjectView(), [&](CCamera& o) { o.SetDistance(fDistance, true); });
    Invalidate();
}

void CProjectDisplay::SetCameraRotation(float fRotationX, float fRotationZ)
{
    if (bPostToGUIThread([=](CProjectDisplay& o) { o.SetCameraRotation(fRotationX, fRotationZ); }))
        return;
    EditCamera(oProjectView(), [&](CCamera& o) { o.SetRotation(fRotationX, fRotationZ, true); });
    if (auto* po = dynamic_cast<CCoordinateSystem*>(
            poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr))
        po->SetRotation(fRotationX, fRotationZ);
    Invalidate();
}

void CProjectDisplay::SetCameraTarget(const TY3Vector<float>& vecTarget)
{
    // The vector is captured by value, because the caller's reference may be gone when the queued
    // call runs.
    if (bPostToGUIThread([vecTarget](CProjectDisplay& o) { o.SetCameraTarget(vecTarget); }))
        return;
    EditCamera(oProjectView(), [&](CCamera& o) { o.SetTarget(vecTarget, false); });
    Invalidate();
}

void CProjectDisplay::SetPerspective(bool bPerspective)
{
    if (bPostToGUIThread([bPerspective](CProjectDisplay& o) { o.SetPerspective(bPerspective); }))
        return;
    // Remembered beside the camera because Orbit consults it before choosing between perspective
    // and orthographic.
    m_bPerspective = bPerspective;
    EditCamera(oProjectView(),
               [&](CCamera& o)
               {
                   o.m_bSnapWhileBlending = bPerspective;
                   o.SetPerspective(bPerspective, bPerspective);
               });
    Invalidate();
}

void CProjectDisplay::SetViewingPlane(const TY3Vector<float>& vecDirection)
{
    if (bPostToGUIThread([vecDirection](CProjectDisplay& o) { o.SetViewingPlane(vecDirection); }))
        return;
    // The tilt is the negated angle to +Z: +Z gives 0, a horizontal direction -90 and -Z gives
    // -180. A zero vector also gives 0 and is treated like +Z.
    const float a = -fDegreesBetween(vecDirection, TY3Vector<float>::vecZAxis());
    float b = 0;
    EditCamera(oProjectView(),
               [&](CCamera& o)
               {
                   const float fCurrentZ = o.m_oGoal.rotationZ;
                   // Close to the vertical the horizontal part is too small to give a heading, so
                   // the current one is kept, rounded to a quarter turn: 130 becomes 90, 140
                   // becomes 180.
                   if (std::fabs(a) < 5.0f || std::fabs(-180.0f - a) < 5.0f)
                       b = std::round(fCurrentZ / 90.0f) * 90.0f;
                   else
                   {
                       const TY3Vector<float> p(vecDirection.x, vecDirection.y, 0);
                       // The heading counts from -Y. The angle has no sign, so directions with
                       // positive x are mirrored: -X gives 90 and +X gives 360 - 90 = 270.
                       b = fDegreesBetween(p, TY3Vector<float>(0, -1, 0));
                       if (vecDirection.x > 0)
                           b = 360.0f - b;
                       // Keeps the sign of the current rotation and with it a short way round:
                       // from -80 to +X the goal is -90, a turn of 10 degrees and not of 350.
                       if (fCurrentZ < 0)
                           b -= 360.0f;
                   }
                   o.SetRotation(a, b, false);
                   o.SetPerspective(bPerspectiveAt(a), false);
               });
    if (auto* po = dynamic_cast<CCoordinateSystem*>(
            poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr))
        po->SetRotation(a, b);
    Invalidate();
}

void CProjectDisplay::FitProjection()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.FitProjection(); }))
        return;
    const float d = fFarValue(oProjectView());
    const TYElementRect& r = oRect();
    // At least 2 by 2, so an element without a size yet gives no empty viewport, and a negative
    // size cannot wrap in the unsigned cast.
    const unsigned nWidth = unsigned(std::max(2, iYRectWidth(r)));
    const unsigned nHeight = unsigned(std::max(2, iYRectHeight(r)));
    EditCamera(oProjectView(), [&](CCamera& o) { o.SetViewport(nWidth, nHeight, 45.0f, -d, d); });
}

void CProjectDisplay::OnRectChanged(bool /*bChanged*/)
{
    FitProjection();
    Invalidate();
}

// Chooses what to frame in this order: a pending focus instance, then the union of the preview
// objects and the first density field of the main result, and with neither the print volume.
void CProjectDisplay::RecenterCamera()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.RecenterCamera(); }))
        return;
    if (!m_bAutoRecenterCamera)
        FitProjection();
    IProjectView& oProject = oProjectView();
    if (m_pxPendingFocusInstance)
    {
        // The request is used up here, so the next call without a new one drops the focus and
        // frames the whole project.
        m_pxFocusInstance = std::move(m_pxPendingFocusInstance);
        m_pxPendingFocusInstance.reset();
        // The target is the centre of the post box, while the other box contributes only its size,
        // through the framing distance.
        const TY3Vector<float> vecTarget = m_pxFocusInstance->oPostBiasedBBox().vecCenter();
        const TYAxisAlignedBox<float> oBox = m_pxFocusInstance->oBiasedBBox();
        EditCamera(oProjectView(),
                   [&](CCamera& o)
                   {
                       o.SetTarget(vecTarget, false);
                       o.SetDistance(fFramingDistance(oBox, o.m_fFarOffset), false);
                   });
        return;
    }
    m_pxFocusInstance.reset();
    TYAxisAlignedBox<float> U;
    {
        // Each access object lives in its own block, so the previews are released before the main
        // result is accessed.
        const auto poAccess = oProject.poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
            if (po)
                U.Include(po->oBiasedBBox());
    }
    {
        const auto poResult = oProject.poAccessMainResult();
        if (poResult->poMainResult())
            if (const std::shared_ptr<CDensityField> poField =
                    poNthDensityField(*poResult->poMainResult(), 0))
                U.Include(poField->oBoundingBoxInUnits());
    }
    // Nothing was included: look at the middle of the volume's height from the far distance, for
    // the default volume at z = 100.
    if (!U.bIsValid())
    {
        const float fHeight = vecPrintVolumeOrDefault(oProjectView()).z;
        EditCamera(oProjectView(),
                   [&](CCamera& o)
                   {
                       o.SetTarget({0, 0, fHeight / 2}, false);
                       o.SetDistance(o.m_fFarOffset, false);
                   });
        return;
    }
    EditCamera(oProjectView(),
               [&](CCamera& o)
               {
                   // Only the height follows the content; x and y stay on the plate's centre axis
                   // even when the objects stand to one side. A union from z 0 to 50 gives a
                   // target at z = 25.
                   o.SetTarget({0, 0, (U.vecMin.z + U.vecMax.z) / 2}, false);
                   o.SetDistance(fFramingDistance(U, o.m_fFarOffset), false);
               });
}

void CProjectDisplay::ShowDensityField(const std::shared_ptr<CDensityField>& poField)
{
    if (bPostToGUIThread([poField](CProjectDisplay& o) { o.ShowDensityField(poField); }))
        return;
    const TYIntegerBox<int> oNew = poField ? poField->oBoundingBox() : TYIntegerBox<int>();
    if (poField && !oNew.bIsEmpty())
    {
        if (!m_oFieldBox.bIsEmpty())
        {
            // Faces of the visible box that were not moved in follow the new field.
            for (int k = 0; k < 3; ++k)
            {
                // For an old field from 0 to 100 with the visible part cut to 20 to 100, a new
                // field from 0 to 150 shows 20 to 150: the cut face stays, the untouched one
                // moves.
                if (m_oVisibleBox.vecMin[k] == m_oFieldBox.vecMin[k])
                    m_oVisibleBox.vecMin[k] = oNew.vecMin[k];
                if (m_oVisibleBox.vecMax[k] == m_oFieldBox.vecMax[k])
                    m_oVisibleBox.vecMax[k] = oNew.vecMax[k];
            }
        }
        else
        {
            m_oVisibleBox = oNew;
        }
        // Replaced only after the comparison above, which needs the old box.
        m_oFieldBox = oNew;
    }
    else
    {
        // With no field or an empty one both boxes are emptied, so the next field starts fully
        // visible.
        m_oFieldBox = TYIntegerBox<int>();
        m_oVisibleBox = TYIntegerBox<int>();
    }
    ReleaseVolumes();
    UpdateSelectionSummary();
    UpdatePrintingInformation();
}

void CProjectDisplay::Zoom(float fPower)
{
    if (bPostToGUIThread([fPower](CProjectDisplay& o) { o.Zoom(fPower); }))
        return;
    EditCamera(oProjectView(), [&](CCamera& o) { o.Zoom(fPower); });
    Invalidate();
}

TY3Vector<float> CProjectDisplay::vecCursorOrigin() const
{
    const TYElementPoint p = vecLocalPointer();
    // Origin and direction each take a fresh camera copy and pointer position, so they form one
    // ray only if neither changed between the two calls.
    return oProjectView().oCamera().oScreenRay(float(p.x), float(p.y)).vecOrigin;
}

TY3Vector<float> CProjectDisplay::vecCursorDirection() const
{
    const TYElementPoint p = vecLocalPointer();
    return oProjectView().oCamera().oScreenRay(float(p.x), float(p.y)).vecDirection;
}

TY3Vector<float> CProjectDisplay::vecCameraTarget() const
{
    // The target the camera is heading for, which during an animation can differ from the one on
    // screen.
    return oProjectView().oCamera().m_oGoal.target;
}

} // namespace Kv
