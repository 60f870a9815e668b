// Parameters declared once as typed members: the parameter objects, the signature and the
// checks of the binding all come from the declarations, and the body reads typed values.
// The shaper of the architecture page's "how to add a shaper" is compiled and run here.

#include "ExampleShaper.h"

#include "../Modelling/ModellingFixtures.h"

#include "Framework/BoundedFloatParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperParameter.h"
#include "Framework/ToggleText.h"
#include "Framework/VoxelSizeRange.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cfloat>
#include <optional>

using namespace Kv;

TEST(TypedParameters, ThePagesExampleIsThisFile)
{
    QFile oPage(PLEXA_TEST_DATA_DIR "/../../docs/ARCHITECTURE.md");
    QFile oExample(PLEXA_TEST_DATA_DIR "/../shapers/Framework/ExampleShaper.h");
    ASSERT_TRUE(oPage.open(QIODevice::ReadOnly));
    ASSERT_TRUE(oExample.open(QIODevice::ReadOnly));
    EXPECT_TRUE(oPage.readAll().contains("```cpp\n" + oExample.readAll() + "```\n"));
}

TEST(TypedParameters, DeclarationsGiveTheParameterObjects)
{
    const std::shared_ptr<IShaper> po = IShaper::CFactory::poCreateByName(QStringLiteral("flip"));
    ASSERT_TRUE(po);
    EXPECT_EQ(po->strSignature(), QStringLiteral("density denInput, int iTimes = 1"));
    EXPECT_EQ(po->strReturnTypes(), QStringLiteral("density"));
    const TShaperParameterList apo = po->aGetParameters();
    ASSERT_EQ(apo.size(), 2u);
    EXPECT_EQ(apo[1]->strText, QStringLiteral("Times"));
    // Fresh objects on every call, as every shaper's list is.
    EXPECT_NE(po->aGetParameters()[1], apo[1]);
    EXPECT_EQ(TShaperFactory<CFlip>::strRegisteredName(), QStringLiteral("Flip"));
}

TEST(TypedParameters, BindingChecksEachArgumentWithTheGettersMessages)
{
    const int n = 8;
    // Around the origin, so that the mirror moves every voxel.
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({-n, -n, -n}, {n, n, n}), CVoxelSize(1.0f));
    poField->Clear(0);
    for (int z = -n; z < n; ++z)
        for (int y = -n; y < n; ++y)
            for (int x = -n; x < n; ++x)
                poField->bSetValue({x, y, z}, (unsigned short)(32768 + x * 1000 + y * 10 + z));
    poField->Simplify(nullptr, false);
    const auto poInput = std::make_shared<CDensityInstance>(poField, nullptr);
    // The reference: the mirror shaper, whose moves are checked voxel by voxel on their own.
    std::shared_ptr<CDensityInstance> poMirrored;
    ASSERT_TRUE(ModellingTest::bRunShaper(
        "Mirror", {{"input", poInput}},
        {{"denInput", "input"}, {"bMirrorX", "true"}, {"bMirrorY", "false"}, {"bMirrorZ", "false"}},
        &poMirrored));
    int nMoved = 0;
    for (int x = -n; x < n; ++x)
        nMoved += poMirrored->poField()->tGetValue({x, 1, 1}) != poInput->poField()->tGetValue({x, 1, 1});
    ASSERT_GT(nMoved, 0);
    struct SCase
    {
        std::map<QString, QString> aArguments;
        QString strError; // empty: the run succeeds
        bool bMirrored;
    };
    const SCase aCases[] = {
        {{{"denInput", "input"}, {"iTimes", "1"}}, "", true},
        {{{"denInput", "input"}, {"iTimes", "2"}}, "", false},
        {{{"denInput", "input"}}, "Flip: missing or invalid value for parameter 'iTimes'.", false},
        {{{"denInput", "input"}, {"iTimes", "1.5"}},
         "Flip: missing or invalid value for parameter 'iTimes'.",
         false},
        {{{"denInput", "input"}, {"iTimes", "10"}},
         "Flip: value out of range [0...9] for parameter 'iTimes'.",
         false},
        // The first failing argument in declaration order is the one reported.
        {{{"denInput", "nothing"}, {"iTimes", "10"}},
         "Flip: density 'nothing' not found for parameter 'denInput'.",
         false},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.strError.toStdString());
        TestSupport::CErrorRecorder oErrors;
        std::shared_ptr<CDensityInstance> poResult;
        const bool bDone = ModellingTest::bRunShaper("Flip", {{"input", poInput}}, o.aArguments, &poResult);
        EXPECT_EQ(bDone, o.strError.isEmpty());
        EXPECT_EQ(oErrors.astrErrors, o.strError.isEmpty() ? QStringList() : QStringList{o.strError});
        if (!bDone)
            continue;
        ASSERT_TRUE(poResult);
        const CDensityField& oExpected = *(o.bMirrored ? poMirrored : poInput)->poField();
        int nWrong = 0;
        for (int z = -n; z < n; ++z)
            for (int y = -n; y < n; ++y)
                for (int x = -n; x < n; ++x)
                    nWrong += poResult->poField()->tGetValue({x, y, z}) != oExpected.tGetValue({x, y, z});
        EXPECT_EQ(nWrong, 0);
    }
}

