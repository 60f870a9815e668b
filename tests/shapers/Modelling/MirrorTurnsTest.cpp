// Mirror and quarter turns of a density field against voxel index maps: every voxel of a
// random field must land where the map sends it, the input untouched, the defaults as
// declared.
#include "ModellingFixtures.h"

#include "Framework/ShaperParameter.h"
#include "Framework/Shaper.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// The box lies off centre on each axis and has three different extents (50, 45 and 47 voxels,
// upper bounds excluded), so a swapped axis or a missing sign change moves voxels to visibly
// different places.
const TYIntegerBox<int> oMoveBox({-20, -5, 3}, {30, 40, 50});

// The fixed seed makes the field the same on every run, so a failure can be repeated. The first
// draw leaves about a third of the voxels at zero, and the second gives the others a value from
// the full 16-bit range.
std::shared_ptr<CDensityInstance> poRandomMoveInput()
{
    auto po = std::make_shared<CDensityField>(oMoveBox, CVoxelSize(2.0f));
    po->Clear(0);
    std::mt19937 oRandom(7);
    for (int z = oMoveBox.vecMin.z; z < oMoveBox.vecMax.z; ++z)
        for (int y = oMoveBox.vecMin.y; y < oMoveBox.vecMax.y; ++y)
            for (int x = oMoveBox.vecMin.x; x < oMoveBox.vecMax.x; ++x)
                po->bSetValue({x, y, z}, (unsigned short)(oRandom() % 3 ? oRandom() & 0xFFFF : 0));
    po->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(po, nullptr);
}

// Where one quarter turn about an axis takes a voxel.
TY3IntVector<int> vecTurnedOnce(const TY3IntVector<int>& v, int iAxis)
{
    // Negating a coordinate turns index i into -1 - i, because voxel i has its centre at i + 0.5:
    // voxel 3 (centre 3.5) goes to voxel -4 (centre -3.5). About X, +y goes to +z; about Y, +z
    // goes to +x; about Z, +x goes to +y.
    if (iAxis == 0)
        return {v.x, -1 - v.z, v.y};
    if (iAxis == 1)
        return {v.z, v.y, -1 - v.x};
    return {-1 - v.y, v.x, v.z};
}

// Reads the result at the mapped position of each input voxel, so fnMap has to go from input to
// result and not back. Only the image of oMoveBox is compared.
void ExpectMovedVoxels(const CDensityField& oInput, const CDensityField& oResult,
                       const std::function<TY3IntVector<int>(const TY3IntVector<int>&)>& fnMap)
{
    // Mismatches are counted and reported once, as a wrong map could otherwise print up to 105750
    // failures.
    int nWrong = 0;
    for (int z = oMoveBox.vecMin.z; z < oMoveBox.vecMax.z; ++z)
        for (int y = oMoveBox.vecMin.y; y < oMoveBox.vecMax.y; ++y)
            for (int x = oMoveBox.vecMin.x; x < oMoveBox.vecMax.x; ++x)
                nWrong += oResult.tGetValue(fnMap({x, y, z})) != oInput.tGetValue({x, y, z});
    EXPECT_EQ(nWrong, 0);
}

} // namespace

TEST(MirrorTurns, MirrorMovesEveryVoxelToItsImage)
{
    const auto poInput = poRandomMoveInput();
    // Taken before the first run and compared after the last, so a change made by any of the eight
    // runs shows.
    const std::vector<unsigned short> atBefore = atValues(*poInput->poField(), oMoveBox);
    // The three bits run through all combinations of axes: 0 mirrors nothing, 5 mirrors X and Z, 7
    // mirrors all three.
    for (int iFlags = 0; iFlags < 8; ++iFlags)
    {
        const bool abMirror[3] = {(iFlags & 1) != 0, (iFlags & 2) != 0, (iFlags & 4) != 0};
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Mirror", {{"input", poInput}},
                               {{"denInput", "input"},
                                {"bMirrorX", abMirror[0] ? "true" : "false"},
                                {"bMirrorY", abMirror[1] ? "true" : "false"},
                                {"bMirrorZ", abMirror[2] ? "true" : "false"}},
                               &poResult, 2.0f));
        ASSERT_TRUE(poResult);
        // The result has to be a field of its own even for flags 0, where its values equal the
        // input's.
        EXPECT_NE(poResult->poField(), poInput->poField());
        ExpectMovedVoxels(*poInput->poField(), *poResult->poField(),
                          [&](const TY3IntVector<int>& v)
                          {
                              return TY3IntVector<int>(abMirror[0] ? -1 - v.x : v.x, abMirror[1] ? -1 - v.y : v.y,
                                                       abMirror[2] ? -1 - v.z : v.z);
                          });
    }
    EXPECT_EQ(atValues(*poInput->poField(), oMoveBox), atBefore);
}

