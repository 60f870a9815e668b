// The GL side of the root: start-up, the projection at every resize, one frame (layout,
// tree, popups, tooltip) and the clip stack that keeps each element's children inside it.

#include "RootElement.h"
#include "Text/Font.h"

#include "Runtime/LogFile.h"
#include "ScreenScale.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <cmath>

namespace
{

// Halves go towards positive infinity, for negative values too: 2.5 gives 3 and -2.5 gives -2.
int iRound(double d)
{
    return static_cast<int>(std::floor(d + 0.5));
}

} // namespace

void YRootElement::initializeGL()
{
    // The tree draws with the fixed-function pipeline, which a core profile lacks.
    const QSurfaceFormat oFormat = context() ? context()->format() : QSurfaceFormat();
    const char* szProfile = oFormat.profile() == QSurfaceFormat::CoreProfile            ? "core"
                            : oFormat.profile() == QSurfaceFormat::CompatibilityProfile ? "compatibility"
                                                                                        : "no profile";
    // glGetString returns null when it fails, for example without a current context; the
    // description then ends in "unknown".
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    m_strGLDescription = QStringLiteral("OpenGL %1.%2 (%3), %4")
                             .arg(oFormat.majorVersion())
                             .arg(oFormat.minorVersion())
                             .arg(QString::fromLatin1(szProfile))
                             .arg(QString::fromLatin1(szVersion ? szVersion : "unknown"));
    YLogFile::poGlobal()->Log("Info", "UI context: %s", qPrintable(m_strGLDescription));
    if (oFormat.profile() == QSurfaceFormat::CoreProfile)
        YLogFile::poGlobal()->Log("Warning", "UI context has no fixed-function pipeline; the UI cannot draw");
    // Comes before the broadcast, whose receivers may load a UI and so need fonts ready for GL.
    YFont::InitGL();
    Broadcast(eGLInitialized, this);
}

void YRootElement::resizeGL(int iWidth, int iHeight)
{
    QWidget* poReference = parentWidget() ? parentWidget() : this;
    m_fDevicePixelRatio = static_cast<float>(poReference->window()->devicePixelRatioF());
    const QPoint oTopLeft = poReference->mapToGlobal(QPoint(0, 0));
    m_fUIScale = fYScreenScale(
        oYRect(oTopLeft.x(), oTopLeft.y(), oTopLeft.x() + poReference->width(), oTopLeft.y() + poReference->height()));
    // UI units per logical pixel. With a device pixel ratio of 2 and a UI scale of 1.5, a widget
    // 900 wide gets a viewport of 1800 pixels and a root 1200 units wide.
    const double dUnits = double(m_fDevicePixelRatio) / double(m_fUIScale);
    glViewport(0, 0, iRound(iWidth * double(m_fDevicePixelRatio)), iRound(iHeight * double(m_fDevicePixelRatio)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top is 0 and bottom is the height, so y grows downwards as in the element tree, unlike GL's
    // default.
    glOrtho(0.0, iWidth * dUnits, iHeight * dUnits, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_rect = oYRect(0, 0, iRound(iWidth * dUnits), iRound(iHeight * dUnits));
    m_rectLayout = m_rect;
    // Only marks the layout as due; the next paintGL runs it before painting, so several resizes
    // in a row cost one layout.
    m_bLayoutRequested = true;
}

void YRootElement::paintGL()
{
    if (m_bLayoutRequested)
    {
        // Cleared first: a layout may ask for another one (a move in progress).
        m_bLayoutRequested = false;
        Layout(m_rectLayout);
    }
    // Reset before the tree is painted: the popup pass runs only if the flag is raised again by
    // the time PaintTree returns.
    m_bPopupsRequested = false;
    // The frame buffer holds no defined picture before the first element paints.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, so the test must be off by now. GL is called directly because
    // DisableScissor would skip the call if the record already said off.
    m_eScissor = EScissor::eOff;
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_lstClipStack.clear();
    PaintTree();
    if (m_bPopupsRequested)
        PaintPopupTree();
    if (m_oTooltip.m_bShown)
    {
        // Drawn last to lie above tree and popups; the panel is laid out first, then its shadow
        // goes beneath it.
        m_oTooltip.Layout(m_rectTooltipAnchor, 1.0f);
        m_oTooltip.PaintShadow(m_rectTooltipAnchor, 1.0f);
        m_oTooltip.Paint(m_rectTooltipAnchor, 1.0f);
    }
}

// Turns a box in root units, y down, into GL's pixel box, whose y counts from the bottom. At scale
// 1.5 and root height 600, a box with y from 100 to 200 starts at (600 - 200) * 1.5 = 600 and is
// 150 high.
void YRootElement::SetScissor(const TYElementRect& r)
{
    if (m_eScissor == EScissor::eOn && m_rectScissor == r)
        return;
    const double s = m_fUIScale;
    const int H = m_rectLayout.vecMax.y;
    if (m_eScissor != EScissor::eOn)
        glEnable(GL_SCISSOR_TEST);
    glScissor(iRound(r.vecMin.x * s), iRound((H - r.vecMax.y) * s), iRound(iYRectWidth(r) * s),
              iRound(iYRectHeight(r) * s));
    m_eScissor = EScissor::eOn;
    m_rectScissor = r;
}

void YRootElement::DisableScissor()
{
    if (m_eScissor == EScissor::eOff)
        return;
    glDisable(GL_SCISSOR_TEST);
    m_eScissor = EScissor::eOff;
}

// On false nothing was pushed, so the caller must not call PopClip for it: that would remove an
// outer clip. Without bIntersect the box is cut by the root's rectangle alone, which lets it reach
// outside the enclosing clip.
bool YRootElement::bPushClip(const TYElementRect& rectClip, bool bIntersect)
{
    const TYElementRect rect = oYRectIntersection(
        rectClip, bIntersect && !m_lstClipStack.empty() ? m_lstClipStack.back() : m_rectLayout);
    if (!bYRectValid(rect))
        return false;
    m_lstClipStack.push_back(rect);
    return true;
}

void YRootElement::PopClip()
{
    if (!m_lstClipStack.empty())
        m_lstClipStack.pop_back();
}

// Pushing and popping never touch GL; the scissor changes here, once it is known what will be
// drawn. A drawing that crosses the clip's edge needs exactly the clip's box.
void YRootElement::PrepareClip(const TYElementRect& rectDrawn)
{
    if (m_lstClipStack.empty())
    {
        DisableScissor();
        return;
    }
    const TYElementRect& rectClip = m_lstClipStack.back();
    const bool bInside = oYRectIntersection(rectDrawn, rectClip) == rectDrawn;
    // Inside the clip a drawing needs no scissor, and an applied box that holds it does no
    // harm: keep what GL has rather than change it.
    if (bInside && (m_eScissor == EScissor::eOff ||
                    (m_eScissor == EScissor::eOn && oYRectIntersection(rectDrawn, m_rectScissor) == rectDrawn)))
        return;
    if (bInside)
        DisableScissor();
    else
        SetScissor(rectClip);
}

void YRootElement::ForgetAppliedClip()
{
    // The unknown state matches none of the shortcuts, so the next PrepareClip sets GL's scissor
    // afresh, whatever was done to it meanwhile.
    m_eScissor = EScissor::eUnknown;
}

TYElementRect YRootElement::oCurrentClip()
{
    return m_lstClipStack.empty() ? m_rectLayout : m_lstClipStack.back();
}
