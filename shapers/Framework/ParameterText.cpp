#include "Framework/ParameterText.h"

namespace Kv
{

QString strGeneralNumber(double d)
{
    // Qt's own printf formats in the C locale, whatever locale the process runs in.
    return QString::asprintf("%g", d);
}

QString strCompactDefaultText(const QString& strDefault)
{
    static const QString s_strZeros = QStringLiteral("0.000000");
    QString strResult;
    strResult.reserve(strDefault.size());
    int nFrom = 0;
    for (int n = strDefault.indexOf(s_strZeros); n >= 0; n = strDefault.indexOf(s_strZeros, n + 1))
    {
        const int nEnd = n + s_strZeros.size();
        if (n < nFrom || (nEnd < strDefault.size() && strDefault.at(nEnd).isDigit()))
            continue;
        strResult += QStringView(strDefault).mid(nFrom, n - nFrom);
        strResult += QLatin1Char('0');
        nFrom = nEnd;
    }
    strResult += QStringView(strDefault).mid(nFrom);
    return strResult;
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
