/*
 * Compares dotted versions as numbers, part by part from the left, until the first difference
 * decides.
 */
#include "Runtime/Version.h"

#include <QStringList>

#include <algorithm>

bool bYIsDigits(const QString& strText)
{
    return std::all_of(strText.begin(), strText.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

int iYCompareVersions(const QString& a, const QString& b, bool& bOk)
{
    bOk = true;
    const QStringList astrA = a.split(QLatin1Char('.'));
    const QStringList astrB = b.split(QLatin1Char('.'));
    const int nParts = std::max(astrA.size(), astrB.size());
    for (int n = 0; n < nParts; ++n)
    {
        // With all shared parts equal the longer version is newer, even by a zero: "5.23" is older
        // than "5.23.0".
        if (n >= astrA.size())
            return -1;
        if (n >= astrB.size())
            return 1;
        if (!bYIsDigits(astrA[n]) || !bYIsDigits(astrB[n]))
        {
            bOk = false;
            return 0;
        }
        bool bOkA = false, bOkB = false;
        // Digits only, so the conversion fails only for an empty part (or one too long for
        // an integer), which counts as 0.
        const qlonglong iA = astrA[n].toLongLong(&bOkA, 10);
        const qlonglong iB = astrB[n].toLongLong(&bOkB, 10);
        if (!bOkA || !bOkB)
            bOk = false;
        // Numbers decide, not text: "5.23" against "5.3" gives 23 > 3, so 1. Later parts stay
        // unread and cannot clear bOk.
        if (iA != iB)
            return iA > iB ? 1 : -1;
    }
    return 0;
}
