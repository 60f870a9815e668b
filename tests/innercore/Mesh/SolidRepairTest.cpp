#include "Mesh/Solid.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "SolidTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace SolidTest;

namespace
{

QString strMessage(const char* szLevel)
{
    auto po = YEnvironment::oGlobal().poVariable(szLevel, true);
    return po->strValue(0);
}

void ClearMessages()
{
    for (const char* sz : {"Info", "Warning"})
        YEnvironment::oGlobal().poVariable(sz, true)->SetValue(QString(), false, 0);
}

// The triangles as sets of corners, each rotated to start at its smallest corner, so that
// two windings compare equal only when they run the same way.
std::vector<std::array<uint32_t, 3>> aCanonical(const Kv::CSolid& o)
{
    std::vector<std::array<uint32_t, 3>> a;
    for (size_t t = 0; t < o.aTriangles.size(); t += 3)
    {
        std::array<uint32_t, 3> an = {o.aTriangles[t], o.aTriangles[t + 1], o.aTriangles[t + 2]};
        std::rotate(an.begin(), std::min_element(an.begin(), an.end()), an.end());
        a.push_back(an);
    }
    return a;
}

// Two unit boxes sharing the edge x = 1, y = 1 (vertices 3 and 7 of the first box): the
// second box's vertices are the first's shifted by (1, 1, 0), with its vertices 0 and 4
// welded onto 3 and 7.
std::shared_ptr<Kv::CSolid> poBoxesSharingEdge()
{
    std::vector<float> aV = aBoxVertices(0, 0, 0, 1, 1, 1);
    const std::vector<float> aB = aBoxVertices(1, 1, 0, 2, 2, 1);
    uint32_t anMap[8];
    for (uint32_t v = 0; v < 8; ++v)
    {
        if (v == 0 || v == 4)
            anMap[v] = v == 0 ? 3 : 7;
        else
        {
            anMap[v] = uint32_t(aV.size() / 3);
            aV.insert(aV.end(), aB.begin() + 3 * v, aB.begin() + 3 * v + 3);
        }
    }
    std::vector<std::array<uint32_t, 4>> aQuads = aBoxQuads();
    for (const auto& q : aBoxQuads())
        aQuads.push_back({anMap[q[0]], anMap[q[1]], anMap[q[2]], anMap[q[3]]});
    return poQuadSolid(aV, aQuads, false);
}

} // namespace

TEST(SolidRepair, ClosedTetrahedronAnalysis)
{
    auto po = poTetrahedron();
    ASSERT_TRUE(po->EnforceManifoldness());
    EXPECT_TRUE(po->bWatertight);
    EXPECT_TRUE(po->bEdgesAnalysed);
    EXPECT_TRUE(po->aBoundaryEdges.empty() && po->aFixedEdges.empty() && po->aUnfixedEdges.empty() &&
                po->aUnfixedVertices.empty());
    EXPECT_EQ(po->nEdges, 6u);
    for (uint32_t t = 0; t < 4; ++t)
    {
        const SInfo& o = po->aTriangleInfos[t];
        ASSERT_EQ(o.nNeighbourCount(), 3u);
        std::vector<uint32_t> an(o.anNeighbours, o.anNeighbours + 3);
        std::sort(an.begin(), an.end());
        std::vector<uint32_t> anExpected;
        for (uint32_t u = 0; u < 4; ++u)
            if (u != t)
                anExpected.push_back(u);
        EXPECT_EQ(an, anExpected);
        EXPECT_EQ(o.nFlags & 0x7C, 0u);
    }
    // A second run changes nothing.
    po->aTriangleInfos[0].anNeighbours[0] = 77;
    EXPECT_TRUE(po->EnforceManifoldness());
    EXPECT_EQ(po->aTriangleInfos[0].anNeighbours[0], 77u);
    EXPECT_EQ(po->nEdges, 6u);
}

TEST(SolidRepair, SingleTriangleIsAllBoundary)
{
    ClearMessages();
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    ASSERT_TRUE(po->EnforceManifoldness());
    EXPECT_FALSE(po->bWatertight);
    EXPECT_EQ(po->aBoundaryEdges.size(), 3u);
    EXPECT_EQ(po->aTriangleInfos[0].nFlags & 0x7F, 0x70u | (3u << 2));
    EXPECT_FALSE(po->bPatchHoles());
    EXPECT_EQ(strMessage("Info"), "Created 0 triangles during hole patching");
    EXPECT_EQ(po->nTriangleCount(), 1u);
}

