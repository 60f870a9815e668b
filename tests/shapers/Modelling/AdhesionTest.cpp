// The adhesion filter on cubes of full density at one voxel per millimetre: the band check,
// a floating cube extruded down to a flat face, a cube cut at the plane, the relative mode
// and the runs that find no material.
#include "ModellingFixtures.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// Full voxels over [8, 16) in x and y and [z0, z1) in z.
std::shared_ptr<CDensityInstance> poAdhesionCube(int z0, int z1)
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(32, 1.0f,
                  [=](int x, int y, int z)
                  { return (unsigned short)(x >= 8 && x < 16 && y >= 8 && y < 16 && z >= z0 && z < z1 ? 65535 : 0); }),
        nullptr);
}

bool bRunAdhesion(const std::shared_ptr<CDensityInstance>& poInput, const char* pszHeight, const char* pszPlane,
                  bool bRelative, std::shared_ptr<CDensityInstance>* ppoResult)
{
    return bRunShaper("Adhesion", {{"input", poInput}},
                      {{"denInput", "input"},
                       {"fHeight", pszHeight},
                       {"fPlaneHeight", pszPlane},
                       {"bRelative", bRelative ? "true" : "false"}},
                      ppoResult, 1.0f);
}

// The column through (x, y) from z = 0 to 31.
std::vector<unsigned short> atColumn(const CDensityField& o, int x, int y)
{
    std::vector<unsigned short> at;
    for (int z = 0; z < 32; ++z)
        at.push_back(o.tGetValue({x, y, z}));
    return at;
}

// A column holding a below z0, then b, c, then d up to z1 (exclusive), then 0.
std::vector<unsigned short> atExpected(std::initializer_list<std::pair<int, unsigned short>> aRuns)
{
    std::vector<unsigned short> at(32, 0);
    int z = 0;
    for (const auto& [n, t] : aRuns)
        for (int i = 0; i < n; ++i)
            at[size_t(z++)] = t;
    return at;
}

} // namespace

TEST(Adhesion, BandMustHoldAVoxel)
{
    const auto poInput = poAdhesionCube(10, 14);
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<CDensityInstance> poResult;
    EXPECT_FALSE(bRunAdhesion(poInput, "3.5", "3", false, &poResult));
    EXPECT_FALSE(poResult);
    ASSERT_EQ(oErrors.astrErrors.size(), 1);
    EXPECT_EQ(oErrors.astrErrors[0], "Adhesion: fHeight needs to be larger than fPlaneHeight.");
    EXPECT_TRUE(bRunAdhesion(poInput, "10", "9", false, &poResult));
}

TEST(Adhesion, FloatingCubeExtrudedToAFlatFace)
{
    const auto poInput = poAdhesionCube(10, 14);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunAdhesion(poInput, "20", "3", false, &poResult));
    ASSERT_TRUE(poResult);
    // The face lies at floor(3) = 3 mm: 23307 in layer 2, 42225 in layer 3, full above.
    EXPECT_EQ(atColumn(*poResult->poField(), 10, 12), atExpected({{2, 0}, {1, 23307}, {1, 42225}, {10, 65535}}));
    EXPECT_EQ(atColumn(*poResult->poField(), 20, 12), atExpected({}));
    EXPECT_EQ(atColumn(*poInput->poField(), 10, 12), atExpected({{10, 0}, {4, 65535}}));
}

TEST(Adhesion, CubeBelowThePlaneIsCutFlat)
{
    const auto poInput = poAdhesionCube(0, 10);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunAdhesion(poInput, "20", "5", false, &poResult));
    EXPECT_EQ(atColumn(*poResult->poField(), 10, 12),
              atExpected({{4, 65535}, {1, 23307}, {1, 42225}, {4, 65535}}));
}

TEST(Adhesion, RelativeToTheBottomOfTheSolid)
{
    const auto poInput = poAdhesionCube(10, 14);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunAdhesion(poInput, "2", "0", true, &poResult));
    // The face at the iso box's lower z (10): layers 9 and 10 scaled, the rest as before.
    EXPECT_EQ(atColumn(*poResult->poField(), 10, 12),
              atExpected({{9, 0}, {1, 23307}, {1, 42225}, {3, 65535}}));
}

TEST(Adhesion, NoMaterialFailsWithoutAMessage)
{
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<CDensityInstance> poResult;
    // The band ends below the cube, and an empty field.
    EXPECT_FALSE(bRunAdhesion(poAdhesionCube(10, 14), "5", "0", false, &poResult));
    EXPECT_FALSE(bRunAdhesion(poAdhesionCube(0, 0), "5", "0", false, &poResult));
    EXPECT_FALSE(poResult);
    EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << oErrors.astrErrors.join("\n").toStdString();
}
