// The display's pointer input: a left press picks and selects (Ctrl toggles, Shift keeps the
// selection), grabs a gizmo ring or the image plane, or starts an orbit; moves orbit, pan
// (right button or Shift), zoom (Ctrl), drag the selection over the plate (or up and down
// with Shift) or turn it with the gizmo; the release commits the drag and tells the app.
// GUI thread only. Positions are element units, the camera's pixels.

#include "DensityField/DensityField.h"
#include "DensityField/SurfacePoint.h"
#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Project/Project.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/DisplayRotation.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <cmath>
#include <set>

namespace Kv
{

namespace
{

bool bNonZero(const TY3Vector<float>& v)
{
    return std::fabs(v.x) >= 1e-6f || std::fabs(v.y) >= 1e-6f || std::fabs(v.z) >= 1e-6f;
}

// The surface of the main result's first density field under the pixel, searched up to half
// density; null without a field. The point reads the field it is given: keep it with it.
struct SSurfaceUnderPointer
{
    std::shared_ptr<CDensityField> poField;
    std::shared_ptr<CDensityField::CSurfacePoint> poPoint;
};

SSurfaceUnderPointer oSurfacePointUnderPointer(const TYElementPoint& p)
{
    SSurfaceUnderPointer o;
    CProject& oProject = CProject::oGlobal();
    {
        const auto poResult = oProject.poAccessMainResult();
        if (poResult->poMainResult())
            o.poField = poNthDensityField(*poResult->poMainResult(), 0);
    }
    if (!o.poField)
        return o;
    o.poPoint = std::make_shared<CDensityField::CSurfacePoint>(
        o.poField.get(), oProject.oCamera().oScreenRay(float(p.x), float(p.y)), 0x7fff);
    return o;
}

} // namespace

bool CProjectDisplay::bOnPointerEvent(int iCode, const TYElementPoint& P, int iDelta,
                                      Qt::KeyboardModifiers eModifiers)
{
    const bool bShift = eModifiers & Qt::ShiftModifier;
    const bool bCtrl = eModifiers & Qt::ControlModifier;
    const bool bAlt = eModifiers & Qt::AltModifier;
    CProject& oProject = CProject::oGlobal();
    CCoordinateSystem* poCoordinates = dynamic_cast<CCoordinateSystem*>(
        poRoot() ? poRoot()->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr);

    switch (iCode)
    {
    case ePointerLeftPress:
    {
        // The toolkit sends the moves and the release of a press the display took to it.
        CapturePointer(this);
        oProject.SetIdleSuspended(true);
        const CCamera oCamera = oProject.oCamera();
        if (m_oRotationGizmo.bVisible() && m_nSelectedCount == 1)
        {
            m_nGizmoDragAxis = m_oRotationGizmo.iHitTest(oCamera, P.x, P.y);
            if (m_nGizmoDragAxis >= 0)
            {
                m_fGizmoStartAngle = m_fGizmoAngle =
                    m_oRotationGizmo.fAngleAt(oCamera, P.x, P.y, m_nGizmoDragAxis);
                oProject.StopRecipeThread();
                RequestRepaint();
                return true;
            }
        }
        if (m_pxImageWidget && m_pxImageWidget->bActive())
        {
            if (bAlt && m_pxImageWidget->m_bClickToPlace)
            {
                m_bRotating = false;
                if (m_pxImageWidget->m_nClickToPlaceMode == 0)
                {
                    float fDistance = 0;
                    if (oPickObject(P, &m_vecPickPoint, &m_vecPickDisplayPoint, &m_vecPickNormal, &fDistance))
                    {
                        m_pxImageWidget->SetWidgetOrigin(m_vecPickPoint);
                        m_pxImageWidget->SetWidgetOrientation(m_vecPickNormal, {0, 0, 0});
                        m_pxImageWidget->RotateToFaceWidget();
                        m_vecPickPoint = {0, 0, -1};
                        RequestRepaint();
                    }
                    return true;
                }
                const SSurfaceUnderPointer oSurface = oSurfacePointUnderPointer(P);
                if (oSurface.poPoint)
                {
                    const TY3Vector<float>* pvecLocation = oSurface.poPoint->vecPreciseLocation();
                    const TY3Vector<float>* pvecNormal =
                        pvecLocation ? oSurface.poPoint->vecGradientNormal() : nullptr;
                    if (pvecLocation && pvecNormal)
                    {
                        m_pxImageWidget->SetWidgetOrigin(*pvecLocation);
                        m_pxImageWidget->SetWidgetOrientation(*pvecNormal, {0, 0, 0});
                        m_pxImageWidget->RotateToFaceWidget();
                        RequestRepaint();
                    }
                    return true;
                }
            }
            else
            {
                m_nImageWidgetDragZone = m_pxImageWidget->m_nHoverZone;
                m_pxImageWidget->UpdateFacing();
                if (m_nImageWidgetDragZone >= 0)
                {
                    m_pxImageWidget->UpdateFacing();
                    if (m_pxImageWidget->bFacing())
                    {
                        m_anLastPointer = {P.x, P.y};
                        m_bRotating = false;
                        return true;
                    }
                }
                // A zone of a widget turned away is not taken.
                m_nImageWidgetDragZone = -1;
            }
        }
        std::shared_ptr<CGeometryInstance> h;
        if (m_bAllowObjectSelection)
        {
            float fDistance = 0;
            h = oPickObject(P, &m_vecPickPoint, &m_vecPickDisplayPoint, &m_vecPickNormal, &fDistance);
        }
        if (h)
        {
            m_pxGrabbedInstance = h;
            if (bCtrl)
                SelectObject(h, !h->bSelected(), false);
            else if (bShift)
            {
                if (h->bSelected())
                    m_vecDragOffset = {0, 0, 0};
            }
            else
            {
                m_vecDragOffset = {0, 0, 0};
                if (!h->bSelected())
                    SelectObject(h, true, true);
            }
            m_anLastPointer = {P.x, P.y};
            return true;
        }
        if (!bShift && !bCtrl)
        {
            m_pxGrabbedInstance.reset();
            m_bClickedEmpty = true;
        }
        if (!m_bPanning)
        {
            m_bRotating = true;
            m_anLastPointer = {P.x, P.y};
        }
        return true;
    }

    case ePointerMove:
    {
        m_bClickedEmpty = false;
        CCamera oCamera = oProject.oCamera();
        if ((m_pxGrabbedInstance && m_pxGrabbedInstance->fScreenCoverage(oCamera) > 0.75f) ||
            (m_vecPickPoint.z >= 0 && !m_pxGrabbedInstance))
        {
            // A press on an object that fills most of the view orbits instead of dragging.
            m_vecPickPoint = {0, 0, -1};
            m_bRotating = true;
        }
        if (m_bRotating || m_bPanning)
        {
            const int iDx = P.x - m_anLastPointer[0], iDy = P.y - m_anLastPointer[1];
            if (bCtrl)
            {
                Zoom(float(iDy) * -0.1f);
                m_anLastPointer = {P.x, P.y};
                return true;
            }
            if (m_bPanning || bShift)
            {
                oCamera.Pan(iDx, iDy);
                oProject.SetCamera(oCamera);
                Invalidate();
            }
            else
            {
                if (m_bCameraRotationLocked)
                {
                    m_anLastPointer = {P.x, P.y};
                    return true;
                }
                oCamera.Orbit(iDx, iDy);
                if (m_bPerspective)
                {
                    const float fX = oCamera.m_oGoal.rotationX;
                    oCamera.SetPerspective(fX >= -175.0f && fX <= -5.0f, false);
                }
                oProject.SetCamera(oCamera);
                if (poCoordinates)
                    poCoordinates->Orbit(iDx, iDy);
                Invalidate();
            }
            m_anLastPointer = {P.x, P.y};
            return true;
        }
        if (m_nGizmoDragAxis >= 0)
        {
            float a = m_oRotationGizmo.fAngleAt(oCamera, P.x, P.y, m_nGizmoDragAxis) - m_fGizmoStartAngle;
            // The ring angle jumps by a whole turn where it passes +-180: the drag is the
            // short way round, so that the 15-degree steps count from the start.
            a = std::remainder(a, 360.0f);
            if (bShift)
                a -= std::fmod(a, 15.0f);
            m_fGizmoAngle = a + m_fGizmoStartAngle;
            if (m_fGizmoAngle > 180.0f)
                m_fGizmoAngle -= 360.0f;
            CProject::TPreviewList aList;
            oProject.FindSelectedAndClones(aList);
            if (!aList.empty())
            {
                const double dTurn = double(m_fGizmoStartAngle) - double(m_fGizmoAngle);
                const double dFirstZ = double(aList.front()->fPostZRotation());
                for (size_t i = 0; i < aList.size(); ++i)
                {
                    CGeometryInstance& X = *aList[i];
                    const SComposedRotation r = oComposeRotation(X, m_nGizmoDragAxis, dTurn, dFirstZ);
                    X.SetDisplayRotation(r.vecRotation);
                    X.SetDisplayPosition(X.vecPosition() - r.vecTurnedCentre + r.vecCentre, false);
                    if (i == 0)
                    {
                        YEnvironment& oGlobal = YEnvironment::oGlobal();
                        const char* aszNames[] = {"Selection.Rotation.X", "Selection.Rotation.Y",
                                                  "Selection.Rotation.Z"};
                        for (int k = 0; k < 3; ++k)
                            if (const auto po = oGlobal.poVariable(QString::fromLatin1(aszNames[k]), true))
                                po->SetTempValue(double(r.vecRotation[k]), true);
                    }
                }
            }
            Invalidate();
            return true;
        }
        if (m_nImageWidgetDragZone >= 0 && m_pxImageWidget)
        {
            m_pxImageWidget->DragZone(m_anLastPointer[0], m_anLastPointer[1], P.x, P.y,
                                      m_nImageWidgetDragZone);
            m_anLastPointer = {P.x, P.y};
            RequestRepaint();
            return true;
        }
        if (m_bAllowDragObjects && m_pxGrabbedInstance && m_pxGrabbedInstance->bSelected())
        {
            const auto poAccess = oProject.oReadAccessPreviewGeometry(__FILE__, __LINE__);
            TYAxisAlignedBox<float> B;
            for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
                if (po)
                    B.Include(po->oBiasedBBox());
            if (!B.bIsValid())
            {
                Invalidate();
                return true;
            }
            oProject.StopRecipeThread();
            const TY2IntVector<int> vecFrom(m_anLastPointer[0], m_anLastPointer[1]), vecTo(P.x, P.y);
            if (bShift)
                m_vecDragOffset = {0, 0, oCamera.fDragHeight(m_vecPickDisplayPoint.z, vecFrom, vecTo)};
            else
                m_vecDragOffset = oCamera.vecDragOnPlane(B.vecCenter(), vecFrom, vecTo, true);
            // Clones carry the index of the object they were made from.
            std::set<int> setSelected;
            for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
                if (po && po->bSelected())
                    setSelected.insert(po->nOriginalIndex);
            for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
                if (po && setSelected.count(po->nOriginalIndex))
                    po->SetDisplayPostOffset(po->vecPostOffset() + m_vecDragOffset, true);
            Invalidate();
            return true;
        }
        if (m_oRotationGizmo.bVisible() && m_nSelectedCount == 1)
            RequestRepaint();
        if (m_pxImageWidget && m_pxImageWidget->bActive())
            RequestRepaint();
        return false;
    }

    case ePointerLeftRelease:
    {
        oProject.ResumeIdle();
        if (m_nGizmoDragAxis >= 0)
        {
            if (std::fabs(m_fGizmoAngle - m_fGizmoStartAngle) >= 1e-6f)
            {
                CProject::TPreviewList aList;
                oProject.FindSelectedAndClones(aList);
                const double dTurn = double(m_fGizmoStartAngle) - double(m_fGizmoAngle);
                for (const std::shared_ptr<CGeometryInstance>& po : aList)
                {
                    CGeometryInstance& X = *po;
                    const float fPostZ = X.fPostZRotation();
                    const SComposedRotation r = oComposeRotation(X, m_nGizmoDragAxis, dTurn, double(fPostZ));
                    const TY3Vector<float> vecOld = X.vecRotation();
                    X.SetRotation(r.vecRotation, 0);
                    TY3Vector<float> d = r.vecCentre - r.vecTurnedCentre;
                    if (std::fabs(fPostZ) > 1e-6f)
                    {
                        const double c = std::cos(double(fPostZ) * M_PI / 180),
                                     s = std::sin(double(fPostZ) * M_PI / 180);
                        d = {float(c * d.x - s * d.y), float(s * d.x + c * d.y), d.z};
                    }
                    X.SetDisplayPosition(X.vecPosition(), true);
                    X.SetPostOffset(X.vecPostOffset() + d, 0);
                    const TY3Vector<float> vecChange = r.vecRotation - vecOld;
                    DisplayCallbacks::Send(
                        QStringLiteral("OnRotationChanged"),
                        {DisplayCallbacks::strIndex(X), DisplayCallbacks::strNumber(vecChange.x),
                         DisplayCallbacks::strNumber(vecChange.y), DisplayCallbacks::strNumber(vecChange.z)});
                    DisplayCallbacks::SendLayoutChanged(X, QStringLiteral("0"));
                }
                DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
                // The published rotation follows the turned selection.
                UpdateSelectionSummary();
            }
            m_nGizmoDragAxis = -1;
            RequestRepaint();
            if (m_poCaptured == this && !m_bPanning)
                ReleasePointer();
            return true;
        }
        if (m_bClickedEmpty)
        {
            SetSelectionOfAll(false);
            m_bClickedEmpty = false;
        }
        else if (m_pxGrabbedInstance)
        {
            const bool bMoved = bNonZero(m_vecDragOffset);
            if (bMoved || bShift || bCtrl)
            {
                if (bMoved)
                {
                    CProject::TPreviewList aList;
                    oProject.FindSelectedAndClones(aList);
                    for (const std::shared_ptr<CGeometryInstance>& po : aList)
                    {
                        if (!po->bSelected())
                            continue;
                        po->SetPostOffset(po->vecPostOffset() + m_vecDragOffset, 0);
                        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
                    }
                    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
                    UpdateSelectionSummary();
                }
            }
            else
            {
                SelectObject(m_pxGrabbedInstance, true, true);
            }
        }
        if (m_eDisplayMode == 2 && m_bRotating && !m_bPanning && m_bReducedResolution)
            Invalidate();
        if (m_nImageWidgetDragZone >= 0)
            DisplayCallbacks::Send(QStringLiteral("OnImageWidgetChanged"));
        m_nImageWidgetDragZone = -1;
        m_bRotating = false;
        m_pxPendingFocusInstance = m_pxGrabbedInstance;
        m_vecPickPoint = m_vecPickDisplayPoint = {0, 0, -1};
        m_pxGrabbedInstance.reset();
        m_vecDragOffset = {0, 0, 0};
        if (m_poCaptured == this && !m_bPanning)
            ReleasePointer();
        return true;
    }

    case ePointerLeftDoubleClick:
        RecenterCamera();
        return true;

    case ePointerRightPress:
        if (!m_bRotating)
        {
            m_bPanning = true;
            m_anLastPointer = {P.x, P.y};
            CapturePointer(this);
        }
        return true;

    case ePointerRightRelease:
        if (m_eDisplayMode == 2 && !m_bRotating && m_bPanning && m_bReducedResolution)
            Invalidate();
        m_bPanning = false;
        if (m_poCaptured == this && !m_bRotating && m_nGizmoDragAxis < 0 && !m_pxGrabbedInstance &&
            m_nImageWidgetDragZone < 0)
            ReleasePointer();
        return true;

    case ePointerWheel:
        YElement::bOnPointerEvent(iCode, P, iDelta, eModifiers);
        Zoom(float(double(iDelta) / 120.0));
        m_bWheelZooming = true;
        m_oWheelTimer.restart();
        return true;

    default:
        return YElement::bOnPointerEvent(iCode, P, iDelta, eModifiers);
    }
}

} // namespace Kv
