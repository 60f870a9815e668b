// Shapers of apps: registration, the execution context their bodies read, running them as
// recipe steps and through shaper instances, and the apps' operand cache. The bodies here
// are native functions, called exactly as the engine calls a C# body.
#include "CustomShapers/CSharpOperandCache.h"
#include "CustomShapers/CustomShaperInterface.h"

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/ShaperInstance.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/OperandCache.h"
#include "GeometryInstance/ValueOperand.h"
#include "Project/Project.h"
#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Kv;

namespace
{

// A new field and instance on each call, so tests can compare pointers to tell a copy from the
// object they passed in.
std::shared_ptr<CDensityInstance> poDensity()
{
    return std::make_shared<CDensityInstance>(
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {4, 4, 4}), CVoxelSize(10.0f)), nullptr);
}

// What the filter's body read on its last run.
struct SFilterReads
{
    // Each flag is filled by the getter for the value next to it and tells whether that argument
    // was found and accepted.
    bool bDensity = false;
    std::shared_ptr<CDensityInstance> poDensity;
    bool bInt = false;
    int iInt = 0;
    bool bString = false;
    QString str;
    bool bVector = false;
    TY3Vector<float> vec{0, 0, 0};
    bool bAddToCache = false;
};
// Not locked. The body may write it on the recipe thread, so tests read it after the run has
// ended.
SFilterReads s_oFilterReads;

// Reads a density, an int in [1, 5], a text and a vector; returns a copy of the density.
bool bFilterBody()
{
    SFilterReads& o = s_oFilterReads;
    o.poDensity = CCustomShaperInterface::oGetDensityArgument("denInput", &o.bDensity);
    // Outside 1 to 5 the getter clears the flag and reports an error, but still returns the value
    // it read, so a 9 ends up in iInt.
    o.iInt = CCustomShaperInterface::iGetIntArgument("nCount", &o.bInt, 1, 5);
    o.str = CCustomShaperInterface::strGetStringArgument("strLabel", &o.bString);
    o.vec = CCustomShaperInterface::vecGetVectorArgument("vecOffset", &o.bVector);
    o.bAddToCache = CCustomShaperInterface::bAddToCache();
    // Density and count are required; a missing text or vector is noted in its flag but does not
    // fail the body.
    if (!o.bDensity || !o.bInt)
        return false;
    // Index 0 is the first registered return. The density goes back as the very object that was
    // read, which lets tests compare pointers.
    CCustomShaperInterface::bReturn(0, o.poDensity, CCustomShaperInterface::bAddToCache());
    return true;
}

// The shaper is registered first, as the other calls look it up by name. The order of the
// parameters is part of the interface: it gives the indexes 0 to 3 for bSetParameterValue and the
// positions in a recipe step.
void RegisterFilter(const char* szName, const char* szKind)
{
    CCustomShaperInterface::RegisterShaper(szName, szKind, "Test filter", bFilterBody);
    CCustomShaperInterface::RegisterParameter(szName, std::make_shared<CDensityParameter>("denInput", false));
    CCustomShaperInterface::RegisterParameter(
        szName, std::make_shared<CIntSliderParameter>("nCount", "", 3, 1, 5, ""));
    CCustomShaperInterface::RegisterParameter(
        szName, std::make_shared<CStringEditBoxParameter>("strLabel", "", "", "", false));
    CCustomShaperInterface::RegisterParameter(
        szName, std::make_shared<CFloatVector3Parameter>("vecOffset", "", "", TY3Vector<float>(0, 0, 0)));
    // A return value needs a type but no name; the recipe step names the result.
    CCustomShaperInterface::RegisterReturn(szName, std::make_shared<CDensityParameter>(QString(), false));
}

// A recipe whose later step names the result, as a run has it.
std::unique_ptr<CRecipe> poRecipeUsing(const QString& strResult)
{
    auto po = std::make_unique<CRecipe>(QString(), 10.0f);
    po->m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now")));
    po->m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", {strResult})));
    // Step 0 counts as the running one, so step 1, which uses strResult, is still to come and the
    // result is still needed.
    po->m_iCurrentStep = 0;
    return po;
}

} // namespace

