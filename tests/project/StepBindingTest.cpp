// A recipe step makes its shaper once and binds its call once: the runs of a recipe reuse
// both, and only a command with "$" references is bound again at each run, with the values
// the references have then.

#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

// Counts the objects made and records, per run, the call variable of its parameter.
class CCountedOutput : public IOutputShaper
{
public:
    CCountedOutput() { ++s_nMade; }
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CFloatEditBoxParameter>("fValue", "Value", 0.0f, 1, QString())};
    }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe*, IYActionProgress*) override
    {
        const std::shared_ptr<YVariable> po = oArguments.poFindVariable(QStringLiteral("fValue"));
        s_apoBound.push_back(po);
        s_adValues.push_back(po ? po->oValue().dNumber : NAN);
        return true;
    }

    static inline int s_nMade = 0;
    // Held, so that no later variable takes an earlier one's address.
    static inline std::vector<std::shared_ptr<YVariable>> s_apoBound;
    static inline std::vector<double> s_adValues;
};

const TestSupport::CShaperFactory<CCountedOutput> s_oCountedOutput(SHAPER_TYPE_OUTPUT, "TestCountedOutput");

} // namespace

TEST(StepBinding, OneShaperAndOneBindingPerStepOverEveryRun)
{
    const std::shared_ptr<YVariable> poValue = YEnvironment::oGlobal().poVariable("TestStepValue", true);
    struct SCase
    {
        const char* szStatement;
        bool bBoundOnce;              // the same bound variable in every run
        std::vector<double> adValues; // with "TestStepValue" set to 3, 4, 5 before the runs
    };
    const SCase aCases[] = {
        {"TestCountedOutput(2)", true, {2, 2, 2}},
        {"TestCountedOutput($TestStepValue)", false, {3, 4, 5}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szStatement);
        CCountedOutput::s_nMade = 0;
        CCountedOutput::s_apoBound.clear();
        CCountedOutput::s_adValues.clear();
        CRecipe oRecipe(QString(), 1.0f);
        const auto poStep = std::make_shared<CRecipeStep>(*YCommand::poParse(o.szStatement, "Project"));
        ASSERT_TRUE(poStep->bBind());
        oRecipe.m_oSteps.push_back(poStep);
        for (int i = 0; i < 3; ++i)
        {
            poValue->SetValue(double(3 + i));
            oRecipe.Run(nullptr);
        }
        EXPECT_EQ(CCountedOutput::s_nMade, 1);
        EXPECT_EQ(CCountedOutput::s_adValues, o.adValues);
        ASSERT_EQ(CCountedOutput::s_apoBound.size(), 3u);
        EXPECT_EQ(CCountedOutput::s_apoBound[0] == CCountedOutput::s_apoBound[2], o.bBoundOnce);
    }
}
