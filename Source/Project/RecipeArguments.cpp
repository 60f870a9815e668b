// The recipe's argument getters: shaper parameters resolved through the stored operands.
#include "Project/Recipe.h"

#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>

namespace Kv
{

// Looks up a stored operand and gives one of its items as a density. The result is null when the
// name is unknown, the operand is of another type or has no items, or the item itself is not a
// CDensityInstance.
std::shared_ptr<CDensityInstance> CRecipe::poGetDensityItem(const QString& strName, int nIndex) const
{
    const std::shared_ptr<IOperand> poOperand = poFindOperand(strName);
    if (!poOperand || poOperand->eOperandType() != IOperand::OPERAND_TYPE_DENSITY ||
        poOperand->m_apoItems.empty())
        return {};
    // The index is clamped instead of refused: with three items, -1 gives item 0 and 7 gives item
    // 2. The test for an empty list above must come first, since size() - 1 would wrap around at
    // zero.
    const size_t n = std::min(size_t(std::max(0, nIndex)), poOperand->m_apoItems.size() - 1);
    return std::dynamic_pointer_cast<CDensityInstance>(poOperand->m_apoItems[n]);
}

bool CRecipe::bGetDensityArgument(const YEnvironment& oArguments, const QString& strShaper,
                                  const QString& strParameter, std::shared_ptr<CDensityInstance>& poOut) const
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(strParameter);
    if (!poVariable || poVariable->nValueCount() == 0)
    {
        YSetError(strShaper + YTr(": missing or invalid value for parameter '") + strParameter + YTr("'."));
        return false;
    }
    const int iIndex = std::max(0, oArguments.iGetVariable(QStringLiteral("__index"), 0));
    const size_t nValues = poVariable->nValueCount();
    // The "__index" variable picks among the values when there are several, otherwise among the
    // items of the one named operand. With "__index" 1, the values "a", "b" give item 0 of "b",
    // while the single value "a" gives item 1 of "a".
    const unsigned nValue = nValues > 1 ? unsigned(std::min(size_t(iIndex), nValues - 1)) : 0u;
    const QString strName = poVariable->strValue(nValue);
    poOut = poGetDensityItem(strName, nValues > 1 ? 0 : iIndex);
    // On this failure poOut has been set to null, whereas a missing parameter above leaves it as
    // the caller passed it.
    if (!poOut)
    {
        YSetError(strShaper + YTr(": density '") + strName + YTr("' not found for parameter '") +
                  strParameter + YTr("'."));
        return false;
    }
    return true;
}

} // namespace Kv
