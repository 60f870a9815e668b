/*
 * A one-line text input that can also act as a number field with limits and step buttons. Deleting
 * and pasting pass through TextEditStep, which writes the bound variable's temporary value and
 * raises the change event. Ending an edit goes through bSetText or SetNumber, which write the
 * committed value and raise an end event. Changes of the variable come back through
 * OnVariableChanged and OnVariableTempChanged. bFocusedAndNotStepping tells typing apart from
 * other changes, so that typed text can stand where it would otherwise be reformatted. Painting
 * also records the step buttons' hit areas for the pointer.
 */
#include "EditBox.h"

#include "ColorSet.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace
{

// The global "Warning" variable, created when missing.
void SetEditBoxWarning(const QString& strMessage)
{
    const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    // A variable without values has no first value to overwrite, so the first warning supplies a
    // whole list.
    if (po->nValueCount() == 0)
        po->SetValues(QStringList{strMessage}, true);
    else
        po->SetValue(strMessage, true, 0);
}

} // namespace

YEditBox::YEditBox(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : IYLabelledElement(poParent, oAttributes), m_strText(oAttributes.value(QLatin1String("text")).toString())
{
    m_strClassName = QStringLiteral("EditBox");
    m_bNumeric =
        oAttributes.value(QLatin1String("numeric")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Read before the variable is set up below, because OnVariableChanged formats numbers with
    // this precision. Negative values count as 0, as does text that is not a whole number.
    if (oAttributes.hasAttribute(QLatin1String("precision")))
    {
        m_nPrecision = std::max(0, oAttributes.value(QLatin1String("precision")).toInt());
        if (!m_bNumeric)
            SetEditBoxWarning(
                oAttributes.hasAttribute(QLatin1String("numeric"))
                    ? QStringLiteral("A non-numeric EditBox should not have a precision.")
                    : QStringLiteral("An EditBox with precision is missing its numeric attribute."));
    }
    if (m_poVariable)
    {
        // The text becomes both the current and the initial value and is then read back like any
        // other change: a "5" that the variable takes as a number shows as "5.00" with precision
        // 2.
        m_poVariable->SetValue(m_strText, false, 0);
        m_poVariable->SetInitialValue(m_strText, 0);
        OnVariableChanged();
    }
}

void YEditBox::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    IYLabelledElement::ParseClassAttributes(oAttributes);
    auto fnHas = [&oAttributes](const char* szName)
    { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    // Absent attributes leave the fields below untouched, so a further call can override single
    // settings and keep the rest.
    if (fnHas("emptyText"))
        m_strEmptyText = fnValue("emptyText");
    if (fnHas("unit"))
        m_strUnit = fnValue("unit");
    if (fnHas("postfix"))
        m_strPostfix = fnValue("postfix");
    for (auto [szName, ppo] :
         {std::pair{"font", &m_poFont}, {"emptyFont", &m_poEmptyFont}, {"unitFont", &m_poUnitFont}})
        if (fnHas(szName))
            *ppo = poFontSet(fnValue(szName));
    for (auto [szName, ppo] : {std::pair{"textColor", &m_poTextColor},
                               {"emptyTextColor", &m_poEmptyTextColor},
                               {"unitColor", &m_poUnitColor},
                               {"postfixColor", &m_poPostfixColor},
                               {"selectedTextColor", &m_poSelectedTextColor},
                               {"selectedBackgroundColor", &m_poSelectedBackgroundColor},
                               {"cursorColor", &m_poCursorColor}})
        if (fnHas(szName))
            *ppo = poColorSet(fnValue(szName));
    for (auto [szName, ppo] : {std::pair{"shadow", &m_poShadow},
                               {"background", &m_poBackground},
                               {"foreground", &m_poForeground},
                               {"stepUp", &m_pxStepUpImage},
                               {"stepDown", &m_pxStepDownImage}})
        if (fnHas(szName))
            *ppo = poImageSet(fnValue(szName), true);
    for (auto [szName, pi] : {std::pair{"marginLeft", &m_nMarginLeft},
                              {"marginRight", &m_nMarginRight},
                              {"marginUnit", &m_nMarginUnit},
                              {"postfixSpacing", &m_nPostfixSpacing}})
        if (fnHas(szName))
            *pi = fnValue(szName).toInt();
    for (auto [szName, pd] :
         {std::pair{"step", &m_dStep}, {"max", &m_dMax}, {"min", &m_dMin}, {"dragStep", &m_dDragStep}})
    {
        double d = 0;
        if (bYFiniteNumber(fnValue(szName), &d))
            *pd = d;
    }
    for (auto [szName, ppo] : {std::pair{"onStartChanging", &m_poOnStartChanging},
                               {"onChange", &m_poOnChange},
                               {"onEndChanging", &m_poOnEndChanging},
                               {"onEndChangingEnter", &m_poOnEndChangingEnter}})
        if (fnHas(szName))
            *ppo = YScript::poFromText(fnValue(szName), QStringLiteral("$This"));
}

int YEditBox::iNaturalWidth()
{
    return m_poBackground ? m_poBackground->m_iNaturalWidth : 0;
}

int YEditBox::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return m_poBackground ? m_poBackground->m_iNaturalHeight : 0;
}

// True while the user may be typing: the box has the focus and no step button is held. A held
// button changes the number, not the text, so its result may be reformatted even with the focus.
bool YEditBox::bFocusedAndNotStepping() const
{
    return oInput().poFocused == this && m_nStepDirection == 0;
}

QString YEditBox::strFormat(double dValue) const
{
    QString str = QString::number(dValue, 'f', m_nPrecision);
    // With precision 0, -0.3 rounds to "-0", which is shown as "0".
    if (str == QLatin1String("-0"))
        str = QStringLiteral("0");
    return str;
}

// The variable's committed number comes first, even if the text shows a newer edit. Without a
// variable, unreadable text counts as 0.
double YEditBox::dBaseNumber() const
{
    if (m_poVariable)
        return m_poVariable->oValue(0).dNumber;
    double d = 0;
    return bYFiniteNumber(m_strText, &d) ? d : 0.0;
}

void YEditBox::SetFeedback(int iFeedback)
{
    if (iFeedback == m_iFeedback)
        return;
    m_iFeedback = iFeedback;
    RequestRepaint();
}

// Takes the ends in either order and cuts them to the text: with five characters, (9, 2) selects 2
// to 5 and puts the cursor at 5. An unchanged range returns early and leaves the cursor where it
// is.
void YEditBox::SetSelection(int a, int b)
{
    const int n = int(m_strText.size());
    const int iStart = std::clamp(std::min(a, b), 0, n), iEnd = std::clamp(std::max(a, b), 0, n);
    if (iStart == m_nSelectionStart && iEnd == m_nSelectionEnd)
        return;
    m_nSelectionStart = iStart;
    m_nSelectionEnd = iEnd;
    m_nCursor = iEnd;
    RequestRepaint();
}

void YEditBox::SelectAll()
{
    m_nSelectionStart = 0;
    m_nSelectionEnd = m_nCursor = int(m_strText.size());
}

// One step of an unfinished edit: the temporary value changes, the committed one waits for the end
// of the edit. DeleteSelection and Paste set cursor and selection first, since the change event
// may run code that reads them.
void YEditBox::TextEditStep(const QString& strNew)
{
    if (strNew == m_strText)
        return;
    m_strText = strNew;
    if (m_poVariable)
        m_poVariable->SetTempValue(m_strText, true, 0);
    RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
    RequestRepaint();
}

// Mode 1 is an edit step, 2 ends the edit and 3 ends it by Enter, with its own event. The result
// only tells whether the mode was known: a number refused by CommitNumericText still returns true
// and raises the end event.
bool YEditBox::bSetText(const QString& strText, int iMode)
{
    if (iMode == 1)
    {
        TextEditStep(strText);
        return true;
    }
    if (iMode != 2 && iMode != 3)
        return false;
    m_bCursorVisible = false;
    m_fBlinkTime = 0;
    m_nSelectionStart = m_nSelectionEnd = 0;
    if (m_bNumeric)
        CommitNumericText(strText);
    else
    {
        m_strText = strText;
        if (m_poVariable)
            m_poVariable->SetValue(m_strText, true, 0);
    }
    if (iMode == 3)
        RaiseWidgetEvent(*this, m_pfnOnEndChangingEnter, m_poOnEndChangingEnter);
    else
        RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
    RequestRepaint();
    return true;
}

// Mode 1 writes the temporary value and raises the change event, mode 2 commits and raises the end
// event; any other mode only changes the shown text. The events come even when the text stays the
// same.
void YEditBox::SetNumber(double dValue, int iMode)
{
    const QString str = strFormat(dValue);
    if (str != m_strText)
    {
        m_strText = str;
        RequestRepaint();
    }
    if (iMode == 1)
    {
        if (m_poVariable)
        {
            m_poVariable->SetTempValue(dValue, true, 0);
            // The text is taken from the variable again, so the box shows what the variable holds
            // and not what was passed in, except while the user is typing.
            if (!bFocusedAndNotStepping())
                m_strText = strFormat(m_poVariable->vecTempValues().at(0).dNumber);
        }
        RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
    }
    else if (iMode == 2)
    {
        if (m_poVariable)
        {
            m_poVariable->SetValue(dValue, true, 0);
            if (!bFocusedAndNotStepping())
                m_strText = strFormat(m_poVariable->oValue(0).dNumber);
        }
        RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
    }
}

// Text that is no finite number sets the error feedback and leaves text and variable as they were.
// Otherwise the number is cut to the limits with a warning: with a maximum of 10, "12" commits 10
// to the variable.
void YEditBox::CommitNumericText(const QString& strText)
{
    double d = 0;
    if (!bYFiniteNumber(strText, &d))
    {
        SetFeedback(eFeedbackError);
        return;
    }
    m_strText = strText;
    if (d > m_dMax)
    {
        SetEditBoxWarning(
            QStringLiteral("EditBox numeric input %1 is greater than the maximum allowed input %2")
                .arg(QString::number(d, 'g', 6), QString::number(m_dMax, 'g', 6)));
        d = m_dMax;
    }
    else if (d < m_dMin)
    {
        SetEditBoxWarning(QStringLiteral("EditBox numeric input %1 is less than the minimum allowed input %2")
                              .arg(QString::number(d, 'g', 6), QString::number(m_dMin, 'g', 6)));
        d = m_dMin;
    }
    if (m_poVariable)
    {
        m_poVariable->SetValue(d, true, 0);
        m_poVariable->SetTempValue(m_strText, true, 0);
        if (!bFocusedAndNotStepping())
        {
            const QString str = strFormat(m_poVariable->oValue(0).dNumber);
            if (str != m_strText)
            {
                m_strText = str;
                RequestRepaint();
            }
        }
    }
    SetFeedback(eFeedbackNone);
}

void YEditBox::DeleteSelection()
{
    if (m_nSelectionStart == m_nSelectionEnd)
        return;
    // Cursor and selection collapse before the text changes, because TextEditStep raises an event.
    // "abcdef" with 2 to 4 selected becomes "abef" with the cursor at 2.
    m_nCursor = m_nSelectionStart;
    const QString str = m_strText.left(m_nSelectionStart) + m_strText.mid(m_nSelectionEnd);
    m_nSelectionEnd = m_nSelectionStart;
    TextEditStep(str);
}

void YEditBox::CopySelection()
{
    // A masked text never leaves the box.
    if (m_poFont && m_poFont->m_iTransform == YFontSet::eTransformObscure)
        return;
    if (m_nSelectionStart == m_nSelectionEnd)
        return;
    if (QClipboard* po = QGuiApplication::clipboard())
        po->setText(m_strText.mid(m_nSelectionStart, m_nSelectionEnd - m_nSelectionStart));
}

void YEditBox::Paste()
{
    // The selection goes first, even if the clipboard then proves empty. Replacing a selection
    // therefore takes two edit steps, a deletion and an insertion.
    DeleteSelection();
    QClipboard* poClipboard = QGuiApplication::clipboard();
    if (!poClipboard)
        return;
    QString str = poClipboard->text();
    // Only the first line is kept; text that begins with a line break inserts nothing.
    const int iBreak = int(str.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
    if (iBreak >= 0)
        str.truncate(iBreak);
    if (str.isEmpty())
        return;
    // Built before the cursor moves on: "xy" pasted at 2 into "abcd" gives "abxycd" and puts the
    // cursor at 4.
    const QString strNew = m_strText.left(m_nCursor) + str + m_strText.mid(m_nCursor);
    m_nCursor = m_nSelectionStart = m_nSelectionEnd = m_nCursor + int(str.size());
    TextEditStep(strNew);
}

// Finds the cursor position nearest to x, which counts from the box's left edge. The prefixes grow
// wider, so the distance falls and then rises, and the first one that is no better ends the
// search. With characters 10 wide and a target of 17 the distances are 17, 7, 3 and 13, giving 2;
// a tie goes to the left.
int YEditBox::iCharacterAt(int x)
{
    if (!m_poFont)
        return 0;
    const int iTarget = x - m_nMarginLeft;
    int iPrevious = -1;
    for (int i = 0; i <= m_strText.size(); ++i)
    {
        int iRight = 0;
        // Measured the way Paint places the cursor, trailing part included, so that pointer and
        // drawn cursor agree.
        const int w = m_poFont->oTextSize(m_strText.left(i), fUIScale(), nullptr, &iRight).width() + iRight;
        const int iDistance = std::abs(w - iTarget);
        if (iPrevious >= 0 && iDistance >= iPrevious)
            return i - 1;
        iPrevious = iDistance;
    }
    return int(m_strText.size());
}

void YEditBox::OnVariableChanged()
{
    if (!m_poVariable)
        return;
    const YVariable::SValue V = m_poVariable->oValue(0);
    // Outside typing, a committed change is passed on like an edit step, with temporary value and
    // change event. Mode 1 keeps SetNumber from committing again.
    if (!bFocusedAndNotStepping())
    {
        if (V.bNumeric)
            SetNumber(V.dNumber, 1);
        else if (V.strText != m_strText)
        {
            m_strText = V.strText;
            m_poVariable->SetTempValue(m_strText, true, 0);
            RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
            RequestRepaint();
        }
        return;
    }
    // While typing, no event is raised here. A numeric box writes its rounded text back, so
    // 3.14159 with precision 2 becomes 3.14 in the variable too.
    if (m_bNumeric && V.bNumeric)
    {
        m_strText = strFormat(V.dNumber);
        m_poVariable->SetValue(m_strText, false, 0);
    }
    else
        m_strText = V.strText;
}

void YEditBox::OnVariableTempChanged()
{
    // TextEditStep itself writes temporary values, and reformatting those would turn a half-typed
    // "1." into "1" at precision 0.
    if (!m_poVariable || bFocusedAndNotStepping())
        return;
    const std::vector<YVariable::SValue> aTemp = m_poVariable->vecTempValues();
    if (aTemp.empty() || !aTemp[0].bNumeric)
        return;
    const QString str = strFormat(aTemp[0].dNumber);
    if (str != m_strText)
    {
        m_strText = str;
        RequestRepaint();
    }
}

void YEditBox::Tick(float fSeconds)
{
    if (oInput().poFocused != this)
        return;
    m_fBlinkTime += fSeconds;
    if (m_fBlinkTime >= 0.5f)
    {
        m_bCursorVisible = !m_bCursorVisible;
        // The remainder is kept so the rhythm does not drift: 0.4 + 0.2 seconds toggles the cursor
        // and carries 0.1 over. A long frame still toggles it just once.
        m_fBlinkTime = std::fmod(m_fBlinkTime, 0.5f);
        RequestRepaint();
    }
}

void YEditBox::PaintShadow(const TYElementRect& R)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, R, eState());
}