// The kind must match in case, while shaper names may be looked up in any case.
TEST(CustomShaper, KindsAreExactAndOthersAreRefusedWithALogLine)
{
    TestSupport::CLogCapture oLog;
    // "Filter" with a capital is not a known kind. Nothing is registered then: neither lookup
    // below finds the name.
    CCustomShaperInterface::RegisterShaper("NativeRefused", "Filter", "", bFilterBody);
    EXPECT_EQ(std::vector<std::string>{"NativeRefused: Unknown Shaper type."}, oLog.aTexts("Error"));
    EXPECT_EQ(nullptr, IShaper::CFactory::poCreateByName("NativeRefused"));
    EXPECT_EQ(nullptr, CCustomShaperInterface::poFactory("NativeRefused"));

    struct SCase
    {
        const char* szName;
        const char* szKind;
        EShaperType eType;
    };
    for (const SCase& o : {SCase{"NativeKindOutput", "output", SHAPER_TYPE_OUTPUT},
                           SCase{"NativeKindFilter", "filter", SHAPER_TYPE_FILTER},
                           SCase{"NativeKindPattern", "pattern", SHAPER_TYPE_PATTERN}})
    {
        CCustomShaperInterface::RegisterShaper(o.szName, o.szKind, "described", bFilterBody);
        // The upper-case name has to find the shaper registered in mixed case.
        const std::shared_ptr<IShaper> po = IShaper::CFactory::poCreateByName(QString(o.szName).toUpper());
        ASSERT_TRUE(po) << o.szKind;
        EXPECT_EQ(o.eType, po->eType());
        EXPECT_TRUE(po->bIsCustomShaper());
        EXPECT_EQ("described", po->strDescription());
        // Every kind runs as a filter.
        EXPECT_TRUE(dynamic_cast<IFilter*>(po.get()));
    }
}

// Runs the body twice through one instance: once with good arguments, once with a count that is
// out of range.
TEST(CustomShaper, FilterRunsThroughAShaperInstanceReadingItsArguments)
{
    RegisterFilter("NativeFilterInstance", "filter");
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName("NativeFilterInstance");
    ASSERT_TRUE(poShaper);
    // Built from the registered parameters in order; the count and the vector show their defaults,
    // the text with an empty default shows none.
    EXPECT_EQ("density denInput, int nCount = 3, string strLabel, vector vecOffset = vector(0,0,0)",
              poShaper->strSignature());
    EXPECT_EQ("density", poShaper->strReturnTypes());

    const std::shared_ptr<CShaperInstance> poInstance =
        CCustomShaperInterface::oGetShaperInstance("NativeFilterInstance");
    ASSERT_TRUE(poInstance->bIsValid());
    const auto poInput = poDensity();
    EXPECT_TRUE(poInstance->bSetParameterValue(0, poInput));
    // Numbers are set as double and read back by the body as int 4.
    EXPECT_TRUE(poInstance->bSetParameterValue(1, 4.0));
    EXPECT_TRUE(poInstance->bSetParameterValue(2, QString("label")));
    EXPECT_TRUE(poInstance->bSetParameterValue(3, TY3Vector<float>(1, 2, 3)));
    ASSERT_TRUE(poInstance->bProduceResult());

    const SFilterReads& o = s_oFilterReads;
    EXPECT_TRUE(o.bDensity && o.bInt && o.bString && o.bVector);
    EXPECT_EQ(4, o.iInt);
    EXPECT_EQ("label", o.str);
    EXPECT_EQ(TY3Vector<float>(1, 2, 3), o.vec);
    EXPECT_TRUE(o.bAddToCache);
    // The body got a copy of the argument, not the stored object.
    ASSERT_TRUE(o.poDensity);
    EXPECT_NE(poInput, o.poDensity);
    const std::shared_ptr<IOperand> poResult = poInstance->poReturnValue(0);
    ASSERT_TRUE(poResult);
    // On the way out nothing is copied: the result holds the same object that the body returned.
    EXPECT_EQ(o.poDensity, poResult->m_apoItems.at(0));

    // Out of the int's bounds: the body fails with the getter's message.
    TestSupport::CErrorRecorder oErrors;
    // The setter takes 9 although the slider ends at 5; the range is enforced when the body asks
    // for the value.
    EXPECT_TRUE(poInstance->bSetParameterValue(1, 9.0));
    EXPECT_FALSE(poInstance->bProduceResult());
    EXPECT_EQ(QStringList("Custom Shaper: value out of range [1...5] for parameter 'nCount'."),
              oErrors.astrErrors);
    // The body did run and got the 9; it was the cleared flag that made it fail.
    EXPECT_EQ(9, o.iInt);
}

