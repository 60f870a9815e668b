/*
 * Implements a button face of shadow, background, icon, text and foreground, and a toggle that
 * swaps parts of that face while it is off. Both collect what they draw in m_rectActiveArea:
 * painting the face resets it, the draw calls receive it in root coordinates, and it is stored
 * relative to the parent. The foreground pass extends the stored area, so it has to follow the
 * face pass. Commands, setters and a bound variable change the state and request a repaint, and
 * none of them draws directly.
 */
#include "Button.h"

#include "ColorSet.h"
#include "Label.h"
#include "Runtime/Command.h"
#include "Runtime/Script.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"

namespace
{

bool bCommandNamed(const YCommand& oCommand, const char* szName)
{
    return oCommand.strCommand().compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// Starting value of the active area before a paint. While it stays invalid, the two conversion
// methods leave it alone.
TYElementRect oInvalidRect()
{
    return oYRect(0, 0, -1, -1);
}

} // namespace

// ---- Button ----

YButton::YButton(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes), m_strText(oAttributes.value(QStringLiteral("text")).toString())
{
    // The text was taken in the initializer above; ParseClassAttributes does not read it, so later
    // changes come through SetText or the command of that name.
    m_strClassName = QStringLiteral("Button");
}

void YButton::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    auto fnHas = [&oAttributes](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("shadow"))
        m_poShadow = poImageSet(fnValue("shadow"), true);
    if (fnHas("background"))
        m_poBackground = poImageSet(fnValue("background"), true);
    if (fnHas("foreground"))
        m_poForeground = poImageSet(fnValue("foreground"), true);
    if (fnHas("icon"))
    {
        m_strIconName = fnValue("icon");
        m_poIcon = poImageSet(m_strIconName, true);
    }
    if (fnHas("font"))
        m_poFont = poFontSet(fnValue("font"));
    if (fnHas("textColor"))
        m_poTextColor = poColorSet(fnValue("textColor"));
    if (fnHas("onClick"))
        m_poOnClick = YScript::poFromText(fnValue("onClick"), QStringLiteral("$This"));
    ParseAlignment(oAttributes, m_iAlignH, m_iAlignV);
}

void YButton::PaintShadow(const TYElementRect& rectAbsolute)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, rectAbsolute, eState());
}

// Picks the point of the content rect that the text hangs on; the font alignment passed beside it
// has to come from the same codes. The middle is 2 horizontally but 3 vertically, and codes not
// tested here mean left or top. For x from 10 to 110, code 2 gives 60 and code 3 gives 110.
TYElementPoint YButton::vecTextAnchor(const TYElementRect& c) const
{
    int x = c.vecMin.x;
    if (m_iAlignH == 2)
        x = (c.vecMin.x + c.vecMax.x) >> 1;
    else if (m_iAlignH == 3)
        x = c.vecMax.x;
    int y = c.vecMin.y;
    if (m_iAlignV == 3)
        y = (c.vecMin.y + c.vecMax.y) >> 1;
    else if (m_iAlignV == 4)
        y = c.vecMax.y;
    return TYElementPoint(x, y);
}

// Makes the area relative to the parent, so that it stays right when the parent moves. With the
// parent at (100, 40), an area from (120, 50) to (180, 70) becomes (20, 10) to (80, 30). Calling
// it twice without ActiveAreaToRoot between would subtract the origin twice.
void YButton::ActiveAreaToParent()
{
    if (!bYRectValid(m_rectActiveArea) || !m_poParent)
        return;
    const TYElementPoint vecOrigin = m_poParent->LocalToAbsolutePoint(TYElementPoint(0, 0));
    m_rectActiveArea = oYRectMoved(m_rectActiveArea, -vecOrigin.x, -vecOrigin.y);
}

void YButton::ActiveAreaToRoot()
{
    if (!bYRectValid(m_rectActiveArea) || !m_poParent)
        return;
    const TYElementPoint vecOrigin = m_poParent->LocalToAbsolutePoint(TYElementPoint(0, 0));
    m_rectActiveArea = oYRectMoved(m_rectActiveArea, vecOrigin.x, vecOrigin.y);
}

