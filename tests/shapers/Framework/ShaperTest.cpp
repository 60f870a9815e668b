/*
 * Checks the shaper base classes and the factory registry against small stub shapers. Three
 * file-level factories register their stubs when constructed, before any test runs, and the tests
 * then find them by name and create shapers through them. The registry is one object shared by the
 * whole process, so a factory registered inside a test stays visible to the tests after it. The
 * remaining tests work on stubs and parameter objects directly: the defaults a stub inherits, the
 * signature text built from a parameter list, and the release of a replaced type source.
 */
#include "Framework/Shaper.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"

#include "Runtime/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <deque>
#include <thread>

using namespace Kv;

namespace
{

// A filter whose parameter and return lists the test sets.
class CListedFilter : public IFilter
{
public:
    // Hands out the same parameter objects on each call, since the list holds shared pointers.
    TShaperParameterList aGetParameters() override { return apoParameters; }
    TShaperParameterList aGetReturns() override { return apoReturns; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }

    // Both lists start empty; a test fills them before it asks for the signature or the return
    // types.
    TShaperParameterList apoParameters;
    TShaperParameterList apoReturns;
};

// Overrides neither list, so the tests see what an output shaper inherits.
class CTestOutput : public IOutputShaper
{
public:
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestPattern : public IPattern
{
public:
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment&) override { return true; }
    float fEvaluate(const TY3Vector<float>& vec, const float*) override { return vec.x; }
};

// A factory of shaper class T under a name, tagged so tests can tell factories apart.
template <class T> class CTestFactory : public IShaper::CFactory
{
public:
    // Constructing the object is all it takes to register it: the tests never hand a factory to
    // the registry themselves.
    CTestFactory(EShaperType eType, const QString& strName) : CFactory(eType, strName) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<T>(); }
};

// Registered while the test program loads, as built-in shapers do while the library loads.
const CTestFactory<CListedFilter> s_oFilterFactory(SHAPER_TYPE_FILTER, "TestUniteList");
// Shares the prefix "TestU" with "TestUniteList", so the order of the two rests on 'V' against
// 'n'.
const CTestFactory<CTestOutput> s_oOutputFactory(SHAPER_TYPE_OUTPUT, "TestUVRelax");
const CTestFactory<CTestPattern> s_oPatternFactory(SHAPER_TYPE_PATTERN, "TestAdhesion");
// The name a case overrides by a late registration: registrations live for the process, so the
// override would take over every later case's lookups of a name other cases use.
const CTestFactory<CListedFilter> s_oOverriddenFactory(SHAPER_TYPE_FILTER, "TestOverridden");

// Position of a factory in the list, compared by address; one that is absent gives the list's
// size.
int nIndexOf(const std::vector<IShaper::CFactory*>& apo, const IShaper::CFactory* po)
{
    return int(std::find(apo.begin(), apo.end(), po) - apo.begin());
}

} // namespace

TEST(Shaper, KindsAndDefaults)
{
    CListedFilter oFilter;
    CTestOutput oOutput;
    CTestPattern oPattern;
    EXPECT_EQ(SHAPER_TYPE_FILTER, oFilter.eType());
    EXPECT_EQ(SHAPER_TYPE_OUTPUT, oOutput.eType());
    EXPECT_EQ(SHAPER_TYPE_PATTERN, oPattern.eType());
    // An output shaper runs wherever a filter runs.
    IShaper* poOutput = &oOutput;
    // The cast starts from the base interface, so it tests the object's real type and not the
    // declared one.
    EXPECT_NE(nullptr, dynamic_cast<IFilter*>(poOutput));
    EXPECT_EQ(ATTRIBUTE_TAG_NONE, oFilter.eTag());
    EXPECT_FALSE(oFilter.bIsCustomShaper());
    EXPECT_FALSE(oFilter.bListAware());
    EXPECT_TRUE(oOutput.aGetReturns().empty());
    EXPECT_EQ(YTr("This shaper is not documented yet."), oPattern.strDescription());
    EXPECT_EQ(QString(), oPattern.strSignature());
    EXPECT_EQ(QString(), oPattern.strReturnTypes());
}

