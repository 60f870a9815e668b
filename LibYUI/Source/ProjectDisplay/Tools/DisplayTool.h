#pragma once

// A gesture family of the 3D view. The display hands a left press to its tools in a fixed
// order; the first that takes it gets the moves and the release of that gesture, and keeps
// whatever it needs for it (angles, grabbed objects, the last pointer position) to itself.
// GUI thread only.

#include "Element.h"

namespace Kv
{

class CProjectDisplay;

// The tools get the display's pointer events, positions in element units (the camera's
// pixels).
class IDisplayTool
{
public:
    virtual ~IDisplayTool() = default;

    // A left press: true when the tool takes the gesture.
    virtual bool bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p) = 0;
    // A move while the tool holds the gesture: false when it does nothing with it (the move
    // is then a hover).
    virtual bool bMove(CProjectDisplay& /*oDisplay*/, const SYPointerEvent& /*p*/) { return false; }
    // The left release that ends the gesture.
    virtual void Release(CProjectDisplay& /*oDisplay*/, const SYPointerEvent& /*p*/) {}
    // The wheel and a left double click, where the tool takes them: true when it did.
    virtual bool bWheel(CProjectDisplay& /*oDisplay*/, const SYPointerEvent& /*p*/, int /*iDelta*/)
    {
        return false;
    }
    virtual bool bDoubleClick(CProjectDisplay& /*oDisplay*/, const SYPointerEvent& /*p*/) { return false; }
    // A move that no gesture took, while the pointer is over the display.
    virtual void Hover(CProjectDisplay& /*oDisplay*/) {}
    // Whether the tool is dragging something (the display keeps the pointer captured then).
    virtual bool bDragging() const { return false; }
    // What the tool draws over the lit scene, the pointer in element pixels. Overlay pass,
    // GL context current.
    virtual void PaintOverlay(CProjectDisplay& /*oDisplay*/, const TYElementPoint& /*vecPointer*/) {}
};

} // namespace Kv
