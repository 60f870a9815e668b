#include "Framework/ParameterText.h"

namespace Kv
{

QString strGeneralNumber(double d)
{
    // Qt's own printf formats in the C locale, whatever locale the process runs in.
    return QString::asprintf("%g", d);
}

namespace
{

// Each occurrence of strPattern that no further digit follows becomes strReplacement, so a
// longer run of digits keeps all of them.
QString strReplaceWhereNoDigitFollows(const QString& strText, const QString& strPattern,
                                      const QString& strReplacement)
{
    QString strResult;
    strResult.reserve(strText.size());
    int nFrom = 0;
    for (int n = strText.indexOf(strPattern); n >= 0; n = strText.indexOf(strPattern, n + 1))
    {
        const int nEnd = n + strPattern.size();
        if (n < nFrom || (nEnd < strText.size() && strText.at(nEnd).isDigit()))
            continue;
        strResult += QStringView(strText).mid(nFrom, n - nFrom);
        strResult += strReplacement;
        nFrom = nEnd;
    }
    strResult += QStringView(strText).mid(nFrom);
    return strResult;
}

} // namespace

QString strCompactDefaultText(const QString& strDefault)
{
    return strReplaceWhereNoDigitFollows(strDefault, QStringLiteral("0.000000"), QStringLiteral("0"));
}

QString strDatabaseDefaultText(const QString& strDefault)
{
    return strReplaceWhereNoDigitFollows(strDefault, QStringLiteral(".000000"), QStringLiteral(".0"));
}

QString strXmlAttributeText(const QString& strText)
{
    QString strResult;
    strResult.reserve(strText.size());
    for (const QChar c : strText)
    {
        if (c == QLatin1Char('&'))
            strResult += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            strResult += QLatin1String("&lt;");
        else if (c == QLatin1Char('\''))
            strResult += QLatin1String("&apos;");
        else
            strResult += c;
    }
    return strResult;
}

} // namespace Kv
