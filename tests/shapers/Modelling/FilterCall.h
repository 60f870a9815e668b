#pragma once

// A recipe and a call environment for running density filters in tests: the input stored as
// "input", the call naming it in "denInput" and sending return 0 to "result", which a later
// step names so that the recipe keeps it.

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "support/ScopedPoolWorkers.h"

#include <memory>

namespace FilterTest
{

struct SFilterCall
{
    explicit SFilterCall(const std::shared_ptr<Kv::CDensityField>& poInput)
        : oRecipe(QString(), poInput ? poInput->oVoxelSize().m_fVoxelsPerUnit : 10.0f)
    {
        oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
        oRecipe.m_oSteps.push_back(
            std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
        oRecipe.m_iCurrentStep = 0;
        auto poOperand = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
        poOperand->m_apoItems.push_back(std::make_shared<Kv::CDensityInstance>(poInput, nullptr));
        oRecipe.m_oStoredOperands["input"] = poOperand;
        oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
        oCall.AddVariable(std::make_shared<YVariable>("__index", 0.0));
        oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    }

    // The field stored as return 0, or null.
    std::shared_ptr<Kv::CDensityField> poResult() const
    {
        std::shared_ptr<Kv::CDensityInstance> po = oRecipe.poGetDensityItem("result", 0);
        return po ? po->poField() : nullptr;
    }

    Kv::CRecipe oRecipe;
    YEnvironment oCall;
};

using CScopedWorkers = support::CScopedPoolWorkers;

} // namespace FilterTest
