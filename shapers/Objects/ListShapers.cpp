/*
 * Divides a list of operand items in two by flags, and appends one list to another. The two
 * shapers work together through nOriginalIndex: a split numbers its duplicates by position, and a
 * join sorts by these numbers when they are pairwise different. eListNumbering makes that decision
 * for both, so its rules must suit splitting and joining alike. Null items are dropped before the
 * numbering is examined, and each shaper finishes by handing its operands to the recipe as list
 * returns.
 */
#include "Objects/ListShapers.h"

#include "Framework/CallArguments.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/ValueOperand.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <set>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CSplitList, "SplitList", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CJoinLists, "JoinLists", SHAPER_TYPE_FILTER);

// The n result slots have no names of their own; bRun addresses them by number, 0 and 1 for a
// split and 0 for a join.
TShaperParameterList aUnnamedReturns(int n)
{
    TShaperParameterList a;
    for (int k = 0; k < n; ++k)
        a.push_back(std::make_shared<COperandParameter>(QString(), false));
    return a;
}

// A plain value of a list written in the call: a number (at single precision) or a text.
std::shared_ptr<IOperand::IItem> poValueItem(const YVariable::SValue& oValue)
{
    if (oValue.bNumeric)
        return std::make_shared<CValueOperand::CValueItem>(double(float(oValue.dNumber)));
    return std::make_shared<CValueOperand::CValueItem>(oValue.strText);
}

// Puts the given item pointers into a new operand without duplicating the items. The result is
// null when no operand can be created for the type, so callers have to test it.
std::shared_ptr<IOperand> poOperandOfItems(const std::vector<std::shared_ptr<IOperand::IItem>>& apoItems,
                                           IOperand::EOperandType eType)
{
    std::shared_ptr<IOperand> po = IOperand::poCreateForType(eType);
    if (po)
        po->m_apoItems = apoItems;
    return po;
}
} // namespace

// Classifies by collecting the indices in a set: if it ends up as large as the list, no index was
// repeated. Indices 0, 2, 5 are partial although they have gaps, 0, 1, 0 are invalid, and so are
// -1, 3. The order of the items plays no part.
EListNumbering eListNumbering(const std::vector<std::shared_ptr<IOperand::IItem>>& apoItems)
{
    std::set<int32_t> setIndices;
    bool bAnyNone = false, bAnyNumbered = false;
    for (const std::shared_ptr<IOperand::IItem>& po : apoItems)
    {
        if (po->nOriginalIndex == -1)
            bAnyNone = true;
        else
            bAnyNumbered = true;
        setIndices.insert(po->nOriginalIndex);
    }
    // An empty list also ends here, as new, because no numbered item was seen.
    if (!bAnyNumbered)
        return LIST_NEW;
    if (!bAnyNone && setIndices.size() == apoItems.size())
        return LIST_PARTIAL;
    return LIST_INVALID;
}

// ---- SplitList ----

TShaperParameterList CSplitList::aGetReturns()
{
    return aUnnamedReturns(2);
}

QString CSplitList::strDescription()
{
    return YTr("Splits a list of operands into two, based on a corresponding list of Boolean flags.") +
           strParameterLines();
}

