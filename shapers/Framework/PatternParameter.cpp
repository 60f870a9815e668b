/*
 * Edits a nested pattern as three separate project variables and converts between them and a
 * single text. The panel borrows the markup of a combo box and two sliders, strValue joins the
 * variables, and SetValue splits a text back into them. All of these use the same suffixes, which
 * tie a control to the variable it edits.
 */
#include "Framework/PatternParameter.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/ValueParameters.h"

#include "Runtime/LogFile.h"

namespace Kv
{

namespace
{
// The order is that of the parts in the text: strValue and SetValue go through this array by
// index, so reordering it would change the meaning of stored patterns.
const char* const aszPartSuffixes[3] = {".strPattern", ".fPeriod", ".fThickness"};
}

CPatternParameter::CPatternParameter(const QString& strName, const QString& strText)
    : CShaperParameter(strName, strText, QStringLiteral("pattern"))
{
}

CPatternParameter::~CPatternParameter() = default;

QString CPatternParameter::strPanelXML()
{
    const QStringList astrPatterns = {QStringLiteral("Gyroid"), QStringLiteral("Lidinoid"),
                                      QStringLiteral("SchwarzD"), QStringLiteral("SchwarzP")};
    // The temporary controls only supply markup. Their XML is given identifiers made from this
    // parameter's strId, so edits land in its variables and not in ones of their own.
    const CComboBoxParameter oPattern(strName + QLatin1String(aszPartSuffixes[0]), QStringLiteral("Pattern"),
                                      astrPatterns, astrPatterns, QString(), QString(), QString(), QString());
    const CFloatSliderParameter oPeriod(strName + QLatin1String(aszPartSuffixes[1]), QStringLiteral("Period"),
                                        6.5f, 3.0f, 20.0f, 1, QString());
    const CFloatSliderParameter oThickness(strName + QLatin1String(aszPartSuffixes[2]),
                                           QStringLiteral("Wall thickness"), 0.5f, 0.1f, 1.5f, 1, QString());
    return QLatin1String("<Grid columns='1' cellSpacing='8' width='100%'>") +
           oPattern.strComboBoxXML(strId + QLatin1String(aszPartSuffixes[0])) +
           oPeriod.strSliderXML(strId + QLatin1String(aszPartSuffixes[1])) +
           oThickness.strSliderXML(strId + QLatin1String(aszPartSuffixes[2])) + QLatin1String("</Grid>");
}

int CPatternParameter::nPanelHeight()
{
    return 208;
}

QString CPatternParameter::strValue()
{
    QString strResult = QStringLiteral("pattern(");
    for (int n = 0; n < 3; ++n)
    {
        // The comma goes before every part but the first, giving for example
        // pattern(Gyroid,6.5,0.5).
        if (n > 0)
            strResult += QLatin1Char(',');
        strResult += strGlobalText(strVariableName() + QLatin1String(aszPartSuffixes[n]));
    }
    return strResult + QLatin1Char(')');
}

void CPatternParameter::SetValue(const QString& strValue)
{
    static const QString s_strPrefix = QStringLiteral("pattern(");
    const QString strTrimmed = strValue.trimmed();
    QStringList astrParts;
    // Cuts out what lies between the parentheses: pattern(Gyroid,6.5,0.5) has 23 characters and
    // the prefix 8, so 14 are taken from position 8. Any other form leaves the list empty and
    // fails the count below.
    if (strTrimmed.startsWith(s_strPrefix) && strTrimmed.endsWith(QLatin1Char(')')))
        astrParts = strTrimmed.mid(s_strPrefix.size(), strTrimmed.size() - s_strPrefix.size() - 1)
                        .split(QLatin1Char(','));
    // The count is checked before the first variable is written, so a bad text cannot leave a
    // half-updated pattern. Empty parts still count: pattern(,,) passes and clears all three
    // variables.
    if (astrParts.size() < 3)
    {
        YLogFile::poGlobal()->Log("Warning", "Wrong pattern definition.");
        return;
    }
    for (int n = 0; n < 3; ++n)
        SetGlobalText(strVariableName() + QLatin1String(aszPartSuffixes[n]), astrParts.at(n).trimmed());
}

QString CPatternParameter::strDisplayVariable()
{
    // The value is spread over three variables, so there is no single one to name here.
    return {};
}

} // namespace Kv
