/*
 * Selects objects with the left button and drags the selection. bPress keeps the object hit and
 * the point of the hit, NoteMove ends the chance of a click on empty space and may hand the
 * gesture to the camera, and bMove previews an offset that Release commits. The grabbed object,
 * the empty-click flag and the drag offset carry this state from call to call, and Release clears
 * them.
 */
#include "ProjectDisplay/Tools/SelectionTool.h"

#include "GeometryInstance/GeometryInstance.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"

#include <cmath>
#include <set>

namespace Kv
{

namespace
{

// A vector counts as zero when each component is below 1e-6 in size.
bool bNonZero(const TY3Vector<float>& v)
{
    return std::fabs(v.x) >= 1e-6f || std::fabs(v.y) >= 1e-6f || std::fabs(v.z) >= 1e-6f;
}

} // namespace

bool CSelectionTool::bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    std::shared_ptr<CGeometryInstance> h;
    if (oDisplay.m_bAllowObjectSelection)
    {
        float fDistance = 0;
        h = oDisplay.oPickObject(p.vecPoint, &m_vecPickPoint, &m_vecPickDisplayPoint, &m_vecPickNormal,
                                 &fDistance);
    }
    // With Shift or Ctrl held, a press on empty space sets no flag, so its release leaves the
    // selection alone.
    if (!h)
    {
        // Empty space: the camera takes the press; released as a click it clears the selection.
        if (!p.bShift() && !p.bCtrl())
        {
            m_pxGrabbed.reset();
            m_bClickedEmpty = true;
        }
        return false;
    }
    m_pxGrabbed = h;
    // An object that Ctrl switches off stays grabbed but is no longer selected, so bMove refuses
    // to drag it.
    if (p.bCtrl())
        oDisplay.SelectObject(h, !h->bSelected(), false);
    else if (p.bShift())
    {
        if (h->bSelected())
            m_vecDragOffset = {0, 0, 0};
    }
    else
    {
        // An object already selected is left as it is, so that a drag can carry the whole
        // selection; for a plain click Release makes the SelectObject call instead.
        m_vecDragOffset = {0, 0, 0};
        if (!h->bSelected())
            oDisplay.SelectObject(h, true, true);
    }
    m_anPress = {p.vecPoint.x, p.vecPoint.y};
    return true;
}

void CSelectionTool::NoteMove(CProjectDisplay& oDisplay)
{
    m_bClickedEmpty = false;
    const CCamera oCamera = oDisplay.oProjectView().oCamera();
    // The coverage test can hold again on the next moves. That does not restart the orbit, because
    // BeginOrbit keeps the last pointer once the camera is engaged.
    if ((m_pxGrabbed && m_pxGrabbed->fScreenCoverage(oCamera) > 0.75f) ||
        (m_vecPickPoint.z >= 0 && !m_pxGrabbed))
    {
        // A press on an object that fills most of the view orbits instead of dragging.
        m_vecPickPoint = {0, 0, -1};
        oDisplay.oCameraTool().BeginOrbit({m_anPress[0], m_anPress[1]});
    }
}

bool CSelectionTool::bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (!oDisplay.m_bAllowDragObjects || !m_pxGrabbed || !m_pxGrabbed->bSelected())
        return false;
    IProjectView& oProject = oDisplay.oProjectView();
    const auto poAccess = oProject.poReadPreviews(__FILE__, __LINE__);
    TYAxisAlignedBox<float> B;
    for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
        if (po)
            B.Include(po->oBiasedBBox());
    // Without any preview geometry there is no centre to drag from: the move is taken, but nothing
    // shifts.
    if (!B.bIsValid())
    {
        oDisplay.Invalidate();
        return true;
    }
    oProject.StopRecipeThread();
    const CCamera oCamera = oProject.oCamera();
    // Measured from the press each time, as the offset is added to the stored one: a press at 100
    // with moves to 110 and 130 drags by 10, then by 30.
    const TY2IntVector<int> vecFrom(m_anPress[0], m_anPress[1]), vecTo(p.vecPoint.x, p.vecPoint.y);
    // Shift replaces the whole offset, so pressing it in mid-drag drops the sideways part.
    if (p.bShift())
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
    oDisplay.Invalidate();
    return true;
}

void CSelectionTool::Release(CProjectDisplay& oDisplay, const SYPointerEvent& p)
{
    if (m_bClickedEmpty)
    {
        oDisplay.SetSelectionOfAll(false);
        m_bClickedEmpty = false;
    }
    else if (m_pxGrabbed)
    {
        // A drag brought back to its start has no offset and ends as a click.
        if (bNonZero(m_vecDragOffset))
            CommitDrag(oDisplay);
        else if (!p.bShift() && !p.bCtrl())
            oDisplay.SelectObject(m_pxGrabbed, true, true);
    }
    // Handed over before the reset below; null when nothing was grabbed.
    oDisplay.m_pxPendingFocusInstance = m_pxGrabbed;
    m_vecPickPoint = m_vecPickDisplayPoint = {0, 0, -1};
    m_pxGrabbed.reset();
    m_vecDragOffset = {0, 0, 0};
}

void CSelectionTool::CommitDrag(CProjectDisplay& oDisplay)
{
    IProjectView::TPreviewList aList;
    oDisplay.oProjectView().FindSelectedAndClones(aList);
    for (const std::shared_ptr<CGeometryInstance>& po : aList)
    {
        // The list holds clones too; one that is not selected itself gets no new offset here.
        if (!po->bSelected())
            continue;
        po->SetPostOffset(po->vecPostOffset() + m_vecDragOffset, 0);
        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
    oDisplay.UpdateSelectionSummary();
}

} // namespace Kv
