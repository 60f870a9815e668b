/*
 * Finds a call's variables by name and turns their values into numbers, texts or items of operand
 * lists. Output arguments are written only on success, so a caller's earlier value survives a
 * failed read. The two list readers share oReadListIndex but treat a negative position
 * differently: poReadListItem returns null, while poReadIndexedDensity carries on as at position
 * 0.
 */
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
        // The isfinite test refuses NaN and both infinities; with the default minimum, every
        // finite number then passes.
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

std::optional<size_t> oReadListIndex(const YEnvironment& oArguments)
{
    const int iIndex = oArguments.iGetVariable(QStringLiteral("__index"), 0);
    if (iIndex < 0)
        return std::nullopt;
    return size_t(iIndex);
}

std::shared_ptr<IOperand::IItem> poReadListItem(const IOperand& oOperand, const YEnvironment& oArguments)
{
    const std::optional<size_t> oIndex = oReadListIndex(oArguments);
    if (!oIndex || oOperand.m_apoItems.empty())
        return nullptr;
    // A position past the end picks the last item: position 5 of 3 items gives min(5, 2) = 2. The
    // empty test above keeps size() - 1 from wrapping round at 0.
    return oOperand.m_apoItems[std::min(*oIndex, oOperand.m_apoItems.size() - 1)];
}

std::shared_ptr<CDensityInstance> poReadIndexedDensity(const YEnvironment& oArguments, const CRecipe& oRecipe,
                                                       const QString& strName)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strName);
    if (!poVariable || poVariable->nValueCount() == 0)
        return {};
    const size_t nIndex = oReadListIndex(oArguments).value_or(0);
    // The count is at least 1 here, so the subtraction cannot wrap.
    const unsigned nValue = unsigned(std::min(nIndex, poVariable->nValueCount() - 1));
    // The value is picked by the clamped position, but the lookup gets the unclamped one: at
    // position 5 with a single value, value 0 is looked up with 5.
    return oRecipe.poGetDensityItem(poVariable->strValue(nValue), int(nIndex));
}

} // namespace Kv
