#include "Patterns/PeriodicPattern.h"

#include "DensityField/FieldAccessors.h"
#include "Runtime/Environment.h"
#include "shapers/Modelling/FilterCall.h"

#include "support/ErrorRecorder.h"
#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

using namespace Kv;

namespace
{
// A pattern of one value that counts its evaluations.
std::atomic<int> s_nCountingEvaluations{0};

class CTestCountingPattern : public IPattern
{
public:
    // The tests pass the value by position, as in pattern(TestCountingPattern, 0.25), and
    // bInitialize looks it up by name, so both must use fValue.
    QString strSignature() override { return QStringLiteral("float fValue"); }
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment& oArguments) override
    {
        const QString str = oArguments.strGetVariable(QStringLiteral("fValue"), QString());
        // NaN is built explicitly so that it does not depend on text conversion. Other text that
        // is not a number becomes 0, as toFloat returns on failure.
        m_fValue = str == QLatin1String("nan") ? std::numeric_limits<float>::quiet_NaN() : str.toFloat();
        return true;
    }
    float fEvaluate(const TY3Vector<float>&, const float*) override
    {
        // The counter is atomic, so the total stays exact even when voxels are evaluated on
        // several threads.
        ++s_nCountingEvaluations;
        return m_fValue;
    }
    float m_fValue = 0;
};
const TestSupport::CShaperFactory<CTestCountingPattern>
    s_oCountingPeriodic(SHAPER_TYPE_PATTERN, "TestCountingPattern");

// One brick: grain 0 full, grain 1 with a ramp of values (zeros included), the rest empty.
std::shared_ptr<CDensityField> poPeriodicInput()
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    po->Clear(0);
    {
        // The inner scope ends the write accessor before Simplify works on the field.
        CDensityField::CWriteAccessor oWrite(*po);
        std::vector<unsigned short> atFull(16, 65535), atRamp(16);
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < 16; ++y)
            {
                EXPECT_TRUE(oWrite.bSetRow({0, y, z}, 16, atFull.data()));
                // The lower half of each row is 0 and the upper half never is: values run from
                // 5000 at x = 8, y = 0 to 41500 at x = 15, y = 15, which still fits 16 bits. That
                // leaves 8 * 16 * 16 = 2048 voxels with density.
                for (int x = 0; x < 16; ++x)
                    atRamp[size_t(x)] = (unsigned short)(x < 8 ? 0 : 5000 * (x - 7) + 100 * y);
                EXPECT_TRUE(oWrite.bSetRow({16, y, z}, 16, atRamp.data()));
            }
    }
    po->Simplify(nullptr, false);
    return po;
}
} // namespace

TEST(PeriodicPatternShaper, PatternValuesAsDensities)
{
    struct SCase
    {
        float f;
        unsigned short t;
    };
    // Values are clamped to 0..1, scaled by 65535 and rounded to nearest: 0.25 gives 16383.75 and
    // so 16384. NaN counts as full density, so an undefined pattern value keeps the input.
    const SCase aoCases[] = {{-0.3f, 0},        {0.0f, 0},
                             {0.5f, 32768},     {1.0f, 65535},
                             {1.7f, 65535},     {std::numeric_limits<float>::quiet_NaN(), 65535},
                             {1.0f / 65535, 1}, {0.25f, 16384}};
    for (const SCase& o : aoCases)
        EXPECT_EQ(o.t, CPeriodicPattern::tPatternDensity(o.f)) << o.f;
}

TEST(PeriodicPatternShaper, IntersectsTheInputAndEvaluatesOnlyVoxelsWithDensity)
{
    const auto poInput = poPeriodicInput();
    struct SCase
    {
        const char* szValue;
        unsigned short tPattern; // 65535: the input is kept
    };
    for (const SCase& oCase : {SCase{"0.25", 16384}, SCase{"nan", 65535}, SCase{"3", 65535}, SCase{"-1", 0}})
    {
        FilterTest::SFilterCall o(poInput);
        o.oCall.AddVariable(std::make_shared<YVariable>(
            "pat", QStringLiteral("pattern(TestCountingPattern, %1)").arg(oCase.szValue)));
        s_nCountingEvaluations = 0;
        CPeriodicPattern oShaper;
        ASSERT_TRUE(oShaper.bProduceResult(o.oCall, &o.oRecipe, nullptr)) << oCase.szValue;
        // Grain 0 whole, half of grain 1; the empty grains evaluate nothing.
        EXPECT_EQ(4096 + 2048, s_nCountingEvaluations.load());
        const auto poResult = o.poResult();
        ASSERT_TRUE(poResult);
        EXPECT_FALSE(poResult->bGradientsValid());
        // The ranges go past 16 in y and z and past 32 in x, so empty grains are compared too.
        for (int z = 0; z < 20; z += 3)
            for (int y = 0; y < 20; y += 2)
                for (int x = 0; x < 40; ++x)
                {
                    const unsigned short a = poInput->tGetValue({x, y, z});
                    // Intersection keeps the smaller density. With the pattern at 16384, an input
                    // of 5000 stays as it is and one of 40000 drops to 16384.
                    ASSERT_EQ(std::min(a, oCase.tPattern), poResult->tGetValue({x, y, z}))
                        << oCase.szValue << " " << x << " " << y << " " << z;
                }
    }
    // Without a pattern: the shaper's message.
    TestSupport::CErrorRecorder oErrors;
    FilterTest::SFilterCall oMissing(poInput);
    EXPECT_FALSE(CPeriodicPattern().bProduceResult(oMissing.oCall, &oMissing.oRecipe, nullptr));
    EXPECT_EQ("PeriodicPattern: missing or invalid value for parameter 'pat'.", oErrors.astrErrors.value(0));
}

TEST(PeriodicPatternShaper, GyroidWallsInsideTheInput)
{
    const auto poInput = poPeriodicInput();
    FilterTest::SFilterCall o(poInput);
    o.oCall.AddVariable(std::make_shared<YVariable>("pat", "pattern(Gyroid, 0.8, 0.1, 0)"));
    ASSERT_TRUE(CPeriodicPattern().bProduceResult(o.oCall, &o.oRecipe, nullptr));
    const auto poResult = o.poResult();
    ASSERT_TRUE(poResult);
    // The gyroid wall rule sampled here: inside where the sheet's distance estimate is at
    // most half the thickness times sqrt 2.
    const double k = 2 * M_PI / 0.8;
    int nWall = 0, nAgree = 0, nSampled = 0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // Sampling is at voxel centres, with 0.1 units to a voxel, so voxel 0 sits at
                // 0.05. Only the full grain is walked, where the input can't hide the pattern's
                // value.
                const double px = (x + 0.5) * 0.1, py = (y + 0.5) * 0.1, pz = (z + 0.5) * 0.1;
                const double f = std::sin(k * px) * std::cos(k * py) + std::sin(k * py) * std::cos(k * pz) +
                                 std::cos(k * px) * std::sin(k * pz);
                // The limit is 0.05 * 1.414, about 0.071. A negative d means inside the wall,
                // which should match a density of at least half, 32768.
                const double d = std::fabs(f / k) - 0.1 * 0.5 * std::sqrt(2.0);
                const bool bWall = d < 0;
                nWall += bWall;
                nAgree += bWall == (poResult->tGetValue({x, y, z}) >= 32768);
                ++nSampled;
            }
    // Without a minimum number of wall voxels, an empty result could agree with an empty
    // expectation. The next check leaves room for 5 of the 4096 voxels, where rounding at the
    // wall's surface may decide differently.
    EXPECT_GT(nWall, 100);
    EXPECT_GE(nAgree, nSampled - 5);
}