void YEditBox::PaintForeground(const TYElementRect& R)
{
    if (m_poForeground)
        DrawImageSet(*m_poForeground, R, eState());
}

// The step buttons at the right end, their hit rects kept for the pointer; their width (0
// without them).
int YEditBox::iPaintStepButtons(const TYElementRect& R, int iState)
{
    if (!m_pxStepUpImage || !m_pxStepDownImage)
        return 0;
    const int cy = (R.vecMin.y + R.vecMax.y) >> 1;
    const int e = std::max(m_pxStepUpImage->m_iNaturalWidth, m_pxStepDownImage->m_iNaturalWidth);
    const int x = R.vecMax.x - m_nMarginRight;
    // The hit areas share the box's full height and reach over the right margin. In a box 100 by
    // 20 at the origin, with a margin of 4 and images 10 wide, both run from x 86 to 100 and meet
    // at y 10.
    m_rectStepUp = oYRect(x - e, R.vecMin.y, R.vecMax.x, cy);
    m_rectStepDown = oYRect(x - e, cy, R.vecMax.x, R.vecMax.y);
    // A held button shows as pressed, or as hovered once dragged, and the other stays normal. With
    // none held, hover and focus follow the pointer; in other states both take the box's state.
    auto fnStepState = [&](int iDirection, const TYElementRect& rectHit)
    {
        if (m_nStepDirection == iDirection)
            return m_bDragged ? int(eStateHover) : int(eStatePressed);
        if (m_nStepDirection != 0)
            return int(eStateNormal);
        if (iState == eStateHover || iState == eStateFocused)
        {
            const bool bIn = m_ptPointer.x >= rectHit.vecMin.x && m_ptPointer.x < rectHit.vecMax.x &&
                             m_ptPointer.y >= rectHit.vecMin.y && m_ptPointer.y < rectHit.vecMax.y;
            return bIn ? int(eStateHover) : int(eStateNormal);
        }
        return iState;
    };
    const int wu = m_pxStepUpImage->m_iNaturalWidth, hu = m_pxStepUpImage->m_iNaturalHeight;
    const int wd = m_pxStepDownImage->m_iNaturalWidth, hd = m_pxStepDownImage->m_iNaturalHeight;
    DrawImageSet(*m_pxStepUpImage, oYRect(x - wu, cy - hu, x, cy), fnStepState(1, m_rectStepUp));
    DrawImageSet(*m_pxStepDownImage, oYRect(x - wd, cy, x, cy + hd), fnStepState(-1, m_rectStepDown));
    return e;
}

