#pragma once

// The image plane's gestures: a press on one of its zones (the plane facing the camera) drags
// that zone; with click-to-place on, an Alt press puts the plane on the surface under the
// pointer (the picked object's, or the main result's field) and turns the camera to face it.

#include "ProjectDisplay/Tools/DisplayTool.h"

#include <array>

namespace Kv
{

class CImageWidgetTool : public IDisplayTool
{
public:
    bool bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    void Release(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bDragging() const override { return m_nDragZone >= 0; }
    void Hover(CProjectDisplay& oDisplay) override;
    void PaintOverlay(CProjectDisplay& oDisplay, const TYElementPoint& vecPointer) override;

private:
    // Click-to-place: true when the press is taken (a surface was there, or the picking
    // mode, which takes every Alt press).
    bool bPlace(CProjectDisplay& oDisplay, const SYPointerEvent& p);

    // The zone being dragged (see the image widget's zones; -1 none) and the pointer at the
    // last step of the drag.
    int m_nDragZone = -1;
    std::array<int, 2> m_anLastPointer{0, 0};
};

} // namespace Kv