// A number declared with its shaper's own message takes every finite value at or above its
// minimum, and reports that message, whole, for anything else (missing, not a number,
// infinite, below the minimum).
TEST(TypedParameters, NumbersWithTheirShapersMessageTakeEveryFiniteValueFromTheMinimum)
{
    const auto poInput = std::make_shared<CDensityInstance>(
        ModellingTest::poFieldOf(
            16, 1.0f,
            [](int x, int y, int z)
            { return ModellingTest::tDensityOfDistance(ModellingTest::dBox(x, y, z, 5, 5, 5, 8)); }),
        nullptr);
    struct SCase
    {
        const char* pszShaper;
        std::map<QString, QString> aArguments;
        QString strError; // empty: the run succeeds
    };
    const QString strXY = "OffsetXY: missing or invalid value for parameter 'fDistance'.";
    const QString strZ = "OffsetZ: missing or invalid value for parameter 'fDistance'.";
    const QString strSolids = "Remove Small Solids: missing or invalid value for parameter 'fMinVolume'.";
    const std::map<QString, QString> aVariable{
        {"fDistanceBottom", "1"}, {"fDistanceTop", "-1"}, {"fTransitionStart", "0"}, {"fTransitionEnd", "1"}};
    auto aWith = [&](const QString& strName, const char* pszValue)
    {
        std::map<QString, QString> a = aVariable;
        if (pszValue)
            a[strName] = pszValue;
        else
            a.erase(strName);
        return a;
    };
    const SCase aCases[] = {
        {"OffsetXY", {{"fDistance", "0"}}, ""},
        {"OffsetXY", {{"fDistance", "-2.5"}}, ""},
        {"OffsetXY", {}, strXY},
        {"OffsetXY", {{"fDistance", "abc"}}, strXY},
        {"OffsetXY", {{"fDistance", "inf"}}, strXY},
        {"OffsetZ", {{"fDistance", "nan"}, {"nDirection", "0"}}, strZ},
        {"OffsetZ", {{"fDistance", "1"}, {"nDirection", "0"}}, ""},
        // A negative distance is a number: the shaper's own rule about it follows the binding.
        {"OffsetZ",
         {{"fDistance", "-1"}, {"nDirection", "0"}},
         "OffsetZ: fDistance must be non-negative (Z-axis erosion is not supported)."},
        {"OffsetVariableZ", aVariable, ""},
        {"OffsetVariableZ", aWith("fTransitionEnd", nullptr),
         "OffsetVariableZ: missing or invalid value for parameter 'fTransitionEnd'."},
        {"OffsetVariableZ", aWith("fDistanceTop", "x"),
         "OffsetVariableZ: missing or invalid value for parameter 'fDistanceTop'."},
        // The fraction's shown bounds (0..1) do not limit what a call passes.
        {"OffsetVariableZ", aWith("fTransitionStart", "-3"), ""},
        {"RemoveSmallSolids", {{"fMinVolume", "0"}}, ""},
        {"RemoveSmallSolids", {{"fMinVolume", "-1e-9"}}, strSolids},
        {"RemoveSmallSolids", {{"fMinVolume", ""}}, strSolids},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(std::string(o.pszShaper) + " " + o.strError.toStdString());
        std::map<QString, QString> aArguments = o.aArguments;
        aArguments["denInput"] = "in";
        TestSupport::CErrorRecorder oErrors;
        std::shared_ptr<CDensityInstance> poResult;
        const bool bDone = ModellingTest::bRunShaper(o.pszShaper, {{"in", poInput}}, aArguments, &poResult);
        EXPECT_EQ(bDone, o.strError.isEmpty());
        EXPECT_EQ(oErrors.astrErrors, o.strError.isEmpty() ? QStringList() : QStringList{o.strError});
        if (bDone)
        {
            EXPECT_TRUE(poResult && poResult->poField());
        }
    }
}

