/*
 * Looks axis text up in a small fixed table, where a bare letter means the positive direction.
 */
#include "Math/Axis.h"

EYSignedAxis eYAxisFromString(const QString& strText, bool* pbOk, EYSignedAxis eDefault)
{
    struct SName
    {
        const char* pszName;
        EYSignedAxis eAxis;
    };
    static const SName s_aNames[] = {
        {"X", eYSignedAxisPosX}, {"X+", eYSignedAxisPosX}, {"X-", eYSignedAxisNegX},
        {"Y", eYSignedAxisPosY}, {"Y+", eYSignedAxisPosY}, {"Y-", eYSignedAxisNegY},
        {"Z", eYSignedAxisPosZ}, {"Z+", eYSignedAxisPosZ}, {"Z-", eYSignedAxisNegZ},
    };
    // Success is set up front so that a match can return straight from the loop; only running past
    // the table clears it.
    if (pbOk)
        *pbOk = true;
    for (const SName& oName : s_aNames)
    {
        if (strText.compare(QLatin1String(oName.pszName), Qt::CaseInsensitive) == 0)
            return oName.eAxis;
    }
    if (pbOk)
        *pbOk = false;
    return eDefault;
}
