// Result assignment: lists stored whole, original indices carried over from the source list,
// and results offered to the operand cache under the call's hash.
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/OperandCache.h"
#include "GeometryInstance/ValueOperand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// A recipe whose step after the current one names these arguments.
std::unique_ptr<CRecipe> poRecipeNaming(const QStringList& astrLaterArguments)
{
    // Whether a result is kept depends on the steps after the current one, so the tests choose
    // what "Later" names. A result named there is stored and any other is dropped.
    auto po = std::make_unique<CRecipe>(QString(), 10.0f);
    po->m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    po->m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", astrLaterArguments)));
    // Makes "Now" the running step, which leaves "Later" as the step still to come.
    po->m_iCurrentStep = 0;
    return po;
}

std::shared_ptr<IOperand> poDensities(std::initializer_list<int> aiOriginal)
{
    auto po = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    for (int i : aiOriginal)
    {
        // A real field with a box and a voxel size, unlike the bare instances that would do for
        // comparing pointers.
        auto poItem = std::make_shared<CDensityInstance>(
            std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {2, 2, 2}), CVoxelSize(10.0f)),
            nullptr);
        poItem->nOriginalIndex = i;
        po->m_apoItems.push_back(poItem);
    }
    return po;
}

// A hash no other test uses, so that the process-wide cache holds nothing under it yet.
QString strFreshHash(const char* szTag)
{
    // Pads the tag on the left with zeros to 40 characters: "a11" becomes 37 zeros followed by
    // a11. Each test needs tags of its own, because entries stay in the cache after the test that
    // made them.
    return QString("%1").arg(QLatin1String(szTag), 40, QLatin1Char('0'));
}

} // namespace

TEST(RecipeAssignment, ListTakesTheSourcesOriginalIndicesWhenTheCountsMatch)
{
    for (const bool bSameCount : {true, false})
    {
        auto poRecipe = poRecipeNaming({"result"});
        // Three source items match the three results and pass on 7, 8, 9. With two there is no
        // pairing, and no index is carried over, not even for the first two.
        poRecipe->m_oStoredOperands["source"] = bSameCount ? poDensities({7, 8, 9}) : poDensities({7, 8});
        YEnvironment oCall;
        oCall.AddVariable(std::make_shared<YVariable>("input", "source"));
        oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
        // -1 marks the indices as not yet set, so the checks below can tell a carried index from
        // one left alone.
        std::shared_ptr<IOperand> poList = poDensities({-1, -1, -1});

        EXPECT_TRUE(poRecipe->bAssignListReturn(oCall, 0, poList, "input"));
        // The very list that was passed in is stored, and its items are changed in place.
        ASSERT_EQ(poList, poRecipe->poFindOperand("result"));
        EXPECT_EQ(bSameCount ? 7 : -1, poList->m_apoItems[0]->nOriginalIndex);
        EXPECT_EQ(bSameCount ? 9 : -1, poList->m_apoItems[2]->nOriginalIndex);
    }
}

TEST(RecipeAssignment, ListStoredUnderAUsedNameDroppedUnderAnUnusedOne)
{
    auto poRecipe = poRecipeNaming({"used"});
    // Whatever the target held is replaced, whatever its type.
    poRecipe->m_oStoredOperands["used"] = IOperand::poCreateForType(IOperand::OPERAND_TYPE_VALUE);
    poRecipe->m_oStoredOperands["unused"] = poDensities({1});
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "used"));
    oCall.AddVariable(std::make_shared<YVariable>("__return1", "unused"));

    const std::shared_ptr<IOperand> poList = poDensities({1, 2});
    // A null source name means there is no list to take original indices from.
    EXPECT_TRUE(poRecipe->bAssignListReturn(oCall, 0, poList, nullptr));
    EXPECT_EQ(poList, poRecipe->poFindOperand("used"));
    // Returning false is not the same as doing nothing: the operand that was stored as "unused"
    // before the call is removed as well, so no stale value stays behind.
    EXPECT_FALSE(poRecipe->bAssignListReturn(oCall, 1, poDensities({3}), nullptr));
    EXPECT_EQ(nullptr, poRecipe->poFindOperand("unused"));
    // No variable for the slot: nothing happens.
    EXPECT_FALSE(poRecipe->bAssignListReturn(oCall, 2, poDensities({3}), nullptr));
    // Just "used" is left, which also shows that slot 2, having no variable, stored nothing.
    EXPECT_EQ(1u, poRecipe->m_oStoredOperands.size());
}

TEST(RecipeAssignment, ListIsCachedItemByItemUnderTheFirstHash)
{
    auto poRecipe = poRecipeNaming({"list"});
    const QString strHash = strFreshHash("a11");
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return1", "list"));
    // The second hash is there to show that it is not used: all the keys of a list are built from
    // the first one.
    oCall.AddVariable(std::make_shared<YVariable>("__hash", QStringList{strHash, strFreshHash("a12")}));
    const std::shared_ptr<IOperand> poList = poDensities({0, 1, 2});

    EXPECT_TRUE(poRecipe->bAssignListReturn(oCall, 1, poList, nullptr));
    COperandCache& oCache = COperandCache::oGlobal();
    int nSize = 0;
    // The size is kept under hash->1, where 1 is the return slot, and the items under hash[0]->1
    // to hash[2]->1. A reader needs the size to know how many item keys to ask for.
    ASSERT_TRUE(oCache.bListSize(strHash + "->1", &nSize));
    EXPECT_EQ(3, nSize);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(poList->m_apoItems[size_t(k)], oCache.pxGet(QString("%1[%2]->1").arg(strHash).arg(k))) << k;
}

TEST(RecipeAssignment, SingleItemIsCachedOnlyWhenAsked)
{
    auto poRecipe = poRecipeNaming({"r"});
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "r"));
    oCall.AddVariable(std::make_shared<YVariable>("__index", 1.0));
    oCall.AddVariable(std::make_shared<YVariable>("__items", 2.0));
    // One hash for each of the two items; at index 1 the result goes under the second hash,
    // followed by the return slot, so ->0 here.
    const QStringList astrHashes{strFreshHash("b21"), strFreshHash("b22")};
    oCall.AddVariable(std::make_shared<YVariable>("__hash", astrHashes));

    const auto poCached = std::make_shared<CValueOperand::CValueItem>(1.0);
    EXPECT_TRUE(poRecipe->bAssignReturn(oCall, 0, poCached, true));
    EXPECT_EQ(poCached, COperandCache::oGlobal().pxGet(astrHashes[1] + "->0"));

    // Past the hashes, the key is the first hash with the item position.
    oCall.poFindVariable("__index")->SetValue(3.0);
    const auto poPast = std::make_shared<CValueOperand::CValueItem>(2.0);
    EXPECT_TRUE(poRecipe->bAssignReturn(oCall, 0, poPast, true));
    EXPECT_EQ(poPast, COperandCache::oGlobal().pxGet(astrHashes[0] + "[3]->0"));

    // Slot 1 gives a key that nothing above has filled. The item is still assigned, so the call
    // returns true, but with the last argument false the cache must hold nothing under that key.
    auto poOther = poRecipeNaming({"r"});
    oCall.AddVariable(std::make_shared<YVariable>("__return1", "r"));
    EXPECT_TRUE(poOther->bAssignReturn(oCall, 1, std::make_shared<CValueOperand::CValueItem>(3.0), false));
    EXPECT_EQ(nullptr, COperandCache::oGlobal().pxGet(astrHashes[0] + "[3]->1"));
}
