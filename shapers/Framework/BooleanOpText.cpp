#include "Framework/BooleanOpText.h"

namespace Kv
{

int iBooleanOpFromText(const QString& strText)
{
    struct SRow
    {
        const char* szSuffix;
        const char* szWord;
    };
    // In code order; "BOOLEAN_DIFFERENCE_SMOOTH" does not end with "BOOLEAN_DIFFERENCE", so
    // the order decides nothing between those two.
    static const SRow s_aRows[] = {
        {"BOOLEAN_UNION", "UNION"},
        {"BOOLEAN_DIFFERENCE", "DIFFERENCE"},
        {"BOOLEAN_INTERSECTION", "INTERSECTION"},
        {"BOOLEAN_EXCLUSION", "EXCLUSION"},
        {"BOOLEAN_DIFFERENCE_SMOOTH", "DIFFERENCESMOOTH"},
    };
    int iCode = 0;
    for (const SRow& o : s_aRows)
    {
        if (strText.endsWith(QLatin1String(o.szSuffix), Qt::CaseInsensitive) ||
            strText.compare(QLatin1String(o.szWord), Qt::CaseInsensitive) == 0)
            return iCode;
        ++iCode;
    }
    return iCode;
}

} // namespace Kv
