/*
 * Checks how a recipe decides whether to keep a step's result and where to put it. A hand-built
 * recipe supplies the current step and a later one, and a hand-filled environment stands for the
 * call: its "__return" variable names the target operand, and its index variables give the place
 * within it. An assignment succeeds if the result is needed later and its type fits the operand
 * already stored under that name.
 */
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/ValueOperand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// The null arguments suffice because the tests look at the item's identity, type and original
// index.
std::shared_ptr<CDensityInstance> poDensity()
{
    return std::make_shared<CDensityInstance>(nullptr, nullptr);
}

// A recipe of steps that name these arguments, the current step being the first.
CRecipe oRecipeNaming(const QStringList& astrLaterArguments)
{
    CRecipe oRecipe(QString(), 10.0f);
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"early"})));
    oRecipe.m_oSteps.push_back(
        std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", astrLaterArguments)));
    // Makes "Now" the current step, so its argument "early" must not count as a later need.
    oRecipe.m_iCurrentStep = 0;
    return oRecipe;
}

} // namespace

TEST(RecipeReturns, NeededLaterByNameOrPrefix)
{
    CRecipe oRecipe = oRecipeNaming({"Field", "x"});
    EXPECT_TRUE(oRecipe.bIsNeededLater("field"));
    // A name starting with "__" counts as needed though no step mentions it.
    EXPECT_TRUE(oRecipe.bIsNeededLater("__anything"));
    EXPECT_FALSE(oRecipe.bIsNeededLater("early")); // only steps after the current one
    // Letter case is ignored, but the whole name must match: "fiel" is not "Field".
    EXPECT_FALSE(oRecipe.bIsNeededLater("fiel"));
    // Neither special position has steps after it to search, so even "field" is not needed.
    oRecipe.m_iCurrentStep = CRecipe::iNoStep;
    EXPECT_FALSE(oRecipe.bIsNeededLater("field"));
    oRecipe.m_iCurrentStep = CRecipe::iEndOfSteps;
    EXPECT_FALSE(oRecipe.bIsNeededLater("field"));
}

TEST(RecipeReturns, AssignsIntoTheNamedOperandAtTheItemPosition)
{
    CRecipe oRecipe = oRecipeNaming({"field"});
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return1", "field"));
    // Index 2 of 3 items counts from zero: the operand gets three slots, the item goes into the
    // last, the first two stay null, and the original index is the third list entry, 9.
    oCall.AddVariable(std::make_shared<YVariable>("__index", 2.0));
    oCall.AddVariable(std::make_shared<YVariable>("__items", 3.0));
    oCall.AddVariable(std::make_shared<YVariable>("__originalIndex", "[7, 8, 9]"));

    const auto poItem = poDensity();
    EXPECT_TRUE(oRecipe.bAssignReturn(oCall, 1, poItem, true));
    const std::shared_ptr<IOperand> poOperand = oRecipe.poFindOperand("field");
    ASSERT_TRUE(poOperand);
    EXPECT_EQ(IOperand::OPERAND_TYPE_DENSITY, poOperand->eOperandType());
    ASSERT_EQ(3u, poOperand->m_apoItems.size());
    EXPECT_EQ(poItem, poOperand->m_apoItems[2]);
    EXPECT_EQ(nullptr, poOperand->m_apoItems[0]);
    EXPECT_EQ(9, poItem->nOriginalIndex);
    EXPECT_EQ(nullptr, oRecipe.poFindOperand("Field")); // keys are exact

    // Another type leaves the operand alone and says why.
    TestSupport::CErrorRecorder oErrors;
    // Same call and slot as before, so the value item meets the density operand stored above.
    EXPECT_FALSE(oRecipe.bAssignReturn(oCall, 1, std::make_shared<CValueOperand::CValueItem>(1.0), true));
    EXPECT_EQ(QStringList("Can't assign an object of type 'value' to a variable of type 'density'."),
              oErrors.astrErrors);
    EXPECT_EQ(poItem, poOperand->m_apoItems[2]);

    // No variable for the slot: nothing happens.
    EXPECT_FALSE(oRecipe.bAssignReturn(oCall, 0, poDensity(), true));
    // Still just "field": neither refused call added an operand.
    EXPECT_EQ(1u, oRecipe.m_oStoredOperands.size());
}

TEST(RecipeReturns, ResultsNoLaterStepNeedsAreDropped)
{
    CRecipe oRecipe = oRecipeNaming({"other"});
    // Left over under the name the result would take. It has to go along with the dropped result,
    // or the old operand would remain under that name.
    oRecipe.m_oStoredOperands["unused"] = std::make_shared<CValueOperand>();
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "unused"));
    EXPECT_FALSE(oRecipe.bAssignReturn(oCall, 0, poDensity(), true));
    EXPECT_TRUE(oRecipe.m_oStoredOperands.empty());
}