// Draws background, then icon, then text, so later parts cover earlier ones. The icon shares the
// padded content rect only when there is text to draw; alone it gets the whole rect without
// padding. A null background is simply left out.
void YButton::PaintFace(const TYElementRect& rectAbsolute, YImageSet* poBackground)
{
    const int iState = eState();
    m_rectActiveArea = oInvalidRect();
    if (poBackground)
        DrawImageSet(*poBackground, rectAbsolute, iState, 0, 0, &m_rectActiveArea);
    if (m_poFont && m_poTextColor && !m_strText.isEmpty())
    {
        TYElementRect c = oYRect(rectAbsolute.vecMin.x + m_aiPadding[0], rectAbsolute.vecMin.y + m_aiPadding[1],
                                 rectAbsolute.vecMax.x - m_aiPadding[2], rectAbsolute.vecMax.y - m_aiPadding[3]);
        if (m_poIcon)
        {
            const int w = m_poIcon->m_iNaturalWidth, h = m_poIcon->m_iNaturalHeight;
            // Centres an icon above or below the text: content from 10 to 110 and a width of 20
            // give x = 50, so the icon spans 50 to 70.
            const int x = (c.vecMin.x - w + c.vecMax.x) >> 1;
            TYElementRect rectIcon;
            // Each case also cuts the icon's strip off the content rect, so the text is aligned in
            // what remains. Icons at the sides get the full content height, those above or below
            // their natural height.
            switch (m_iIconPosition)
            {
            case eIconRight:
                rectIcon = oYRect(c.vecMax.x - w, c.vecMin.y, c.vecMax.x, c.vecMax.y);
                c.vecMax.x -= w;
                break;
            case eIconAbove:
                rectIcon = oYRect(x, c.vecMin.y, x + w, c.vecMin.y + h);
                c.vecMin.y += h;
                break;
            case eIconBelow:
                rectIcon = oYRect(x, c.vecMax.y - h, x + w, c.vecMax.y);
                c.vecMax.y -= h;
                break;
            default:
                rectIcon = oYRect(c.vecMin.x, c.vecMin.y, c.vecMin.x + w, c.vecMax.y);
                c.vecMin.x += w;
                break;
            }
            DrawImageSet(*m_poIcon, rectIcon, iState, 0, 0, &m_rectActiveArea);
        }
        // The element's text drawing multiplies the alpha by the opacity.
        DrawText(*m_poFont, m_strText, vecTextAnchor(c), m_poTextColor->clrGet(iState), YLabel::iFontAlignH(m_iAlignH),
                 YLabel::iFontAlignV(m_iAlignV), &m_rectActiveArea);
    }
    else if (m_poIcon)
        DrawImageSet(*m_poIcon, rectAbsolute, iState, 0, 0, &m_rectActiveArea);
    // Comes after the last draw call, because those work in root coordinates.
    ActiveAreaToParent();
}

void YButton::Paint(const TYElementRect& rectAbsolute)
{
    PaintFace(rectAbsolute, m_poBackground.get());
}

void YButton::ForegroundOver(const TYElementRect& rectAbsolute, YImageSet* poForeground)
{
    if (!poForeground)
        return;
    // The stored area is relative to the parent after the face pass, so it goes back to root
    // coordinates for this draw call and is converted again afterwards. Without a foreground it is
    // not touched at all.
    ActiveAreaToRoot();
    DrawImageSet(*poForeground, rectAbsolute, eState(), 0, 0, &m_rectActiveArea);
    ActiveAreaToParent();
}

void YButton::PaintForeground(const TYElementRect& rectAbsolute)
{
    ForegroundOver(rectAbsolute, m_poForeground.get());
}

// One argument loads that icon, even if the name is unchanged; any other number of arguments
// removes the icon. If there is none to remove, no repaint is requested. Name and icon are
// references so that the toggle can use this for its off icon.
void YButton::IconCommand(const YCommand& oCommand, QString& strName, std::shared_ptr<YImageSet>& poIcon)
{
    if (oCommand.astrArguments().size() == 1)
    {
        strName = oCommand.astrArguments()[0];
        poIcon = poImageSet(strName, true);
    }
    else if (poIcon)
    {
        poIcon.reset();
        strName.clear();
    }
    else
        return;
    RequestRepaint();
}

