// Result assignment: what a shaper call returns goes into the stored operand its command
// names, and into the operand cache under the call's hash.
#include "Framework/CallArguments.h"
#include "Framework/Recipe.h"

#include "GeometryInstance/OperandCache.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>

namespace Kv
{

namespace
{

QString strReturnVariable(unsigned nIndex)
{
    return QStringLiteral("__return") + QString::number(nIndex);
}

// Keeps the results of one call apart in the cache: hash "h" with return 0 gives "h->0", and with
// return 1 "h->1".
QString strResultKey(const QString& strHash, unsigned nIndex)
{
    return strHash + QStringLiteral("->") + QString::number(nIndex);
}

} // namespace

// False isn't always an error: it also covers a null item, a return the command didn't ask for and
// a target that isn't needed later. Only the type mismatch sets a message here.
bool CRecipe::bAssignReturn(const YEnvironment& oEnvironment, unsigned nIndex,
                            std::shared_ptr<IOperand::IItem> poItem, bool bAddToCache)
{
    if (!poItem)
        return false;
    const std::shared_ptr<YVariable> poReturn = oEnvironment.poFindVariable(strReturnVariable(nIndex));
    if (!poReturn)
        return false;
    const QString strTarget = poReturn->strValue(0);
    if (!bIsNeededLater(strTarget))
    {
        // A result nobody reads is neither stored nor cached, and whatever the target held before
        // is dropped too.
        m_oStoredOperands.erase(strTarget);
        return false;
    }
    // A call without a list position (a negative index) stores into the first slot.
    const int iItem = int(oReadListIndex(oEnvironment).value_or(0));
    // The count covers at least the current slot, so the indexing below stays in range: __items 4
    // with index 6 gives 7.
    const int nItems = std::max(oEnvironment.iGetVariable(QStringLiteral("__items"), 0), iItem + 1);
    if (const std::shared_ptr<YVariable> poOriginal =
            oEnvironment.poFindVariable(QStringLiteral("__originalIndex"));
        poOriginal && poOriginal->nValueCount() >= std::size_t(nItems))
        poItem->nOriginalIndex = int32_t(poOriginal->oValue(unsigned(iItem)).dNumber);

    // With hashes "a" and "b", __items 2 and index 3, nItems is 4, so return 0 is keyed "a[3]->0".
    if (const std::shared_ptr<YVariable> poHash = oEnvironment.poFindVariable(QStringLiteral("__hash"));
        bAddToCache && poHash)
    {
        // A call that iterates further than its hashes (a shaper assigning past __items)
        // keys the extra items below the first hash.
        const QString strHash = poHash->nValueCount() >= std::size_t(nItems)
                                    ? poHash->strValue(unsigned(iItem))
                                    : poHash->strValue(0) + QStringLiteral("[%1]").arg(iItem);
        COperandCache::oGlobal().Store(strResultKey(strHash, nIndex), poItem);
    }

    // Indexing the map inserts a null entry for a new target, so a failed creation has to erase it
    // again. The reference is invalid after that erase.
    std::shared_ptr<IOperand>& poOperand = m_oStoredOperands[strTarget];
    if (!poOperand)
        poOperand = IOperand::poCreateForType(poItem->eOperandType());
    if (!poOperand)
    {
        m_oStoredOperands.erase(strTarget);
        return false;
    }
    // An existing operand keeps its type, and on a mismatch its items stay untouched.
    if (poOperand->eOperandType() != poItem->eOperandType())
    {
        YSetError(YTr("Can't assign an object of type '") +
                  QLatin1String(IOperand::szOperandTypeName(poItem->eOperandType())) +
                  YTr("' to a variable of type '") +
                  QLatin1String(IOperand::szOperandTypeName(poOperand->eOperandType())) + YTr("'."));
        return false;
    }
    // Resizing leaves null slots for items still to come and cuts off surplus ones from a longer
    // earlier result.
    poOperand->m_apoItems.resize(std::size_t(nItems));
    poOperand->m_apoItems[std::size_t(iItem)] = std::move(poItem);
    return true;
}

bool CRecipe::bAssignListReturn(const YEnvironment& oEnvironment, unsigned nIndex,
                                std::shared_ptr<IOperand> poOperand, const char* szSourceParameter)
{
    if (!poOperand)
        return false;
    // Original indices are carried over only when both lists have the same length, since only then
    // is item k taken to stem from source item k. Null slots are skipped.
    if (szSourceParameter)
        if (const std::shared_ptr<YVariable> poSource =
                oEnvironment.poFindVariable(QString::fromUtf8(szSourceParameter)))
            if (const std::shared_ptr<IOperand> poFrom = poFindOperand(poSource->strValue(0));
                poFrom && !poFrom->m_apoItems.empty() &&
                poFrom->m_apoItems.size() == poOperand->m_apoItems.size())
                for (std::size_t k = 0; k < poFrom->m_apoItems.size(); ++k)
                    if (poFrom->m_apoItems[k] && poOperand->m_apoItems[k])
                        poOperand->m_apoItems[k]->nOriginalIndex = poFrom->m_apoItems[k]->nOriginalIndex;

    const std::shared_ptr<YVariable> poReturn = oEnvironment.poFindVariable(strReturnVariable(nIndex));
    if (!poReturn)
        return false;
    const QString strTarget = poReturn->strValue(0);
    if (!bIsNeededLater(strTarget))
    {
        m_oStoredOperands.erase(strTarget);
        return false;
    }
    if (const std::shared_ptr<YVariable> poHash = oEnvironment.poFindVariable(QStringLiteral("__hash")))
    {
        const QString strHash = poHash->strValue(0);
        COperandCache& oCache = COperandCache::oGlobal();
        // The size goes under the plain key and the items under indexed ones: hash "h", return 0
        // and two items give "h->0", "h[0]->0" and "h[1]->0".
        oCache.SetListSize(strResultKey(strHash, nIndex), int(poOperand->m_apoItems.size()));
        for (std::size_t k = 0; k < poOperand->m_apoItems.size(); ++k)
            oCache.Store(strResultKey(strHash + QStringLiteral("[%1]").arg(k), nIndex),
                         poOperand->m_apoItems[k]);
    }
    // Replaces the whole operand, whatever type the target had. The move has to follow the cache
    // loop, which still reads poOperand.
    m_oStoredOperands[strTarget] = std::move(poOperand);
    return true;
}

} // namespace Kv
