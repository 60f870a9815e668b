// Local iso-surface triangles: the case tables against the cube's corner signs, and the
// triangles of a sphere against the analytic surface.

#include "DensityField/DensityField.h"
#include "DensityField/MarchingCubesTables.h"
#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Kv::CDensityField;

// Runs through all 256 combinations of eight corner signs, one bit per corner, and derives the
// crossed edges independently of the mask table.
TEST(LocalTriangles, CaseTablesFollowTheCornerSigns)
{
    for (unsigned int nCase = 0; nCase < 256; ++nCase)
    {
        unsigned int nExpected = 0;
        for (int e = 0; e < 12; ++e)
        {
            // An edge is crossed when exactly one of its two corners is set. In case 1 only corner
            // 0 is set, so just the edges that touch corner 0 are expected.
            const bool bA = nCase & (1u << Kv::anCubeEdgeCorners[e][0]);
            const bool bB = nCase & (1u << Kv::anCubeEdgeCorners[e][1]);
            if (bA != bB)
                nExpected |= 1u << e;
        }
        ASSERT_EQ(Kv::anCubeEdgeMasks[nCase], nExpected) << "case " << nCase;
        unsigned int nUsed = 0;
        int i = 0;
        // A row lists edges in threes, one triple per triangle, and ends at a negative entry. At
        // most 15 edges leave room for that end mark in the 16 entries.
        for (; i < 16 && Kv::aiCubeTriangleEdges[nCase][i] >= 0; ++i)
            nUsed |= 1u << Kv::aiCubeTriangleEdges[nCase][i];
        EXPECT_EQ(i % 3, 0) << "case " << nCase;
        EXPECT_LE(i, 15) << "case " << nCase;
        EXPECT_EQ(nUsed, nExpected) << "case " << nCase;
    }
}

TEST(LocalTriangles, SphereTrianglesLieOnTheSurfaceAndFaceOutward)
{
    const int c = 40, r = 20;
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddSphere(*po, c, c, c, r);
    const float s = po->oVoxelSize().m_fVoxelSize;
    // Voxel centres lie half a voxel above their index, so the sphere is centred at 40.5 voxels on
    // each axis.
    const TY3Vector<float> vecCentre((c + 0.5f) * s, (c + 0.5f) * s, (c + 0.5f) * s);
    std::vector<TY3Vector<float>> avec;
    int nTriangles = 0;
    for (int nSize : {3, 4, 5})
        for (const TY3IntVector<int>& d : {TY3IntVector<int>(1, 0, 0), TY3IntVector<int>(0, -1, 0),
                                           TY3IntVector<int>(7, 9, -12), TY3IntVector<int>(-5, -5, -5)})
        {
            // Scales the direction to the radius and rounds to a voxel near the surface. For (7,
            // 9, -12) the length is about 16.55, giving offsets (8, 11, -14) and the position (48,
            // 51, 26).
            const double dLen = std::sqrt(double(d.x * d.x + d.y * d.y + d.z * d.z));
            const TY3IntVector<int> vecPos(c + int(std::lround(d.x * r / dLen)),
                                           c + int(std::lround(d.y * r / dLen)),
                                           c + int(std::lround(d.z * r / dLen)));
            po->GetLocalTriangles(vecPos, nSize, avec, false);
            ASSERT_FALSE(avec.empty());
            ASSERT_EQ(avec.size() % 4, 0u);
            // Each triangle takes four vectors: three corners, then its normal.
            for (size_t i = 0; i < avec.size(); i += 4)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR((avec[i + k] - vecCentre).rLength(), r * s, 0.25f * s);
                const TY3Vector<float> vecMid = (avec[i] + avec[i + 1] + avec[i + 2]) / 3.0f;
                // A cosine above 0.9 keeps the normal within about 26 degrees of the outward
                // radius.
                EXPECT_GT(avec[i + 3].vecNormalized().rDot((vecMid - vecCentre).vecNormalized()), 0.9f);
                ++nTriangles;
            }
        }
    EXPECT_GT(nTriangles, 50);
}

TEST(LocalTriangles, UniformRegionsAndSaturatedCubes)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddBox(*po, {{20, 0, 0}, {40, 256, 256}}, 65535);
    // Starts with three entries, so an empty result also shows that the call discards old
    // contents.
    std::vector<TY3Vector<float>> avec(3);
    po->GetLocalTriangles({5, 5, 5}, 4, avec, false); // all 0
    EXPECT_TRUE(avec.empty());
    po->GetLocalTriangles({30, 5, 5}, 5, avec, false); // all full
    EXPECT_TRUE(avec.empty());
    // A hard step from 0 to 65535 straddles the surface; its crossing lies halfway.
    po->GetLocalTriangles({20, 5, 5}, 3, avec, false);
    ASSERT_FALSE(avec.empty());
    for (size_t i = 0; i < avec.size(); i += 4)
    {
        // The step lies between the voxel centres at 19.5 and 20.5, so the halfway crossing is at
        // 20.0 voxels.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(avec[i + k].x, 20.0f * po->oVoxelSize().m_fVoxelSize, 1e-4f);
        EXPECT_LT(avec[i + 3].x, 0.0f); // out of the solid, towards -x
    }
    // With the last argument true, the same place yields no triangles from this hard step.
    po->GetLocalTriangles({20, 5, 5}, 3, avec, true);
    EXPECT_TRUE(avec.empty());
    // Below the window the border value is read.
    po->SetBorderValue(65535);
    // The voxels here are 0 and the border is now full, so a surface appears at the edge of the
    // window.
    po->GetLocalTriangles({0, 5, 5}, 3, avec, false);
    EXPECT_FALSE(avec.empty());
}