TEST(SolidRepair, PatchedCubeIsWatertight)
{
    // The +z face removed; UVs and colours must stay one entry per triangle.
    ClearMessages();
    auto po = poUnitCube();
    po->aTriangles.erase(po->aTriangles.begin() + 6, po->aTriangles.begin() + 12);
    po->aTriangleInfos.resize(10);
    po->aTriangleUVs.assign(60, 0.5f);
    po->aTriangleColors = {"grey", "blue"};
    po->aTriangleColorIndices = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(po->EnforceManifoldness());
    EXPECT_EQ(po->aBoundaryEdges.size(), 4u);
    EXPECT_FALSE(po->bWatertight);

    ASSERT_TRUE(po->bPatchHoles());
    EXPECT_EQ(strMessage("Info"), "Created 2 triangles during hole patching");
    EXPECT_EQ(po->nTriangleCount(), 12u);
    EXPECT_TRUE(po->bWatertight);
    EXPECT_TRUE(po->bEdgesAnalysed);
    EXPECT_TRUE(po->aBoundaryEdges.empty());
    EXPECT_EQ(po->aTriangleInfos.size(), 12u);
    EXPECT_EQ(po->aTriangleUVs.size(), 72u);
    EXPECT_EQ(std::vector<float>(po->aTriangleUVs.begin() + 60, po->aTriangleUVs.end()),
              std::vector<float>(12, 0));
    ASSERT_EQ(po->aTriangleColorIndices.size(), 12u);
    EXPECT_EQ(po->aTriangleColorIndices[10], 1u);
    // The patch lies in the plane z = 1.
    for (size_t i = 30; i < 36; ++i)
        EXPECT_EQ(po->vecVertex(po->aTriangles[i]).z, 1.0f);

    po->FixMeshNormals();
    EXPECT_TRUE(bClosedAndConsistent(*po));
    po->CalculateMassProperties();
    EXPECT_DOUBLE_EQ(po->dVolume, 1.0);
}

TEST(SolidRepair, FixMeshNormalsReversesTheOddTriangle)
{
    // Whether the odd triangle is triangle 0 or another, the result is the outward cube.
    const auto aExpected = aCanonical(*poUnitCube());
    for (uint32_t nOdd : {0u, 5u, 11u})
    {
        SCOPED_TRACE(nOdd);
        auto po = poUnitCube();
        std::swap(po->aTriangles[3 * nOdd], po->aTriangles[3 * nOdd + 1]);
        ASSERT_TRUE(po->EnforceManifoldness());
        ASSERT_TRUE(po->aUnfixedVertices.empty());
        po->FixMeshNormals();
        EXPECT_EQ(aCanonical(*po), aExpected);
        // The walk leaves its marks: every triangle reached, triangle 0 the root.
        EXPECT_EQ(po->aTriangleInfos[0].nMark, 0u);
        for (const SInfo& o : po->aTriangleInfos)
            EXPECT_NE(o.nMark, SInfo::nNone);
    }
}

TEST(SolidRepair, DuplicatedFaceLeavesUnfixedEdges)
{
    ClearMessages();
    auto po = poUnitCube();
    po->aTriangles.insert(po->aTriangles.end(), po->aTriangles.begin(), po->aTriangles.begin() + 6);
    po->aTriangleInfos.resize(14);
    ASSERT_TRUE(po->EnforceManifoldness());
    // The face's four sides carry three triangles, its diagonal two in each direction.
    EXPECT_EQ(po->aUnfixedEdges.size(), 4u);
    EXPECT_EQ(po->aFixedEdges, (std::vector<uint64_t>{Kv::CSolid::nEdgeKey(0, 3)}));
    EXPECT_TRUE(po->aUnfixedVertices.empty());
    const std::vector<uint32_t> aBefore = po->aTriangles;
    po->FixMeshNormals();
    EXPECT_EQ(strMessage("Warning"), "Unfixed Non-Manifold Edges Before Fixing Mesh Normals: 4");
    EXPECT_EQ(po->aTriangles, aBefore);
}