TEST(MirrorTurns, QuarterTurnsXThenYThenZ)
{
    const auto poInput = poRandomMoveInput();
    // The first three triples test one axis each. The others mix axes, where the order matters,
    // and include negative counts and counts of four or more; {4, 0, -4} comes back to the start.
    const TY3IntVector<int> avecSteps[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3},
                                           {-1, 5, 0}, {4, 0, -4}, {2, 3, 1}};
    for (const TY3IntVector<int>& vecSteps : avecSteps)
    {
        SCOPED_TRACE(testing::Message() << vecSteps.x << " " << vecSteps.y << " " << vecSteps.z);
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Rotate90Degrees", {{"input", poInput}},
                               {{"denInput", "input"},
                                {"iStepsX", QString::number(vecSteps.x)},
                                {"iStepsY", QString::number(vecSteps.y)},
                                {"iStepsZ", QString::number(vecSteps.z)}},
                               &poResult, 2.0f));
        ASSERT_TRUE(poResult);
        EXPECT_NE(poResult->poField(), poInput->poField());
        ExpectMovedVoxels(*poInput->poField(), *poResult->poField(),
                          [&](TY3IntVector<int> v)
                          {
                              // The axis loop is the outer one because quarter turns about
                              // different axes do not commute: all X turns come first, then Y,
                              // then Z. The count is brought into 0 to 3 for negative steps too:
                              // -1 % 4 is -1, plus 4 is 3, so -1 means three turns, while 5 means
                              // one.
                              for (int a = 0; a < 3; ++a)
                                  for (int t = 0; t < (vecSteps[a] % 4 + 4) % 4; ++t)
                                      v = vecTurnedOnce(v, a);
                              return v;
                          });
    }
}

TEST(MirrorTurns, DeclaredDefaults)
{
    const struct
    {
        const char* pszShaper;
        std::vector<std::pair<QString, QString>> aDefaults;
    } aCases[] = {
        {"Mirror", {{"denInput", ""}, {"bMirrorX", "true"}, {"bMirrorY", "true"}, {"bMirrorZ", "true"}}},
        {"Rotate90Degrees", {{"denInput", ""}, {"iStepsX", "0"}, {"iStepsY", "0"}, {"iStepsZ", "0"}}},
    };
    for (const auto& o : aCases)
    {
        const auto poShaper = IShaper::CFactory::poCreateByName(o.pszShaper);
        ASSERT_TRUE(poShaper) << o.pszShaper;
        const TShaperParameterList apo = poShaper->aGetParameters();
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(apo.size(), o.aDefaults.size()) << o.pszShaper;
        for (size_t i = 0; i < apo.size(); ++i)
        {
            EXPECT_EQ(apo[i]->strName, o.aDefaults[i].first);
            // The input field at index 0 is checked by name only; defaults are compared from index
            // 1 on.
            if (i > 0)
            {
                EXPECT_EQ(apo[i]->strDefault(), o.aDefaults[i].second) << o.pszShaper;
            }
        }
        EXPECT_EQ(poShaper->eTag(), ATTRIBUTE_TAG_MODIFIER);
        EXPECT_EQ(poShaper->aGetReturns().size(), 1u);
    }
}

// Leaves out bMirrorY and bMirrorZ. Although both have declared defaults, the run has to fail,
// leave no result and report an error that starts with the shaper's name.
TEST(MirrorTurns, MissingArgumentFails)
{
    const auto poInput = poRandomMoveInput();
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<CDensityInstance> poResult;
    EXPECT_FALSE(bRunShaper("Mirror", {{"input", poInput}}, {{"denInput", "input"}, {"bMirrorX", "true"}},
                            &poResult, 2.0f));
    EXPECT_FALSE(poResult);
    // Stops here on an empty list, since back() needs at least one entry.
    ASSERT_FALSE(oErrors.astrErrors.isEmpty());
    EXPECT_TRUE(oErrors.astrErrors.back().startsWith("Mirror: ")) << oErrors.astrErrors.back().toStdString();
}
