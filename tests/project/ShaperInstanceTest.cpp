/*
 * Tests running a single shaper from code, outside a recipe's step list. An instance is built from
 * a shaper name, takes parameter values by index with type checks, runs in its own copy of the
 * caller's recipe, and afterwards hands out the results by slot. A scripted filter does the work:
 * a test chooses through a shared static which return slots the next run fills, and reads from the
 * same static what the filter saw. The mode must therefore be set before a run and the records
 * read before the next one.
 */
#include "Framework/ShaperInstance.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/Recipe.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/ValueOperand.h"
#include "Runtime/LogFile.h"
#include "UVMap/UVMap.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

// What the test filter does when run, and what it saw.
struct SRunScript
{
    // Selects the return slots the filter assigns and whether it then reports failure.
    enum EMode
    {
        FILL_BOTH,
        FILL_FIRST,
        FILL_SECOND,
        FILL_FIRST_THEN_FAIL,
    } eMode = FILL_BOTH;
    std::map<QString, QString> mapSeen;    // parameter and return variables: value 0
    std::map<QString, bool> mapStoredKeys; // "__0" to "__return1" present in the recipe
    // What the recipe holds under the name that denInput carried; null if there is nothing.
    std::shared_ptr<IOperand> poBoundDensity;
    // Made anew in each run and compared by pointer, so results of different runs can be told
    // apart. A slot the run does not fill keeps the item of an earlier one.
    std::shared_ptr<CDensityInstance> apoAssigned[2];
};
// Shared by all tests here and not reset between them: each sets eMode before it runs the filter.
SRunScript s_oScript;

// Has one parameter of each kind the setters distinguish, and two returns of the same type, so
// that a mix-up of slots shows by identity alone.
class CInstFields : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        // The order matters: tests address these by index, from 0 for denInput to 10 for opAny,
        // and bound objects are stored under names made from the index.
        return {
            std::make_shared<CDensityParameter>("denInput", false),
            std::make_shared<CFloatEditBoxParameter>("fOffset", "Offset", 1.5f, 2, "mm"),
            std::make_shared<CIntEditBoxParameter>("iSteps", "Steps", 4, ""),
            std::make_shared<CBooleanToggleParameter>("bFlip", "Flip", false),
            std::make_shared<CFloatVector3Parameter>("vecDir", "Direction", "", TY3Vector<float>(0, 0, 1)),
            std::make_shared<CStringEditBoxParameter>("strLabel", "Label", "", "", false),
            std::make_shared<CBooleanEnumParameter>("eOp", "Operation", 0),
            std::make_shared<CPatternParameter>("pat", "Pattern"),
            std::make_shared<CGeometryParameter>("geoTarget"),
            std::make_shared<CMapParameter>("mapBlend"),
            std::make_shared<COperandParameter>("opAny", false),
        };
    }
    TShaperParameterList aGetReturns() override
    {
        return {std::make_shared<CDensityParameter>("", false),
                std::make_shared<CDensityParameter>("", false)};
    }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*) override
    {
        // Variables missing in this run would otherwise still show the values of the last one.
        s_oScript.mapSeen.clear();
        // A variable that does not exist is left out, which keeps "not set" apart from "set to an
        // empty text".
        for (const char* sz : {"denInput", "fOffset", "iSteps", "bFlip", "vecDir", "strLabel", "eOp", "pat",
                               "geoTarget", "mapBlend", "opAny", "__return0", "__return1"})
            if (const auto po = oArguments.poFindVariable(sz))
                s_oScript.mapSeen[sz] = po->strValue(0);
        // Looked up before anything is assigned, so a return key found here was left by someone
        // else.
        for (const char* sz : {"__0", "__8", "__9", "__10", "__return0", "__return1"})
            s_oScript.mapStoredKeys[sz] = poRecipe->poFindOperand(sz) != nullptr;
        // The argument holds the name of an operand, not the object: "__0" for a bound density, or
        // a name the caller gave as text.
        s_oScript.poBoundDensity = poRecipe->poFindOperand(oArguments.strGetVariable("denInput", QString()));
        // Notes the item first, so a test can later compare it with what the instance hands out.
        const auto fnAssign = [&](unsigned n)
        {
            s_oScript.apoAssigned[n] = std::make_shared<CDensityInstance>(nullptr, nullptr);
            poRecipe->bAssignReturn(oArguments, n, s_oScript.apoAssigned[n], true);
        };
        switch (s_oScript.eMode)
        {
        case SRunScript::FILL_BOTH:
            fnAssign(0);
            fnAssign(1);
            return true;
        case SRunScript::FILL_FIRST:
            fnAssign(0);
            return true;
        case SRunScript::FILL_SECOND:
            fnAssign(1);
            return true;
        case SRunScript::FILL_FIRST_THEN_FAIL:
            fnAssign(0);
            return false;
        }
        // Reached only if eMode holds none of the listed values.
        return false;
    }
};

