/*
 * Reads a vector in steps: the wrapper comes off first, then the number of comma-separated parts
 * decides how the rest is read. A single part is tried as an axis name and then as a number, three
 * parts are read as one number each, and any other count fails.
 */
#include "Math/VectorFromString.h"

#include <QStringList>

namespace
{

bool bAxisFromName(const QString& strName, TY3Vector<float>* pvecAxis)
{
    struct SName
    {
        const char* pszName;
        TY3Vector<float> vecAxis;
    };
    static const SName s_aNames[] = {
        {"X", {1, 0, 0}}, {"X+", {1, 0, 0}}, {"+X", {1, 0, 0}}, {"-X", {-1, 0, 0}}, {"X-", {-1, 0, 0}},
        {"Y", {0, 1, 0}}, {"Y+", {0, 1, 0}}, {"+Y", {0, 1, 0}}, {"-Y", {0, -1, 0}}, {"Y-", {0, -1, 0}},
        {"Z", {0, 0, 1}}, {"Z+", {0, 0, 1}}, {"+Z", {0, 0, 1}}, {"-Z", {0, 0, -1}}, {"Z-", {0, 0, -1}},
    };
    for (const SName& oName : s_aNames)
    {
        if (strName.compare(QLatin1String(oName.pszName), Qt::CaseInsensitive) == 0)
        {
            *pvecAxis = oName.vecAxis;
            return true;
        }
    }
    return false;
}

} // namespace

QString strYVectorTextBody(const QString& strText)
{
    QString strBody = strText.trimmed();
    if (strBody.startsWith(QLatin1String("vector("), Qt::CaseInsensitive))
    {
        // Seven is the length of "vector(". The closing bracket is optional, so "vector(1,2,3"
        // also leaves "1,2,3".
        strBody = strBody.mid(7);
        if (strBody.endsWith(QLatin1Char(')')))
            strBody.chop(1);
    }
    return strBody;
}

bool bYVectorFromString(const QString& strText, TY3Vector<float>* pvecOut)
{
    const QString strBody = strYVectorTextBody(strText);

    // Empty parts are kept so that a stray comma fails: "1,2,,3" has four parts, where skipping
    // empties would accept it as three.
    const QStringList astrParts = strBody.split(QLatin1Char(','), Qt::KeepEmptyParts);
    TY3Vector<float> vecRead;
    if (astrParts.size() == 1)
    {
        const QString strPart = strBody.trimmed();
        if (!bAxisFromName(strPart, &vecRead))
        {
            bool bOk = false;
            const float f = strPart.toFloat(&bOk);
            if (!bOk)
                return false;
            vecRead = {f, f, f};
        }
    }
    else if (astrParts.size() == 3)
    {
        for (int i = 0; i < 3; ++i)
        {
            bool bOk = false;
            vecRead[i] = astrParts[i].trimmed().toFloat(&bOk);
            if (!bOk)
                return false;
        }
    }
    else
    {
        return false;
    }
    // A null output is allowed, for callers that only ask whether the text reads.
    if (pvecOut)
        *pvecOut = vecRead;
    return true;
}
