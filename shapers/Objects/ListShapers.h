#pragma once

// The list shapers: SplitList sends each item of a list to one of two results by a list of
// flags, JoinLists appends one list to another. Items remember their position in the list
// they were numbered in (the item's list index), so a list that was split and is joined again
// comes back in its first order.

#include "Framework/TypedParameters.h"
#include "Operand/Operand.h"
#include "Runtime/Translation.h"

#include <memory>
#include <vector>

namespace Kv
{

// How the list indices of a list's items relate.
enum EListNumbering
{
    LIST_PARTIAL, // pairwise different, none -1: numbered earlier, maybe divided since
    LIST_NEW,     // every index -1
    LIST_INVALID, // repeated indices, or -1 mixed with numbered items
};
EListNumbering eListNumbering(const std::vector<std::shared_ptr<IOperand::IItem>>& apoItems);

class CSplitList : public TTypedShaper<CSplitList>
{
public:
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    // Return 0 the items whose flag is false, return 1 the others, as duplicates: numbered
    // by their position unless the list is partial. A flag list shorter than the item list
    // repeats its last flag; an empty one stands for the parameter's default (true).
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<TArgumentValues> m_aInput{
        this,
        SOperandValues{QStringLiteral("opInput"),
                       YTr("SplitList: missing or invalid value for parameter 'opInput'.")},
        SDocLine{YTr("list of operands to be split.")}};
    TParam<std::vector<bool>> m_abToSecond{
        this, SToggleList{QStringLiteral("bToSecond"), QStringLiteral("Second return"), true},
        SDocLine{YTr("list of Boolean flags. If a flag is true for an object, that object will be placed "
                     "into the second return.")}};
};

class CJoinLists : public TTypedShaper<CJoinLists>
{
public:
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    // The items themselves (shared), the first list's before the second's; a partial result
    // is sorted back by list index.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<TOperandItems> m_apoList1{this, SOperandList{QStringLiteral("opList1")},
                                     SDocLine{YTr("the first list to be joined.")}};
    TParam<TOperandItems> m_apoList2{this, SOperandList{QStringLiteral("opList2")},
                                     SDocLine{YTr("the second list of be joined.")}};
};

} // namespace Kv
