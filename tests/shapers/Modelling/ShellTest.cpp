// The shell filter on a sphere: walls of the given thickness inside or outside the surface,
// the private operand gone afterwards, an invalid direction reported and built outwards.
#include "ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

constexpr double dShellRadius = 12; // voxels of 0.5 mm
constexpr int iShellCentre = 24;

std::shared_ptr<CDensityInstance> poShellSphere()
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(48, 2.0f,
                  [](int x, int y, int z)
                  { return tDensityOfDistance(dSphere(x, y, z, dShellRadius, iShellCentre)); }),
        nullptr);
}

// Where along +x from the centre the wall starts and ends, at half density, interpolated
// between voxel centres (distances in voxels from the centre).
std::pair<double, double> oWallAlongX(const CDensityField& o)
{
    double dIn = -1, dOut = -1;
    for (int x = iShellCentre; x < iShellCentre + 40; ++x)
    {
        const double a = o.tGetValue({x, iShellCentre, iShellCentre}),
                     b = o.tGetValue({x + 1, iShellCentre, iShellCentre});
        const double p = x + 0.5 - iShellCentre + (32768.0 - a) / (b - a);
        if (a < 32768 && b >= 32768 && dIn < 0)
            dIn = p;
        if (a >= 32768 && b < 32768)
            dOut = p;
    }
    return {dIn, dOut};
}

} // namespace

TEST(Shell, WallInsideAndOutsideASphere)
{
    struct SCase
    {
        const char* pszDirection;
        double dInner, dOuter; // voxels
        bool bReported;
    };
    const SCase aCases[] = {{"inside", dShellRadius - 3, dShellRadius, false},
                            {"outside", dShellRadius, dShellRadius + 3, false},
                            {"Inside", dShellRadius, dShellRadius + 3, true}};
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.pszDirection);
        CRecipe oRecipe(QString(), 2.0f);
        TestSupport::CErrorRecorder oErrors;
        auto poInput = poShellSphere();
        poInput->SetPostOffset({1, 2, 3}, 0);
        // A user operand of the private name is replaced and then removed.
        oRecipe.m_oStoredOperands["__density"] = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Shell", {{"in", poInput}},
                               {{"denInput", "in"}, {"strDirection", o.pszDirection}, {"fThickness", "1.5"}},
                               &poResult, 2.0f, nullptr, &oRecipe));
        EXPECT_EQ(oErrors.astrErrors.contains("Shell: Invalid direction for parameter `strDirection`"),
                  o.bReported);
        EXPECT_EQ(oRecipe.poFindOperand("__density"), nullptr);
        EXPECT_EQ(poResult->vecPostOffset(), TY3Vector<float>(0, 0, 0));
        const auto [dIn, dOut] = oWallAlongX(*poResult->poField());
        EXPECT_NEAR(dIn, o.dInner, 1.0);
        EXPECT_NEAR(dOut, o.dOuter, 1.0);
        EXPECT_NEAR(dOut - dIn, 3.0, 1.0);
    }
}

TEST(Shell, ZeroThicknessAndEmptyInput)
{
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("Shell", {{"in", poShellSphere()}},
                           {{"denInput", "in"}, {"strDirection", "inside"}, {"fThickness", "0"}}, &poResult,
                           2.0f));
    EXPECT_EQ(nInside(*poResult->poField()), 0u);
    auto poEmpty =
        std::make_shared<CDensityInstance>(poFieldOf(16, 2.0f, [](int, int, int) { return 0; }), nullptr);
    ASSERT_TRUE(bRunShaper("Shell", {{"in", poEmpty}},
                           {{"denInput", "in"}, {"strDirection", "inside"}, {"fThickness", "1"}}, &poResult,
                           2.0f));
    EXPECT_EQ(poResult->poField(), poEmpty->poField());
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(bRunShaper("Shell", {{"in", poShellSphere()}},
                            {{"denInput", "in"}, {"strDirection", "inside"}, {"fThickness", "-1"}}, &poResult,
                            2.0f));
    EXPECT_FALSE(oErrors.astrErrors.isEmpty());
}

// A wall thinner than the voxel size holds comes back empty, as the exclusion of the two
// surfaces gives it, with a warning that says why; a wall it holds comes back without one.
TEST(Shell, EmptyWallIsExplained)
{
    // A sphere of 24 mm radius at 0.5 voxels per millimetre: a voxel is 2 mm.
    const auto poSphere = std::make_shared<CDensityInstance>(
        poFieldOf(48, 0.5f,
                  [](int x, int y, int z)
                  { return tDensityOfDistance(dSphere(x, y, z, dShellRadius, iShellCentre)); }),
        nullptr);
    const std::pair<const char*, bool> aCases[] = {{"2", true}, {"8", false}};
    for (const auto& [szThickness, bEmpty] : aCases)
    {
        SCOPED_TRACE(szThickness);
        TestSupport::CLogCapture oLog;
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Shell", {{"in", poSphere}},
                               {{"denInput", "in"}, {"strDirection", "inside"}, {"fThickness", szThickness}},
                               &poResult, 0.5f));
        EXPECT_EQ(nInside(*poResult->poField()) == 0, bEmpty);
        const std::vector<std::string> aWarnings = oLog.aTexts("Warning");
        if (bEmpty)
            EXPECT_EQ(aWarnings,
                      std::vector<std::string>{"Shell: the wall of 2 mm is thinner than this voxel size can "
                                               "hold (about 3.4 mm at 0.5 voxels per mm); the result is "
                                               "empty"});
        else
            EXPECT_TRUE(aWarnings.empty());
    }
}
