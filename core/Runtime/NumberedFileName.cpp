/*
 * Builds file names: 7 with nDigits 4 gives "0007"; 12345 stays uncut.
 */
#include "Runtime/NumberedFileName.h"

namespace Kv
{

QString strYNumberedFileName(int iNumber, int nDigits, const QString& strPrefix, const QString& strSuffix)
{
    return strPrefix + QString::number(iNumber).rightJustified(nDigits, '0') + strSuffix;
}

} // namespace Kv
