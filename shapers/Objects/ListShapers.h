#pragma once

// The list shapers: SplitList sends each item of a list to one of two results by a list of
// flags, JoinLists appends one list to another. Items remember their position in the list
// they were numbered in (the item's list index), so a list that was split and is joined again
// comes back in its first order.

#include "Framework/Shaper.h"
#include "Operand/Operand.h"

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

class CSplitList : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;
    // Return 0 the items whose flag is false, return 1 the others, as duplicates: numbered
    // by their position unless the list is partial. A flag list shorter than the item list
    // repeats its last flag; an empty one stands for the parameter's default (true).
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

class CJoinLists : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;
    // The items themselves (shared), the first list's before the second's; a partial result
    // is sorted back by list index.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