// The same body, this time fed from a step's text: a stored operand by name, a number, a quoted
// text and a vector expression.
TEST(CustomShaper, FilterRunsAsARecipeStep)
{
    RegisterFilter("NativeFilterStep", "filter");
    CRecipe oRecipe(QString(), 10.0f);
    // The step's first argument is this name, and the run looks the density up under it.
    oRecipe.m_oStoredOperands["__field"] = std::make_shared<CGeometryOperand>(poDensity());
    const CRecipeStep oStep(
        YCommand("Shaper", "NativeFilterStep", {"__field", "2", "\"step\"", "vector(0,0,1)"}, {"__out"}));
    oStep.Execute(&oRecipe, oRecipe.m_oStoredOperands, nullptr);

    const SFilterReads& o = s_oFilterReads;
    EXPECT_EQ(2, o.iInt);
    EXPECT_EQ(TY3Vector<float>(0, 0, 1), o.vec);
    // The result is stored in the recipe under the name that the step gives for its output.
    const std::shared_ptr<IOperand> poOut = oRecipe.poFindOperand("__out");
    ASSERT_TRUE(poOut);
    EXPECT_EQ(o.poDensity, poOut->m_apoItems.at(0));
}

namespace
{

// Atomic, because the bodies below write these on the recipe thread while the test checks them on
// its own.
std::atomic<std::thread::id> s_idMakeThread;
std::atomic<bool> s_bOutputFound{false};
std::atomic<bool> s_bOutputAddsToCache{true};

// Starts the chain: it takes no arguments, notes its thread and returns a new density, failing if
// the return is refused.
bool bMakeBody()
{
    s_idMakeThread = std::this_thread::get_id();
    return CCustomShaperInterface::bReturn(0, poDensity(), CCustomShaperInterface::bAddToCache());
}

// Ends the chain: it returns nothing and only notes whether the input arrived and what the cache
// flag says.
bool bOutputBody()
{
    bool bFound = false;
    CCustomShaperInterface::oGetDensityArgument("denInput", &bFound);
    s_bOutputFound = bFound;
    s_bOutputAddsToCache = CCustomShaperInterface::bAddToCache();
    return bFound;
}

} // namespace

// Three app shapers pass a density along: NativeMake creates it, the filter hands it on, and the
// output shaper receives it.
TEST(CustomShaper, StepsOfTheProjectRecipeRunOnTheRecipeThread)
{
    CCustomShaperInterface::RegisterShaper("NativeMake", "filter", "", bMakeBody);
    CCustomShaperInterface::RegisterReturn("NativeMake",
                                           std::make_shared<CDensityParameter>(QString(), false));
    RegisterFilter("NativeProjectFilter", "filter");
    CCustomShaperInterface::RegisterShaper("NativeProjectOutput", "output", "", bOutputBody);
    CCustomShaperInterface::RegisterParameter("NativeProjectOutput",
                                              std::make_shared<CDensityParameter>("denInput", false));

    CProject& oProject = CProject::oGlobal();
    oProject.SetRecipe("d = NativeMake(); e = NativeProjectFilter(d, 2, \"step\", vector(1,2,3)); "
                       "NativeProjectOutput(e);",
                       QByteArray(), false);
    // Lets work set off by the new recipe finish before the record is cleared, so that the values
    // checked below come from the run started here.
    oProject.WaitUntilIdle();
    ASSERT_EQ(3u, oProject.oRecipe().m_oSteps.size());
    s_oFilterReads = {};
    oProject.StartRecipeThread();
    // Also makes the unlocked s_oFilterReads readable here, as the recipe thread has ended.
    oProject.WaitForRecipeThread();

    EXPECT_NE(std::this_thread::get_id(), s_idMakeThread.load());
    const SFilterReads& o = s_oFilterReads;
    EXPECT_TRUE(o.bDensity);
    EXPECT_EQ(2, o.iInt);
    EXPECT_EQ("step", o.str);
    EXPECT_EQ(TY3Vector<float>(1, 2, 3), o.vec);
    EXPECT_TRUE(s_bOutputFound);
    // Results of an output shaper are not meant for the cache; it started as true, so the body
    // must have run to clear it.
    EXPECT_FALSE(s_bOutputAddsToCache);
    // The project is the process's: later cases find it without these steps.
    oProject.SetRecipe(QString(), QByteArray(), false);
    oProject.WaitUntilIdle();
}