// A number a call may leave out: absent (or, where declared so, empty) it reads as no value;
// given, it is read and checked exactly as the same panel's plain number is, with the same
// message.
namespace
{

SFloatPanel oWidthPanel(const char* szName)
{
    return SFloatSlider{
        QLatin1String(szName), QStringLiteral("Width"), 0.5f, 0.0f, 1.0f, 1, QString(), 0.0f, 1.0f};
}

// Records what it read; returns its input.
class COptionalWidths : public TTypedShaper<COptionalWidths>
{
public:
    static inline std::optional<float> s_oWidth, s_oDepth;

    TShaperParameterList aGetReturns() override
    {
        return {std::make_shared<CDensityParameter>(QString(), false)};
    }

protected:
    // Named in full: another test of the folder's unit has a CCall of its own.
    bool bRun(const Kv::CCall& oCall, IYActionProgress*) override
    {
        s_oWidth = oCall[m_oWidth];
        s_oDepth = oCall[m_oDepth];
        oCall.bAssignReturn(0, oCall[m_poInput]);
        return true;
    }

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<std::optional<float>> m_oWidth{this, oWidthPanel("fWidth"), SOptional{true}};
    TParam<std::optional<float>> m_oDepth{this, oWidthPanel("fDepth"), SOptional{false}};
};

KV_REGISTER_SHAPER(COptionalWidths, "OptionalWidths", SHAPER_TYPE_FILTER);

// The message the recipe's float getter gives for the text, over the panel's range.
QString strGetterMessage(const QString& strName, const QString& strText)
{
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>(strName, strText));
    TestSupport::CErrorRecorder oErrors;
    float f = 0;
    EXPECT_FALSE(
        CRecipe().bGetFloatArgument(oCall, QStringLiteral("OptionalWidths"), strName, f, 0.0f, 1.0f));
    return oErrors.astrErrors.value(0);
}

} // namespace

TEST(TypedParameters, OptionalNumbersReadAsNoValueOnlyWhenLeftOut)
{
    const auto poInput = std::make_shared<CDensityInstance>(
        ModellingTest::poFieldOf(16, 1.0f, [](int, int, int) { return 0; }), nullptr);
    struct SCase
    {
        std::map<QString, QString> aArguments;
        std::optional<float> oWidth, oDepth;
        QString strError; // empty: the run succeeds
    };
    const SCase aCases[] = {
        {{}, std::nullopt, std::nullopt, ""},
        {{{"fWidth", "0.25"}, {"fDepth", "1"}}, 0.25f, 1.0f, ""},
        // Empty text is absent only where the declaration says so.
        {{{"fWidth", ""}}, std::nullopt, std::nullopt, ""},
        {{{"fDepth", ""}}, std::nullopt, std::nullopt, strGetterMessage("fDepth", "")},
        {{{"fWidth", "1.5"}}, std::nullopt, std::nullopt, strGetterMessage("fWidth", "1.5")},
        {{{"fDepth", "abc"}}, std::nullopt, std::nullopt, strGetterMessage("fDepth", "abc")},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.strError.toStdString());
        std::map<QString, QString> aArguments = o.aArguments;
        aArguments["denInput"] = "in";
        COptionalWidths::s_oWidth = COptionalWidths::s_oDepth = -1.0f;
        TestSupport::CErrorRecorder oErrors;
        std::shared_ptr<CDensityInstance> poResult;
        const bool bDone =
            ModellingTest::bRunShaper("OptionalWidths", {{"in", poInput}}, aArguments, &poResult);
        EXPECT_EQ(bDone, o.strError.isEmpty());
        EXPECT_EQ(oErrors.astrErrors, o.strError.isEmpty() ? QStringList() : QStringList{o.strError});
        if (bDone)
        {
            EXPECT_EQ(COptionalWidths::s_oWidth, o.oWidth);
            EXPECT_EQ(COptionalWidths::s_oDepth, o.oDepth);
        }
    }
}

