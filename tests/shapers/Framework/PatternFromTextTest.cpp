/*
 * Builds patterns from the text of a variable and checks what comes back. Two stub shapers, a
 * pattern and a filter, are made known by name through file-level factory objects, and a helper
 * wraps a text in a variable, calls IPattern::poFromPatternText and returns the pattern together
 * with the messages reported meanwhile. The first test looks inside the returned stub to see which
 * arguments, default and recipe its initialisation was given; the second runs through the refusals
 * and compares the exact messages.
 */
#include "Framework/Shaper.h"

#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// A pattern that keeps what its initialisation was given; a period of 0 refuses.
class CSampleWave : public IPattern
{
public:
    QString strSignature() override { return QStringLiteral("float fPeriod, float fWall = 2"); }
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override
    {
        poInitField = poField;
        poInitRecipe = poRecipe;
        // The fallback of -1 differs from the refusing 0 and from the default wall of 2, so a
        // variable that was never bound shows up as a wrong number in the tests.
        fPeriod = float(oArguments.dGetVariable("fPeriod", -1.0));
        fWall = float(oArguments.dGetVariable("fWall", -1.0));
        return fPeriod != 0.0f;
    }
    float fEvaluate(const TY3Vector<float>&, const float*) override { return fPeriod; }

    std::shared_ptr<CDensityField> poInitField;
    CRecipe* poInitRecipe = nullptr;
    float fPeriod = 0.0f;
    float fWall = 0.0f;
};

class CSampleFilter : public IFilter
{
public:
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

const TestSupport::CShaperFactory<CSampleWave> s_oWave(SHAPER_TYPE_PATTERN, "SampleWave");
// A known name of the wrong kind: the lookup must refuse it with the same message as a name nobody
// registered.
const TestSupport::CShaperFactory<CSampleFilter> s_oSampleFilter(SHAPER_TYPE_FILTER, "SampleFilter");

struct SResult
{
    std::shared_ptr<IPattern> poPattern;
    QStringList astrErrors;
};

SResult oFromText(const char* szText, CRecipe* poRecipe = nullptr)
{
    // Has to exist before the call, since it collects the messages reported during it; they are
    // copied into the result because the recorder ends with this function.
    TestSupport::CErrorRecorder oErrors;
    const auto poVariable = std::make_shared<YVariable>("pat", QString::fromLatin1(szText));
    SResult o;
    o.poPattern = IPattern::poFromPatternText(poVariable, nullptr, poRecipe, "PeriodicPattern");
    o.astrErrors = oErrors.astrErrors;
    return o;
}

} // namespace

TEST(PatternFromText, BindsAndInitialisesTheNamedPattern)
{
    auto* poRecipe = reinterpret_cast<CRecipe*>(0x1000); // handed on, never read here
    const SResult o = oFromText("pattern(SAMPLEWAVE, 5)", poRecipe);
    ASSERT_TRUE(o.poPattern);
    EXPECT_TRUE(o.astrErrors.isEmpty());
    auto* poWave = dynamic_cast<CSampleWave*>(o.poPattern.get());
    ASSERT_TRUE(poWave);
    EXPECT_EQ(5.0f, poWave->fPeriod);
    EXPECT_EQ(2.0f, poWave->fWall); // omitted at the end: the default
    EXPECT_EQ(poRecipe, poWave->poInitRecipe);

    // A result name and a library prefix before the call are accepted, and the third argument now
    // replaces the default of 2.
    const SResult oBoth = oFromText("r = Shaper.pattern(samplewave, 3, 0.5)");
    ASSERT_TRUE(oBoth.poPattern);
    EXPECT_EQ(0.5f, dynamic_cast<CSampleWave&>(*oBoth.poPattern).fWall);
}

TEST(PatternFromText, Failures)
{
    const struct
    {
        const char* szText;
        const char* szError; // empty: no message
    } aCases[] = {
        {"SampleWave", "PeriodicPattern: missing or invalid value for parameter 'pat'."},
        {"pattern(SampleWave, 1", "PeriodicPattern: missing or invalid value for parameter 'pat'."},
        {"pattern()", "PeriodicPattern: empty implicit specification."},
        {"pattern(SampleFilter, 1)", "PeriodicPattern: 'SampleFilter' is not a valid implicit type."},
        {"pattern(NoSuchWave, 1)", "PeriodicPattern: 'NoSuchWave' is not a valid implicit type."},
        // The binding reports in the words of the nested call.
        {"pattern(SampleWave, 1, 2, 3)", "pattern: Too many arguments for shaper. "},
        {"pattern(SampleWave)", "pattern: Not enough arguments for shaper. "},
        // The pattern's own refusal adds nothing.
        {"pattern(SampleWave, 0)", ""},
    };
    // An empty expected text stands for an empty list, not for a list holding one empty message,
    // so each case also checks that nothing extra was reported.
    for (const auto& o : aCases)
    {
        const SResult oResult = oFromText(o.szText);
        EXPECT_FALSE(oResult.poPattern) << o.szText;
        const QString strError = QString::fromLatin1(o.szError);
        EXPECT_EQ(strError.isEmpty() ? QStringList() : QStringList(strError), oResult.astrErrors) << o.szText;
    }

    TestSupport::CErrorRecorder oErrors;
    // With no variable there is no name to quote, hence the empty quotes in the message; the
    // caller's name still leads it.
    EXPECT_FALSE(IPattern::poFromPatternText(nullptr, nullptr, nullptr, "TransformPattern"));
    EXPECT_EQ(QStringList("TransformPattern: missing or invalid value for parameter ''."),
              oErrors.astrErrors);
}