void YButton::ExecuteClassCommand(const YCommand& oCommand)
{
    // SetText with any number of arguments but one is ignored, whereas SetIcon hands every count
    // to IconCommand.
    if (bCommandNamed(oCommand, "SetIcon"))
        IconCommand(oCommand, m_strIconName, m_poIcon);
    else if (bCommandNamed(oCommand, "SetText") && oCommand.astrArguments().size() == 1)
    {
        m_strText = oCommand.astrArguments()[0];
        RequestRepaint();
    }
}

void YButton::SetIcon(const QString& strName)
{
    // The name stands for the loaded icon, so an equal name skips both the lookup and the repaint.
    // An empty name removes the icon.
    if (strName == m_strIconName)
        return;
    m_strIconName = strName;
    m_poIcon = strName.isEmpty() ? nullptr : poImageSet(strName, true);
    RequestRepaint();
}

void YButton::SetText(const QString& strText)
{
    if (strText == m_strText)
        return;
    m_strText = strText;
    RequestRepaint();
}

void YButton::SetIconPosition(int iPosition)
{
    if (iPosition == m_iIconPosition)
        return;
    m_iIconPosition = iPosition;
    RequestRepaint();
}

void RaiseWidgetEvent(YElement& oElement, FYWidgetCallback pfn, const std::shared_ptr<YScript>& poScript)
{
    // A callback replaces the script: when one is set, the script does not run.
    if (pfn)
    {
        pfn();
        return;
    }
    // Held while it runs: the script may replace it.
    if (const std::shared_ptr<YScript> poHeld = poScript)
        oElement.RunScript(*poHeld, &oElement, nullptr);
}

void YButton::Raise(FYWidgetCallback pfn, const std::shared_ptr<YScript>& poScript)
{
    RaiseWidgetEvent(*this, pfn, poScript);
}

// ---- Toggle ----

