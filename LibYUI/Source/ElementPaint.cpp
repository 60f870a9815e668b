// Painting the tree (one pass, then the popups above everything), the animation step, and
// the drawing primitives the widgets share. Fixed-function OpenGL in logical pixels: the
// root's projection maps them to the device.

#include "Element.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"

#include <QColor>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace
{

bool bOpaque(float fAlpha)
{
    return std::fabs(fAlpha - 1.0f) < 0.000001f;
}

// BeginBlend and EndBlend must get the same flag; with false, both leave the blend state alone.
void BeginBlend(bool bBlend)
{
    if (!bBlend)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void EndBlend(bool bBlend)
{
    if (bBlend)
        glDisable(GL_BLEND);
}

// Emits only the four corners, clockwise from the top left on screen, so it belongs between
// glBegin(GL_QUADS) and glEnd.
void Quad(int iLeft, int iTop, int iRight, int iBottom)
{
    glVertex2i(iLeft, iTop);
    glVertex2i(iRight, iTop);
    glVertex2i(iRight, iBottom);
    glVertex2i(iLeft, iBottom);
}

} // namespace

// Paints the element, then its children clipped to its rect, then its foreground over them. An
// element that is not visible hides its whole subtree.
void YElement::PaintTree()
{
    if (!bVisibleHere())
        return;
    // The popup is only announced here; PaintPopupTree draws it in a later pass, so that no part
    // of the tree can cover it.
    if (bHasOpenPopup())
        RequestPopupPaint();
    const TYElementRect rectAbsolute = oAbsoluteRect();
    // Every shadow lies below every sibling; a change of the list while painting shows in
    // the next frame.
    auto fnChildren = [this]
    {
        const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
        for (const std::shared_ptr<YElement>& poChild : apoChildren)
            poChild->PaintOwnShadow();
        for (const std::shared_ptr<YElement>& poChild : apoChildren)
            poChild->PaintTree();
    };
    // Here the clip also bounds the element's own painting, so without a clip nothing is drawn. In
    // the other case Paint and PaintForeground may reach beyond the rect and run even if the push
    // fails; only the children are left out then. PopClip must follow successful pushes only.
    if (bClipsOwnPainting())
    {
        if (!bPushClip(rectAbsolute, true))
            return;
        Paint(rectAbsolute);
        fnChildren();
        PaintForeground(rectAbsolute);
        PopClip();
        return;
    }
    Paint(rectAbsolute);
    if (bPushClip(rectAbsolute, true))
    {
        fnChildren();
        PopClip();
    }
    PaintForeground(rectAbsolute);
}

// Draws the element's own popup before those of its descendants. The shadows of all the children's
// popups come before the first child's popup, so no shadow falls on a sibling's popup.
void YElement::PaintPopupTree()
{
    if (!bVisibleHere())
        return;
    if (bHasOpenPopup())
        PaintPopup(oAbsoluteRect());
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        if (poChild->bVisibleHere() && poChild->bHasOpenPopup())
            poChild->PaintPopupShadow(poChild->oAbsoluteRect());
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        poChild->PaintPopupTree();
}

void YElement::PaintOwnShadow()
{
    if (bVisibleHere())
        PaintShadow(oAbsoluteRect());
}

// Advances the fade and the move by fSeconds, ticks the element if it is visible, and goes on to
// the children. Children are stepped even under a hidden element, so their fades and moves keep
// running.
void YElement::UpdateAnimations(float fSeconds)
{
    const bool bWas = bVisibleHere();
    if (std::fabs(m_fFadeSpeed) >= 0.000001f)
    {
        float fOpacity = m_fOpacity + m_fFadeSpeed * fSeconds;
        // An overshoot is cut to the end value: 0.9 with speed 2 and a step of 0.1 gives 1.1,
        // stored as 1. The speed is cleared before SetOpacity, so that a fade started by a show or
        // hide script survives.
        if (m_fFadeSpeed > 0.0f && fOpacity >= 1.0f)
        {
            fOpacity = 1.0f;
            m_fFadeSpeed = 0.0f;
        }
        else if (m_fFadeSpeed < 0.0f && fOpacity <= 0.0f)
        {
            fOpacity = 0.0f;
            m_fFadeSpeed = 0.0f;
        }
        SetOpacity(fOpacity);
    }
    // Asked again because SetOpacity, or a script it ran, may have changed the visibility.
    const bool bIs = bVisibleHere();
    bool bLayout = bWas != bIs;
    if (m_fMoveProgress < 1.0f && m_fMoveSpeed > 0.0f)
    {
        // The move progresses while the element is hidden too, but a layout is requested only if
        // it was visible before or after the fade step. That condition includes the visibility
        // change tested above.
        m_fMoveProgress = std::min(1.0f, m_fMoveProgress + m_fMoveSpeed * fSeconds);
        bLayout = bWas || bIs;
    }
    if (bLayout)
        RequestLayout();
    if (bIs)
        Tick(fSeconds);
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        poChild->UpdateAnimations(fSeconds);
}

// Sets only the speed; UpdateAnimations changes the opacity. The time is for the full range: 2
// seconds give 0.5 per second, so a fade-out from opacity 0.5 ends after 1 second.
void YElement::StartFade(bool bFadeOut, float fSeconds)
{
    if (bFadeOut)
        m_fFadeSpeed = m_fOpacity > 0.0f ? -1.0f / fSeconds : 0.0f;
    else
        m_fFadeSpeed = m_fOpacity < 1.0f ? 1.0f / fSeconds : 0.0f;
}

void YElement::PrepareClipForAnyExtent()
{
    // Any clip cuts into a rect this large, so the scissor is set whenever a clip is pushed.
    constexpr int iFar = std::numeric_limits<int>::max() / 4;
    // A quarter of the int range keeps the width of this rect, twice iFar, from overflowing.
    PrepareClip(oYRect(-iFar, -iFar, iFar, iFar));
}

// Without an element the colour's own alpha is used and no clip is prepared, so the scissor stays
// as the caller left it.
void YElement::FillRect(YElement* poElement, const TYElementRect& rect, const TYColor<float>& clr)
{
    const float fAlpha = clr.a * (poElement ? poElement->m_fOpacity : 1.0f);
    const bool bBlend = !bOpaque(fAlpha);
    // The clip changes GL state, which is not allowed between glBegin and glEnd, so it comes
    // first.
    if (poElement)
        poElement->PrepareClip(rect);
    BeginBlend(bBlend);
    glColor4f(clr.r, clr.g, clr.b, fAlpha);
    glBegin(GL_QUADS);
    Quad(rect.vecMin.x, rect.vecMin.y, rect.vecMax.x, rect.vecMax.y);
    glEnd();
    EndBlend(bBlend);
}

// Draws the frame inside the rect; a side with thickness 0 or less is left out.
void YElement::FrameRect(const TYElementRect& rect, const TYColor<float>& clr, int iLeft, int iTop, int iRight,
                         int iBottom)
{
    const float fAlpha = clr.a * m_fOpacity;
    const bool bBlend = !bOpaque(fAlpha);
    const int x0 = rect.vecMin.x, y0 = rect.vecMin.y, x1 = rect.vecMax.x, y1 = rect.vecMax.y;
    PrepareClip(rect);
    BeginBlend(bBlend);
    glColor4f(clr.r, clr.g, clr.b, fAlpha);
    glBegin(GL_QUADS);
    // Top and bottom span the full width, and the sides fit between them, so the corners are
    // painted once and a translucent frame has no darker spots. For a rect from (0, 0) to (100,
    // 50) with thickness 2, the left side runs from y 2 to 48.
    if (iTop > 0)
        Quad(x0, y0, x1, y0 + iTop);
    if (iLeft > 0)
        Quad(x0, y0 + iTop, x0 + iLeft, y1 - iBottom);
    if (iRight > 0)
        Quad(x1 - iRight, y0 + iTop, x1, y1 - iBottom);
    if (iBottom > 0)
        Quad(x0, y1 - iBottom, x1, y1);
    glEnd();
    EndBlend(bBlend);
}

void YElement::DrawLine(YElement* poElement, const TYElementPoint& vecStart, const TYElementPoint& vecEnd,
                        const TYColor<float>& clr, float fWidth)
{
    const float fAlpha = clr.a * (poElement ? poElement->m_fOpacity : 1.0f);
    const bool bAxisAligned = vecStart.x == vecEnd.x || vecStart.y == vecEnd.y;
    // Only a horizontal or vertical line of width 1 is drawn without smoothing. The others need
    // blending even at full alpha, because line smoothing expresses partial coverage through
    // alpha.
    const bool bCrisp = bAxisAligned && std::fabs(fWidth - 1.0f) < 0.000001f;
    const bool bBlend = bCrisp ? fAlpha < 1.0f : true;
    if (poElement)
    {
        // The line's pixels lie within its width (and the smoothing's one pixel) of its ends.
        const int iReach = static_cast<int>(std::ceil(fWidth)) + 1;
        // A width of 1.5 rounds up to 2 and gives a reach of 3 on each side.
        poElement->PrepareClip(oYRect(std::min(vecStart.x, vecEnd.x) - iReach, std::min(vecStart.y, vecEnd.y) - iReach,
                                      std::max(vecStart.x, vecEnd.x) + iReach, std::max(vecStart.y, vecEnd.y) + iReach));
    }
    BeginBlend(bBlend);
    if (!bCrisp)
        glEnable(GL_LINE_SMOOTH);
    glLineWidth(fWidth);
    glColor4f(clr.r, clr.g, clr.b, fAlpha);
    // Through the pixel centres, so that a one-pixel line covers one row or column.
    glBegin(GL_LINES);
    glVertex2f(float(vecStart.x) + 0.5f, float(vecStart.y) + 0.5f);
    glVertex2f(float(vecEnd.x) + 0.5f, float(vecEnd.y) + 0.5f);
    glEnd();
    if (!bCrisp)
        glDisable(GL_LINE_SMOOTH);
    EndBlend(bBlend);
}

// Draws a full ring and over it the part for dFraction. It needs a widget to paint on, so it draws
// nothing if the root is not one.
void YElement::DrawProgressArc(const TYElementRect& rect, const TYColor<float>& clrRing,
                               const TYColor<float>& clrProgress, int iPenWidth, double dFraction)
{
    QWidget* poWidget = dynamic_cast<QWidget*>(m_poRoot ? m_poRoot : this);
    if (!poWidget)
        return;
    // The circle takes the largest square centred in the rect: 100 by 60 gives a side of 60, set
    // in by 20 from the left.
    const int iSide = std::min(iYRectWidth(rect), iYRectHeight(rect));
    const int iLeft = rect.vecMin.x + (iYRectWidth(rect) - iSide) / 2;
    const int iTop = rect.vecMin.y + (iYRectHeight(rect) - iSide) / 2;
    const TYElementRect rectClip = oCurrentClip();
    // The painter draws in the widget's logical pixels; the tree's units are those divided
    // by the UI scale.
    const float fScale = fUIScale();
    auto fnColor = [this](const TYColor<float>& clr)
    { return QColor::fromRgbF(clr.r, clr.g, clr.b, std::clamp(clr.a * m_fOpacity, 0.0f, 1.0f)); };
    QPainter oPainter(poWidget);
    // Scaling comes first so that the clip, the square and the pen width can all be given in the
    // tree's units.
    oPainter.scale(fScale, fScale);
    if (bYRectValid(rectClip))
        oPainter.setClipRect(QRect(rectClip.vecMin.x, rectClip.vecMin.y, iYRectWidth(rectClip), iYRectHeight(rectClip)));
    oPainter.setRenderHint(QPainter::TextAntialiasing, true);
    oPainter.setRenderHint(QPainter::Antialiasing, true);
    QPen oPen(fnColor(clrRing), iPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    oPainter.setPen(oPen);
    const QRect oSquare(iLeft, iTop, iSide, iSide);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. 90 * 16
    // therefore starts at the top, and a negative span runs clockwise.
    oPainter.drawArc(oSquare, 90 * 16, -360 * 16);
    oPen.setColor(fnColor(clrProgress));
    oPainter.setPen(oPen);
    // A fraction of 0.25 gives a span of -1440, a quarter turn from the top to three o'clock.
    oPainter.drawArc(oSquare, 90 * 16, static_cast<int>(dFraction * -360.0 * 16.0));
    // Ended explicitly, since the destructor would finish the painter only after the GL state
    // below had been restored.
    oPainter.end();
    // The painter draws with shaders and its own state, the scissor included; the tree goes
    // on with the fixed-function pipeline and sets its scissor again.
    if (QOpenGLContext* poContext = QOpenGLContext::currentContext())
    {
        QOpenGLFunctions* poGL = poContext->functions();
        poGL->glUseProgram(0);
        for (GLuint n = 0; n < 3; ++n)
            poGL->glDisableVertexAttribArray(n);
    }
    glDisable(GL_BLEND);
    ForgetAppliedClip();
}

void YElement::DrawImageSet(YImageSet& oSet, const TYElementRect& rect, int iState, int iFrame, float fAngle,
                            TYElementRect* prectContent)
{
    // Oversize and rotation reach beyond the rect: the element's clip bounds the drawing.
    PrepareClipForAnyExtent();
    oSet.Draw(rect, iState, fUIScale(), m_fOpacity, prectContent, iFrame, fAngle);
}

void YElement::DrawText(YFontSet& oSet, const QString& strText, const TYElementPoint& vecPosition,
                        const TYColor<float>& clr, int iAlignH, int iAlignV, TYElementRect* prectContent)
{
    PrepareClipForAnyExtent();
    // The element's opacity is folded into the colour's alpha here, while DrawImageSet passes it
    // to the set as a separate argument.
    const TYColor<float> clrShown(clr.r, clr.g, clr.b, clr.a * m_fOpacity);
    oSet.DrawText(strText, vecPosition, fUIScale(), clrShown, iAlignH, iAlignV, prectContent);
}