TEST(Shaper, SignatureAndReturnTypes)
{
    CListedFilter oFilter;
    oFilter.apoParameters = {
        std::make_shared<CDensityParameter>("denInput", false),
        std::make_shared<CFloatEditBoxParameter>("fOffset", "Offset", std::make_pair(FLT_MAX, 0.0f), 10.0f, 2,
                                                 "mm"),
        std::make_shared<CFloatSliderParameter>("fBias", "Bias", 1.5f, -1.0f, 2.0f, 1, ""),
        std::make_shared<CFloatVector3Parameter>("vecDir", "Direction", "", TY3Vector<float>(0, 0, 1)),
        // A default given as text keeps its digits where a further digit follows.
        std::make_shared<CStringEditBoxParameter>("strAxis", "Axis", "(0.000000, 0.000000, 1.000000)", "",
                                                  false),
        std::make_shared<CStringEditBoxParameter>("strTiny", "Tiny", "0.0000001", "", false),
        // Not optional: no default shown.
        std::make_shared<CStringEditBoxParameter>("strLabel", "Label", "", "", false),
        std::make_shared<CBooleanEnumParameter>("eBooleanOp", "BooleanType", 0),
        std::make_shared<CBooleanToggleParameter>("bInvert", "Invert", false),
    };
    // The return parameter has an empty name, and only the type words reach the text, joined by a
    // comma.
    oFilter.apoReturns = {std::make_shared<CDensityParameter>("", false),
                          std::make_shared<CFloatReturnParameter>()};
    // A run of zeros such as 0.000000 shortens to 0, while 1.000000 stays as it is. In 0.0000001
    // the same run is followed by a 1, so cutting it would change the number. The enum's default
    // index 0 appears as its word, union.
    EXPECT_EQ(
        QString(
            "density denInput, float fOffset = 10, float fBias = 1.5, vector vecDir = vector(0,0,1.000000), "
            "string strAxis = (0, 0, 1.000000), string strTiny = 0.0000001, string strLabel, "
            "Kv.BooleanOp eBooleanOp = union, bool bInvert = false"),
        oFilter.strSignature());
    EXPECT_EQ(QString("density, float"), oFilter.strReturnTypes());
}

TEST(Shaper, BindingTypeKeepsTheLastSource)
{
    auto poReturn = std::make_shared<CDensityParameter>("", false);
    auto poFirst = std::make_shared<CGeometryParameter>("geoA");
    auto poSecond = std::make_shared<CAssemblyParameter>("asmB", false);
    poReturn->BindTypeTo(poFirst);
    poReturn->BindTypeTo(poSecond);
    EXPECT_EQ(poSecond, poReturn->poTypeSource);
    // Only the local pointer is left. Had the second binding kept the first source as well, the
    // count would be 2.
    EXPECT_EQ(1, poFirst.use_count()); // the first binding was released
}

TEST(ShaperRegistry, CreatesByNameInAnyCase)
{
    for (const char* sz : {"testunitelist", "TESTUNITELIST", "TestUniteList"})
    {
        std::shared_ptr<IShaper> po1 = IShaper::CFactory::poCreateByName(QString::fromLatin1(sz));
        std::shared_ptr<IShaper> po2 = IShaper::CFactory::poCreateByName(QString::fromLatin1(sz));
        ASSERT_NE(nullptr, dynamic_cast<CListedFilter*>(po1.get())) << sz;
        EXPECT_NE(po1, po2); // a new object per call
    }
    // An unknown name and a null name both give a null pointer, so callers have to test the
    // result.
    EXPECT_EQ(nullptr, IShaper::CFactory::poCreateByName("NoSuchShaper"));
    EXPECT_EQ(nullptr, IShaper::CFactory::poCreateByName(QString()));
    const IShaper::CFactory* poFactory = IShaper::CFactory::oRegistry().poFind("testuvrelax");
    ASSERT_EQ(&s_oOutputFactory, poFactory);
    EXPECT_EQ(QString("TestUVRelax"), poFactory->strName());
    EXPECT_EQ(SHAPER_TYPE_OUTPUT, poFactory->eType());
}