namespace
{

// The items the split's input names: one operand's list, or one item per value (the first
// item of each named operand, or the value itself before the first named one). False after
// the message.
bool bSplitItems(const std::vector<YVariable::SValue>& aValues, const CRecipe& oRecipe,
                 std::vector<std::shared_ptr<IOperand::IItem>>& apoItems)
{
    // A lone value that names an operand brings in that operand's whole list. With several values,
    // each named operand gives just its first item, so the two cases cannot share the loop below.
    if (aValues.size() == 1)
    {
        if (const std::shared_ptr<IOperand> po = oRecipe.poFindOperand(aValues.front().strText))
            apoItems = po->m_apoItems;
        else
            apoItems.push_back(poValueItem(aValues.front()));
        return true;
    }
    // Once one value has named an operand, the rest must do so too. [3, a] gives the plain value 3
    // and the first item of a, while [a, 3] fails unless an operand is called 3.
    bool bNamedOperand = false;
    for (const YVariable::SValue& oValue : aValues)
    {
        const std::shared_ptr<IOperand> po = oRecipe.poFindOperand(oValue.strText);
        if (po && !po->m_apoItems.empty() && po->m_apoItems.front())
        {
            bNamedOperand = true;
            apoItems.push_back(po->m_apoItems.front());
        }
        else if (!bNamedOperand)
            apoItems.push_back(poValueItem(oValue));
        else
        {
            YSetError(YTr("SplitList: operand '") + oValue.strText +
                      YTr("' not found for parameter 'opInput'."));
            return false;
        }
    }
    return true;
}

// Logs how the list being split is numbered.
void LogSplitList(const std::vector<YVariable::SValue>& aValues, EListNumbering eNumbering)
{
    // Needs at least one value. bRun makes sure of it by returning early on an empty item list,
    // which is what an empty value list produces.
    QString strListName = aValues.front().strText;
    if (aValues.size() > 1)
    {
        QStringList astr;
        for (const YVariable::SValue& oValue : aValues)
            astr << oValue.strText;
        strListName = QStringLiteral("[") + astr.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    const QByteArray baName = strListName.toUtf8();
    if (eNumbering == LIST_PARTIAL)
        YLogFile::poGlobal()->Log("SplitList", "Splitting a partial list '%s'", baName.constData());
    else if (eNumbering == LIST_NEW)
        YLogFile::poGlobal()->Log("SplitList", "Splitting a new list '%s'", baName.constData());
    else
        YLogFile::poGlobal()->Log("SplitList", "Found invalid list indices in '%s'", baName.constData());
}

} // namespace

// Collects the items, classifies their numbering, then deals duplicates out to two operands of the
// same type. Items 0 to 3 with the flags false, true, false, true give 0, 2 and 1, 3; joining
// these yields 0, 2, 1, 3, which JoinLists sorts back to 0, 1, 2, 3.
bool CSplitList::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::vector<YVariable::SValue>& aValues = oCall[m_aInput];
    std::vector<std::shared_ptr<IOperand::IItem>> apoItems;
    if (!bSplitItems(aValues, oCall.oRecipe(), apoItems))
        return false;
    std::vector<bool> abFlags = oCall[m_abToSecond];
    // Flags and new indices count the items that remain after this, so it has to come before both
    // are used.
    std::erase(apoItems, nullptr);
    if (apoItems.empty())
        return false;
    // The loop below looks up abFlags.size() - 1, which would wrap around for an empty list.
    if (abFlags.empty())
        abFlags.push_back(true);

    const EListNumbering eNumbering = eListNumbering(apoItems);
    LogSplitList(aValues, eNumbering);

    // The first item decides the type of both results, so a side that receives no items is still
    // an operand of the right type.
    const IOperand::EOperandType eType = apoItems.front()->eOperandType();
    std::shared_ptr<IOperand> poFirst = IOperand::poCreateForType(eType);
    std::shared_ptr<IOperand> poSecond = IOperand::poCreateForType(eType);
    if (!poFirst || !poSecond)
        return false;
    for (std::size_t i = 0; i < apoItems.size(); ++i)
    {
        // The index is written to a duplicate, which leaves the numbering of the input's own items
        // as it was.
        std::shared_ptr<IOperand::IItem> poCopy = apoItems[i]->pxDuplicate();
        if (!poCopy)
            return false;
        // A partial list keeps its indices, so that a half can be split again and still find its
        // place: splitting 0, 2 gives 0 and 2, not 0 and 1. Any other list is numbered afresh from
        // 0.
        if (eNumbering != LIST_PARTIAL)
            poCopy->nOriginalIndex = int32_t(i);
        // Past the end of the flags the last one repeats: with false, true and four items, item 0
        // goes to the first result and items 1 to 3 to the second.
        const bool bToSecond = abFlags[std::min(i, abFlags.size() - 1)];
        (bToSecond ? poSecond : poFirst)->m_apoItems.push_back(std::move(poCopy));
    }
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 0, std::move(poFirst), nullptr);
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 1, std::move(poSecond), nullptr);
    return true;
}