namespace
{

// A shaper that only declares parameters, for their description lines.
template <class TSelf> class TDescribedOnly : public TTypedShaper<TSelf>
{
public:
    using CParameterList::strParameterLines;
    TShaperParameterList aGetReturns() override { return {}; }

protected:
    bool bRun(const Kv::CCall&, IYActionProgress*) override { return true; }
};

// One declaration of each kind of panel, each with its description line but the last.
class CDescribedKinds : public TDescribedOnly<CDescribedKinds>
{
    static SDocLine oLine(const char* sz) { return SDocLine{QLatin1String(sz)}; }

    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}, oLine("density")};
    TParam<CUVMap> m_poMap{this, SMapInput{QStringLiteral("mapMap")}, oLine("map")};
    TParam<CLatticeInstance> m_poLattice{this, SLatticeInput{QStringLiteral("latInput")}, oLine("lattice")};
    TParam<bool> m_b{this, SToggle{QStringLiteral("bOn"), QStringLiteral("On")}, oLine("toggle")};
    TParam<int> m_i{this, SIntEdit{QStringLiteral("iCount"), QStringLiteral("Count"), 0, QString()},
                    SDocLine{QStringLiteral("is a count."), QStringLiteral(" ")}};
    TParam<double> m_d{this, SFloatEdit{QStringLiteral("fScale"), QStringLiteral("Scale"), 1, 1, QString()},
                       SDoubleRange{},
                       SDocLine{QStringLiteral("specifies it."), QStringLiteral(" (from 0 to 1) - ")}};
    TParam<std::optional<float>> m_o{this, oWidthPanel("fWidth"), SOptional{true}, oLine("optional")};
    TParam<QString> m_str{
        this, SText{QStringLiteral("strName"), QStringLiteral("Name"), QString(), QString()}, oLine("text")};
    CVoxelSizeLength m_fLength{
        this, SFloatEdit{QStringLiteral("fLength"), QStringLiteral("Length"), 1, 1, QString()},
        SAtLeastVoxelSize::oOfRecipe(), oLine("length")};
    CToggleText m_bText{this, SToggle{QStringLiteral("bText"), QStringLiteral("Text")},
                        SToggleText{QStringLiteral("Other")}, oLine("toggle text")};
    CBoundedFloatParam m_fBounded{this,
                                  SBoundedFloatEdit{QStringLiteral("fBounded"),
                                                    QStringLiteral("Bounded"),
                                                    0,
                                                    1,
                                                    QString(),
                                                    {.bMinFlag = true, .fMax = FLT_MAX, .fMin = 0.0f}},
                                  oLine("bounded")};
    TParam<float> m_fNone{this, SFloatEdit{QStringLiteral("fNone"), QStringLiteral("None"), 0, 1, QString()}};
};

} // namespace

TEST(TypedParameters, EveryKindGivesItsDescriptionLineInDeclarationOrder)
{
    EXPECT_EQ(CDescribedKinds().strParameterLines(),
              QStringLiteral("\n`denInput` - density\n`mapMap` - map\n`latInput` - lattice\n`bOn` - toggle"
                             "\n`iCount` is a count.\n`fScale` (from 0 to 1) - specifies it."
                             "\n`fWidth` - optional\n`strName` - text\n`fLength` - length"
                             "\n`bText` - toggle text\n`fBounded` - bounded"));
}

namespace
{

// Lines that keep a reference text: a name other than the declared one, a line run on from
// the sentence before, and lines described ahead of parameters declared before them.
class CKeptLines : public TDescribedOnly<CKeptLines>
{
    TParam<bool> m_bRepeatU{
        this, SToggle{QStringLiteral("bRepeatU"), QStringLiteral("U")},
        SDocLine{.strText = QStringLiteral("shown as bU"), .strShownName = QStringLiteral("bU")}};
    TParam<int> m_i{this, SIntEdit{QStringLiteral("iCount"), QStringLiteral("Count"), 0, QString()},
                    SDocLine{.strText = QStringLiteral("runs on"), .bNewLine = false}};
    TParam<float> m_fNone{this, SFloatEdit{QStringLiteral("fNone"), QStringLiteral("None"), 0, 1, QString()}};
    TParam<float> m_fLate{this, SFloatEdit{QStringLiteral("fLate"), QStringLiteral("Late"), 0, 1, QString()},
                          SDocLine{.strText = QStringLiteral("described first"), .bFirst = true}};
    TParam<QString> m_str{this,
                          SText{QStringLiteral("strLater"), QStringLiteral("Later"), QString(), QString()},
                          SDocLine{.strText = QStringLiteral("and second"),
                                   .strAfterName = QStringLiteral(" "),
                                   .strShownName = QStringLiteral("strOld"),
                                   .bFirst = true}};
};

} // namespace

TEST(TypedParameters, DescriptionLinesKeepTheirReferenceNamesBreaksAndOrder)
{
    CKeptLines oShaper;
    EXPECT_EQ(oShaper.strParameterLines(),
              QStringLiteral(
                  "\n`fLate` - described first\n`strOld` and second\n`bU` - shown as bU`iCount` - runs on"));
    // The signature keeps the declared names and order.
    QStringList astrNames;
    for (const auto& po : oShaper.aGetParameters())
        astrNames << po->strName;
    EXPECT_EQ(astrNames, (QStringList{"bRepeatU", "iCount", "fNone", "fLate", "strLater"}));
}
