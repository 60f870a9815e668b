/*
 * Draws a fraction as a full and an empty part, or as a moving gradient in spinner mode. Variable,
 * command and direct call all set the same field, m_dProgress, limited to 0..1, and ask for a
 * repaint only on a change. In spinner mode Tick advances that field as the phase of the gradient.
 * Paint chooses between the two modes.
 */
#include "Widgets/ProgressBar.h"

#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Variable.h"
#include "Style/ImageSet.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace
{

// An image set of the name, else a colour set of it.
void LookUpImageOrColor(YElement& oElement, const QXmlStreamAttributes& oAttributes, const char* szName,
                        std::shared_ptr<YImageSet>& poImage, std::shared_ptr<YColorSet>& poColor)
{
    if (!oAttributes.hasAttribute(QLatin1String(szName)))
        return;
    const QString strName = oAttributes.value(QLatin1String(szName)).toString();
    poImage = oElement.poImageSet(strName, false);
    // With an image found, the colour keeps its earlier value, so painting has to test the image
    // first.
    if (!poImage)
        poColor = oElement.poColorSet(strName);
}

bool bNonEmpty(const TYElementRect& r)
{
    return iYRectWidth(r) > 0 && iYRectHeight(r) > 0;
}

} // namespace

YProgressBar::YProgressBar(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("ProgressBar");
    // A bound bar shows the variable's value from the start; it never writes it.
    if (poVariable())
        SetProgressText(poVariable()->strValue(0));
}

std::shared_ptr<YProgressBar> YProgressBar::poCreate(YElement* poParent, const QXmlStreamAttributes& oAttributes)
{
    return std::make_shared<YProgressBar>(poParent, oAttributes);
}

void YProgressBar::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    LookUpImageOrColor(*this, oAttributes, "empty", m_poEmpty, m_poEmptyColor);
    LookUpImageOrColor(*this, oAttributes, "full", m_poFull, m_poFullColor);
    if (oAttributes.hasAttribute(QLatin1String("spinner")))
        m_bSpinner =
            oAttributes.value(QLatin1String("spinner")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (oAttributes.hasAttribute(QLatin1String("spinnerSpeed")))
    {
        bool bOk = false;
        const float f = oAttributes.value(QLatin1String("spinnerSpeed")).toString().trimmed().toFloat(&bOk);
        // Unreadable or infinite text gives speed 0, which holds the gradient still, rather than
        // the default of 1.
        m_fSpinnerSpeed = bOk && std::isfinite(f) ? f : 0.0f;
    }
}

void YProgressBar::SetProgressText(const QString& strText)
{
    bool bOk = false;
    const double d = strText.trimmed().toDouble(&bOk);
    // NaN has to be turned away before the clamp, which would let it through.
    if (!bOk || std::isnan(d))
        return;
    const double dProgress = std::clamp(d, 0.0, 1.0);
    if (std::fabs(dProgress - m_dProgress) < 1e-12)
        return;
    m_dProgress = dProgress;
    RequestRepaint();
}

void YProgressBar::ExecuteClassCommand(const YCommand& oCommand)
{
    if (oCommand.strCommand().compare(QLatin1String("SetProgress"), Qt::CaseInsensitive) == 0 &&
        oCommand.astrArguments().size() == 1)
        SetProgressText(oCommand.astrArguments().front());
}

void YProgressBar::OnVariableChanged()
{
    if (poVariable())
        SetProgressText(poVariable()->strValue(0));
}

void YProgressBar::Tick(float fSeconds)
{
    if (!m_bSpinner)
        return;
    // At speed 1, a phase of 0.9 and 0.25 seconds give 1.15, wrapped to 0.15. At speed -1, a phase
    // of 0.1 gives -0.15, as fmod keeps the sign, and adding 1 makes it 0.85.
    const double d = std::fmod(double(fSeconds) * double(m_fSpinnerSpeed) + m_dProgress, 1.0);
    // A negative speed runs the cycle backwards within 0..1.
    m_dProgress = std::isfinite(d) ? (d < 0 ? d + 1.0 : d) : 0.0;
    RequestRepaint();
}

void YProgressBar::Paint(const TYElementRect& R)
{
    if (m_bSpinner)
    {
        PaintSpinner(R);
        return;
    }
    // Both parts need an image or a colour, else nothing is drawn. PaintPart relies on this when
    // it uses the colour without a null test.
    if ((!m_poFull && !m_poFullColor) || (!m_poEmpty && !m_poEmptyColor))
        return;
    const double p = std::clamp(m_dProgress, 0.0, 1.0);
    // Rounds to the nearest pixel: 0.25 of a width of 201 is 50.25, so 50. Both parts use this one
    // split, which leaves neither gap nor overlap; at 0 or 1 one part is empty and skipped.
    const int iSplit = R.vecMin.x + static_cast<int>(std::floor(p * iYRectWidth(R) + 0.5));
    PaintPart(R, oYRect(R.vecMin.x, R.vecMin.y, iSplit, R.vecMax.y), m_poFull.get(), m_poFullColor.get());
    PaintPart(R, oYRect(iSplit, R.vecMin.y, R.vecMax.x, R.vecMax.y), m_poEmpty.get(), m_poEmptyColor.get());
}

void YProgressBar::PaintPart(const TYElementRect& R, const TYElementRect& rectPart, YImageSet* poImage,
                             YColorSet* poColor)
{
    if (!bNonEmpty(rectPart))
        return;
    const int iState = eState();
    if (!poImage)
    {
        FillRect(this, rectPart, poColor->clrGet(iState));
        return;
    }
    if (!bPushClip(rectPart, true))
        return;
    // The image is drawn over the whole bar and the clip cuts it to the part. PopClip pairs only
    // with a push that succeeded.
    if (bNonEmpty(oCurrentClip()))
        DrawImageSet(*poImage, R, iState);
    PopClip();
}

void YProgressBar::PaintSpinner(const TYElementRect& R)
{
    if (!m_poFullColor || !m_poEmptyColor)
        return;
    const int iState = eState();
    TYColor<float> E = m_poEmptyColor->clrGet(iState);
    TYColor<float> F = m_poFullColor->clrGet(iState);
    // The vertices below do not pass through FillRect, so the opacity is applied here.
    E.a *= fOpacity();
    F.a *= fOpacity();
    const int W = iYRectWidth(R);
    const double p = std::clamp(m_dProgress, 0.0, 1.0);
    // The colours alternate every width W, so the pattern repeats after 2W and the step from phase
    // 1 to 0 does not show. With W = 100, phase 0.25 shifts by 50. Four columns span 3W, enough to
    // cover the bar even at the largest shift, 2W.
    const int t = static_cast<int>(std::floor(p * 2.0 * W + 0.5));
    // The band reaches beyond the rect: the bar's clip cuts it.
    PrepareClipForAnyExtent();
    const bool bBlend = E.a != 1.0f || F.a != 1.0f;
    if (bBlend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 4; ++k)
    {
        const TYColor<float>& c = k % 2 == 0 ? E : F;
        glColor4f(c.r, c.g, c.b, c.a);
        const int x = R.vecMin.x - t + k * W;
        glVertex2i(x, R.vecMin.y);
        glVertex2i(x, R.vecMax.y);
    }
    glEnd();
    if (bBlend)
        glDisable(GL_BLEND);
}

void YProgressBar::SetProgress(double dProgress)
{
    if (std::isnan(dProgress))
        return;
    const double d = std::clamp(dProgress, 0.0, 1.0);
    // Compared exactly, unlike the tolerance in SetProgressText.
    if (d == m_dProgress)
        return;
    m_dProgress = d;
    RequestRepaint();
}
