/*
 * Turns a name into one path component in passes: single characters first, then "..", a leading
 * dot, the length, and last the fallback for an empty result.
 */
#include "Runtime/SafeName.h"

namespace
{
constexpr int nMaxSafeNameLength = 100;
}

QString strYSafePathComponent(const QString& strName, const QString& strFallback)
{
    QString str;
    str.reserve(strName.size());
    for (int n = 0; n < strName.size(); ++n)
    {
        const QChar c = strName[n];
        const bool bSeparator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        const bool bControl =
            c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        str += (bSeparator || bControl) ? QChar(QLatin1Char('_')) : c;
    }
    // Each pair becomes one "_", so "a...b" gives "a_.b".
    str.replace(QLatin1String(".."), QLatin1String("_"));
    if (str.startsWith(QLatin1Char('.')))
        str[0] = QLatin1Char('_');
    if (str.size() > nMaxSafeNameLength)
    {
        // Counted in UTF-16 units: 100, or 99 when the hundredth begins a surrogate pair.
        int n = nMaxSafeNameLength;
        // Never cut a surrogate pair in half.
        if (str.at(n - 1).isHighSurrogate())
            --n;
        str.truncate(n);
    }
    return str.isEmpty() ? strFallback : str;
}
