/*
 * Splits a text at its comma and reads the two trimmed halves as decimal numbers into the caller's
 * variables.
 */
#include "Widgets/ParsePoint.h"

#include <QStringList>

bool bYParsePoint(const QString& strText, unsigned& nX, unsigned& nY)
{
    const QStringList astrParts = strText.split(QLatin1Char(','));
    if (astrParts.size() != 2)
        return false;
    // Lets one loop fill X, then Y: "10,x" sets nX to 10 before failing.
    unsigned* apn[2] = {&nX, &nY};
    for (int i = 0; i < 2; ++i)
    {
        const QString strPart = astrParts[i].trimmed();
        // toUInt would take a sign; a point has none.
        if (strPart.startsWith(QLatin1Char('-')) || strPart.startsWith(QLatin1Char('+')))
            return false;
        bool bOk = false;
        const unsigned n = strPart.toUInt(&bOk, 10);
        if (!bOk)
            return false;
        *apn[i] = n;
    }
    return true;
}
