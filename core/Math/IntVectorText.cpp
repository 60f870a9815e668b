/*
 * Splits the text at commas and decides by the number of parts; the result array is written only
 * after all numbers have parsed, so a failed call leaves it unchanged.
 */
#include "Math/IntVectorText.h"

#include "Math/VectorFromString.h"

#include <QStringList>

namespace Kv
{

bool bParseIntVectorText(const QString& strText, int aiResult[3])
{
    // Empty parts are kept so that "1,2,,3" counts as four parts and is refused, not read as
    // 1,2,3.
    const QStringList astrParts = strYVectorTextBody(strText).split(QLatin1Char(','), Qt::KeepEmptyParts);
    bool bOk = false;
    if (astrParts.size() == 1)
    {
        // A single number must be the whole text: "vector(7)" is no vector.
        const int k = strText.trimmed().toInt(&bOk, 10);
        if (!bOk)
            return false;
        aiResult[0] = aiResult[1] = aiResult[2] = k;
        return true;
    }
    if (astrParts.size() != 3)
        return false;
    int ai[3];
    for (int i = 0; i < 3; ++i)
    {
        ai[i] = astrParts[i].trimmed().toInt(&bOk, 10);
        if (!bOk)
            return false;
    }
    aiResult[0] = ai[0];
    aiResult[1] = ai[1];
    aiResult[2] = ai[2];
    return true;
}

} // namespace Kv
