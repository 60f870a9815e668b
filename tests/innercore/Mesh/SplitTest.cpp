#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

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

namespace
{

// The split worked out plainly on one thread: union-find over the live triangles, pieces
// numbered in the order of their lowest vertex, the triangles and their attribute entries
// in stable order by solid with the deleted ones last.
void SplitByReference(CMeshIOData& o)
{
    const uint32_t n = uint32_t(o.aVertices.size());
    std::vector<uint32_t> anParent(n);
    std::vector<bool> abUsed(n, false);
    for (uint32_t v = 0; v < n; ++v)
        anParent[v] = v;
    const auto nRoot = [&](uint32_t v)
    {
        while (anParent[v] != v)
            v = anParent[v];
        return v;
    };
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
        if (t.nKey != nSplitDeletedTag)
            for (uint32_t c : t.anVertices)
            {
                abUsed[c] = true;
                const uint32_t a = nRoot(t.anVertices[0]), b = nRoot(c);
                anParent[std::max(a, b)] = std::min(a, b);
            }
    std::vector<uint32_t> anSolidOfRoot(n, nSplitDeletedTag);
    uint32_t nSolids = 0;
    for (uint32_t v = 0; v < n; ++v)
    {
        if (!abUsed[v])
        {
            o.aVertices[v].nTag = nSplitDeletedTag;
            continue;
        }
        uint32_t& nSolid = anSolidOfRoot[nRoot(v)];
        if (nSolid == nSplitDeletedTag)
            nSolid = nSolids++;
        o.aVertices[v].nTag = nSolid;
        ++o.mapSolidVertexCount[nSolid];
    }
    std::vector<uint32_t> anOrder(o.aTriangles.size());
    for (uint32_t t = 0; t < anOrder.size(); ++t)
    {
        anOrder[t] = t;
        if (o.aTriangles[t].nKey != nSplitDeletedTag)
            o.SetTriangleKey(t, o.aVertices[o.aTriangles[t].anVertices[0]].nTag);
    }
    std::stable_sort(anOrder.begin(), anOrder.end(),
                     [&](uint32_t a, uint32_t b) { return o.aTriangles[a].nKey < o.aTriangles[b].nKey; });
    const auto Reorder = [&](auto& a)
    {
        auto aOld = a;
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = aOld[anOrder[i]];
    };
    Reorder(o.aTriangles);
    Reorder(o.aTriangleUVs);
    Reorder(o.aTriangleMaterials);
    Reorder(o.aPrimalEdges);
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
        if (t.nKey != nSplitDeletedTag)
            ++o.mapSolidTriangleCount[t.nKey];
}

// Every per-triangle attribute array filled, each entry telling its triangle apart.
void FillEveryAttribute(CMeshIOData& o)
{
    const uint32_t nTriangles = uint32_t(o.aTriangles.size());
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        o.aTriangleMaterials.push_back({t, t % 5});
        o.aTriangleUVs.push_back({{{float(t), 1}, {2, float(t)}, {3, 4}}, t});
        o.aPrimalEdges.push_back({t, t / 2, t % 8});
    }
}

// Vertex tags, triangles and attribute entries of a split that differ from the reference's.
size_t nDifferencesFrom(const CMeshIOData& o, const CMeshIOData& oExpected)
{
    size_t nDifferent = 0;
    for (size_t v = 0; v < o.aVertices.size(); ++v)
        nDifferent += o.aVertices[v].nTag != oExpected.aVertices[v].nTag;
    // Without attribute arrays only the triangles compare.
    const bool bAttributes = !oExpected.aTriangleMaterials.empty();
    nDifferent += o.aTriangleMaterials.size() != oExpected.aTriangleMaterials.size();
    for (size_t t = 0; t < o.aTriangles.size(); ++t)
    {
        const auto& a = o.aTriangles[t];
        const auto& b = oExpected.aTriangles[t];
        nDifferent += a.nKey != b.nKey || !std::equal(a.anVertices, a.anVertices + 3, b.anVertices);
        if (!bAttributes)
            continue;
        nDifferent += o.aTriangleMaterials[t].nKey != b.nKey ||
                      o.aTriangleMaterials[t].nMaterial != oExpected.aTriangleMaterials[t].nMaterial ||
                      o.aTriangleUVs[t].nKey != b.nKey ||
                      o.aTriangleUVs[t].avecUV[0].x != oExpected.aTriangleUVs[t].avecUV[0].x ||
                      o.aTriangleUVs[t].avecUV[1].y != oExpected.aTriangleUVs[t].avecUV[1].y ||
                      o.aPrimalEdges[t].nKey != b.nKey ||
                      o.aPrimalEdges[t].nPolygon != oExpected.aPrimalEdges[t].nPolygon ||
                      o.aPrimalEdges[t].nEdgeMask != oExpected.aPrimalEdges[t].nEdgeMask;
    }
    return nDifferent;
}

} // namespace

