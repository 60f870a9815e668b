/*
 * Passes operands between a recipe, a process-wide object storage and the recipe's list of
 * returns. Storing and retrieving meet in CObjectStorage::oGlobal() under a text key, which is how
 * an object can outlive the recipe that made it. Return and Copy stay within one recipe and look
 * their operand up by name. Each lookup is checked before a result is assigned, so a failed call
 * leaves the returns as they were.
 */
#include "Objects/ObjectStore.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/ObjectStorage.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <climits>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CStoreObject, "StoreObject", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CRetrieveObject, "RetrieveObject", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CReturn, "Return", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CCopyShaper, "Copy", SHAPER_TYPE_FILTER);

TShaperParameterList aOneOperand(const QString& strName)
{
    return {std::make_shared<COperandParameter>(strName, false)};
}
} // namespace

// ---- StoreObject ----

QString CStoreObject::strDescription()
{
    return YTr(
        "Stores the object in a cache. If multiple objects are stored with the same key, only the latest "
        "object is stored. The object can then be retrieved later using the RetrieveObject shaper, even "
        "when it is called in a different recipe. If the application is running out of memory, objects "
        "that have not been used in a while may be saved to the disk.");
}

bool CStoreObject::bRun(const CCall& oCall, IYActionProgress*)
{
    // The storage's own answer becomes the result of the call, and no message is added here.
    return CObjectStorage::oGlobal().bStoreObject(oCall[m_strKey], oCall[m_apoItems]);
}

// ---- RetrieveObject ----

TShaperParameterList CRetrieveObject::aGetReturns()
{
    return aOneOperand(QStringLiteral("op"));
}

QString CRetrieveObject::strDescription()
{
    return YTr("Retrieves an object previously stored using the StoreObject shaper.");
}

bool CRetrieveObject::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString& strName = oCall.strShaper();
    const QString& strKey = oCall[m_strKey];
    CObjectStorage& oStorage = CObjectStorage::oGlobal();
    // Asking first separates two failures: a key the storage does not know, and a key it knows but
    // for which it gives back no operand. The second check is still needed, as the pointer is used
    // right after it.
    if (!oStorage.bHasObject(strKey))
    {
        YSetError(strName + QStringLiteral(": ") + strKey + QStringLiteral(" is not an existing key."));
        return false;
    }
    std::shared_ptr<IOperand> poOperand = oStorage.poRetrieveObject(strKey);
    if (!poOperand)
    {
        YSetError(strName + QStringLiteral(": ") + strKey + QStringLiteral(" is not a valid key."));
        return false;
    }
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 0, std::move(poOperand), nullptr);
    return true;
}

// ---- Return ----

bool CReturn::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString& strOperand = oCall[m_strOperand];
    const int iIndex = oCall[m_iIndex];
    // The lookup comes before poWriteReturns, so an unknown name never touches the return list.
    std::shared_ptr<IOperand> poOperand = oCall.oRecipe().poFindOperand(strOperand);
    if (!poOperand)
    {
        YSetError(QStringLiteral("Return: Operand '") + strOperand + QStringLiteral("' not found."));
        return false;
    }
    oCall.oRecipe().poWriteReturns(__FILE__, __LINE__)->SetReturn(std::size_t(iIndex), std::move(poOperand));
    return true;
}

// ---- Copy ----

TShaperParameterList CCopyShaper::aGetReturns()
{
    return aOneOperand(QString());
}

QString CCopyShaper::strDescription()
{
    return YTr("Returns an unmodified copy of the input operand.");
}

// Builds a new operand of the input's type and fills it with duplicates, so replacing or changing
// items of the copy leaves the input's list alone. An input without items gives an empty operand
// of the same type.
bool CCopyShaper::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<IOperand> poInput = oCall.oRecipe().poFindOperand(oCall[m_strOperand]);
    if (!poInput)
        return false;
    std::shared_ptr<IOperand> poCopy = IOperand::poCreateForType(poInput->eOperandType());
    if (!poCopy)
        return false;
    // Null items are left out, so the copy can be shorter than the input: a, null, b becomes two
    // items, with b at position 1.
    for (const std::shared_ptr<IOperand::IItem>& poItem : poInput->m_apoItems)
        if (poItem)
            poCopy->m_apoItems.push_back(poItem->pxDuplicate());
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 0, std::move(poCopy), "op");
    return true;
}

} // namespace Kv
