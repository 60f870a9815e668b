/*
 * Keeps one text, draws it from the top-left corner of its rect and follows an optional variable.
 * After construction, new text arrives through the SetText command or a variable change, and both
 * go through the virtual SetText, which asks for a repaint. Paint turns the alignment codes into
 * the font's own constants.
 */
#include "Label.h"

#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Text/Font.h"

namespace
{

// UI XML writes line breaks as backslash-n.
QString strWithLineBreaks(const QString& str)
{
    // The search string is two characters, a backslash and an n, so the four characters a\nb
    // become three with a real line break in the middle.
    QString strResult = str;
    strResult.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return strResult;
}

} // namespace

YLabel::YLabel(YElement* poParent, const QXmlStreamAttributes& oAttributes, int iDefaultAlignV)
    : YElement(poParent, oAttributes), m_iAlignV(iDefaultAlignV)
{
    m_strClassName = QStringLiteral("Label");
    m_strText = strWithLineBreaks(oAttributes.value(QStringLiteral("text")).toString());
    if (m_poVariable)
    {
        m_poVariable->SetValue(m_strText, true, 0);
        m_poVariable->SetInitialValue(m_strText, 0);
    }
}

int YLabel::iFontAlignH(int iAlignH)
{
    if (iAlignH == 2)
        return YFont::eHCentre;
    if (iAlignH == 3)
        return YFont::eHRight;
    return YFont::eHLeft;
}

// Codes outside the listed ones, such as 0, 2 or 7, fall back to the baseline.
int YLabel::iFontAlignV(int iAlignV)
{
    switch (iAlignV)
    {
    case 1:
        return YFont::eVTop;
    case 3:
        return YFont::eVCentre;
    case 4:
        return YFont::eVBottom;
    default:
        return YFont::eVBaseline;
    }
}

void YLabel::PushInitialValue()
{
    // The text as written, backslash-n sequences and all.
    if (m_poVariable)
        m_poVariable->SetValue(m_oStoredAttributes.value(QStringLiteral("text")).toString(), true, 0);
}

void YLabel::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    // An absent attribute leaves its field alone, so parsing a set with only "textColor" keeps the
    // earlier font.
    if (oAttributes.hasAttribute(QStringLiteral("font")))
        m_poFont = poFontSet(oAttributes.value(QStringLiteral("font")).toString());
    if (oAttributes.hasAttribute(QStringLiteral("textColor")))
        m_poTextColor = poColorSet(oAttributes.value(QStringLiteral("textColor")).toString());
    ParseAlignment(oAttributes, m_iAlignH, m_iAlignV);
}

void YLabel::Paint(const TYElementRect& rectAbsolute)
{
    if (!m_poFont || !m_poTextColor || m_strText.isEmpty())
        return;
    // The element's text drawing multiplies the alpha by the opacity.
    DrawText(*m_poFont, m_strText, rectAbsolute.vecMin, m_poTextColor->clrGet(eState()), iFontAlignH(m_iAlignH),
             iFontAlignV(m_iAlignV));
}

void YLabel::ExecuteClassCommand(const YCommand& oCommand)
{
    // The name matches in any letter case, but the command needs exactly one argument; with none
    // or two it does nothing.
    if (oCommand.strCommand().compare(QLatin1String("SetText"), Qt::CaseInsensitive) == 0 &&
        oCommand.astrArguments().size() == 1)
        SetText(oCommand.astrArguments()[0]);
}

void YLabel::OnVariableChanged()
{
    // Going through the virtual SetText lets a text box drop its measured size as well.
    if (m_poVariable)
        SetText(m_poVariable->strValue(0));
}

void YLabel::SetText(const QString& strText)
{
    if (strText == m_strText)
        return;
    m_strText = strText;
    RequestRepaint();
}