TEST(SolidRepair, BoxesSharingAnEdge)
{
    // The shared edge carries triangles 7 (7 to 3) and 10 (3 to 7) of the first box and 17
    // (7 to 3) and 20 (3 to 7) of the second. In that order each box's two pair up; moving
    // triangle 10 behind triangle 20 pairs 7 with 20 and 17 with the moved one.
    for (bool bCrossPairing : {false, true})
    {
        SCOPED_TRACE(bCrossPairing);
        auto po = poBoxesSharingEdge();
        po->aTriangleColors = {"red", "blue"};
        po->aTriangleColorIndices.assign(24, 0);
        std::fill(po->aTriangleColorIndices.begin() + 12, po->aTriangleColorIndices.end(), 1);
        if (bCrossPairing)
        {
            for (int k = 0; k < 3; ++k)
                std::swap(po->aTriangles[30 + k], po->aTriangles[69 + k]);
            std::swap(po->aTriangleColorIndices[10], po->aTriangleColorIndices[23]);
        }
        ASSERT_TRUE(po->EnforceManifoldness());
        EXPECT_EQ(po->aFixedEdges, (std::vector<uint64_t>{Kv::CSolid::nEdgeKey(3, 7)}));
        EXPECT_TRUE(po->aUnfixedEdges.empty());
        EXPECT_TRUE(po->aUnfixedVertices.empty());
        EXPECT_TRUE(po->bWatertight);

        std::vector<std::shared_ptr<Kv::CSolid>> apo;
        po->SplitIntoConnectedSolids(apo);
        if (bCrossPairing)
        {
            EXPECT_TRUE(apo.empty());
            continue;
        }
        ASSERT_EQ(apo.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            const Kv::CSolid& o = *apo[i];
            EXPECT_EQ(o.nVertexCount(), 8u);
            EXPECT_EQ(o.nTriangleCount(), 12u);
            EXPECT_TRUE(o.bEdgesAnalysed);
            EXPECT_TRUE(o.bWatertight);
            EXPECT_TRUE(bClosedAndConsistent(o));
            EXPECT_EQ(o.aTriangleColors, std::vector<QString>{i == 0 ? "red" : "blue"});
            EXPECT_EQ(o.aTriangleColorIndices, std::vector<uint32_t>(12, 0));
            const float fLow = i == 0 ? 0.0f : 1.0f;
            EXPECT_EQ(o.oBoundingBox, TYAxisAlignedBox<float>({fLow, fLow, 0}, {fLow + 1, fLow + 1, 1}));
            for (const SInfo& oInfo : o.aTriangleInfos)
            {
                EXPECT_EQ(oInfo.nNeighbourCount(), 3u);
                for (uint32_t k = 0; k < 3; ++k)
                    EXPECT_LT(oInfo.anNeighbours[k], 12u);
            }
        }
        // The shared edge goes to the first piece only, in its own numbering.
        ASSERT_EQ(apo[0]->aFixedEdges.size(), 1u);
        const uint64_t nKey = apo[0]->aFixedEdges[0];
        ASSERT_LT(uint32_t(nKey >> 32), uint32_t(nKey));
        EXPECT_EQ(apo[0]->vecVertex(uint32_t(nKey >> 32)) + apo[0]->vecVertex(uint32_t(nKey)),
                  TY3Vector<float>(2, 2, 1));
        EXPECT_TRUE(apo[1]->aFixedEdges.empty());
        for (const SInfo& oInfo : po->aTriangleInfos)
            EXPECT_EQ(oInfo.nMark, SInfo::nNone);
    }
}

TEST(SolidRepair, SplitPiecesKnowWhetherTheyAreOpen)
{
    // The second box without its top (triangles 14 and 15): only that piece is open.
    auto po = poBoxesSharingEdge();
    po->aTriangles.erase(po->aTriangles.begin() + 42, po->aTriangles.begin() + 48);
    po->aTriangleInfos.resize(22);
    ASSERT_TRUE(po->EnforceManifoldness());
    EXPECT_FALSE(po->bWatertight);
    std::vector<std::shared_ptr<Kv::CSolid>> apo;
    po->SplitIntoConnectedSolids(apo);
    ASSERT_EQ(apo.size(), 2u);
    EXPECT_TRUE(apo[0]->bWatertight);
    EXPECT_TRUE(apo[0]->aBoundaryEdges.empty());
    EXPECT_FALSE(apo[1]->bWatertight);
    EXPECT_EQ(apo[1]->aBoundaryEdges.size(), 4u);
}

TEST(SolidRepair, FansMeetingAtOneVertex)
{
    ClearMessages();
    // Two fans of two triangles each, touching only at vertex 0.
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 0, 0, -1, -1, 0, 0, -1, 0},
                          {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 6});
    ASSERT_TRUE(po->EnforceManifoldness());
    EXPECT_EQ(po->aUnfixedVertices, (std::vector<uint32_t>{0}));
    EXPECT_EQ(po->aBoundaryEdges.size(), 8u);
    po->FixMeshNormals();
    EXPECT_EQ(strMessage("Warning"), "Unfixed Non-Manifold Vertices Before Fixing Mesh Normals: 1");
}

TEST(SolidRepair, RepeatedCornerFailsTheWalk)
{
    // The triangle (0, 0, 1) runs the edge 0-1 both ways, so its two records there are twins
    // of each other and the walk round vertex 0 meets a record twice.
    YClearThreadError();
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(po->EnforceManifoldness());
    EXPECT_EQ(
        strYLastError(true),
        "CSolid::EnforceManifoldness: Half-edge 0 of vertex 0 was visited more than once in a circulation!");
    EXPECT_TRUE(po->bEdgesAnalysed);
    EXPECT_EQ(po->aBoundaryEdges, (std::vector<uint64_t>{0}));
    EXPECT_TRUE(po->EnforceManifoldness());
}