// The same body is registered as a pattern and as an output: only the pattern's result goes into
// the operand cache, while both are stored in the recipe.
TEST(CustomShaper, CacheFlagFollowsTheKind)
{
    RegisterFilter("NativeCachedPattern", "pattern");
    RegisterFilter("NativeUncachedOutput", "output");
    for (const bool bPattern : {true, false})
    {
        // Pads "c1" or "c2" with zeros to 40 characters, so each kind has a cache key of its own
        // and cannot find the other's entry.
        const QString strHash = QString(bPattern ? "c1" : "c2").leftJustified(40, QLatin1Char('0'));
        auto poRecipe = poRecipeUsing("result");
        poRecipe->m_oStoredOperands["input"] = std::make_shared<CGeometryOperand>(poDensity());
        // Built by hand as a step would: inputs under their parameter names, the result's name
        // under "__return0" and the cache key under "__hash". The text and the vector are left
        // out, which the body accepts.
        YEnvironment oCall;
        oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
        oCall.AddVariable(std::make_shared<YVariable>("nCount", 1.0));
        oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
        oCall.AddVariable(std::make_shared<YVariable>("__hash", strHash));
        const std::shared_ptr<IShaper> po =
            IShaper::CFactory::poCreateByName(bPattern ? "NativeCachedPattern" : "NativeUncachedOutput");
        // Casting to a reference throws if the shaper is no filter, so no separate null check is
        // needed.
        ASSERT_TRUE(dynamic_cast<IFilter&>(*po).bProduceResult(oCall, poRecipe.get(), nullptr));
        EXPECT_EQ(bPattern, s_oFilterReads.bAddToCache);
        // The cache key is the hash plus "->" and the index of the return value, here 0.
        EXPECT_EQ(bPattern, COperandCache::oGlobal().pxGet(strHash + "->0") != nullptr);
        EXPECT_TRUE(poRecipe->poFindOperand("result"));
    }
}

TEST(CustomShaper, AppShaperUnderABuiltInNameWinsAndASecondRegistrationKeepsTheFirst)
{
    // Looked up before the app registers anything, to show that the name belongs to a built-in
    // shaper at first.
    const std::shared_ptr<IShaper> poBuiltIn = IShaper::CFactory::poCreateByName("FillCavities");
    ASSERT_TRUE(poBuiltIn);
    EXPECT_FALSE(poBuiltIn->bIsCustomShaper());
    // Written in lower case, yet it takes the place of "FillCavities", because names match without
    // regard to case.
    CCustomShaperInterface::RegisterShaper("fillcavities", "filter", "first", bFilterBody);
    const std::shared_ptr<IShaper> poApp = IShaper::CFactory::poCreateByName("FillCavities");
    ASSERT_TRUE(poApp);
    EXPECT_TRUE(poApp->bIsCustomShaper());
    EXPECT_EQ("first", poApp->strDescription());

    // The second factory of the name is dropped from both lists; the registry finds the
    // first one again and never a destroyed one.
    CCustomShaperInterface::RegisterShaper("fillcavities", "output", "second", bFilterBody);
    const std::shared_ptr<IShaper> poAgain = IShaper::CFactory::poCreateByName("FILLCAVITIES");
    ASSERT_TRUE(poAgain);
    EXPECT_EQ("first", poAgain->strDescription());
    // The second registration asked for an output; the kind, like the description, is still that
    // of the first.
    EXPECT_EQ(SHAPER_TYPE_FILTER, poAgain->eType());
    EXPECT_EQ("first", CCustomShaperInterface::poFactory("fillcavities")->strDescription());
}

