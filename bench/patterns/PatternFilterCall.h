#pragma once

// A call of the periodic pattern filter on a density instance, as a recipe step makes it: the
// input stored as an operand, the pattern text as "pat", the result named "result".

#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Patterns/PeriodicPattern.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"

#include <memory>

namespace PatternBench
{

struct SPatternFilterCall
{
    Kv::CRecipe oRecipe;
    YEnvironment oCall;

    SPatternFilterCall(const std::shared_ptr<Kv::CDensityInstance>& poInput, const QString& strPattern)
        : oRecipe(QString(), poInput->poField()->oVoxelSize().m_fVoxelsPerUnit)
    {
        oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
        oRecipe.m_oSteps.push_back(
            std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
        oRecipe.m_iCurrentStep = 0;
        auto poOperand = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
        poOperand->m_apoItems.push_back(poInput);
        oRecipe.m_oStoredOperands["input"] = poOperand;
        oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
        oCall.AddVariable(std::make_shared<YVariable>("__index", 0.0));
        oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
        oCall.AddVariable(std::make_shared<YVariable>("pat", strPattern));
    }

    // Runs the filter; false when it refused.
    bool bRun()
    {
        Kv::CPeriodicPattern oFilter;
        return oFilter.bProduceResult(oCall, &oRecipe, nullptr);
    }
};

} // namespace PatternBench