// A registered shaper that is neither a filter nor an output, for the case of an instance that is
// valid but cannot be run.
class CInstPattern : public IPattern
{
public:
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment&) override { return true; }
    float fEvaluate(const TY3Vector<float>&, const float*) override { return 0; }
};

class CInstBadSignature : public IFilter
{
public:
    // The second declaration has no blank to separate type from name.
    QString strSignature() override { return QStringLiteral("float f, density"); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

const TestSupport::CShaperFactory<CInstFields> s_oFields(SHAPER_TYPE_FILTER, "InstFields");
const TestSupport::CShaperFactory<CInstPattern> s_oPattern(SHAPER_TYPE_PATTERN, "InstPattern");
const TestSupport::CShaperFactory<CInstBadSignature> s_oBad(SHAPER_TYPE_FILTER, "InstBadSignature");

} // namespace

TEST(ShaperInstance, DescribesTheShaper)
{
    // Built without a recipe. The registered name is matched in any letter case, and the instance
    // keeps the spelling it was given.
    CShaperInstance oInstance(nullptr, nullptr, "instFIELDS");
    ASSERT_TRUE(oInstance.bIsValid());
    EXPECT_EQ(QString("instFIELDS"), oInstance.strName());
    ASSERT_EQ(2u, oInstance.nReturns());
    EXPECT_EQ(QString("density"), oInstance.strReturnType(1));
    ASSERT_EQ(11u, oInstance.nParameters());
    // The vector default keeps its commas: still one parameter.
    EXPECT_EQ(QString("vecDir"), oInstance.strParameterName(4));
    EXPECT_EQ(QString("vector"), oInstance.strParameterType(4));
    EXPECT_EQ(QString("Kv.BooleanOp"), oInstance.strParameterType(6));
    // The index lookup ignores letter case, unlike oGetParameter by name below, and answers -1 for
    // an unknown name.
    EXPECT_EQ(3, oInstance.nParameterIndex("BFLIP"));
    EXPECT_EQ(-1, oInstance.nParameterIndex("nothing"));
    EXPECT_EQ(QString("bFlip"), oInstance.oGetParameter(3)->strName);
    EXPECT_EQ(QString("bFlip"), oInstance.oGetParameter("bFlip")->strName);
    EXPECT_EQ(nullptr, oInstance.oGetReturn(0)->poTypeSource);
    {
        TestSupport::CLogCapture oLog;
        EXPECT_EQ(nullptr, oInstance.oGetParameter("bflip")); // exact spelling only
        EXPECT_EQ(std::vector<std::string>{"Parameter bflip not found."}, oLog.aTexts("Warning"));
    }
    // Indices out of range give empty answers.
    EXPECT_EQ(QString(), oInstance.strParameterName(11));
    EXPECT_EQ(QString(), oInstance.strParameterType(99));
    EXPECT_EQ(QString(), oInstance.strReturnType(2));
    // One past the end: eleven parameters take the indices 0 to 10, two returns 0 and 1.
    EXPECT_EQ(nullptr, oInstance.oGetParameter(11u));
    EXPECT_EQ(nullptr, oInstance.oGetReturn(2));
    EXPECT_EQ(nullptr, oInstance.poReturnValue(2));
    EXPECT_EQ(nullptr, oInstance.poReturnValue(0)); // not run yet

    // Unset parameters read their signature defaults; a text without one reads empty.
    s_oScript.eMode = SRunScript::FILL_BOTH;
    // Shows that a run works without a recipe from the caller.
    ASSERT_TRUE(oInstance.bProduceResult());
    const std::map<QString, QString> mapExpected = {
        {"fOffset", "1.5"}, {"iSteps", "4"},  {"bFlip", "false"},         {"vecDir", "vector(0,0,1.000000)"},
        {"strLabel", ""},   {"eOp", "union"}, {"__return0", "__return0"}, {"__return1", "__return1"}};
    // The whole map is compared, so the object and pattern parameters, which have no default, must
    // be absent. strLabel is present but empty, the enumeration's default 0 reads as "union", and
    // each return variable holds its own name.
    EXPECT_EQ(mapExpected, s_oScript.mapSeen);
}

TEST(ShaperInstance, InvalidAndUnrunnableInstances)
{
    TestSupport::CErrorRecorder oErrors;
    CShaperInstance oUnknown(nullptr, nullptr, "NoSuchShaper");
    EXPECT_FALSE(oUnknown.bIsValid());
    EXPECT_EQ(0u, oUnknown.nParameters());
    EXPECT_EQ(0u, oUnknown.nReturns());
    // An instance with no shaper refuses values and runs through the return value; the check on
    // the recorder below shows that no error is raised.
    EXPECT_FALSE(oUnknown.bSetParameterValue(0, QString("x")));
    EXPECT_FALSE(oUnknown.bProduceResult());

    CShaperInstance oPattern(nullptr, nullptr, "InstPattern");
    EXPECT_TRUE(oPattern.bIsValid());
    // Being valid means the shaper was found, not that it can be run.
    EXPECT_FALSE(oPattern.bProduceResult());
    EXPECT_TRUE(oErrors.astrErrors.isEmpty());

    // A declaration without a blank is reported and kept as both type and name.
    CShaperInstance oBad(nullptr, nullptr, "InstBadSignature");
    // The message counts arguments from one, so its argument 2 is the parameter at index 1 below.
    EXPECT_EQ(QStringList("InstBadSignature: Error in signature near argument 2(internal error)."),
              oErrors.astrErrors);
    EXPECT_EQ(QString("density"), oBad.strParameterName(1));
    EXPECT_EQ(0u, oBad.nReturns());
}

TEST(ShaperInstance, ValueSettersCheckTypeAndValue)
{
    CShaperInstance oInstance(nullptr, nullptr, "InstFields");
    // Positions in the list that CInstFields::aGetParameters returns; a change of order there has
    // to be repeated here.
    const unsigned nOffset = 1, nSteps = 2, nFlip = 3, nDir = 4, nLabel = 5, nOp = 6, nPattern = 7;
    // Texts are checked against the declared type. A boolean takes true or false in any letter
    // case but not "yes", an integer must be a number to its last character, so "12x" fails, and a
    // pattern is either empty or written as a Pattern call. Index 11 is one past the end.
    const struct
    {
        unsigned nIndex;
        const char* szText;
        bool bAccepted;
    } aTexts[] = {
        {nFlip, "TRUE", true},
        {nFlip, "yes", false},
        {nSteps, "12", true},
        {nSteps, "12x", false},
        {nOffset, "2.25", true},
        {nOffset, "two", false},
        {nDir, "vector(1,2,3)", true},
        {nDir, "north", false},
        {nLabel, "any text, at all", true},
        {nPattern, "", true},
        {nPattern, "Pattern (Gyroid,1)", true},
        {nPattern, "gyroid(1)", false},
        {11, "1", false},
    };
    // All rows go to one instance, so a refused "12x" must leave the 12 accepted before it.
    for (const auto& o : aTexts)
        EXPECT_EQ(o.bAccepted, oInstance.bSetParameterValue(o.nIndex, QString(o.szText)))
            << o.nIndex << o.szText;

    // The enumeration takes 0 to 5. An integer must fit into 32 signed bits: 2147483647 passes,
    // one more does not, nor does one below the minimum, nor NAN. A float parameter accepts even
    // 1e300. Numbers are not converted for boolean or text parameters.
    const struct
    {
        unsigned nIndex;
        double dValue;
        bool bAccepted;
    } aNumbers[] = {
        {nOp, 6.0, false},
        {nOp, -1.0, false},
        {nOp, 5.0, true},
        {nSteps, 2147483648.0, false},
        {nSteps, -2147483649.0, false},
        {nSteps, NAN, false},
        {nSteps, 2147483647.0, true},
        {nOffset, 1e300, true},
        {nFlip, 1.0, false},
        {nLabel, 1.0, false},
    };
    for (const auto& o : aNumbers)
        EXPECT_EQ(o.bAccepted, oInstance.bSetParameterValue(o.nIndex, o.dValue))
            << o.nIndex << " " << o.dValue;
    // A boolean is not turned into a number for a float parameter.
    EXPECT_FALSE(oInstance.bSetParameterValue(nOffset, true));
    EXPECT_TRUE(oInstance.bSetParameterValue(nFlip, false));

    s_oScript.eMode = SRunScript::FILL_BOTH;
    ASSERT_TRUE(oInstance.bProduceResult());
    // The accepted values, the later replacing the earlier; refusals changed nothing.
    const std::map<QString, QString> mapExpected = {
        {"fOffset", "1e+300"},         {"iSteps", "2147483647"},         {"bFlip", "0"},
        {"vecDir", "vector(1,2,3)"},   {"strLabel", "any text, at all"}, {"eOp", "5"},
        {"pat", "Pattern (Gyroid,1)"}, {"__return0", "__return0"},       {"__return1", "__return1"}};
    // The last accepted value wins: iSteps went from 12 to 2147483647, fOffset from 2.25 to
    // 1e+300, and bFlip from TRUE to false, which reads "0" when set as a boolean.
    EXPECT_EQ(mapExpected, s_oScript.mapSeen);
}

TEST(ShaperInstance, ObjectsAreBoundThroughTheRecipe)
{
    // This recipe belongs to the caller; the checks further down look at whether the instance
    // alters it.
    CRecipe oRecipe(QStringLiteral("app"), 20.0f);
    CShaperInstance oInstance(&oRecipe, nullptr, "InstFields");
    const auto poDensity = std::make_shared<CDensityInstance>(nullptr, nullptr);
    EXPECT_TRUE(oInstance.bSetParameterValue(0, poDensity));
    EXPECT_FALSE(oInstance.bSetParameterValue(1, poDensity));                           // a float
    EXPECT_FALSE(oInstance.bSetParameterValue(0, std::shared_ptr<CDensityInstance>())); // nothing to bind
    // The geometry setter does not look at the instance's kind.
    EXPECT_TRUE(oInstance.bSetParameterValue(8, std::static_pointer_cast<CGeometryInstance>(poDensity)));
    EXPECT_TRUE(oInstance.bSetParameterValue(9, std::make_shared<CUVMap>()));
    // A map fits the map parameter but not the geometry one, and the refusal leaves the density
    // bound there before.
    EXPECT_FALSE(oInstance.bSetParameterValue(8, std::make_shared<CUVMap>()));
    // A vector given as a value is passed by name, as "__4", whereas one given as text reads as
    // that text.
    EXPECT_TRUE(oInstance.bSetParameterValue(4, TY3Vector<float>(1, 2, 3)));
    // Items go by their type: a density item fits "operand" but not "geometry"; values never.
    using TItem = std::shared_ptr<IOperand::IItem>;
    EXPECT_TRUE(
        oInstance.bSetParameterValue(10, TItem(std::make_shared<CDensityInstance>(nullptr, nullptr))));
    EXPECT_FALSE(
        oInstance.bSetParameterValue(8, TItem(std::make_shared<CDensityInstance>(nullptr, nullptr))));
    // Neither this refusal nor the null item after it removes the density item bound to the same
    // parameter, as the "__10" checks after the run confirm.
    EXPECT_FALSE(oInstance.bSetParameterValue(10, TItem(std::make_shared<CValueOperand::CValueItem>(1.0))));
    EXPECT_FALSE(oInstance.bSetParameterValue(10, TItem()));

    s_oScript.eMode = SRunScript::FILL_BOTH;
    ASSERT_TRUE(oInstance.bProduceResult());
    // The name is "__" followed by the parameter's index, so each parameter has a key of its own.
    EXPECT_EQ(QString("__0"), s_oScript.mapSeen["denInput"]);
    EXPECT_EQ(QString("__4"), s_oScript.mapSeen["vecDir"]);
    EXPECT_EQ(QString("__8"), s_oScript.mapSeen["geoTarget"]);
    EXPECT_EQ(QString("__9"), s_oScript.mapSeen["mapBlend"]);
    EXPECT_EQ(QString("__10"), s_oScript.mapSeen["opAny"]);
    for (const char* sz : {"__0", "__8", "__9", "__10"})
        EXPECT_TRUE(s_oScript.mapStoredKeys[sz]) << sz;
    ASSERT_TRUE(s_oScript.poBoundDensity);
    // A bound instance arrives wrapped in an operand, as its only item.
    ASSERT_EQ(1u, s_oScript.poBoundDensity->m_apoItems.size());
    EXPECT_EQ(poDensity, s_oScript.poBoundDensity->m_apoItems[0]);
    // The caller's recipe is not touched: the instance works in its copy.
    EXPECT_TRUE(oRecipe.m_oStoredOperands.empty());

    // A text names one of the caller's stored operands; the caller's return keys stay out.
    const auto poOuter = std::make_shared<CValueOperand>();
    oRecipe.m_oStoredOperands["outerField"] = poOuter;
    // Planted under the key of a return slot. If it reached the instance's copy, a run that fills
    // only slot 1 could hand it out as the result of slot 0.
    oRecipe.m_oStoredOperands["__return0"] = std::make_shared<CValueOperand>();
    CShaperInstance oByName(&oRecipe, nullptr, "InstFields");
    EXPECT_TRUE(oByName.bSetParameterValue(0, QString("outerField")));
    // Leaves slot 0 empty on purpose, to expose the planted operand.
    s_oScript.eMode = SRunScript::FILL_SECOND;
    ASSERT_TRUE(oByName.bProduceResult());
    // Given by name, the operand is not compared with the parameter's type: a value operand
    // reaches a density parameter.
    EXPECT_EQ(poOuter, s_oScript.poBoundDensity);
    EXPECT_FALSE(s_oScript.mapStoredKeys["__return0"]);
    EXPECT_EQ(nullptr, oByName.poReturnValue(0));
    // The two operands put in above are all there is, so the run stored nothing in the caller's
    // recipe.
    EXPECT_EQ(2u, oRecipe.m_oStoredOperands.size());
}

TEST(ShaperInstance, RunsRefillOnlyTheSlotsTheyFill)
{
    CShaperInstance oInstance(nullptr, nullptr, "InstFields");
    // Gives the slot's item if it holds exactly one; an empty slot or another count gives null,
    // which fails the comparisons below.
    const auto fnItem = [&](unsigned n) -> std::shared_ptr<IOperand::IItem>
    {
        const std::shared_ptr<IOperand> po = oInstance.poReturnValue(n);
        return po && po->m_apoItems.size() == 1 ? po->m_apoItems[0] : nullptr;
    };
    TestSupport::CLogCapture oLog;

    s_oScript.eMode = SRunScript::FILL_BOTH;
    ASSERT_TRUE(oInstance.bProduceResult());
    // Kept here because the next run overwrites apoAssigned.
    const auto poFirst1 = s_oScript.apoAssigned[0];
    const auto poSecond1 = s_oScript.apoAssigned[1];
    EXPECT_EQ(poFirst1, fnItem(0));
    EXPECT_EQ(poSecond1, fnItem(1));

    s_oScript.eMode = SRunScript::FILL_FIRST;
    // Fills slot 0 alone, so slot 1 must go on giving the item of the run before.
    ASSERT_TRUE(oInstance.bProduceResult());
    EXPECT_FALSE(s_oScript.mapStoredKeys["__return0"]); // collected after every run
    EXPECT_EQ(s_oScript.apoAssigned[0], fnItem(0));
    EXPECT_EQ(poSecond1, fnItem(1)); // kept from the first run
    const auto poFirst2 = s_oScript.apoAssigned[0];

    // A failed run changes no slot and leaves nothing for the next one to collect.
    s_oScript.eMode = SRunScript::FILL_FIRST_THEN_FAIL;
    // The filter assigns an item before it fails. That item must not replace the one in slot 0.
    EXPECT_FALSE(oInstance.bProduceResult());
    EXPECT_EQ(poFirst2, fnItem(0));
    s_oScript.eMode = SRunScript::FILL_SECOND;
    ASSERT_TRUE(oInstance.bProduceResult());
    // Proves that the failed run's assignment was removed: had it stayed in the recipe, the filter
    // would have found it here.
    EXPECT_FALSE(s_oScript.mapStoredKeys["__return0"]);
    EXPECT_EQ(poFirst2, fnItem(0));
    EXPECT_EQ(s_oScript.apoAssigned[1], fnItem(1));

    // Three successful runs logged and timed under the name as given.
    const std::vector<std::string> aLines = oLog.aTexts("RecipeStep");
    // Four runs so far, but the failed one writes no line.
    ASSERT_EQ(3u, aLines.size());
    EXPECT_EQ(0u, aLines[0].rfind("InstFields shaper instance completed in ", 0)) << aLines[0];
    EXPECT_EQ(1u, YLogFile::poGlobal()->mapShaperTimes().count("InstFields"));

    // Inside a recipe step the step's time holds the run: logged, not added.
    YEnvironment::oGlobal().poVariable("strCurrentShaperName", true)->SetValue(QStringLiteral("AppShaper"));
    // The spelling differs from the earlier "InstFields" because times are kept under the name as
    // given. An entry wrongly added by this run would thus be seen on its own.
    CShaperInstance oNested(nullptr, nullptr, "INSTFIELDS");
    s_oScript.eMode = SRunScript::FILL_BOTH;
    // The result is kept and checked after the global variable is reset. A failing ASSERT here
    // would return at once and leave "AppShaper" set for the tests that follow.
    const bool bNestedRan = oNested.bProduceResult();
    YEnvironment::oGlobal().poVariable("strCurrentShaperName", true)->SetValue(QString());
    ASSERT_TRUE(bNestedRan);
    EXPECT_EQ(
        0u,
        oLog.aTexts("RecipeStep").back().rfind("INSTFIELDS shaper instance in AppShaper completed in ", 0));
    // The enclosing step's time already includes this run, so an entry here would count it twice.
    EXPECT_EQ(0u, YLogFile::poGlobal()->mapShaperTimes().count("INSTFIELDS"));
}
