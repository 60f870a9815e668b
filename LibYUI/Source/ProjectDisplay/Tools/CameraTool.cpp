/*
 * Turns pointer events into changes of the project's camera. A left press or BeginOrbit starts an
 * orbit and PressRight a pan; bMove then works on the distance from the last pointer position,
 * which both gestures share. The camera it moves is a copy, so the result must go back through
 * SetCamera before the display is redrawn.
 */
#include "ProjectDisplay/Tools/CameraTool.h"

#include "Project/ProjectView.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/ProjectDisplay.h"

namespace Kv
{

bool CCameraTool::bPress(CProjectDisplay&, const SYPointerEvent& p)
{
    if (!m_bPanning)
    {
        m_bRotating = true;
        m_anLastPointer = {p.vecPoint.x, p.vecPoint.y};
    }
    return true;
}

void CCameraTool::BeginOrbit(const TYElementPoint& vecFrom)
{
    // With a gesture already running the last position stays, or the next move would jump by the
    // distance back to vecFrom.
    if (!bEngaged())
        m_anLastPointer = {vecFrom.x, vecFrom.y};
    m_bRotating = true;
}

bool CCameraTool::bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (!bEngaged())
        return false;
    const int iDx = p.vecPoint.x - m_anLastPointer[0], iDy = p.vecPoint.y - m_anLastPointer[1];
    // Stored before the branches, so that a zoom or a locked orbit uses up its distance too and a
    // later orbit does not jump.
    m_anLastPointer = {p.vecPoint.x, p.vecPoint.y};
    if (p.bCtrl())
    {
        // An iDy of 10 gives a zoom of -1, and -10 gives 1.
        oDisplay.Zoom(float(iDy) * -0.1f);
        return true;
    }
    IProjectView& oProject = oDisplay.oProjectView();
    CCamera oCamera = oProject.oCamera();
    if (m_bPanning || p.bShift())
        oCamera.Pan(iDx, iDy);
    else
    {
        if (oDisplay.m_bCameraRotationLocked)
            return true;
        oCamera.Orbit(iDx, iDy);
        if (oDisplay.m_bPerspective)
        {
            // Judged after the orbit: a rotationX of -90 passes true, -3 passes false.
            const float fX = oCamera.m_oGoal.rotationX;
            oCamera.SetPerspective(fX >= -175.0f && fX <= -5.0f, false);
        }
        // The axes overlay turns with the view.
        YElement* poRoot = oDisplay.poRoot();
        if (auto* po = dynamic_cast<CCoordinateSystem*>(
                poRoot ? poRoot->poFindByPath(QStringLiteral("CoordinateSystem")) : nullptr))
            po->Orbit(iDx, iDy);
    }
    oProject.SetCamera(oCamera);
    oDisplay.Invalidate();
    return true;
}

void CCameraTool::Release(CProjectDisplay& oDisplay, const SYPointerEvent&)
{
    // Tested before the flag is cleared below, as it asks which gesture is ending.
    if (oDisplay.m_eDisplayMode == 2 && m_bRotating && !m_bPanning && oDisplay.m_bReducedResolution)
        oDisplay.Invalidate();
    m_bRotating = false;
}

bool CCameraTool::bWheel(CProjectDisplay& oDisplay, const SYPointerEvent&, int iDelta)
{
    // A delta of 120 zooms by 1, a delta of 60 by 0.5.
    oDisplay.Zoom(float(double(iDelta) / 120.0));
    // The view is drawn at reduced resolution until the wheel rests.
    oDisplay.m_bWheelZooming = true;
    oDisplay.m_oWheelTimer.restart();
    return true;
}

bool CCameraTool::bDoubleClick(CProjectDisplay& oDisplay, const SYPointerEvent&)
{
    oDisplay.RecenterCamera();
    return true;
}

void CCameraTool::PressRight(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (m_bRotating)
        return;
    m_bPanning = true;
    m_anLastPointer = {p.vecPoint.x, p.vecPoint.y};
    YElement::CapturePointer(&oDisplay);
}

void CCameraTool::ReleaseRight(CProjectDisplay& oDisplay)
{
    if (oDisplay.m_eDisplayMode == 2 && !m_bRotating && m_bPanning && oDisplay.m_bReducedResolution)
        oDisplay.Invalidate();
    m_bPanning = false;
}

} // namespace Kv
