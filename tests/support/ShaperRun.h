#pragma once

// Runs a registered filter shaper by name the way a recipe step calls it: the arguments as
// variables of the call, result 0 stored under "result", which a later step names.

#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace TestSupport
{

struct SShaperRun
{
    bool bResult = false;
    std::shared_ptr<Kv::IOperand::IItem> poItem;
};

// Arguments: text or numbers, by name. fVoxelsPerUnit is the recipe's voxel size. poFilter is
// the shaper object to run (one that a step keeps across runs); null: a new one of szShaper.
inline SShaperRun RunFilter(const char* szShaper, const std::vector<std::pair<QString, QVariant>>& aArguments,
                            float fVoxelsPerUnit = 10.0f, IYActionProgress* poProgress = nullptr,
                            Kv::CRecipe* poRecipeIn = nullptr, Kv::IFilter* poFilter = nullptr)
{
    Kv::CRecipe oOwnRecipe(QString(), fVoxelsPerUnit);
    Kv::CRecipe& oRecipe = poRecipeIn ? *poRecipeIn : oOwnRecipe;
    oRecipe.m_oSteps.clear();
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now")));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    YEnvironment oCall;
    for (const auto& [strName, oValue] : aArguments)
        if (oValue.type() == QVariant::String)
            oCall.AddVariable(std::make_shared<YVariable>(strName, oValue.toString()));
        else
            oCall.AddVariable(std::make_shared<YVariable>(strName, oValue.toDouble()));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    SShaperRun o;
    std::shared_ptr<Kv::IShaper> po;
    if (!poFilter)
    {
        po = Kv::IShaper::CFactory::poCreateByName(QString::fromLatin1(szShaper));
        poFilter = dynamic_cast<Kv::IFilter*>(po.get());
    }
    if (!poFilter)
        return o;
    o.bResult = poFilter->bProduceResult(oCall, &oRecipe, poProgress);
    if (const std::shared_ptr<Kv::IOperand> poOperand = oRecipe.poFindOperand("result");
        poOperand && !poOperand->m_apoItems.empty())
        o.poItem = poOperand->m_apoItems.front();
    return o;
}

} // namespace TestSupport
