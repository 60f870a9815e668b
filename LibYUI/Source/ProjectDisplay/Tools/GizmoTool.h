#pragma once

// The rotation gizmo's drag: a press on one of its rings (one object selected, the gizmo
// shown) turns the selection about that axis while the pointer moves, in 15-degree steps with
// Shift; the release commits the turn and tells the app.

#include "ProjectDisplay/Tools/DisplayTool.h"

namespace Kv
{

class CGizmoTool : public IDisplayTool
{
public:
    bool bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    void Release(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bDragging() const override { return m_nDragAxis >= 0; }
    void Hover(CProjectDisplay& oDisplay) override;
    void PaintOverlay(CProjectDisplay& oDisplay, const TYElementPoint& vecPointer) override;

    // The ring being dragged (0 X, 1 Y, 2 Z; -1 none).
    int iDragAxis() const { return m_nDragAxis; }

private:
    int m_nDragAxis = -1;
    // The ring angle at the press and now, in degrees.
    float m_fStartAngle = 0;
    float m_fAngle = 0;
};

} // namespace Kv
