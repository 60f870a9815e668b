// The display's pointer input, handed to its tools (Tools/): a left press goes to the gizmo's
// rings, the image plane, the object under the pointer or the camera, the first that takes
// it, which then has the gesture's moves and release. A pan of the right button runs beside
// any of them and has the moves while it does. GUI thread only. Positions are element
// units, the camera's pixels.

#include "Project/ProjectView.h"
#include "ProjectDisplay/ProjectDisplay.h"

#include <utility>

namespace Kv
{

std::array<IDisplayTool*, 4> CProjectDisplay::apoPressOrder()
{
    return {&m_oGizmoTool, &m_oImageWidgetTool, &m_oSelectionTool, &m_oCameraTool};
}

bool CProjectDisplay::bOnPointer(const SYPointerEvent& oEvent)
{
    const SYPointerEvent& p = oEvent;
    switch (oEvent.eKind)
    {
    case ePointerLeftPress:
        // The toolkit sends the moves and the release of a press the display took to it.
        CapturePointer(this);
        oProjectView().SetIdleSuspended(true);
        for (IDisplayTool* po : apoPressOrder())
            if (po->bPress(*this, p))
            {
                m_poPressTool = po;
                break;
            }
        return true;
    case ePointerMove:
        m_oSelectionTool.NoteMove(*this);
        if (m_oCameraTool.bMove(*this, p) || (m_poPressTool && m_poPressTool->bMove(*this, p)))
            return true;
        for (IDisplayTool* po : apoPressOrder())
            po->Hover(*this);
        return false;
    case ePointerLeftRelease:
        EndLeftGesture(p);
        return true;
    case ePointerLeftDoubleClick:
        return m_oCameraTool.bDoubleClick(*this, p);
    case ePointerRightPress:
        m_oCameraTool.PressRight(*this, p);
        return true;
    case ePointerRightRelease:
        EndRightGesture();
        return true;
    case ePointerWheel:
        YElement::bOnPointer(oEvent);
        return m_oCameraTool.bWheel(*this, p, oEvent.iDelta);
    default:
        return YElement::bOnPointer(oEvent);
    }
}

void CProjectDisplay::EndLeftGesture(const SYPointerEvent& p)
{
    oProjectView().ResumeIdle();
    IDisplayTool* poTool = std::exchange(m_poPressTool, nullptr);
    if (poTool == &m_oGizmoTool)
        m_oGizmoTool.Release(*this, p);
    else
    {
        // Every other gesture ends as a click does: the selection tool settles the click or the
        // drag, the orbit stops, a drag of the image plane is reported.
        m_oSelectionTool.Release(*this, p);
        m_oCameraTool.Release(*this, p);
        m_oImageWidgetTool.Release(*this, p);
    }
    if (oInput().poCaptured == this && !m_oCameraTool.bPanning())
        ReleasePointer();
}

void CProjectDisplay::EndRightGesture()
{
    m_oCameraTool.ReleaseRight(*this);
    // The pointer stays captured while the left button's gesture goes on.
    if (oInput().poCaptured == this && !m_oCameraTool.bRotating() &&
        !(m_poPressTool && m_poPressTool->bDragging()))
        ReleasePointer();
}

} // namespace Kv
