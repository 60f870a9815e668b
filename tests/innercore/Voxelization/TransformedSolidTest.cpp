// The solid in voxel space: inside-out solids reversed, down-facing surfaces lifted, and the
// cut of a triangle by a layer's centre plane.
#include "../Mesh/SolidTestSupport.h"

#include "Voxelization/TransformedSolid.h"

#include <gtest/gtest.h>

using namespace SolidTest;

namespace
{

TEST(TransformedSolid, LiftAndInsideOut)
{
    // A box whose bottom faces down: its bottom corners rise by the lift, the volume follows.
    auto poBox = poQuadSolid(aBoxVertices(0, 0, 4, 10, 10, 10), aBoxQuads(), false);
    poBox->CalculateMassProperties();
    Kv::CTransformedSolid o;
    ASSERT_TRUE(Kv::bBuildTransformedSolid(o, poBox, TY44Matrix<float>(), 2.0f));
    EXPECT_EQ(o.oBox.vecMin.z, 6.0f);
    EXPECT_EQ(o.oBox.vecMax.z, 10.0f);
    EXPECT_NEAR(o.dVolume, 400.0, 1e-3);
    // Below z = 1 nothing moves; without a lift the volume stays 0.
    auto poLow = poQuadSolid(aBoxVertices(0, 0, 0.5f, 1, 1, 2), aBoxQuads(), false);
    ASSERT_TRUE(Kv::bBuildTransformedSolid(o, poLow, TY44Matrix<float>(), 3.0f));
    EXPECT_EQ(o.oBox.vecMin.z, 0.5f);
    ASSERT_TRUE(Kv::bBuildTransformedSolid(o, poBox, TY44Matrix<float>(), 0.0f));
    EXPECT_EQ(o.dVolume, 0.0);

    // Inside out: the second and third corners exchanged, so the normals point outward again.
    auto poFlipped = poQuadSolid(aBoxVertices(0, 0, 0, 1, 1, 1), aBoxQuads(), false);
    poFlipped->CalculateMassProperties();
    poFlipped->FlipOrientation();
    ASSERT_TRUE(Kv::bBuildTransformedSolid(o, poFlipped, TY44Matrix<float>(), 0.0f));
    for (uint32_t t = 0; t < o.nTriangles(); ++t)
    {
        const TY3Vector<float> vecCentre = (o.vecCorner(t, 0) + o.vecCorner(t, 1) + o.vecCorner(t, 2)) / 3.0f;
        EXPECT_GT(o.avecNormals[t].rDot(vecCentre - TY3Vector<float>{0.5f, 0.5f, 0.5f}), 0.0f) << t;
    }
    // Sorted by the lower end of the z range.
    for (size_t i = 1; i < o.aZRanges.size(); ++i)
        EXPECT_LE(o.aZRanges[i - 1].fMin, o.aZRanges[i].fMin);
}

TEST(TransformedSolid, CutAtHeight)
{
    float af[4];
    const TY3Vector<float> aTriangle[3] = {{0, 0, 0}, {4, 0, 2}, {0, 4, 2}};
    ASSERT_TRUE(Kv::bCutTriangleAtHeight(aTriangle, 1.0f, af));
    EXPECT_FLOAT_EQ(af[0], 2.0f); // from the lone corner's edge to the next corner
    EXPECT_FLOAT_EQ(af[1], 0.0f);
    EXPECT_FLOAT_EQ(af[2], 0.0f);
    EXPECT_FLOAT_EQ(af[3], 2.0f);
    // A plane through corners: they count as below. Through the two upper corners nothing is
    // cut; through a corner between the others the segment ends at that corner.
    EXPECT_FALSE(Kv::bCutTriangleAtHeight(aTriangle, 2.0f, af));
    EXPECT_FALSE(Kv::bCutTriangleAtHeight(aTriangle, 3.0f, af));
    const TY3Vector<float> aThrough[3] = {{0, 0, 1}, {4, 0, 0}, {0, 4, 2}};
    ASSERT_TRUE(Kv::bCutTriangleAtHeight(aThrough, 1.0f, af));
    EXPECT_FLOAT_EQ(af[0], 2.0f);
    EXPECT_FLOAT_EQ(af[1], 2.0f);
    EXPECT_FLOAT_EQ(af[2], 0.0f);
    EXPECT_FLOAT_EQ(af[3], 0.0f);
}

} // namespace
