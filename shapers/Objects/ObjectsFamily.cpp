#include "Objects/ObjectsFamily.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

namespace Kv
{

bool bOperandNameArgument(const YEnvironment& oArguments, const QString& strParameter, QString& strName)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strParameter);
    if (!poVariable)
        return false;
    strName = poVariable->strValue(0);
    return !strName.isEmpty();
}

} // namespace Kv
