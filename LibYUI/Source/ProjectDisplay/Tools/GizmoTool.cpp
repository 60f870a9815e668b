/*
 * Turns the selected object and its clones by a drag on a ring of the rotation gizmo. bPress
 * stores the ring and the angle of the press, bMove previews the turn through the display rotation
 * and position alone, and Release composes the turn again from the stored angles and writes it to
 * the objects. m_nDragAxis links the steps: below 0 a move is refused, and Release resets it last.
 */
#include "ProjectDisplay/Tools/GizmoTool.h"

#include "GeometryInstance/GeometryInstance.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/DisplayRotation.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <cmath>

namespace Kv
{

namespace
{

// The gizmo needs exactly one selected object; clones of it may still turn along, since the drag
// asks for them separately.
bool bGizmoShown(const CProjectDisplay& o)
{
    return o.m_oRotationGizmo.bVisible() && o.m_nSelectedCount == 1;
}

// The rotation of the first object as the panels show it while the drag runs.
void PublishTempRotation(const TY3Vector<float>& vecRotation)
{
    YEnvironment& oGlobal = YEnvironment::oGlobal();
    const char* aszNames[] = {"Selection.Rotation.X", "Selection.Rotation.Y", "Selection.Rotation.Z"};
    for (int k = 0; k < 3; ++k)
        if (const auto po = oGlobal.poVariable(QString::fromLatin1(aszNames[k]), true))
            po->SetTempValue(double(vecRotation[k]), true);
}

} // namespace

bool CGizmoTool::bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (!bGizmoShown(oDisplay))
        return false;
    IProjectView& oProject = oDisplay.oProjectView();
    const CCamera oCamera = oProject.oCamera();
    m_nDragAxis = oDisplay.m_oRotationGizmo.iHitTest(oCamera, p.vecPoint.x, p.vecPoint.y);
    if (m_nDragAxis < 0)
        return false;
    // Both angles start equal, so a press released without a move is a turn of 0 and commits
    // nothing.
    m_fStartAngle = m_fAngle =
        oDisplay.m_oRotationGizmo.fAngleAt(oCamera, p.vecPoint.x, p.vecPoint.y, m_nDragAxis);
    oProject.StopRecipeThread();
    oDisplay.RequestRepaint();
    return true;
}

bool CGizmoTool::bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (m_nDragAxis < 0)
        return false;
    IProjectView& oProject = oDisplay.oProjectView();
    const CCamera oCamera = oProject.oCamera();
    float a =
        oDisplay.m_oRotationGizmo.fAngleAt(oCamera, p.vecPoint.x, p.vecPoint.y, m_nDragAxis) - m_fStartAngle;
    // The ring angle jumps by a whole turn where it passes +-180: the drag is the short way
    // round, so that the 15-degree steps count from the start.
    a = std::remainder(a, 360.0f);
    // fmod keeps the sign, so the step is cut toward the start: 37 becomes 30 and -37 becomes -30.
    if (p.bShift())
        a -= std::fmod(a, 15.0f);
    // Back to an angle on the ring. A press at 170 dragged by 20 gives 190, folded to -170; dTurn
    // is then 340, the same turn as -20.
    m_fAngle = a + m_fStartAngle;
    if (m_fAngle > 180.0f)
        m_fAngle -= 360.0f;
    IProjectView::TPreviewList aList;
    oProject.FindSelectedAndClones(aList);
    if (!aList.empty())
    {
        // The whole turn since the press, not the step since the last move, so it is not added up
        // over the moves.
        const double dTurn = double(m_fStartAngle) - double(m_fAngle);
        const double dFirstZ = double(aList.front()->fPostZRotation());
        for (size_t i = 0; i < aList.size(); ++i)
        {
            CGeometryInstance& X = *aList[i];
            const SComposedRotation r = oComposeRotation(X, m_nDragAxis, dTurn, dFirstZ);
            X.SetDisplayRotation(r.vecRotation);
            // The shift between the two centres keeps the object in place while it turns: a centre
            // that went from x 10 to x 12 moves the position by -2.
            X.SetDisplayPosition(X.vecPosition() - r.vecTurnedCentre + r.vecCentre, false);
            if (i == 0)
                PublishTempRotation(r.vecRotation);
        }
    }
    oDisplay.Invalidate();
    return true;
}

void CGizmoTool::Release(CProjectDisplay& oDisplay, const SYPointerEvent&)
{
    // The same threshold decides for the whole list: below it no object is written and no callback
    // is sent.
    if (std::fabs(m_fAngle - m_fStartAngle) >= 1e-6f)
    {
        IProjectView::TPreviewList aList;
        oDisplay.oProjectView().FindSelectedAndClones(aList);
        const double dTurn = double(m_fStartAngle) - double(m_fAngle);
        for (const std::shared_ptr<CGeometryInstance>& po : aList)
        {
            CGeometryInstance& X = *po;
            const float fPostZ = X.fPostZRotation();
            const SComposedRotation r = oComposeRotation(X, m_nDragAxis, dTurn, double(fPostZ));
            // Copied before SetRotation, because the callback below reports the difference.
            const TY3Vector<float> vecOld = X.vecRotation();
            X.SetRotation(r.vecRotation, 0);
            TY3Vector<float> d = r.vecCentre - r.vecTurnedCentre;
            if (std::fabs(fPostZ) > 1e-6f)
            {
                // The shift is turned about Z by the object's post rotation before it joins the
                // post offset: at 90 degrees (2, 0, 0) becomes (0, 2, 0).
                const double c = std::cos(double(fPostZ) * M_PI / 180),
                             s = std::sin(double(fPostZ) * M_PI / 180);
                d = {float(c * d.x - s * d.y), float(s * d.x + c * d.y), d.z};
            }
            // The preview's shift leaves the display position here, since the post offset carries
            // it from now on; keeping both would count it twice.
            X.SetDisplayPosition(X.vecPosition(), true);
            X.SetPostOffset(X.vecPostOffset() + d, 0);
            // The app gets the change and not the new angles: from 30 to 45 it is told 15.
            const TY3Vector<float> vecChange = r.vecRotation - vecOld;
            DisplayCallbacks::Send(QStringLiteral("OnRotationChanged"),
                                   {DisplayCallbacks::strIndex(X), DisplayCallbacks::strNumber(vecChange.x),
                                    DisplayCallbacks::strNumber(vecChange.y),
                                    DisplayCallbacks::strNumber(vecChange.z)});
            DisplayCallbacks::SendLayoutChanged(X, QStringLiteral("0"));
        }
        // Sent once, after every object in the list has its new rotation and offset.
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        // The published rotation follows the turned selection.
        oDisplay.UpdateSelectionSummary();
    }
    // Cleared only now, because the composition above still needs the axis.
    m_nDragAxis = -1;
    oDisplay.RequestRepaint();
}

void CGizmoTool::Hover(CProjectDisplay& oDisplay)
{
    // The ring under the pointer is highlighted.
    if (bGizmoShown(oDisplay))
        oDisplay.RequestRepaint();
}

void CGizmoTool::PaintOverlay(CProjectDisplay& oDisplay, const TYElementPoint& p)
{
    // Between drags the axis passed is -1, while the two angles keep the values of the last drag.
    if (bGizmoShown(oDisplay))
        oDisplay.m_oRotationGizmo.Draw(oDisplay.m_poWidgetProgram, oDisplay.m_oOverlayCamera, p.x, p.y,
                                       oDisplay.fUIScale(), m_nDragAxis, m_fStartAngle, m_fAngle);
}

} // namespace Kv
