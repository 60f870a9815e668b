// The gizmo's drawing: background disc, pie slice of a drag, and the three rings, in the
// display's widget program (the fourth vertex component is the vertex's opacity).

#include "ColorSet.h"
#include "ElementState.h"
#include "GLGuards.h"
#include "ProjectDisplay/RotationWidget.h"
#include "Viewport/Camera.h"
#include "Viewport/GLMatrix.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Kv
{

namespace
{

void AddVertex(std::vector<float>& af, const TY3Vector<float>& p, float fOpacity)
{
    // Four floats per vertex, matching the component count of 4 given to each m_oStream.Draw call.
    af.insert(af.end(), {p.x, p.y, p.z, fOpacity});
}

void SetFill(QOpenGLShaderProgram& o, const TYColor<float>& c)
{
    // Alpha is fixed at 1 because the colour's own opacity is already put into the vertices;
    // passing it here too could apply it twice.
    o.setUniformValue("vec4FillColor", QVector4D(c.r, c.g, c.b, 1.0f));
}

} // namespace

// The angle swept by a drag of the ring, as a pie slice on its plane with a soft rim.
void CRotationWidget::DrawSweep(QOpenGLShaderProgram& oProgram, int iDragAxis, float fStartAngle,
                                float fAngle, float fInner, float fSoft)
{
    const TY3Vector<float> P = vecCentre();
    std::vector<float> af;
    SetFill(oProgram, m_clrPieSlice);
    // Unwrapping against the angle of the previous draw lets the slice grow past the jump at 180
    // degrees. The result is stored as the reference for the next draw.
    const float C = fUnwrap(fAngle, m_fLastAngle, fStartAngle);
    m_fLastAngle = C;
    // The slice is built from whole degrees around the sweep. From 10.4 to 13.2 it spans 10 to 14,
    // with 11, 12 and 13 opaque and both end vertices transparent, which softens the straight
    // edges.
    const int lo = int(std::floor(std::min(C, fStartAngle)));
    const int hi = int(std::ceil(std::max(C, fStartAngle)));
    const auto fOpacity = [&](int j) { return j > lo && j < hi ? m_clrPieSlice.a : 0.0f; };
    af.clear();
    // The apex has opacity 0, so the slice fades in from the centre towards the ring.
    AddVertex(af, P, 0);
    for (int j = lo; j <= hi; ++j)
        AddVertex(af, P + vecRingPoint(iDragAxis, float(j), fInner), fOpacity(j));
    m_oStream.Draw(GL_TRIANGLE_FAN, af, 4);
    af.clear();
    for (int j = lo; j <= hi; ++j)
    {
        AddVertex(af, P + vecRingPoint(iDragAxis, float(j), fInner), fOpacity(j));
        AddVertex(af, P + vecRingPoint(iDragAxis, float(j), fInner + fSoft), 0);
    }
    m_oStream.Draw(GL_TRIANGLE_STRIP, af, 4);
}

void CRotationWidget::Draw(QOpenGLShaderProgram* poProgram, const CCamera& oCamera, int iX, int iY,
                           float fUIScale, int iDragAxis, float fStartAngle, float fAngle)
{
    if (!m_poRingColors || !poProgram)
        return;
    const TY3Vector<float> P = vecCentre();
    // This must come before the horizon, the radii and the hit test below, which all use the world
    // sizes.
    UpdateWorldSizes(oCamera);
    // When a drag starts, ends or changes ring, unwrapping begins again at the start angle and the
    // weights return to full, from where bTick fades the rings not dragged.
    if (iDragAxis != m_iDragAxis)
    {
        m_iDragAxis = iDragAxis;
        m_fLastAngle = fStartAngle;
        m_afWeight = {1, 1, 1};
    }
    const float J = m_fRadius != 0 ? m_fWorldRadius / m_fRadius : 0;
    // The soft rim narrows as the UI scale grows: 1.5 at scale 2 gives 0.75 pixels in world units.
    // A scale of zero or less counts as 1.
    const float fSoft = J * m_fEdgeSoftness / (fUIScale > 0 ? fUIScale : 1.0f);
    const float fExpand = J * m_fHoverExpand;
    const float R = m_fWorldRadius;
    const float fInner = R - m_fWorldRingWidth;
    const SHorizon oView = oHorizon(oCamera, P);

    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const YGLReleaseProgram oProgram(poProgram);
    const YGLDisableCapability oBlend(GL_BLEND);
    poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth never rejects a fragment, so the order of the calls alone decides what covers what:
    // disc, slice, then rings.
    poGL->glDepthFunc(GL_ALWAYS);
    oCamera.UpdateMatrices();
    // The vertices are already in world space, hence the identity.
    poProgram->setUniformValue("mat4ObjectToWorld", QMatrix4x4());
    poProgram->setUniformValue("mat4ObjectToScreen", oYGLMatrix(oCamera.m_matWorldToClip));
    std::vector<float> af;
    // Room for the largest strip: 361 angles, since 0 and 360 are both emitted to close the
    // circle, with two vertices of four floats each.
    af.reserve(361 * 2 * 4 + 8);

    // Background disc in the screen plane, with a soft rim.
    SetFill(*poProgram, m_clrBackground);
    const auto vecScreen = [&](float fDegrees, float fRadius)
    {
        const float a = fDegrees * std::numbers::pi_v<float> / 180;
        // Spanned by the camera's side and up vectors, the disc faces the viewer however the
        // camera turns.
        return P + (oCamera.m_vecSide * std::cos(a) + oCamera.m_vecUp * std::sin(a)) * fRadius;
    };
    AddVertex(af, P, m_clrBackground.a);
    for (int j = 0; j <= 360; ++j)
        AddVertex(af, vecScreen(float(j), fInner), m_clrBackground.a);
    m_oStream.Draw(GL_TRIANGLE_FAN, af, 4);
    af.clear();
    for (int j = 0; j <= 360; ++j)
    {
        AddVertex(af, vecScreen(float(j), fInner), m_clrBackground.a);
        AddVertex(af, vecScreen(float(j), fInner + fSoft), 0);
    }
    m_oStream.Draw(GL_TRIANGLE_STRIP, af, 4);

    if (iDragAxis == -1)
        m_iHoverAxis = iHitTest(oCamera, iX, iY);
    else
    {
        DrawSweep(*poProgram, iDragAxis, fStartAngle, fAngle, fInner, fSoft);
        m_iHoverAxis = iDragAxis;
    }

    // The rings, the most highlighted last.
    for (const int k : aiRingOrder(m_afHover))
    {
        const float f = fRingFactor(oView, k);
        if (f < 0.001f)
            continue;
        const float l = m_afHover[size_t(k)];
        const TYColor<float> c0 = m_poRingColors->clrGet(eStateNormal),
                             c1 = m_poRingColors->clrGet(eStateHover);
        const TYColor<float> c = l <= 0 ? c0
                                 : l >= 1
                                     ? c1
                                     : TYColor<float>(c0.r + (c1.r - c0.r) * l, c0.g + (c1.g - c0.g) * l,
                                                      c0.b + (c1.b - c0.b) * l, c0.a + (c1.a - c0.a) * l);
        SetFill(*poProgram, c);
        const float e = l * fExpand;
        // Three strips per ring: outer soft rim, solid body, inner soft rim. Hovering widens the
        // body on both sides, so a width of 3 with an expansion of 2 grows to 7 pixels at full
        // highlight.
        const float afRadii[3][2] = {
            {R + e, R + e + fSoft}, {R + e, fInner - e}, {fInner - e, fInner - e - fSoft}};
        const bool abFadeSecond[3] = {true, false, true};
        for (int s = 0; s < 3; ++s)
        {
            af.clear();
            for (int j = 0; j <= 360; ++j)
            {
                const TY3Vector<float> u = vecRingPoint(k, float(j), 1.0f);
                // Combines the ring's own fade, the colour's opacity and the horizon fade, so
                // parts behind the sphere vanish gradually along the ring.
                const float A = f * c.a * oView.fFront(u);
                AddVertex(af, P + u * afRadii[s][0], A);
                AddVertex(af, P + u * afRadii[s][1], abFadeSecond[s] ? 0.0f : A);
            }
            m_oStream.Draw(GL_TRIANGLE_STRIP, af, 4);
        }
    }
}

} // namespace Kv
