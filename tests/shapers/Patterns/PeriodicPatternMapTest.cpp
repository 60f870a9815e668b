// The periodic pattern under an image map: the map's value drives the thickness, scale and
// transition handed to the pattern.
#include "Patterns/PeriodicPatternMap.h"

#include "DensityField/DensityField.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"
#include "shapers/Modelling/FilterCall.h"

#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

// A pattern that answers with the sum of the modulation it is handed, divided by 10.
class CTestModulationPattern : public IPattern
{
public:
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment&) override { return true; }
    float fEvaluate(const TY3Vector<float>&, const float* pf) override
    {
        return (pf[0] + pf[1] + pf[2] + pf[3]) / 10;
    }
};
const TestSupport::CShaperFactory<CTestModulationPattern> s_oModulationPattern(SHAPER_TYPE_PATTERN,
                                                                               "TestModulationPattern");

// Two full grains side by side at 10 voxels per unit.
std::shared_ptr<CDensityField> poMapPatternInput()
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    po->Clear(0);
    EXPECT_TRUE(po->AxisAlignedBox({{0, 0, 0}, {32, 16, 16}}, BOOLEAN_UNION, false));
    po->Simplify(nullptr, false);
    return po;
}

// A map of one value that repeats, so that every voxel reads it.
std::shared_ptr<CUVMap> poUniformMap(unsigned short t)
{
    auto poSlice =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {2, 2}), CVoxelSize(1.0f));
    poSlice->Fill(t);
    auto poMap = CUVMap::poFromSlice(poSlice);
    poMap->SetRepeat(true, true);
    return poMap;
}

} // namespace

TEST(PeriodicPatternMapShaper, ScaleExponentsAndModulation)
{
    const std::pair<float, double> aScales[] = {
        {0, 0},           {1, 0},     {-1, 0}, {2.4f, std::log(2)}, {-2.5f, -std::log(2)},
        {3, std::log(3)}, {0.49f, 0}, {NAN, 0}};
    for (const auto& [f, d] : aScales)
        EXPECT_NEAR(CPeriodicPatternMap::fScaleExponent(f), d, 1e-6) << f;

    float af[4];
    // Thickness -0.2: all of it where white, about half where mid-grey, none where black.
    CPeriodicPatternMap::Modulation(1, -0.2f, 0, 0, af);
    EXPECT_FLOAT_EQ(af[0], -0.2f);
    EXPECT_EQ(af[1], 0.0f);
    CPeriodicPatternMap::Modulation(32768 / 65535.0f, -0.2f, 0, 0, af);
    EXPECT_NEAR(af[0], -0.1f, 1e-5);
    CPeriodicPatternMap::Modulation(0, -0.2f, 0, 0, af);
    EXPECT_EQ(af[0], 0.0f);
    // Scale 3: three times where white, the base scale where black; negative scales keep
    // their sign.
    const float e3 = CPeriodicPatternMap::fScaleExponent(3);
    CPeriodicPatternMap::Modulation(1, 0, e3, 0.25f, af);
    EXPECT_NEAR(af[1], 3, 1e-5);
    EXPECT_EQ(af[2], 0.25f);
    EXPECT_EQ(af[3], 0.0f);
    CPeriodicPatternMap::Modulation(0, 0, e3, 0, af);
    EXPECT_NEAR(af[1], 1, 1e-6);
    CPeriodicPatternMap::Modulation(1, 0, -e3, 0, af);
    EXPECT_NEAR(af[1], -3, 1e-5);
}

TEST(PeriodicPatternMapShaper, MapModulatesThePatternInsideTheInput)
{
    const auto poInput = poMapPatternInput();
    struct SCase
    {
        unsigned short tMap;
        const char *pszThickness, *pszScale, *pszTransition;
        double dPattern; // the pattern's value
    };
    const SCase aCases[] = {
        {65535, "2.5", "0", "0", 0.25},
        {65535, "0.25", "3", "0.5", 0.375},
        {0, "2.5", "3", "0.5", 0.15},
        // A transition of at most 1e-6 is none.
        {65535, "0", "1", "1e-7", 0.0},
    };
    for (const SCase& oCase : aCases)
    {
        FilterTest::SFilterCall o(poInput);
        auto poMap = poUniformMap(oCase.tMap);
        o.oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(poMap);
        o.oCall.AddVariable(std::make_shared<YVariable>("pat", "pattern(TestModulationPattern)"));
        o.oCall.AddVariable(std::make_shared<YVariable>("mapMap", "map"));
        o.oCall.AddVariable(std::make_shared<YVariable>("fAddThickness", oCase.pszThickness));
        o.oCall.AddVariable(std::make_shared<YVariable>("iAddScale", oCase.pszScale));
        o.oCall.AddVariable(std::make_shared<YVariable>("fScaleTransition", oCase.pszTransition));
        CPeriodicPatternMap oShaper;
        ASSERT_TRUE(oShaper.bProduceResult(o.oCall, &o.oRecipe, nullptr))
            << strYLastError(true).toStdString();
        const auto poResult = o.poResult();
        ASSERT_TRUE(poResult);
        const auto t = static_cast<unsigned short>(std::lround(oCase.dPattern * 65535));
        for (int x : {0, 7, 16, 31})
            EXPECT_NEAR(poResult->tGetValue({x, 5, 5}), t, 1) << oCase.pszThickness << " " << x;
        // Outside the input nothing is added.
        EXPECT_EQ(poResult->tGetValue({40, 5, 5}), 0);
        // The map given was fitted to the input and prepared in place, and stays unfitted.
        EXPECT_TRUE(poMap->oSlice());
        EXPECT_FALSE(poMap->bFitted());
        EXPECT_GT(poMap->vecFittedSize().x, 0);
    }
}

TEST(PeriodicPatternMapShaper, MissingArguments)
{
    const auto poInput = poMapPatternInput();
    FilterTest::SFilterCall o(poInput);
    YClearThreadError();
    EXPECT_FALSE(CPeriodicPatternMap().bProduceResult(o.oCall, &o.oRecipe, nullptr));
    EXPECT_EQ(strYLastError(true), "PeriodicPatternMap: missing or invalid value for parameter 'pat'.");
    o.oCall.AddVariable(std::make_shared<YVariable>("pat", "pattern(TestModulationPattern)"));
    o.oCall.AddVariable(std::make_shared<YVariable>("mapMap", "nothing"));
    YClearThreadError();
    EXPECT_FALSE(CPeriodicPatternMap().bProduceResult(o.oCall, &o.oRecipe, nullptr));
    EXPECT_TRUE(strYLastError(true).startsWith("PeriodicPatternMap: ")) << strYLastError(true).toStdString();
    EXPECT_FALSE(o.poResult());
}
