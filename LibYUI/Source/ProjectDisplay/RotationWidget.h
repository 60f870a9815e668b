#pragma once

// The rotation gizmo of the 3D view: a disc of constant on-screen size at the centre of the
// selection with three rings, one per world axis (the X ring in the YZ plane, Y in ZX, Z in
// XY). Pointing at a ring highlights it, dragging it turns the selection about that axis and
// the widget draws a pie slice over the swept angle. The display owns one, feeds it its
// attributes, moves it with the selection, ticks it, draws it in its overlay pass and asks it
// for hit tests and drag angles.
//
// GUI thread only. Distances are pixels unless named world; angles are degrees.

#include "Math/Color.h"
#include "Math/Vector3.h"
#include "ProjectDisplay/OverlayStream.h"

#include <array>
#include <memory>

class QOpenGLShaderProgram;
class QXmlStreamAttributes;
class YColorSet;
class YElement;

namespace Kv
{

class CCamera;

class CRotationWidget
{
public:
    // The widget attributes (names in any letter case): widgetRadius, widgetRingWidth,
    // widgetHoverExpand, widgetInteractionWidth (numbers, 0 when not one), widgetRingColor
    // (a colour set found through the element), widgetBackgroundColor, widgetPieSlice
    // (colour expressions from opaque black). Others are left to the display.
    void ParseAttributes(YElement& oElement, const QXmlStreamAttributes& oAttributes);
    // Starts a move of the centre after the delay; a move under way is cut where it has got
    // to. Duration and delay 0 place the widget at once.
    void MoveTo(const TY3Vector<float>& vecPosition, float fDuration, float fDelay);
    // Shown, the widget jumps to its target.
    void SetVisible(bool bVisible);
    bool bVisible() const { return m_bVisible; }
    // Advances the highlight and visibility fades and the move; true when a repaint is due.
    bool bTick(float fSeconds);
    // The ring (0 X, 1 Y, 2 Z) nearest to the pointer (element pixels) within half the
    // interaction width, -1 none. Uses the world sizes of the last draw (UpdateWorldSizes).
    int iHitTest(const CCamera& oCamera, int iX, int iY) const;
    // The pointer's angle about the axis through the centre; 0 when its ray runs along the
    // ring's plane.
    float fAngleAt(const CCamera& oCamera, int iX, int iY, int iAxis) const;
    // Draws the widget; nothing without a ring colour set.
    void Draw(QOpenGLShaderProgram* poProgram, const CCamera& oCamera, int iX, int iY, float fUIScale,
              int iDragAxis, float fStartAngle, float fAngle);
    void ReleaseGLObjects() { m_oStream.Release(); }

    // The shown centre: the start, or the eased point of the move under way.
    TY3Vector<float> vecCentre() const;
    // The world radius that spans the radius in pixels at the shown centre (measured again
    // when the camera moved), and the ring and pick widths from it.
    void UpdateWorldSizes(const CCamera& oCamera);

    // The current angle of a drag made continuous against the previous one: no jump of a
    // whole turn between frames, and never a whole turn from the start.
    static float fUnwrap(float fAngle, float fLastAngle, float fStartAngle);
    // The rings in drawing order for the highlight levels: the most highlighted last.
    static std::array<int, 3> aiRingOrder(const std::array<float, 3>& afLevels);
    // The point of the ring of the axis at the angle and radius, relative to the centre.
    static TY3Vector<float> vecRingPoint(int iAxis, float fDegrees, float fRadius);

    float m_fRadius = 100.0f;
    float m_fRingWidth = 3.0f;
    float m_fHoverExpand = 2.0f;
    float m_fEdgeSoftness = 1.5f;
    float m_fInteractionWidth = 12.0f;
    std::shared_ptr<YColorSet> m_poRingColors;
    TYColor<float> m_clrBackground{0, 0, 0, 1};
    TYColor<float> m_clrPieSlice{0, 0, 0, 1};
    TY3Vector<float> m_vecStart;
    TY3Vector<float> m_vecFocusOffset;
    TY3Vector<float> m_vecTarget;
    float m_fWorldRadius = 0;
    float m_fWorldRingWidth = 0;
    float m_fWorldPickMargin = 0;
    float m_fCameraDistance = 0;
    float m_fLastAngle = 0;
    std::array<float, 3> m_afHover{};
    std::array<float, 3> m_afWeight{};
    float m_fHoverFadeTime = 0.2f;
    int m_iHoverAxis = -1;
    int m_iDragAxis = -1;
    float m_fMoveDuration = 0;
    float m_fMoveElapsed = 0;
    float m_fMoveDelay = 0;
    bool m_bVisible = false;

private:
    void DrawSweep(QOpenGLShaderProgram& oProgram, int iDragAxis, float fStartAngle, float fAngle,
                   float fInner, float fSoft);
    // The horizon of the widget's sphere seen from the eye: the fade of ring parts behind it.
    struct SHorizon
    {
        TY3Vector<float> v; // unit direction from the centre to the eye
        float h = 0;
        float fSpan = 0;
        float fFront(const TY3Vector<float>& u) const;
    };
    SHorizon oHorizon(const CCamera& oCamera, const TY3Vector<float>& P) const;
    // How much of a ring shows: edge-on rings fade out, and so do rings not being dragged.
    float fRingFactor(const SHorizon& o, int iAxis) const;

    COverlayStream m_oStream;
};

} // namespace Kv
