// The offsets along z only, in the plane only and varying along z: the z dilation against a
// brute-force window maximum, the layers a varying offset takes from each run, the plane
// offset's z extent, and the messages of the family.
#include "ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"
#include "Modelling/OffsetZ.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// Two boxes of different heights and a ramp, 12 layers of content from z 10.
std::shared_ptr<CDensityField> poTower()
{
    // Each call builds a new field, so a test can hand one to a shaper and keep another as an
    // untouched reference.
    return poFieldOf(32, 1.0f,
                     [](int x, int y, int z)
                     {
                         // Every return carries the same cast because the lambda's return type is
                         // deduced and must agree across all of them.
                         if (z < 10 || z >= 22)
                             return (unsigned short)0;
                         // Full for layers 10 to 13, then rising by 1000 a layer from 34000 at z
                         // 14 to 41000 at z 21. All of it counts as inside, and a value taken from
                         // the wrong layer shows as a wrong number.
                         if (x >= 4 && x < 9 && y >= 4 && y < 12)
                             return (unsigned short)(z < 14 ? 65535 : 20000 + 1000 * z);
                         // The ramp starts at z 17 and peaks at 32700 (x 19, z 21), just below
                         // 0x8000. The layer counts therefore miss it, while the voxel comparisons
                         // see it.
                         if (x >= 14 && x < 20 && y >= 10 && y < 16 && z >= 17)
                             return (unsigned short)(3000 * (x - 13) + 700 * z);
                         if (x == 25 && y == 25 && z == 12)
                             return (unsigned short)40000;
                         return (unsigned short)0;
                     });
}

// Counts inside voxels of one layer over -20 to 59 in x and y, wide enough to catch what an offset
// pushes beyond the 32 voxels of the built field.
int iCountLayer(const CDensityField& o, int z)
{
    int n = 0;
    for (int y = -20; y < 60; ++y)
        for (int x = -20; x < 60; ++x)
            n += o.tGetValue({x, y, z}) >= 0x8000;
    return n;
}

} // namespace

TEST(OffsetZ, BothDilationsEqualTheWindowMaximum)
{
    struct SCase
    {
        // The direction is 0 for both ways, 1 for up and 2 for down, as the window computation
        // below reads it. The force value goes to poDilate as its last argument; both values used
        // here must meet the same expectation.
        int iDirection, iExtent, iForce;
    };
    std::vector<SCase> aCases;
    for (int iDirection = 0; iDirection < 3; ++iDirection)
    {
        for (int iExtent : {1, 2, 3, 5})
            aCases.push_back({iDirection, iExtent, 2});
        aCases.push_back({iDirection, 11, 1});
    }
    // One more extent for force 1, in both directions at once, next to the 11 layers of the loop.
    aCases.push_back({0, 6, 1});
    const auto poReference = poTower();
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(testing::Message()
                     << "direction " << o.iDirection << " extent " << o.iExtent << " force " << o.iForce);
        COffsetZ oOffset;
        // The dilation gets a tower of its own, so the expected values do not depend on what it
        // does to its input.
        const auto poResult = oOffset.poDilate(poTower(), o.iExtent, o.iDirection, o.iForce);
        ASSERT_TRUE(poResult);
        // A direction of one way leaves the other extent at 0, so the window then ends at the
        // layer itself.
        const int iUp = o.iDirection != 2 ? o.iExtent : 0, iDown = o.iDirection != 1 ? o.iExtent : 0;
        for (int z = -5; z < 40; ++z)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    int iExpected = 0;
                    // Growing up means that a layer takes its value from the layers below it, so
                    // the up extent is subtracted. For the column at z 16 with extent 2, up looks
                    // at 14 to 16 and gives 36000, down looks at 16 to 18 and gives 38000.
                    // Clamping to the content layers 10 to 21 can leave no layer, and the
                    // expectation stays 0.
                    for (int zz = std::max(10, z - iUp); zz <= std::min(21, z + iDown); ++zz)
                        iExpected = std::max<int>(iExpected, poReference->tGetValue({x, y, zz}));
                    ASSERT_EQ(poResult->tGetValue({x, y, z}), iExpected) << x << "," << y << "," << z;
                }
    }
}

TEST(OffsetZ, ExtentIsTheCeilingAndUpwardLeavesBelowEmpty)
{
    std::shared_ptr<CDensityInstance> poResult;
    auto poInput = std::make_shared<CDensityInstance>(poTower(), nullptr);
    ASSERT_TRUE(bRunShaper("OffsetZ", {{"in", poInput}},
                           {{"denInput", "in"}, {"fDistance", "0.1"}, {"nDirection", "0"}}, &poResult));
    // At one voxel per millimetre, 0.1 mm rounds up to a whole layer. Content in 10 to 21 becomes
    // 9 to 22, and the box's maximum is exclusive, hence 23.
    EXPECT_EQ(poResult->poField()->oBoundingBox().vecMin.z, 9);
    EXPECT_EQ(poResult->poField()->oBoundingBox().vecMax.z, 23);
    ASSERT_TRUE(bRunShaper("OffsetZ", {{"in", poInput}},
                           {{"denInput", "in"}, {"fDistance", "3"}, {"nDirection", "1"}}, &poResult));
    for (int z = -10; z < 10; ++z)
        ASSERT_EQ(iCountLayer(*poResult->poField(), z), 0) << z;
    // Layer 24 is the last one reached by 3 layers up from 21; the column's 41000 arrives there
    // and counts as inside.
    EXPECT_GT(iCountLayer(*poResult->poField(), 24), 0);
}