// Inputs large enough for several chunks, a share of the triangles deleted, against the
// plain reference: few pieces (the solids are counted per chunk), tens of thousands
// (counted in one go) and one; every attribute array filled or the triangles alone (which
// are keyed in a pass of their own when they form one solid); on the calling thread and
// inside a pool task, where the chunks run in order on one thread; one piece alone in a
// pool task also with no triangle deleted (whose keys are then set without a test).
TEST(SplitIntoSolids, AsThePlainReferenceOnLargeInputs)
{
    struct SCase
    {
        uint32_t nVertices, nGroups, nTriangles;
        bool bAttributes, bOnWorker;
        bool bNoneDeleted = false;
    };
    for (const SCase& oCase :
         {SCase{60000, 7, 100000, true, false}, SCase{150000, 50000, 100000, true, false},
          SCase{60000, 7, 100000, true, true}, SCase{60000, 7, 100000, false, true},
          SCase{150000, 50000, 100000, false, true},
          SCase{60000, 1, 100000, false, false}, SCase{60000, 1, 100000, false, true},
          SCase{60000, 1, 100000, true, true}, SCase{60000, 1, 100000, false, true, true}})
    {
        SCOPED_TRACE(std::to_string(oCase.nGroups) + (oCase.bAttributes ? " with attributes" : " alone") +
                     (oCase.bOnWorker ? " on a worker" : "") + (oCase.bNoneDeleted ? ", none deleted" : ""));
        std::mt19937 oRandom(oCase.nGroups);
        // A triangle's corners come from one group of vertices (v % groups); groups may
        // fall into several pieces, and some vertices stay unused.
        const uint32_t nPerGroup = oCase.nVertices / oCase.nGroups;
        std::vector<std::array<uint32_t, 3>> aCorners;
        for (uint32_t t = 0; t < oCase.nTriangles; ++t)
        {
            const uint32_t g = oRandom() % oCase.nGroups;
            std::array<uint32_t, 3> a;
            for (uint32_t& c : a)
                c = g + oCase.nGroups * (oRandom() % nPerGroup);
            aCorners.push_back(a);
        }
        CMeshIOData o = oSplitInput(oCase.nVertices, aCorners);
        if (oCase.bAttributes)
            FillEveryAttribute(o);
        for (uint32_t t = 3; t < oCase.nTriangles && !oCase.bNoneDeleted; t += 11)
            o.SetTriangleKey(t, nSplitDeletedTag);
        CMeshIOData oExpected = o;
        SplitByReference(oExpected);
        if (oCase.bOnWorker)
        {
            YThreadPool::poGlobal()->AddWork([&] { o.SplitIntoSolids(nullptr); });
            YThreadPool::poGlobal()->WaitForWork(false);
        }
        else
            o.SplitIntoSolids(nullptr);

        EXPECT_EQ(o.mapSolidTriangleCount, oExpected.mapSolidTriangleCount);
        EXPECT_EQ(o.mapSolidVertexCount, oExpected.mapSolidVertexCount);
        if (oCase.nGroups == 1)
            EXPECT_EQ(o.mapSolidTriangleCount.size(), 1u);
        else
            EXPECT_GT(o.mapSolidTriangleCount.size(), oCase.nGroups > 10 ? 1000u : 6u);
        ASSERT_EQ(o.aTriangles.size(), oExpected.aTriangles.size());
        ASSERT_EQ(o.aVertices.size(), oExpected.aVertices.size());
        EXPECT_EQ(nDifferencesFrom(o, oExpected), 0u);
    }
}

// The position weld leaves its working memory to the split that follows; the split's
// result must not depend on what that memory held. Rows of touching cubes (each row one
// solid) welded from a soup with every attribute array filled, split as welded and as a
// copy of the welded data (which starts without the weld's memory), against the plain
// reference.
TEST(SplitIntoSolids, AfterThePositionWeldAsThePlainReference)
{
    std::vector<Facet> aFacets;
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
            {
                const std::vector<Facet> aOne = aCube(float(x), 2.0f * float(y), 2.0f * float(z));
                aFacets.insert(aFacets.end(), aOne.begin(), aOne.end());
            }
    CMeshIOData o = oSoup(aFacets);
    FillEveryAttribute(o);
    o.oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    CMeshIOData oCopy = o;
    CMeshIOData oExpected = o;
    SplitByReference(oExpected);
    o.SplitIntoSolids(nullptr);
    oCopy.SplitIntoSolids(nullptr);
    EXPECT_EQ(oExpected.mapSolidTriangleCount.size(), 12u * 13u);

    for (const CMeshIOData* p : {&o, &oCopy})
    {
        SCOPED_TRACE(p == &o ? "as welded" : "copy");
        EXPECT_EQ(p->mapSolidTriangleCount, oExpected.mapSolidTriangleCount);
        EXPECT_EQ(p->mapSolidVertexCount, oExpected.mapSolidVertexCount);
        ASSERT_EQ(p->aVertices.size(), oExpected.aVertices.size());
        ASSERT_EQ(p->aTriangles.size(), oExpected.aTriangles.size());
        EXPECT_EQ(nDifferencesFrom(*p, oExpected), 0u);
    }
}