YToggle::YToggle(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YButton(poParent, oAttributes)
{
    // The YButton part is complete by now, so the state can be read and passed on to a bound
    // variable.
    m_strClassName = QStringLiteral("Toggle");
    if (oAttributes.hasAttribute(QStringLiteral("on")))
        m_bOn = oAttributes.value(QStringLiteral("on")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (m_poVariable)
    {
        const double dOn = m_bOn ? 1.0 : 0.0;
        m_poVariable->SetValue(dOn, true, 0);
        // The starting state also becomes the variable's initial value, not just its current one.
        m_poVariable->SetInitialValue(dOn, 0);
    }
}

// Goes back to the state written in the stored attributes, dropping later changes, and pushes it
// to the variable. Without an "on" attribute the present state is pushed as it is.
void YToggle::PushInitialValue()
{
    if (m_oStoredAttributes.hasAttribute(QStringLiteral("on")))
        m_bOn =
            m_oStoredAttributes.value(QStringLiteral("on")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (m_poVariable)
        m_poVariable->SetValue(m_bOn ? 1.0 : 0.0, true, 0);
}

void YToggle::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    // Has to run first: the off text colour below falls back to the text colour read here.
    YButton::ParseClassAttributes(oAttributes);
    auto fnHas = [&oAttributes](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("offBackground"))
        m_poOffBackground = poImageSet(fnValue("offBackground"), true);
    if (fnHas("offForeground"))
        m_poOffForeground = poImageSet(fnValue("offForeground"), true);
    if (fnHas("offIcon"))
    {
        m_strOffIconName = fnValue("offIcon");
        m_poOffIcon = poImageSet(m_strOffIconName, true);
    }
    // Unlike the other attributes, an absent "offTextColor" does not keep the earlier colour; each
    // parse starts again from the text colour.
    m_poOffTextColor = fnHas("offTextColor") ? poColorSet(fnValue("offTextColor")) : nullptr;
    if (!m_poOffTextColor)
        m_poOffTextColor = m_poTextColor;
    if (fnHas("onTurnOn"))
        m_poOnTurnOn = YScript::poFromText(fnValue("onTurnOn"), QStringLiteral("$This"));
    if (fnHas("onTurnOff"))
        m_poOnTurnOff = YScript::poFromText(fnValue("onTurnOff"), QStringLiteral("$This"));
    if (fnHas("onToggle"))
        m_poOnToggle = YScript::poFromText(fnValue("onToggle"), QStringLiteral("$This"));
}

void YToggle::Paint(const TYElementRect& rectAbsolute)
{
    if (m_bOn)
    {
        YButton::Paint(rectAbsolute);
        return;
    }
    const int iState = eState();
    // The off face does not go through PaintFace, so it resets the area here and converts it at
    // the end itself.
    m_rectActiveArea = oInvalidRect();
    if (m_poOffBackground)
        DrawImageSet(*m_poOffBackground, rectAbsolute, iState, 0, 0, &m_rectActiveArea);
    // Off, an off icon replaces the text; the on icon never shows.
    if (m_poOffIcon)
        DrawImageSet(*m_poOffIcon, rectAbsolute, iState, 0, 0, &m_rectActiveArea);
    else if (m_poFont && m_poOffTextColor && !m_strText.isEmpty())
    {
        // No strip is cut off for an icon, since text is drawn only when there is no off icon.
        const TYElementRect c =
            oYRect(rectAbsolute.vecMin.x + m_aiPadding[0], rectAbsolute.vecMin.y + m_aiPadding[1],
                   rectAbsolute.vecMax.x - m_aiPadding[2], rectAbsolute.vecMax.y - m_aiPadding[3]);
        DrawText(*m_poFont, m_strText, vecTextAnchor(c), m_poOffTextColor->clrGet(iState),
                 YLabel::iFontAlignH(m_iAlignH), YLabel::iFontAlignV(m_iAlignV), &m_rectActiveArea);
    }
    ActiveAreaToParent();
}

void YToggle::PaintForeground(const TYElementRect& rectAbsolute)
{
    ForegroundOver(rectAbsolute, m_bOn ? m_poForeground.get() : m_poOffForeground.get());
}

// Changes the state for a command and tells the variable, but runs none of the turn-on, turn-off
// or toggle scripts. The field is set before the variable, so code reacting to the variable
// already finds the new state.
void YToggle::SetOnByCommand(bool bOn)
{
    m_bOn = bOn;
    if (m_poVariable)
        m_poVariable->SetValue(bOn ? QStringLiteral("true") : QStringLiteral("false"), true, 0);
    RequestRepaint();
}

// Handles the toggle's own commands and leaves the rest, such as SetIcon and SetText, to the
// button.
void YToggle::ExecuteClassCommand(const YCommand& oCommand)
{
    if (bCommandNamed(oCommand, "SetOffIcon"))
        IconCommand(oCommand, m_strOffIconName, m_poOffIcon);
    else if (bCommandNamed(oCommand, "TurnOn"))
        SetOnByCommand(true);
    else if (bCommandNamed(oCommand, "TurnOff"))
        SetOnByCommand(false);
    else if (bCommandNamed(oCommand, "Toggle"))
        SetOnByCommand(!m_bOn);
    else
        YButton::ExecuteClassCommand(oCommand);
}

// Takes the state from the variable and does not write it back, so a change does not bounce
// between the two.
void YToggle::OnVariableChanged()
{
    if (m_poVariable)
        m_bOn = bYBoolFromString(m_poVariable->strValue(0), false);
    RequestRepaint();
}

void YToggle::SetOffIcon(const QString& strName)
{
    if (strName == m_strOffIconName)
        return;
    m_strOffIconName = strName;
    m_poOffIcon = strName.isEmpty() ? nullptr : poImageSet(strName, true);
    // While the toggle is on, the off icon is not painted, so a new one needs no repaint.
    if (!m_bOn)
        RequestRepaint();
}

// Sets only the shown state: unlike SetOnByCommand it leaves the variable alone, so a caller that
// needs both in step has to update the variable too.
void YToggle::SetOn(bool bOn)
{
    m_bOn = bOn;
    RequestRepaint();
}
