/*
 * Pins down what a recipe copies, shares and keeps, and what a step learns from its shaper when
 * built. Copy construction and assignment differ: a copy shares the source's abort flag and starts
 * without operands, returns or current step, while an assigned recipe keeps its own. Shapers
 * registered during static initialization give steps fixed signature texts to work from. A
 * threaded test shows that write guards on the returns exclude each other even when requested
 * under a read guard.
 */
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

using namespace Kv;

namespace
{

// The smallest concrete operand, compared by pointer where the tests need to tell whether an
// operand was kept.
class CValueTestOperand : public IOperand
{
public:
    EOperandType eOperandType() const override { return OPERAND_TYPE_VALUE; }
};

// A filter whose signature and return types are fixed texts.
template <const char* szSignature, const char* szReturns> class CTextFilter : public IFilter
{
public:
    QString strSignature() override { return QString::fromLatin1(szSignature); }
    QString strReturnTypes() override { return QString::fromLatin1(szReturns); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// Constructing one registers the shaper under its name, so the instances are namespace-scope
// constants that exist before the tests look the names up.
template <class T> class CTestFactory : public IShaper::CFactory
{
public:
    CTestFactory(EShaperType eType, const char* szName) : CFactory(eType, QString::fromLatin1(szName)) {}
    // A new shaper for each call, so no state passes from one user to the next.
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<T>(); }
};

// Named arrays with static storage, because a string literal cannot be a template argument.
constexpr char s_szDensityIn[] = "Density denInput, float fDistance = 1";
// Here "density" is the default value of a string parameter, not a type, and must not make the
// step depend on the voxel size.
constexpr char s_szFloatIn[] = "float fValue, string strName = density";
constexpr char s_szOperandOut[] = "operand";
// The upper case and the trailing blank show that a return type is recognized regardless of both.
constexpr char s_szDensityOut[] = "float, DENSITY ";
const CTestFactory<CTextFilter<s_szDensityIn, s_szOperandOut>> s_oTakesDensity(SHAPER_TYPE_FILTER,
                                                                               "TestStepTakesDensity");
const CTestFactory<CTextFilter<s_szFloatIn, s_szOperandOut>> s_oNoDensity(SHAPER_TYPE_FILTER,
                                                                          "TestStepNoDensity");
const CTestFactory<CTextFilter<s_szFloatIn, s_szDensityOut>> s_oReturnsDensity(SHAPER_TYPE_FILTER,
                                                                               "TestStepReturnsDensity");

// The name need not be registered: "Unknown" also gives a step, one without a shaper type.
std::shared_ptr<CRecipeStep> poStep(const char* szShaper)
{
    return std::make_shared<CRecipeStep>(YCommand(QStringLiteral("Shaper"), QString::fromLatin1(szShaper)));
}

} // namespace

TEST(Recipe, MaterialOverridesUnderLowerCasedKeys)
{
    CRecipe oRecipe;
    oRecipe.OverrideMaterialProperty(QStringLiteral("Density"), QStringLiteral("5"));
    EXPECT_EQ(QStringLiteral("5"),
              oRecipe.strOverriddenProperty(QStringLiteral("DENSITY"), QStringLiteral("d")));
    EXPECT_EQ(1u, oRecipe.oMaterialOverrides().count(QStringLiteral("density")));
    // A second spelling of the same key replaces the value; the count stays at one.
    oRecipe.OverrideMaterialProperty(QStringLiteral("density"), QStringLiteral("7"));
    EXPECT_EQ(QStringLiteral("7"),
              oRecipe.strOverriddenProperty(QStringLiteral("Density"), QStringLiteral("d")));
    EXPECT_EQ(1u, oRecipe.oMaterialOverrides().size());

    // A null value removes the override, so the lookup falls back to "d" and the map is empty once
    // LayerHeight is cleared as well.
    oRecipe.OverrideMaterialProperty(QStringLiteral("DeNsItY"), QString());
    EXPECT_EQ(QStringLiteral("d"),
              oRecipe.strOverriddenProperty(QStringLiteral("Density"), QStringLiteral("d")));

    oRecipe.OverrideMaterialProperty(QStringLiteral("LayerHeight"), QStringLiteral("0.03"));
    // Clearing a key that is not there has no effect.
    oRecipe.ClearOverriddenProperty(QStringLiteral("absent"));
    oRecipe.ClearOverriddenProperty(QStringLiteral("LAYERHEIGHT"));
    EXPECT_TRUE(oRecipe.oMaterialOverrides().empty());
}

TEST(Recipe, CopiesShareStepsAndAbortFlagAndStartEmpty)
{
    CRecipe oSource(QStringLiteral("part"), 20.0f);
    for (const char* sz : {"TestStepTakesDensity", "TestStepNoDensity", "Unknown"})
        oSource.m_oSteps.push_back(poStep(sz));
    // The length is given because the data holds a zero byte: 3 + 1 + 4 = 8. Without it the array
    // would end after "app".
    oSource.m_oCustomData = QByteArray("app\0data", 8);
    oSource.OverrideMaterialProperty(QStringLiteral("Density"), QStringLiteral("5"));
    oSource.m_oStoredOperands[QStringLiteral("a")] = std::make_shared<CValueTestOperand>();
    // The write guard is a temporary and is released at the end of this statement.
    oSource.poWriteReturns(__FILE__, __LINE__)->SetReturn(0, std::make_shared<CValueTestOperand>());
    oSource.m_iCurrentStep = 1;

    CRecipe oCopy(oSource);
    EXPECT_EQ(oSource.m_strName, oCopy.m_strName);
    EXPECT_EQ(oSource.m_oCustomData, oCopy.m_oCustomData);
    EXPECT_EQ(20.0f, oCopy.m_oVoxelSize.m_fVoxelsPerUnit);
    EXPECT_EQ(QStringLiteral("5"), oCopy.strOverriddenProperty(QStringLiteral("density"), {}));
    ASSERT_EQ(3u, oCopy.m_oSteps.size());
    // The same step objects, not clones, so a change to a step is seen through both recipes.
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_EQ(oSource.m_oSteps[n].get(), oCopy.m_oSteps[n].get());
    EXPECT_TRUE(oCopy.m_oStoredOperands.empty());
    EXPECT_TRUE(oCopy.poReadReturns(__FILE__, __LINE__)->oReturns().empty());
    EXPECT_EQ(nullptr, oCopy.poCurrentStep());
    EXPECT_EQ(oSource.m_oSteps[1], oSource.poCurrentStep());

    // Only the steps are shared, not the list: dropping one from the copy leaves three in the
    // source.
    oCopy.m_oSteps.pop_back();
    EXPECT_EQ(3u, oSource.m_oSteps.size());

    // The copy a run works on stops when the source is told to.
    oSource.m_pbAbort->store(true);
    EXPECT_TRUE(oCopy.m_pbAbort->load());
    // The sharing works both ways: clearing the flag through the copy clears it for the source.
    oCopy.m_pbAbort->store(false);
    EXPECT_FALSE(oSource.m_pbAbort->load());
}

TEST(Recipe, AssignmentKeepsItsOwnFlagOperandsReturnsAndCurrentStep)
{
    CRecipe oSource(QStringLiteral("loaded"), 4.0f);
    oSource.m_oSteps = {poStep("TestStepNoDensity"), poStep("TestStepTakesDensity")};
    oSource.m_oCustomData = "bytes";
    oSource.OverrideMaterialProperty(QStringLiteral("Colour"), QStringLiteral("red"));

    // The project's recipe: current step at the end of its list, whatever it holds later.
    CRecipe oTarget;
    // The default of 10 differs from the source's 4, so the check after the assignment shows that
    // the voxel size was taken over.
    EXPECT_EQ(10.0f, oTarget.m_oVoxelSize.m_fVoxelsPerUnit);
    const auto poOperand = std::make_shared<CValueTestOperand>();
    oTarget.m_oStoredOperands[QStringLiteral("kept")] = poOperand;
    // Filling slot 2 of an empty list grows it to three, with null in the slots skipped.
    oTarget.poWriteReturns(__FILE__, __LINE__)->SetReturn(2, poOperand);
    oTarget.OverrideMaterialProperty(QStringLiteral("Density"), QStringLiteral("5"));
    // Holds the flag object itself, so that its identity can be compared after the assignment.
    const auto pbTargetAbort = oTarget.m_pbAbort;

    oTarget = oSource;
    EXPECT_EQ(QStringLiteral("loaded"), oTarget.m_strName);
    EXPECT_EQ(oSource.m_oSteps, oTarget.m_oSteps);
    EXPECT_EQ(QByteArray("bytes"), oTarget.m_oCustomData);
    EXPECT_EQ(4.0f, oTarget.m_oVoxelSize.m_fVoxelsPerUnit);
    EXPECT_EQ(oSource.oMaterialOverrides(), oTarget.oMaterialOverrides());
    EXPECT_EQ(pbTargetAbort, oTarget.m_pbAbort);
    EXPECT_NE(oSource.m_pbAbort, oTarget.m_pbAbort);
    EXPECT_EQ(poOperand, oTarget.m_oStoredOperands[QStringLiteral("kept")]);
    {
        // The inner scope releases this read guard as soon as the returns are checked.
        auto poReturns = oTarget.poReadReturns(__FILE__, __LINE__);
        ASSERT_EQ(3u, poReturns->oReturns().size());
        EXPECT_EQ(nullptr, poReturns->oReturns()[0]);
        EXPECT_EQ(poOperand, poReturns->oReturns()[2]);
    }
    EXPECT_EQ(nullptr, oTarget.poCurrentStep());

    // With separate flags, stopping the source must not stop the target.
    oSource.m_pbAbort->store(true);
    EXPECT_FALSE(oTarget.m_pbAbort->load());

    // The cast changes nothing at run time; this is self-assignment, which must not empty the list
    // it copies from.
    oTarget = static_cast<const CRecipe&>(oTarget);
    EXPECT_EQ(2u, oTarget.m_oSteps.size());
}

TEST(Recipe, ZeroVoxelsPerUnitReportedOnce)
{
    // Must exist before the recipe, since the error is raised during construction. The recipe is
    // still built, with its name and a density of zero.
    TestSupport::CErrorRecorder oErrors;
    CRecipe oRecipe(QStringLiteral("flat"), 0.0f);
    EXPECT_EQ(
        QStringList{QStringLiteral("VoxelSize: Constructing a VoxelSize object with zero voxels per unit")},
        oErrors.astrErrors);
    EXPECT_EQ(QStringLiteral("flat"), oRecipe.m_strName);
    EXPECT_EQ(0.0f, oRecipe.m_oVoxelSize.m_fVoxelsPerUnit);
}

// Two threads that each hold a read guard ask for a write guard: one gets it, the other
// once the first has dropped both its guards. Writers never overlap.
TEST(Recipe, WriteGuardsAreGrantedInTurn)
{
    CRecipe oRecipe;
    // Neither thread asks for a write guard until both hold a read guard, so the contended case is
    // certain to occur.
    std::barrier oBothRead(2);
    std::atomic<int> nInside{0}, nMaxInside{0};
    auto fnWriter = [&](int iThread)
    {
        auto poRead = oRecipe.poReadReturns(__FILE__, __LINE__);
        oBothRead.arrive_and_wait();
        for (int i = 0; i < 50; ++i)
        {
            auto poWrite = oRecipe.poWriteReturns(__FILE__, __LINE__);
            // Counts the writers inside at this moment; an overlap would lift the recorded maximum
            // to 2.
            const int n = ++nInside;
            nMaxInside = std::max(nMaxInside.load(), n);
            poWrite->oReturns().push_back(std::make_shared<CValueTestOperand>());
            // Gives the other thread a chance to run while this one holds the guard, so a failure
            // to exclude it is more likely to show.
            std::this_thread::yield();
            --nInside;
            EXPECT_EQ(poWrite->poRecipe(), &oRecipe) << iThread;
            // Dropped within the first turn, because the other thread waits for it. From the
            // second turn on, a write guard is requested with no read guard held.
            if (i == 0)
                poRead.reset();
        }
    };
    std::thread oA(fnWriter, 0), oB(fnWriter, 1);
    oA.join();
    oB.join();
    EXPECT_EQ(1, nMaxInside.load());
    // Two threads with 50 turns each: a lost or overlapping append would make it differ from 100.
    EXPECT_EQ(100u, oRecipe.poReadReturns(__FILE__, __LINE__)->oReturns().size());
}

TEST(RecipeStep, TakesTheShapersFactsAtConstruction)
{
    struct SCase
    {
        const char* szShaper;
        int iType;
        bool bHashVoxelSize;
        const char* szSignature;
    };
    // The voxel size counts if a density appears among the parameters or the returns, and also for
    // an unknown shaper, about which nothing can be ruled out. With floats and strings alone it
    // does not. The lower-cased name in the second row shows that lookup ignores letter case.
    const SCase aCases[] = {
        {"Unknown", 0, true, ""},
        {"teststeptakesdensity", SHAPER_TYPE_FILTER, true, s_szDensityIn},
        {"TestStepNoDensity", SHAPER_TYPE_FILTER, false, s_szFloatIn},
        {"TestStepReturnsDensity", SHAPER_TYPE_FILTER, true, s_szFloatIn},
    };
    for (const SCase& o : aCases)
    {
        const auto poRecipeStep = poStep(o.szShaper);
        EXPECT_EQ(o.iType, int(poRecipeStep->eShaperType())) << o.szShaper;
        EXPECT_EQ(o.bHashVoxelSize, poRecipeStep->bHashVoxelSize()) << o.szShaper;
        EXPECT_EQ(QString::fromLatin1(o.szSignature), poRecipeStep->strSignature()) << o.szShaper;
        // The step's own share is the same 136 in each row, whatever the length of the signature;
        // the rest is the command's.
        EXPECT_EQ(uint64_t(poRecipeStep->oCommand().lnApproxRAMUsage()) + 136,
                  poRecipeStep->lnApproxRAMUsage());
    }
}