namespace
{

// The outer body runs the inner app shaper through an instance, then reads its own argument.
std::atomic<int> s_iOuterReadAfter{-1};
// Both start at -1, which neither shaper is given, so a body that did not run shows up.
std::atomic<int> s_iInnerRead{-1};

bool bInnerBody()
{
    bool b = false;
    s_iInnerRead = CCustomShaperInterface::iGetIntArgument("nValue", &b, 0, 100);
    return b;
}

// Both shapers call their parameter "nValue". If the inner run left its own arguments in place,
// the outer body would read 7 instead of 42.
bool bOuterBody()
{
    const std::shared_ptr<CShaperInstance> poInner =
        CCustomShaperInterface::oGetShaperInstance("NativeInner");
    poInner->bSetParameterValue(0, 7.0);
    // The inner body runs to its end inside this call, on the same thread, so any lock around
    // bodies must let its own thread in again.
    if (!poInner->bProduceResult())
        return false;
    bool b = false;
    s_iOuterReadAfter = CCustomShaperInterface::iGetIntArgument("nValue", &b, 0, 100);
    return b;
}

} // namespace

TEST(CustomShaper, NestedBodyKeepsTheOuterArguments)
{
    for (const char* sz : {"NativeInner", "NativeOuter"})
    {
        // Character 6 is the first one after "Native": 'I' for NativeInner and 'O' for
        // NativeOuter.
        CCustomShaperInterface::RegisterShaper(sz, "filter", "", sz[6] == 'I' ? bInnerBody : bOuterBody);
        CCustomShaperInterface::RegisterParameter(
            sz, std::make_shared<CIntEditBoxParameter>("nValue", "", 0, ""));
    }
    const std::shared_ptr<CShaperInstance> poOuter =
        CCustomShaperInterface::oGetShaperInstance("NativeOuter");
    ASSERT_TRUE(poOuter->bSetParameterValue(0, 42.0));
    EXPECT_TRUE(poOuter->bProduceResult());
    EXPECT_EQ(7, s_iInnerRead);
    EXPECT_EQ(42, s_iOuterReadAfter);
}

namespace
{

std::atomic<bool> s_bInBody{false};
std::atomic<bool> s_bOverlap{false};

bool bSlowBody()
{
    // exchange returns the former value: true means that another body is still inside. Reading and
    // setting in one step leaves no gap in which two could both see false.
    if (s_bInBody.exchange(true))
        s_bOverlap = true;
    // Long enough that an unguarded second thread would be likely to enter meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s_bInBody = false;
    return true;
}

} // namespace

// Bodies share one execution context, so two threads have to take turns.
TEST(CustomShaper, BodiesOfTwoThreadsRunOneAtATime)
{
    CCustomShaperInterface::RegisterShaper("NativeSlow", "filter", "", bSlowBody);
    auto fnRun = []
    {
        // With five runs on each of two threads, one at a time, the test takes at least 10 x 20 ms
        // = 200 ms.
        for (int n = 0; n < 5; ++n)
            CCustomShaperInterface::oGetShaperInstance("NativeSlow")->bProduceResult();
    };
    std::thread oOther(fnRun);
    fnRun();
    oOther.join();
    EXPECT_FALSE(s_bOverlap);
}