// ---- JoinLists ----

TShaperParameterList CJoinLists::aGetReturns()
{
    return aUnnamedReturns(1);
}

QString CJoinLists::strDescription()
{
    return YTr("Joins two lists of (compatible) operands into one.") + strParameterLines();
}

// Settles the cases that need no merging first: one list empty, or lists of different types.
// Otherwise it appends the second list to the first and lets the numbering of the combined list
// decide whether to sort.
bool CJoinLists::bRun(const CCall& oCall, IYActionProgress*)
{
    // These are local lists, so dropping nulls here leaves the arguments alone; the items in them
    // are still shared.
    TOperandItems apoA = oCall[m_apoList1], apoB = oCall[m_apoList2];
    std::erase(apoA, nullptr);
    std::erase(apoB, nullptr);
    const QByteArray baName1 = oCall.strWritten(m_apoList1).toUtf8();
    const QByteArray baName2 = oCall.strWritten(m_apoList2).toUtf8();
    // With no item on either side there is no type to create a result from. Past this point at
    // least one list is filled, which the front() calls below rely on.
    if (apoA.empty() && apoB.empty())
        return false;
    YLogFile& oLog = *YLogFile::poGlobal();
    std::shared_ptr<IOperand> poResult;
    if (apoA.empty())
    {
        oLog.Log("JoinLists", "List '%s' is empty, returning list '%s'", baName1.constData(),
                 baName2.constData());
        poResult = poOperandOfItems(apoB, apoB.front()->eOperandType());
    }
    else if (apoB.empty())
    {
        oLog.Log("JoinLists", "List '%s' is empty, returning list '%s'", baName2.constData(),
                 baName1.constData());
        poResult = poOperandOfItems(apoA, apoA.front()->eOperandType());
    }
    else if (apoB.front()->eOperandType() != apoA.front()->eOperandType())
    {
        // The types are compared by the first item of each list. A mismatch sets the error, but
        // the run goes on and returns the first list alone.
        YSetError(QStringLiteral("JoinLists: Mismatched list types"));
        poResult = poOperandOfItems(apoA, apoA.front()->eOperandType());
    }
    else
    {
        std::vector<std::shared_ptr<IOperand::IItem>> apoJoined = apoA;
        apoJoined.insert(apoJoined.end(), apoB.begin(), apoB.end());
        switch (eListNumbering(apoJoined))
        {
        // Appending 1, 3 to 0, 2 gives 0, 2, 1, 3, which sorts to 0, 1, 2, 3. Sorting is
        // meaningful here because no index is repeated or -1.
        case LIST_PARTIAL:
            std::stable_sort(apoJoined.begin(), apoJoined.end(),
                             [](const auto& a, const auto& b)
                             { return a->nOriginalIndex < b->nOriginalIndex; });
            break;
        // New items stay in appended order and keep their -1, as nothing is renumbered here.
        case LIST_NEW:
            oLog.Log("JoinLists", "Joining two new lists, '%s' and '%s'", baName1.constData(),
                     baName2.constData());
            break;
        case LIST_INVALID:
        {
            // An invalid list without any -1 can only have repeated indices, so this test is
            // enough to choose the message. Two separately numbered lists 0, 1 and 0 are such a
            // case; the appended order is kept.
            const bool bMixed = std::any_of(apoJoined.begin(), apoJoined.end(),
                                            [](const auto& po) { return po->nOriginalIndex == -1; });
            if (bMixed)
                oLog.Log("JoinLists", "Joining mismatched lists '%s' and '%s'", baName1.constData(),
                         baName2.constData());
            else
                oLog.Log("JoinLists", "Found duplicate list indices while joining '%s' and '%s'",
                         baName1.constData(), baName2.constData());
            break;
        }
        }
        poResult = poOperandOfItems(apoJoined, apoA.front()->eOperandType());
    }
    if (!poResult)
        return false;
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 0, std::move(poResult), nullptr);
    return true;
}

} // namespace Kv