TEST(ShaperRegistry, SortsByCodeUnitsAndLateRegistrationsOverride)
{
    IShaper::CFactory::SRegistry& oRegistry = IShaper::CFactory::oRegistry();
    // The flag is checked only after this call, because registrations made at load time may have
    // left the list unsorted.
    std::vector<IShaper::CFactory*> apoSorted = oRegistry.apoSortedRegistrations();
    EXPECT_TRUE(oRegistry.bSorted());
    EXPECT_TRUE(std::is_sorted(apoSorted.begin(), apoSorted.end(),
                               [](auto* a, auto* b) { return a->strName() < b->strName(); }));
    // Capitals sort before small letters: "UV" before "Un".
    EXPECT_LT(nIndexOf(apoSorted, &s_oPatternFactory), nIndexOf(apoSorted, &s_oOutputFactory));
    // In code units 'A' is 65, 'U' 85, 'V' 86 and 'n' 110, which gives TestAdhesion, TestUVRelax,
    // TestUniteList.
    EXPECT_LT(nIndexOf(apoSorted, &s_oOutputFactory), nIndexOf(apoSorted, &s_oFilterFactory));

    // A late registration of a name in another case takes over the lookups; both stay listed.
    static const CTestFactory<CTestOutput> s_oOverride(SHAPER_TYPE_OUTPUT, "TESTOVERRIDDEN");
    // A registration clears the flag until the next sorted listing. The lookups below run in that
    // state, so they must not depend on the sort.
    EXPECT_FALSE(oRegistry.bSorted());
    EXPECT_EQ(&s_oOverride, oRegistry.poFind("TestOverridden"));
    EXPECT_NE(nullptr, dynamic_cast<CTestOutput*>(IShaper::CFactory::poCreateByName("testOverridden").get()));
    // The map's keys are the names in small letters, whatever case the factory was registered
    // with.
    EXPECT_EQ(&s_oOverride, oRegistry.mapByName().at("testoverridden"));
    // apoSorted is still the list from before the override, hence one entry more here. No sort has
    // run since, so the newest factory is at the back.
    const std::vector<IShaper::CFactory*> apoAll = oRegistry.apoRegistrations();
    EXPECT_EQ(apoSorted.size() + 1, apoAll.size());
    EXPECT_EQ(&s_oOverride, apoAll.back());

    apoSorted = oRegistry.apoSortedRegistrations();
    EXPECT_TRUE(oRegistry.bSorted());
    // "TESTOVERRIDDEN" sorts before every "Test..." name.
    EXPECT_LT(nIndexOf(apoSorted, &s_oOverride), nIndexOf(apoSorted, &s_oPatternFactory));
    // An index below the size means the factory was found: the overridden one stays listed
    // although lookups no longer reach it.
    EXPECT_LT(nIndexOf(apoSorted, &s_oOverriddenFactory), int(apoSorted.size()));
}

TEST(ShaperRegistry, AppsRegisterWhileOtherThreadsCreate)
{
    std::atomic<bool> bDone{false};
    std::atomic<int> nMissed{0};
    std::vector<std::thread> aThreads;
    // Three threads look up and sort without pause while this thread registers, so reads, sorts
    // and additions overlap.
    for (int n = 0; n < 3; ++n)
        aThreads.emplace_back(
            [&]
            {
                while (!bDone)
                {
                    // This name was registered at load time, so a null result at any moment means
                    // that a registration or a sort disturbed the lookup.
                    if (!IShaper::CFactory::poCreateByName("testuvrelax"))
                        ++nMissed;
                    // The result is dropped; the call is here to sort while the list grows.
                    IShaper::CFactory::oRegistry().apoSortedRegistrations();
                }
            });
    // Factories live for the process: the registry keeps their addresses.
    static std::deque<CTestFactory<CTestOutput>> s_aoLate;
    // A deque leaves its existing elements in place when one is added at the end. A vector would
    // move them as it grows, and the registered addresses would dangle.
    for (int n = 0; n < 300; ++n)
        s_aoLate.emplace_back(SHAPER_TYPE_OUTPUT, QString("Late%1").arg(n));
    // Has to come before the joins, as the threads loop until they see it.
    bDone = true;
    for (std::thread& o : aThreads)
        o.join();
    EXPECT_EQ(0, nMissed.load());
    // The last of the 300 names, 0 to 299, asked for in capitals: late names are found in any case
    // too.
    EXPECT_NE(nullptr, IShaper::CFactory::poCreateByName("LATE299"));
}