// Bodies and helpers may ask for a recipe when no shaper runs; a static one serves them and is
// kept between calls.
TEST(CustomShaper, StaticRecipeOutsideAnExecution)
{
    CRecipe* po = CCustomShaperInterface::poRecipe();
    EXPECT_EQ(po, CCustomShaperInterface::poRecipe());
    // The size is given in units per voxel and stored as its inverse: 1 / 0.25 = 4 voxels per
    // unit.
    CCustomShaperInterface::SetVoxelSize(0.25f);
    EXPECT_FLOAT_EQ(4.0f, CCustomShaperInterface::poRecipe()->m_oVoxelSize.m_fVoxelsPerUnit);
    // An execution releases it: the next one outside is made anew.
    {
        YEnvironment oEnv;
        CRecipe oRecipe(QString(), 2.0f);
        // Declared after the environment and the recipe it points to, so it is destroyed before
        // them and the context never refers to dead objects.
        const CCustomShaperInterface::CExecution oExecution(&oEnv, &oRecipe, nullptr, true);
        EXPECT_EQ(&oRecipe, CCustomShaperInterface::poRecipe());
        EXPECT_EQ(&oEnv, &CCustomShaperInterface::oEnvironment());
    }
    // 2 is the figure oRecipe was made with; finding it here would mean that the ended execution
    // still supplies the recipe.
    EXPECT_NE(2.0f, CCustomShaperInterface::poRecipe()->m_oVoxelSize.m_fVoxelsPerUnit);
}

// Objects are duplicated, so neither side can change the other's copy through the cache.
TEST(CSharpOperandCache, StoresAndFetchesIndependentDuplicates)
{
    const auto poStored = poDensity();
    // An empty key, a null key and a null object are each refused with false, and nothing is
    // stored.
    EXPECT_FALSE(CCSharpOperandCache::bStoreDensity("", poStored));
    EXPECT_FALSE(CCSharpOperandCache::bStoreDensity(nullptr, poStored));
    EXPECT_FALSE(CCSharpOperandCache::bStoreDensity("nothing", nullptr));
    EXPECT_FALSE(CCSharpOperandCache::bContains("cacheTestKey"));

    ASSERT_TRUE(CCSharpOperandCache::bStoreDensity("cacheTestKey", poStored));
    EXPECT_TRUE(CCSharpOperandCache::bContains("cacheTestKey"));
    // App entries live in the engine's own operand cache; the prefix "csapp:" keeps their keys
    // apart from others.
    EXPECT_TRUE(COperandCache::oGlobal().pxGet("csapp:cacheTestKey"));
    bool bFound = false;
    const std::shared_ptr<CDensityInstance> poFetched =
        CCSharpOperandCache::oGetDensity("cacheTestKey", &bFound);
    ASSERT_TRUE(bFound);
    EXPECT_NE(poStored, poFetched);
    // A change through the fetched object leaves the stored one as it was.
    poFetched->SetPosition(TY3Vector<float>(5, 6, 7), 0);
    // Comes before the write; in this order the stored field still reads 0 at {1, 1, 1} below,
    // although the fetched one was given 1000.
    poFetched->MakeContentWritable();
    poFetched->poField()->bSetValue({1, 1, 1}, 1000);
    const std::shared_ptr<CDensityInstance> poAgain =
        CCSharpOperandCache::oGetDensity("cacheTestKey", &bFound);
    EXPECT_EQ(TY3Vector<float>(0, 0, 0), poAgain->oTransform().vecPosition);
    EXPECT_EQ(0, poAgain->poField()->tGetValue({1, 1, 1}));

    // Another kind under the key is not found; a reused name holds the newer object.
    EXPECT_FALSE(CCSharpOperandCache::oGetMap("cacheTestKey", &bFound));
    EXPECT_FALSE(bFound);
    const auto poNewer = poDensity();
    poNewer->SetPosition(TY3Vector<float>(1, 1, 1), 0);
    // Storing under a used key replaces the entry and reports success.
    ASSERT_TRUE(CCSharpOperandCache::bStoreDensity("cacheTestKey", poNewer));
    EXPECT_EQ(TY3Vector<float>(1, 1, 1),
              CCSharpOperandCache::oGetDensity("cacheTestKey", &bFound)->oTransform().vecPosition);
}
