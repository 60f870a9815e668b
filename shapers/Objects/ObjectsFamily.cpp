/*
 * Fetches an operand name from a call's arguments; strName may have been overwritten even when the
 * result is false.
 */
#include "Objects/ObjectsFamily.h"

#include "Framework/CallArguments.h"

namespace Kv
{

bool bOperandNameArgument(const YEnvironment& oArguments, const QString& strParameter, QString& strName)
{
    return bReadFirstText(oArguments, strParameter, strName) && !strName.isEmpty();
}

} // namespace Kv