TEST(OffsetVariableZ, GrowsBelowShrinksAboveAndTheZeroLayerComesFromTheGrowRun)
{
    // Content layers 4 .. 24: H = 20, so the middle layer 14 has distance exactly 0.
    auto fnBox = [](int x, int y, int z)
    { return tDensityOfDistance(dBox(x, y, z, 8, 8, 10.5, 16) + (z < 4 || z > 24 ? -9 : 0)); };
    auto poInputField = poFieldOf(32, 1.0f, fnBox);
    // A second field from the same function, so the layer counts are compared with one the shaper
    // has not been given.
    const auto poReference = poFieldOf(32, 1.0f, fnBox);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("OffsetVariableZ",
                           {{"in", std::make_shared<CDensityInstance>(poInputField, nullptr)}},
                           {{"denInput", "in"},
                            {"fDistanceBottom", "1"},
                            {"fDistanceTop", "-1"},
                            {"fTransitionStart", "0"},
                            {"fTransitionEnd", "1"}},
                           &poResult));
    const CDensityField& o = *poResult->poField();
    // On a straight line from 1 at layer 4 to -1 at layer 24, layer 7 lies at 0.7 and layer 21 at
    // -0.7. Both are well away from the middle, so growth and shrinkage are clear in the counts.
    EXPECT_GT(iCountLayer(o, 7), iCountLayer(*poReference, 7));
    EXPECT_LT(iCountLayer(o, 21), iCountLayer(*poReference, 21));
    EXPECT_EQ(iCountLayer(o, 14), iCountLayer(*poReference, 14));
    // Equal counts could hide voxels that moved within the layer, so each one is compared too, by
    // its side of the threshold and not by its exact density.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(o.tGetValue({x, y, 14}) >= 0x8000, poReference->tGetValue({x, y, 14}) >= 0x8000);
}

TEST(OffsetXY, KeepsTheZExtentAndGrowsInThePlane)
{
    auto poInput = std::make_shared<CDensityInstance>(poTower(), nullptr);
    const auto poReference = poTower();
    for (const char* pszDistance : {"2", "-1"})
    {
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("OffsetXY", {{"in", poInput}},
                               {{"denInput", "in"}, {"fDistance", pszDistance}}, &poResult));
        const CDensityField& o = *poResult->poField();
        // The scan goes beyond the tower at both ends, so content leaking into a layer above or
        // below it would be found.
        for (int z = -10; z < 40; ++z)
            if (z < 10 || z >= 22)
            {
                ASSERT_EQ(iCountLayer(o, z), 0) << z;
            }
        // The first character tells growing from shrinking. Layer 12 has 41 inside voxels, 5 x 8
        // of the column and the lone one; growing by 2 on every side must add more than 20, not
        // just a stray voxel.
        if (pszDistance[0] == '2')
            EXPECT_GT(iCountLayer(o, 12), iCountLayer(*poReference, 12) + 20);
        else
            EXPECT_LT(iCountLayer(o, 12), iCountLayer(*poReference, 12));
    }
}

