/*
 * Turns shaper names, values and descriptions into text the node editor can show or embed in XML.
 * The functions keep no state and can be called in any order. Value display builds on number
 * display: strDisplayValue takes vectors and enumeration names apart and passes the pieces to
 * strDisplayNumber. strParameterDoc goes through a description line by line and leaves the
 * matching to a local helper.
 */
#include "NodeEditor/NodeTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Kv
{

// The input is scanned once and the result is never rescanned, so the ampersands of inserted
// references are not escaped again. Text that is already escaped, however, gets escaped a second
// time, so callers pass raw text.
QString strXmlEscape(const QString& strText)
{
    QString strResult;
    strResult.reserve(strText.size());
    for (const QChar c : strText)
    {
        switch (c.unicode())
        {
        case '&':
            strResult += QLatin1String("&amp;");
            break;
        case '<':
            strResult += QLatin1String("&lt;");
            break;
        case '>':
            strResult += QLatin1String("&gt;");
            break;
        case '"':
            strResult += QLatin1String("&quot;");
            break;
        case '\'':
            strResult += QLatin1String("&apos;");
            break;
        // An XML parser turns a raw line feed in an attribute into a space; the reference keeps it
        // as a line break.
        case '\n':
            strResult += QLatin1String("&#10;");
            break;
        default:
            strResult += c;
        }
    }
    return strResult;
}

// Drops a lower-case prefix and puts a space where a capital or digit run begins: "fMaxRadius2"
// becomes "Max Radius 2". Capitals in a row stay together, so "MaxXYSize" becomes "Max XYSize".
QString strPrettyName(const QString& strName)
{
    int nStart = 0;
    while (nStart < strName.size() && strName.at(nStart).isLower())
        ++nStart;
    // A lower-case prefix counts as a type prefix only when a capital follows it.
    if (nStart >= strName.size() || !strName.at(nStart).isUpper())
        nStart = 0;
    QString strResult;
    for (int n = nStart; n < strName.size(); ++n)
    {
        const QChar c = strName.at(n);
        if (n == nStart)
        {
            strResult += c.toUpper();
            continue;
        }
        const QChar cPrevious = strName.at(n - 1);
        if ((c.isUpper() && !cPrevious.isUpper()) || (c.isDigit() && !cPrevious.isDigit()))
            strResult += QLatin1Char(' ');
        strResult += c;
    }
    return strResult.isEmpty() ? strName : strResult;
}

QString strDisplayNumber(const QString& strText)
{
    const QString strTrimmed = strText.trimmed();
    // Whole numbers leave here unchanged, so "1000000" is never rounded to six digits.
    if (!strTrimmed.contains(QLatin1Char('.')))
        return strText;
    bool bNumber = false;
    const double d = strTrimmed.toDouble(&bNumber);
    if (!bNumber)
        return strText;
    const QString strShort = QString::number(d, 'g', 6);
    // For example, "0.30000001" shortens to "0.3", but "1234567.5" would become "1.23457e+06" and
    // is therefore shown as it was written.
    if (strShort.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return strTrimmed;
    return strShort;
}

QString strDisplayValue(const QString& strText)
{
    QString str = strText.trimmed();
    if (str.startsWith(QLatin1String("vector("), Qt::CaseInsensitive) && str.endsWith(QLatin1Char(')')))
    {
        // "vector(" has 7 characters and the closing bracket makes 8, so this cuts out the
        // components: "vector(1.0,2.50,3)" is shown as "1, 2.5, 3".
        QStringList astrParts = str.mid(7, str.size() - 8).split(QLatin1Char(','));
        for (QString& strPart : astrParts)
            strPart = strDisplayNumber(strPart);
        return astrParts.join(QLatin1String(", "));
    }
    const int nPoint = str.lastIndexOf(QLatin1Char('.'));
    if (nPoint > 0)
    {
        const QString strTail = str.mid(nPoint + 1);
        const bool bOnlyNameCharacters = std::all_of(strTail.begin(), strTail.end(), [](QChar c) {
            return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c.isDigit() || c == QLatin1Char('_');
        });
        // Requiring a capital keeps the decimals of "1.25" from being taken for a name, while
        // "EType.SOLID_2" is cut to "SOLID_2".
        const bool bHasCapital =
            std::any_of(strTail.begin(), strTail.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
        if (bHasCapital && bOnlyNameCharacters)
            str = strTail;
    }
    return strDisplayNumber(str);
}

namespace
{

// A position outside the text counts as no word character, so a name at the very start or end of a
// line still passes as a whole word.
bool bIsWordCharacter(const QString& str, int n)
{
    return n >= 0 && n < str.size() && str.at(n).isLetterOrNumber();
}

// What the line documents about the name, or empty.
QString strDocInLine(const QString& strLine, const QString& strName)
{
    // Each occurrence is tried in turn, since the first may be part of a longer word or lack a
    // backquote on one side.
    for (int n = strLine.indexOf(strName); n >= 0; n = strLine.indexOf(strName, n + 1))
    {
        const int nEnd = n + int(strName.size());
        if (bIsWordCharacter(strLine, n - 1) || bIsWordCharacter(strLine, nEnd))
            continue;
        const int nOpen = strLine.lastIndexOf(QLatin1Char('`'), n);
        const int nClose = strLine.indexOf(QLatin1Char('`'), nEnd);
        if (nOpen < 0 || nClose < 0)
            continue;
        QString strRest = strLine.mid(nClose + 1).trimmed();
        while (!strRest.isEmpty() && QStringLiteral(".,;:)").contains(strRest.at(0)))
            strRest = strRest.mid(1).trimmed();
        // A bare mention with nothing but punctuation after it is no documentation; more than two
        // characters must remain.
        if (strRest.size() > 2)
            return strLine.mid(nOpen).trimmed().remove(QLatin1Char('`')).trimmed();
    }
    return {};
}

} // namespace

QString strParameterDoc(const QString& strDescription, const QString& strName)
{
    // An empty name would be found at any position, so it is refused first.
    if (strName.isEmpty())
        return {};
    for (const QString& strLine : strDescription.split(QLatin1Char('\n')))
    {
        const QString strDoc = strDocInLine(strLine, strName);
        if (!strDoc.isEmpty())
            return strDoc;
    }
    return {};
}

// Halves round up and negative lengths become 0: 25.2 gives 25, 12.5 gives 13 and -3 gives 0.
int iZoomedPixels(double dValue)
{
    return int(std::floor(std::max(0.0, dValue) + 0.5));
}

} // namespace Kv
