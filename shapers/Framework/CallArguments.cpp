#include "Framework/CallArguments.h"

#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

bool bReadFiniteNumber(const YEnvironment& oArguments, const QString& strName, const QString& strMessage,
                       double& dOut, double dMinAccepted)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    if (poVariable && poVariable->nValueCount() > 0)
    {
        const YVariable::SValue oValue = poVariable->oValue(0);
        if (oValue.bNumeric && std::isfinite(oValue.dNumber) && oValue.dNumber >= dMinAccepted)
        {
            dOut = oValue.dNumber;
            return true;
        }
    }
    YSetError(strMessage);
    return false;
}

bool bReadNumber(const YEnvironment& oArguments, const QString& strName, double& dOut)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    if (!poVariable)
        return false;
    const YVariable::SValue oValue = poVariable->oValue(0);
    if (!oValue.bNumeric)
        return false;
    dOut = oValue.dNumber;
    return true;
}

bool bReadFirstText(const YEnvironment& oArguments, const QString& strName, QString& strOut)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    if (!poVariable)
        return false;
    strOut = poVariable->strValue(0);
    return true;
}

std::vector<YVariable::SValue> aReadValues(const YEnvironment& oArguments, const QString& strName)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    return poVariable ? poVariable->vecValues() : std::vector<YVariable::SValue>();
}

int iReadListIndex(const YEnvironment& oArguments)
{
    return std::max(0, oArguments.iGetVariable(QStringLiteral("__index"), 0));
}

std::shared_ptr<CDensityInstance> poReadIndexedDensity(const YEnvironment& oArguments, const CRecipe& oRecipe,
                                                       const QString& strName)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    if (!poVariable || poVariable->nValueCount() == 0)
        return {};
    const int iIndex = iReadListIndex(oArguments);
    const unsigned nValue = unsigned(std::min<size_t>(size_t(iIndex), poVariable->nValueCount() - 1));
    return oRecipe.poGetDensityItem(poVariable->strValue(nValue), iIndex);
}

} // namespace Kv