TEST(OffsetFamily, MessagesAndEmptyInputs)
{
    auto poInput = std::make_shared<CDensityInstance>(poTower(), nullptr);
    struct SCase
    {
        const char* pszShaper;
        std::map<QString, QString> aArguments;
        const char* pszMessage;
    };
    // Parameters are reported one at a time: with no arguments OffsetVariableZ names the bottom
    // distance, and with the first three given it names the transition end. A negative OffsetZ
    // distance is a valid number and gets a message of its own.
    const SCase aCases[] = {
        {"OffsetXY", {}, "OffsetXY: missing or invalid value for parameter 'fDistance'."},
        {"OffsetZ", {{"nDirection", "0"}}, "OffsetZ: missing or invalid value for parameter 'fDistance'."},
        {"OffsetZ",
         {{"fDistance", "-1"}, {"nDirection", "0"}},
         "OffsetZ: fDistance must be non-negative (Z-axis erosion is not supported)."},
        {"OffsetVariableZ", {}, "OffsetVariableZ: missing or invalid value for parameter 'fDistanceBottom'."},
        {"OffsetVariableZ",
         {{"fDistanceBottom", "1"}, {"fDistanceTop", "1"}, {"fTransitionStart", "0"}},
         "OffsetVariableZ: missing or invalid value for parameter 'fTransitionEnd'."},
    };
    for (const SCase& o : aCases)
    {
        TestSupport::CErrorRecorder oErrors;
        auto aArguments = o.aArguments;
        aArguments["denInput"] = "in";
        EXPECT_FALSE(bRunShaper(o.pszShaper, {{"in", poInput}}, aArguments, nullptr));
        // The whole list is compared, so a second message following the first would fail the case
        // as well.
        EXPECT_EQ(oErrors.astrErrors, QStringList{o.pszMessage});
    }
    // Direction 3 is out of the getter's range.
    {
        TestSupport::CErrorRecorder oErrors;
        EXPECT_FALSE(bRunShaper("OffsetZ", {{"in", poInput}},
                                {{"denInput", "in"}, {"fDistance", "1"}, {"nDirection", "3"}}, nullptr));
        // Checks that exactly one message appears, leaving its text open.
        EXPECT_EQ(oErrors.astrErrors.size(), 1);
    }
    // Empty inputs come back themselves, unplaced.
    auto poEmpty =
        std::make_shared<CDensityInstance>(poFieldOf(16, 1.0f, [](int, int, int) { return 0; }), nullptr);
    poEmpty->SetPostOffset({1, 0, 0}, 0);
    // The arguments are complete and valid, so the empty field alone decides the outcome.
    const std::pair<const char*, std::map<QString, QString>> aEmpty[] = {
        {"OffsetXY", {{"fDistance", "1"}}},
        {"OffsetZ", {{"fDistance", "1"}, {"nDirection", "0"}}},
        {"OffsetVariableZ",
         {{"fDistanceBottom", "1"},
          {"fDistanceTop", "1"},
          {"fTransitionStart", "0"},
          {"fTransitionEnd", "1"}}}};
    for (const auto& [pszShaper, aArguments] : aEmpty)
    {
        auto a = aArguments;
        a["denInput"] = "in";
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper(pszShaper, {{"in", poEmpty}}, a, &poResult)) << pszShaper;
        EXPECT_EQ(poResult->poField(), poEmpty->poField()) << pszShaper;
        EXPECT_EQ(poResult->vecPostOffset().x, 0.0f) << pszShaper;
    }
}

// A field written voxel by voxel since its last Simplify keeps that Simplify's boxes (here:
// none). Every offset moves it as it moves the same voxels simplified, not as an empty field
// or a failure.
TEST(OffsetFamily, AFieldWrittenSinceItsLastSimplifyMovesAsTheSimplifiedOne)
{
    const auto poSimplified = poTower();
    // Same window and voxel size as the simplified tower, so the two fields differ in their stored
    // boxes and not in their geometry.
    auto poWritten = std::make_shared<CDensityField>(poSimplified->oDataWindow(), poSimplified->oVoxelSize());
    poWritten->Clear(0);
    const TYIntegerBox<int> w = poSimplified->oDataWindow();
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
        for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
            for (int x = w.vecMin.x; x < w.vecMax.x; ++x)
                if (const TDensity t = poSimplified->tGetValue({x, y, z}); t != 0)
                    poWritten->bSetValue({x, y, z}, t);
    // The precondition of the whole test: voxels are written, yet the stored box is still empty.
    // If writing updated the box, the runs below would no longer exercise this state.
    ASSERT_TRUE(poWritten->oBoundingBox().bIsEmpty());
    const std::pair<const char*, std::map<QString, QString>> aCases[] = {
        {"Offset", {{"fDistance", "2"}}},
        {"Offset", {{"fDistance", "-1"}}},
        {"OffsetXY", {{"fDistance", "2"}}},
        {"OffsetZ", {{"fDistance", "2"}, {"nDirection", "0"}}},
        {"OffsetVariableZ",
         {{"fDistanceBottom", "1"},
          {"fDistanceTop", "-1"},
          {"fTransitionStart", "0"},
          {"fTransitionEnd", "1"}}}};
    for (const auto& [pszShaper, aArguments] : aCases)
    {
        // The map is sorted by key, so its first value is a distance; it tells the two Offset
        // cases, 2 and -1, apart in a failure.
        SCOPED_TRACE(std::string(pszShaper) + " " + aArguments.begin()->second.toStdString());
        auto a = aArguments;
        a["denInput"] = "in";
        std::shared_ptr<CDensityInstance> poExpected, poResult;
        ASSERT_TRUE(bRunShaper(pszShaper, {{"in", std::make_shared<CDensityInstance>(poSimplified, nullptr)}},
                               a, &poExpected));
        // Created after the reference run, so it records messages from the run on the written
        // field.
        TestSupport::CErrorRecorder oErrors;
        ASSERT_TRUE(bRunShaper(pszShaper, {{"in", std::make_shared<CDensityInstance>(poWritten, nullptr)}}, a,
                               &poResult));
        EXPECT_TRUE(oErrors.astrErrors.isEmpty());
        // Two empty results would agree voxel by voxel; this makes sure that something was
        // actually moved.
        EXPECT_GT(nInside(*poResult->poField()), 0u);
        int nWrong = 0;
        // Covers the 32 voxels of the tower and 8 more on each side, while the largest distance
        // here is 2.
        for (int z = -8; z < 40; ++z)
            for (int y = -8; y < 40; ++y)
                for (int x = -8; x < 40; ++x)
                    nWrong += poResult->poField()->tGetValue({x, y, z}) !=
                              poExpected->poField()->tGetValue({x, y, z});
        EXPECT_EQ(nWrong, 0);
    }
}
