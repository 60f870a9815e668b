#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

using Kv::CMeshIOData;
using namespace MeshTest;

namespace
{

const uint32_t nSplitDeletedTag = CMeshIOData::nDeletedTag;

// Indexed data over nVertices vertices on a line (positions do not matter to the split).
CMeshIOData oSplitInput(uint32_t nVertices, const std::vector<std::array<uint32_t, 3>>& aTriangles)
{
    CMeshIOData o;
    for (uint32_t v = 0; v < nVertices; ++v)
        o.aVertices.emplace_back(TY3Vector<float>(float(v), 0, 0), v);
    for (const auto& a : aTriangles)
        o.aTriangles.emplace_back(a[0], a[1], a[2], uint32_t(o.aTriangles.size()));
    return o;
}

std::vector<std::array<uint32_t, 3>> aTetrahedronOver(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return {{a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}};
}

} // namespace

// Two closed tetrahedra over interleaved vertices; the one listed second holds vertex 0,
// so it becomes solid 0 and its triangles move to the front. Attribute entries go along.
TEST(SplitIntoSolids, TwoTetrahedra)
{
    auto aTriangles = aTetrahedronOver(1, 3, 5, 7);
    const auto aSecond = aTetrahedronOver(0, 2, 4, 6);
    aTriangles.insert(aTriangles.end(), aSecond.begin(), aSecond.end());
    CMeshIOData o = oSplitInput(9, aTriangles); // vertex 8 is unused
    for (uint32_t t = 0; t < 8; ++t)
    {
        o.aTriangleMaterials.push_back({t, t});
        o.aTriangleUVs.push_back({{{float(t), 0}, {}, {}}, t});
    }
    o.SplitIntoSolids(nullptr);

    EXPECT_EQ(o.mapSolidTriangleCount, (std::map<uint32_t, uint32_t>{{0, 4}, {1, 4}}));
    EXPECT_EQ(o.mapSolidVertexCount, (std::map<uint32_t, uint32_t>{{0, 4}, {1, 4}}));
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(o.aVertices[v].nTag, v % 2 == 0 ? 0u : 1u);
    EXPECT_EQ(o.aVertices[8].nTag, nSplitDeletedTag);
    for (uint32_t t = 0; t < 8; ++t)
    {
        const uint32_t nSolid = t < 4 ? 0 : 1;
        EXPECT_EQ(o.aTriangles[t].nKey, nSolid);
        EXPECT_EQ(o.aTriangles[t].anVertices[0] % 2, nSolid == 0 ? 0u : 1u);
        // The material entry was made from the source triangle's index.
        const uint32_t nSource = o.aTriangleMaterials[t].nMaterial;
        EXPECT_EQ(o.aTriangleMaterials[t].nKey, nSolid);
        EXPECT_EQ(o.aTriangleUVs[t].nKey, nSolid);
        EXPECT_EQ(o.aTriangleUVs[t].avecUV[0].x, float(nSource));
        EXPECT_EQ(nSource < 4, nSolid == 1);
    }
}

TEST(SplitIntoSolids, OneSharedVertexJoins)
{
    CMeshIOData o = oSplitInput(5, {{0, 1, 2}, {2, 3, 4}});
    o.SplitIntoSolids(nullptr);
    EXPECT_EQ(o.mapSolidTriangleCount, (std::map<uint32_t, uint32_t>{{0, 2}}));
    EXPECT_EQ(o.mapSolidVertexCount, (std::map<uint32_t, uint32_t>{{0, 5}}));
}

// Deleted triangles neither join pieces nor keep their vertices in use; they end at the back
// with their key.
TEST(SplitIntoSolids, DeletedTriangles)
{
    CMeshIOData o = oSplitInput(7, {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {0, 1, 3}});
    o.SetTriangleKey(0, nSplitDeletedTag);
    o.SetTriangleKey(1, nSplitDeletedTag);
    o.SplitIntoSolids(nullptr);
    EXPECT_EQ(o.mapSolidTriangleCount, (std::map<uint32_t, uint32_t>{{0, 1}, {1, 1}}));
    EXPECT_EQ(o.mapSolidVertexCount, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 3}}));
    EXPECT_EQ(o.aVertices[2].nTag, nSplitDeletedTag);
    const uint32_t anKeys[] = {0, 1, nSplitDeletedTag, nSplitDeletedTag};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(o.aTriangles[t].nKey, anKeys[t]);
    EXPECT_EQ(o.aTriangles[0].anVertices[2], 3u); // the triangle (0, 1, 3) is solid 0
}

TEST(SplitIntoSolids, TooLittleDataChangesNothing)
{
    const QString strError =
        "CMeshIOData::SplitIntoSolids: Cannot split mesh data with < 3 vertices! At least one "
        "triangle needs to be in the mesh data!\n";
    CMeshIOData oTwo = oSplitInput(2, {{0, 1, 1}});
    CMeshIOData oNoTriangle = oSplitInput(5, {});
    for (CMeshIOData* po : {&oTwo, &oNoTriangle})
    {
        YClearThreadError();
        po->SplitIntoSolids(nullptr);
        EXPECT_EQ(strYLastError(true), strError);
        EXPECT_TRUE(po->mapSolidTriangleCount.empty() && po->mapSolidVertexCount.empty());
        EXPECT_EQ(po->aVertices[1].nTag, 1u);
    }
}
