#pragma once

// The camera's gestures: orbit (a left drag that nothing else took), pan (a right drag, or a
// left one with Shift), zoom (Ctrl with a drag, and the wheel) and framing (a double click).
// A pan runs beside the left gesture of another tool, and a grab of an object that fills
// most of the view becomes an orbit: the moves are the camera's while either runs.

#include "ProjectDisplay/Tools/DisplayTool.h"

#include <array>

namespace Kv
{

class CCameraTool : public IDisplayTool
{
public:
    // Starts an orbit from the press (unless a pan runs); takes every press.
    bool bPress(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bMove(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    // The end of the left gesture: a voxel view drawn at reduced resolution is drawn again.
    void Release(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;
    bool bWheel(CProjectDisplay& oDisplay, const SYPointerEvent& p, int iDelta) override;
    bool bDoubleClick(CProjectDisplay& oDisplay, const SYPointerEvent& p) override;

    // An orbit from that point, for a gesture another tool began.
    void BeginOrbit(const TYElementPoint& vecFrom);
    // The right button: a pan (nothing while an orbit runs).
    void PressRight(CProjectDisplay& oDisplay, const SYPointerEvent& p);
    void ReleaseRight(CProjectDisplay& oDisplay);

    bool bRotating() const { return m_bRotating; }
    bool bPanning() const { return m_bPanning; }
    // An orbit or a pan runs: the moves are the camera's.
    bool bEngaged() const { return m_bRotating || m_bPanning; }

private:
    bool m_bRotating = false;
    bool m_bPanning = false;
    std::array<int, 2> m_anLastPointer{0, 0};
};

} // namespace Kv
