/*
 * Exercises a triangle buffer in which merging and deleting only mark entries: a tag flags the
 * entry, and a merged vertex names its representative in nRep. Normals must therefore follow that
 * link, and ReportReduction() later drops the tagged triangles and sorts the rest by key. The
 * attribute arrays run parallel to the triangles, so they have to be reduced and reordered in step
 * with them.
 */
#include "Mesh/MeshIOData.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using Kv::CMeshIOData;
using namespace MeshTest;

TEST(MeshIOData, NewBufferAndVertex)
{
    CMeshIOData o(0, 0);
    EXPECT_FALSE(o.bIndexed);
    EXPECT_TRUE(o.aVertices.empty() && o.aTriangles.empty() && o.mapSolidVertexCount.empty() &&
                o.mapSolidTriangleCount.empty());

    CMeshIOData::CVertex oVertex(TY3Vector<float>(1, 2, 3), 7);
    EXPECT_EQ(oVertex.nRep, 0u);
    // This is the bit pattern of the largest finite float, which stands for a key not yet
    // computed.
    EXPECT_EQ(std::bit_cast<uint32_t>(oVertex.fSortKey), 0x7F7FFFFFu);
    // The key is the position projected onto a fixed unit direction; for (1, 2, 3) that is 16.2755
    // / 4.3885, about 3.709.
    const double d = std::sqrt(1.41421 * 1.41421 + 2.71828 * 2.71828 + 3.14159 * 3.14159);
    const float fExpected = float((1 * 1.41421 + 2 * 2.71828 + 3 * 3.14159) / d);
    EXPECT_NEAR(oVertex.fGetSortKey(), fExpected, 1e-5f);
    // Cached: moving the vertex without resetting the cache keeps the old key.
    const float fFirst = oVertex.fSortKey;
    oVertex.vecPosition = TY3Vector<float>(100, 0, 0);
    EXPECT_EQ(oVertex.fGetSortKey(), fFirst);

    CMeshIOData::CTriangle oTriangle(0, 1, 2, 5);
    // The AND is all ones only if each of the three slots is.
    EXPECT_EQ(oTriangle.anSlots[0] & oTriangle.anSlots[1] & oTriangle.anSlots[2], 0xFFFFFFFFu);
    EXPECT_EQ(oTriangle.vecNormal, TY3Vector<float>(0, 0, 0));
}

TEST(MeshIOData, Normals)
{
    const std::vector<CMeshIOData::CVertex> aVertices = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2},
                                                         {{2, 0, 0}, 3}, {{0, 2, 0}, 4}, {{5, 5, 5}, 5}};
    CMeshIOData::CTriangle o(0, 1, 2, 0);
    o.CalculateNormal(aVertices);
    EXPECT_EQ(o.vecNormal, TY3Vector<float>(0, 0, 1));
    o = CMeshIOData::CTriangle(0, 3, 4, 0);
    o.CalculateCrossProduct(aVertices);
    // The cross product keeps its length: edges (2, 0, 0) and (0, 2, 0) give 4, twice the
    // triangle's area.
    EXPECT_EQ(o.vecNormal, TY3Vector<float>(0, 0, 4));
    o = CMeshIOData::CTriangle(5, 5, 5, 0);
    o.CalculateNormal(aVertices);
    // Three equal corners have no direction, and the result is a zero vector rather than NaN from
    // a division by zero length.
    EXPECT_EQ(o.vecNormal, TY3Vector<float>(0, 0, 0));

    // A merged-away corner stands for its representative: vertex 5 is merged into 1.
    std::vector<CMeshIOData::CVertex> aMerged = aVertices;
    aMerged[5].nTag = CMeshIOData::nDeletedTag;
    aMerged[5].nRep = 1;
    o = CMeshIOData::CTriangle(0, 5, 2, 0);
    o.CalculateNormal(aMerged);
    EXPECT_EQ(o.vecNormal, TY3Vector<float>(0, 0, 1));
    // A cycle of merged-away vertices ends rather than loops.
    aMerged[1].nTag = CMeshIOData::nDeletedTag;
    aMerged[1].nRep = 5;
    // Vertices 5 and 1 now name each other. No value is expected; the check is that the call
    // returns.
    o.CalculateNormal(aMerged);
}

// Ten triangles with all three attribute arrays, three deleted: the arrays shrink together
// and every entry still belongs to its triangle.
TEST(MeshIOData, ReportReductionKeepsAttributesWithTheirTriangles)
{
    CMeshIOData o;
    for (uint32_t t = 0; t < 10; ++t)
    {
        // The first corner index doubles as the triangle's original number, which survives sorting
        // and lets the loop below trace each entry back.
        o.aTriangles.emplace_back(t, t + 100, t + 200, t);
        o.aTriangleUVs.push_back({{{float(t), 0}, {}, {}}, t});
        o.aTriangleMaterials.push_back({t, t * 10});
        o.aPrimalEdges.push_back({t, t * 100, 7});
    }
    for (uint32_t t : {1u, 4u, 8u})
        o.SetTriangleKey(t, CMeshIOData::nDeletedTag);
    // Shuffle the live keys so the sort has work to do.
    o.SetTriangleKey(0, 9);
    // With these keys the survivors come out as 9, 2, 3, 5, 6, 7, 0.
    o.SetTriangleKey(9, 0);

    CReportListener oListener;
    o.ReportReduction();
    EXPECT_EQ(oListener.astrMessages, QStringList{"info: Mesh reduced from 10 to 7 triangles"});
    ASSERT_EQ(o.aTriangles.size(), 7u);
    ASSERT_EQ(o.aTriangleUVs.size(), 7u);
    ASSERT_EQ(o.aTriangleMaterials.size(), 7u);
    ASSERT_EQ(o.aPrimalEdges.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        const uint32_t nSource = o.aTriangles[i].anVertices[0];
        EXPECT_TRUE(i == 0 || o.aTriangles[i - 1].nKey <= o.aTriangles[i].nKey);
        EXPECT_EQ(o.aTriangleUVs[i].nKey, o.aTriangles[i].nKey);
        EXPECT_EQ(o.aTriangleUVs[i].avecUV[0].x, float(nSource));
        EXPECT_EQ(o.aTriangleMaterials[i].nMaterial, nSource * 10);
        EXPECT_EQ(o.aPrimalEdges[i].nPolygon, nSource * 100);
    }

    oListener.astrMessages.clear();
    o.ReportReduction();
    EXPECT_TRUE(oListener.astrMessages.isEmpty());
}
