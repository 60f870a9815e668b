#pragma once

// Clicks and drags of objects: a press picks the object under the pointer and selects it
// (Ctrl toggles it, Shift keeps the selection); a drag moves the selection over the plate
// (up and down with Shift), and the release commits the move and tells the app. A press on
// empty space orbits and, released without a move, clears the selection; so does a press on
// an object that fills most of the view. It takes every left press the others left.

#include "Math/Vector3.h"
#include "ProjectDisplay/Tools/DisplayTool.h"

#include <array>
#include <memory>

namespace Kv
{

class CGeometryInstance;

class CSelectionTool : public IDisplayTool
{
public:
    bool bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    // The end of every left gesture but a turn of the gizmo: the display's next framing
    // aims at the object grabbed (none when there was none).
    void Release(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bDragging() const override { return bool(m_pxGrabbed); }

    // Any move: the press is no longer a click; a grab of an object that fills most of the
    // view becomes an orbit.
    void NoteMove(CProjectDisplay& oDisplay);

private:
    void CommitDrag(CProjectDisplay& oDisplay);

    bool m_bClickedEmpty = false;
    std::shared_ptr<CGeometryInstance> m_pxGrabbed;
    TY3Vector<float> m_vecDragOffset{0, 0, 0};
    // Where the press hit the grabbed object: in its placement and as displayed, and the
    // triangle's normal (z of the point below 0: nothing hit).
    TY3Vector<float> m_vecPickPoint{0, 0, -1};
    TY3Vector<float> m_vecPickDisplayPoint{0, 0, 0};
    TY3Vector<float> m_vecPickNormal{0, 0, 0};
    std::array<int, 2> m_anPress{0, 0};
};

} // namespace Kv