void YEditBox::Paint(const TYElementRect& R)
{
    IYLabelledElement::Paint(R);
    const int iState = eState();
    if (m_poBackground)
        DrawImageSet(*m_poBackground, R, iState);
    // Without the font and these colours, neither text nor step buttons are drawn, and the hit
    // areas keep their last values.
    if (!m_poFont || !m_poTextColor || !m_poSelectedBackgroundColor || !m_poSelectedTextColor ||
        !m_poCursorColor)
        return;
    const float fScale = fUIScale();
    const float fAlpha = fOpacity();
    const int cy = (R.vecMin.y + R.vecMax.y) >> 1;
    const int e = iPaintStepButtons(R, iState);
    const TYElementRect T =
        oYRect(R.vecMin.x + m_nMarginLeft, R.vecMin.y, R.vecMax.x - m_nMarginRight - e, R.vecMax.y);
    const TYElementPoint O(R.vecMin.x + m_nMarginLeft, cy);
    int iTrailing = 0;
    const QSize oText = m_poFont->oTextSize(m_strText, fScale, nullptr, &iTrailing);
    if (!m_strUnit.isEmpty())
    {
        YFontSet& oUnitFont = m_poUnitFont ? *m_poUnitFont : *m_poFont;
        const int uw = oUnitFont.oTextSize(m_strUnit, fScale).width();
        // The unit gives way to long text. With the text starting at 5, a unit 20 wide, its margin
        // 5 and the right edge at 100, a text width of 69 keeps it and 70 hides it.
        if (O.x + oText.width() < R.vecMax.x - m_nMarginUnit - uw)
        {
            const std::shared_ptr<YFont> poFont = m_poFont->poFont(1.0f);
            const int iAscent = poFont ? poFont->m_nAscent : 0;
            YColorSet& oColor = m_poUnitColor ? *m_poUnitColor : *m_poTextColor;
            DrawText(oUnitFont, m_strUnit,
                     TYElementPoint(R.vecMax.x - m_nMarginUnit, cy - oText.height() / 2 + iAscent),
                     oColor.clrGet(iState), YFont::eHRight, YFont::eVBaseline);
        }
    }
    // A failed push needs no PopClip; after a successful one, each way out must pop.
    if (!bPushClip(T, true))
        return;
    if (m_strText.isEmpty() && m_poEmptyTextColor && !m_strEmptyText.isEmpty())
    {
        DrawText(m_poEmptyFont ? *m_poEmptyFont : *m_poFont, m_strEmptyText, O,
                 m_poEmptyTextColor->clrGet(iState), YFont::eHLeft, YFont::eVCentre);
        // A focused box goes on, so that the cursor can be drawn over the empty text.
        if (oInput().poFocused != this)
        {
            PopClip();
            return;
        }
    }
    if (m_bCursorVisible && m_poCursorColor->clrGet(iState).a * fAlpha > 0.004f)
    {
        int q = 0;
        const QSize o = m_poFont->oTextSize(m_strText.left(m_nCursor), fScale, nullptr, &q);
        int x = O.x + o.width() + q;
        // At the start of a selection the cursor moves one pixel left, or the selection background
        // painted later would cover it.
        if (m_nCursor == m_nSelectionStart && m_nCursor != m_nSelectionEnd)
            --x;
        FillRect(this, oYRect(x, cy - o.height() / 2 - 1, x + 1, cy + o.height() / 2 + 1),
                 m_poCursorColor->clrGet(iState));
    }
    if (!m_strText.isEmpty())
    {
        // The text is cut at the text area's edge.
        PrepareClip(R);
        DrawText(*m_poFont, m_strText, O, m_poTextColor->clrGet(iState), YFont::eHLeft, YFont::eVCentre);
        // The postfix starts behind the measured text, so it moves as the text grows and is absent
        // from an empty box.
        if (!m_strPostfix.isEmpty())
        {
            int p = 0;
            m_poFont->oTextSize(m_strPostfix, fScale, &p);
            YColorSet& oColor = m_poPostfixColor ? *m_poPostfixColor : *m_poTextColor;
            DrawText(*m_poFont, m_strPostfix,
                     TYElementPoint(O.x + oText.width() + iTrailing + m_nPostfixSpacing + p, O.y),
                     oColor.clrGet(iState), YFont::eHLeft, YFont::eVCentre);
        }
        if (m_nSelectionStart != m_nSelectionEnd &&
            (m_poSelectedBackgroundColor->clrGet(iState).a * fAlpha > 0.004f ||
             m_poSelectedTextColor->clrGet(iState).a * fAlpha > 0.004f))
        {
            // The whole text is drawn again in the selected colour and cut to the selected part,
            // which keeps the glyphs where the first pass put them.
            int q0 = 0, q1 = 0;
            const QSize o0 = m_poFont->oTextSize(m_strText.left(m_nSelectionStart), fScale, nullptr, &q0);
            const QSize o1 = m_poFont->oTextSize(m_strText.left(m_nSelectionEnd), fScale, nullptr, &q1);
            const int h = o1.height();
            const TYElementRect S =
                oYRect(O.x + o0.width() + q0, cy - h / 2 - 1, O.x + o1.width() + q1, cy + h / 2 + 1);
            if (bPushClip(S, true))
            {
                FillRect(this, S, m_poSelectedBackgroundColor->clrGet(iState));
                // The glyphs reach past the selection: the scissor must cut them.
                PrepareClip(R);
                DrawText(*m_poFont, m_strText, O, m_poSelectedTextColor->clrGet(iState), YFont::eHLeft,
                         YFont::eVCentre);
                PopClip();
            }
        }
    }
    PopClip();
}
