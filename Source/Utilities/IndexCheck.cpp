/*
 * Turns an index that is not below its count into an error text; a count of 0 refuses every index.
 */
#include "Utilities/IndexCheck.h"

#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv::FlatInterface
{

bool bIndexInRange(uint64_t nIndex, uint64_t nCount, const char* szName, const char* szClosing)
{
    if (nIndex < nCount)
        return true;
    YSetError(YTr(szName) + QString::number(nIndex) + YTr(szClosing));
    return false;
}

} // namespace Kv::FlatInterface
