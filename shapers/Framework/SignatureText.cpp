/*
 * Takes signature and return-type texts apart in two stages: one function cuts the text at its
 * commas, another splits a single entry into type, name and default. The remaining functions are
 * word tests on argument text. Nothing here keeps state or sets an error; a malformed entry is
 * marked in the result.
 */
#include "Framework/SignatureText.h"

namespace Kv
{

QStringList astrSignatureEntries(const QString& strText)
{
    QStringList astrEntries;
    if (strText.trimmed().isEmpty())
        return astrEntries;
    bool bInParentheses = false;
    int nStart = 0;
    for (int n = 0; n < strText.size(); ++n)
    {
        const QChar c = strText.at(n);
        if (c == QLatin1Char('('))
            bInParentheses = true;
        else if (c == QLatin1Char(')'))
            bInParentheses = false;
        else if (c == QLatin1Char(',') && !bInParentheses)
        {
            astrEntries.append(strText.mid(nStart, n - nStart));
            nStart = n + 1;
        }
    }
    // For "int n, float f" nStart is 6 here, so the entries are "int n" and " float f", the second
    // with its blank.
    astrEntries.append(strText.mid(nStart));
    return astrEntries;
}

SSignatureEntry oParseSignatureEntry(const QString& strEntry)
{
    SSignatureEntry o;
    QString strDeclaration = strEntry.trimmed();
    const int nEquals = strDeclaration.indexOf(QLatin1Char('='));
    if (nEquals >= 0)
    {
        o.strDefault = strDeclaration.mid(nEquals + 1).trimmed();
        o.bHasDefault = true;
        strDeclaration = strDeclaration.left(nEquals).trimmed();
    }
    // The default is already cut off, so its blanks cannot be mistaken for the one before the
    // name: "float f = 1 2" gives float, f and "1 2".
    const int nBlank = strDeclaration.lastIndexOf(QLatin1Char(' '));
    if (nBlank < 0)
    {
        o.strType = o.strName = strDeclaration;
        o.bWellFormed = false;
        return o;
    }
    o.strType = strDeclaration.left(nBlank).trimmed();
    o.strName = strDeclaration.mid(nBlank + 1).trimmed();
    return o;
}

bool bIsOneOfWords(const QString& strText, std::initializer_list<const char*> aszWords)
{
    for (const char* sz : aszWords)
        if (strText.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool bIsBoolArgumentText(const QString& strText)
{
    return bIsOneOfWords(strText, {"true", "false", "0", "1"});
}

bool bStartsPatternCall(const QString& strText)
{
    return strText.startsWith(QLatin1String("pattern"), Qt::CaseInsensitive) &&
           strText.mid(7).trimmed().startsWith(QLatin1Char('('));
}

} // namespace Kv
