#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

using Kv::CMeshIOData;
using Kv::CVoxelSize;
using namespace MeshTest;

namespace
{

// 10 voxels per unit: the import tolerance of 0.001 units.
const CVoxelSize oImportVoxel(10.0f);
// 0.04 voxels per unit: a tolerance of exactly 0.25, so "exactly tol apart" is exact.
const CVoxelSize oQuarter(0.04f);

enum class EWeld
{
    ePosition,
    eEdges,
    eClean,
};

// Runs one weld; returns the triangles it deleted.
uint32_t nWeld(CMeshIOData& o, EWeld e, const CVoxelSize& oSize, bool* pbNaked = nullptr)
{
    switch (e)
    {
    case EWeld::ePosition:
        return o.oWeldVerticesWithTheSamePosition(oSize, nullptr).second;
    case EWeld::eEdges:
    {
        o.WeldVertices(oSize, pbNaked, nullptr);
        uint32_t n = 0;
        for (const CMeshIOData::CTriangle& oTriangle : o.aTriangles)
            n += oTriangle.nKey == CMeshIOData::nDeletedTag;
        return n;
    }
    case EWeld::eClean:
        return o.oWeldAndClean(oSize, pbNaked, nullptr, false, nullptr);
    }
    return 0;
}

// The distinct vertices that live triangles use, and that each is a live vertex.
std::set<uint32_t> oUsedVertices(const CMeshIOData& o)
{
    std::set<uint32_t> oUsed;
    for (const CMeshIOData::CTriangle& oTriangle : o.aTriangles)
        if (oTriangle.nKey != CMeshIOData::nDeletedTag)
            for (uint32_t v : oTriangle.anVertices)
            {
                EXPECT_NE(o.aVertices.at(v).nTag, CMeshIOData::nDeletedTag);
                oUsed.insert(v);
            }
    return oUsed;
}

const EWeld aeWelds[] = {EWeld::ePosition, EWeld::eEdges, EWeld::eClean};

} // namespace

TEST(Welding, SharedEdgeAndTetrahedron)
{
    for (EWeld e : aeWelds)
    {
        SCOPED_TRACE(int(e));
        CMeshIOData oPair = oSoup({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}});
        CReportListener oListener;
        bool bNaked = false;
        EXPECT_EQ(nWeld(oPair, e, oImportVoxel, &bNaked), 0u);
        EXPECT_EQ(oUsedVertices(oPair).size(), 4u);
        if (e != EWeld::ePosition)
        {
            EXPECT_TRUE(bNaked);
            EXPECT_EQ(oListener.astrMessages, QStringList{"warning: Naked edges after welding: 4"});
        }

        CMeshIOData oTetrahedron = oSoup(aTetrahedron());
        oListener.astrMessages.clear();
        bNaked = true;
        EXPECT_EQ(nWeld(oTetrahedron, e, oImportVoxel, &bNaked), 0u);
        EXPECT_EQ(oUsedVertices(oTetrahedron).size(), 4u);
        EXPECT_TRUE(oListener.astrMessages.isEmpty()) << oListener.astrMessages.join("; ").toStdString();
        if (e != EWeld::ePosition)
        {
            EXPECT_FALSE(bNaked);
        }
        // Outward unit normals: the face opposite the origin points along (1, 1, 1).
        const TY3Vector<float> vecSlanted = oTetrahedron.aTriangles[3].vecNormal;
        EXPECT_NEAR(vecSlanted.x, 0.57735f, 1e-5f);
        EXPECT_FLOAT_EQ(vecSlanted.x, vecSlanted.z);
    }
}

// Corners exactly tol apart: the import weld merges them (its test is "not beyond tol"), the
// other two welds do not ("below tol").
TEST(Welding, CornersExactlyTolApart)
{
    const std::vector<Facet> aFacets = {{0, 0, 0, 4, 0, 0, 0, 4, 0},
                                        {4.25f, 0, 0, 0.25f, 0, 0, 0.25f, -4, 0}};
    for (EWeld e : aeWelds)
    {
        SCOPED_TRACE(int(e));
        CMeshIOData o = oSoup(aFacets);
        CReportListener oListener;
        nWeld(o, e, oQuarter);
        EXPECT_EQ(oUsedVertices(o).size(), e == EWeld::ePosition ? 4u : 6u);
        if (e != EWeld::ePosition)
        {
            EXPECT_EQ(oListener.astrMessages.last(), "warning: Naked edges after welding: 6");
        }
    }
    CMeshIOData o = oSoup(aFacets);
    EXPECT_EQ(o.oWeldVerticesWithTheSamePosition(oQuarter, nullptr), std::make_pair(2u, 0u));
}

// The key-window scans stop only once the key difference exceeds tol: a far vertex whose key
// lies between two close corners must not end the search.
TEST(Welding, FarVertexBetweenInKeyOrder)
{
    const TY3Vector<float> vecKeyDirection = TY3Vector<float>(1.41421f, 2.71828f, 3.14159f).vecNormalized();
    const float fShift = 0.0004f; // within the import tolerance of 0.001
    const float fGap = fShift * vecKeyDirection.x;
    const TY3Vector<float> vecAside =
        vecKeyDirection * (0.5f * fGap) + TY3Vector<float>(2.71828f, -1.41421f, 0);
    const TY3Vector<float> f1 = TY3Vector<float>(1, 0, 0) + vecAside,
                           f2 = TY3Vector<float>(0, 1, 0) + vecAside;
    const std::vector<Facet> aFacets = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                        {1 + fShift, 0, 0, 1 + fShift, 1, 0, fShift, 1, 0},
                                        {f1.x, f1.y, f1.z, f2.x, f2.y, f2.z, 9, 9, 9}};
    for (EWeld e : {EWeld::eEdges, EWeld::eClean})
    {
        SCOPED_TRACE(int(e));
        CMeshIOData o = oSoup(aFacets);
        nWeld(o, e, oImportVoxel);
        EXPECT_EQ(oUsedVertices(o).size(), 7u);
    }
}

TEST(Welding, PositionWeldGuards)
{
    CReportListener oListener;
    CMeshIOData oIndexed = oSoup(aTetrahedron());
    oIndexed.bIndexed = true;
    EXPECT_EQ(oIndexed.oWeldVerticesWithTheSamePosition(oImportVoxel, nullptr), std::make_pair(0u, 0u));
    CMeshIOData oEmpty;
    EXPECT_EQ(oEmpty.oWeldVerticesWithTheSamePosition(oImportVoxel, nullptr), std::make_pair(0u, 0u));
    EXPECT_TRUE(oListener.astrMessages.isEmpty());

    CMeshIOData oTwo;
    oTwo.aVertices = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}};
    oTwo.aTriangles = {{0, 1, 0, 0}};
    EXPECT_EQ(oTwo.oWeldVerticesWithTheSamePosition(oImportVoxel, nullptr), std::make_pair(0u, 0u));
    EXPECT_EQ(
        oListener.astrMessages,
        QStringList{"error: CMeshIOData::oWeldVerticesWithTheSamePosition: Cannot weld mesh data with < 3 "
                    "vertices! At least one triangle needs to be in the mesh data!\n"});

    // Corners that name no vertex are refused before anything is read through them.
    CMeshIOData oBroken = oSoup(aTetrahedron());
    oBroken.aTriangles[2].anVertices[1] = 99;
    EXPECT_EQ(oBroken.oWeldVerticesWithTheSamePosition(oImportVoxel, nullptr), std::make_pair(0u, 0u));
    EXPECT_TRUE(strYLastError(true).contains("names a missing vertex"));
    // So are colours that do not cover the vertices.
    CMeshIOData oShortColours = oSoup(aTetrahedron());
    oShortColours.aVertexColors.resize(5);
    oShortColours.WeldVertices(oImportVoxel, nullptr, nullptr);
    EXPECT_EQ(strYLastError(true),
              "CMeshIOData::WeldVertices: Vertex colours or triangle attributes do not match "
              "the mesh data!\n");
}

// A triangle whose corners weld into one vertex is deleted, and counted as degenerate.
TEST(Welding, CollapsedTriangles)
{
    const std::vector<Facet> aFacets = {{0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f, 0}, {5, 5, 5, 6, 5, 5, 5, 6, 5}};
    CMeshIOData oPosition = oSoup(aFacets);
    EXPECT_EQ(oPosition.oWeldVerticesWithTheSamePosition(oImportVoxel, nullptr), std::make_pair(2u, 1u));
    EXPECT_EQ(oPosition.aTriangles[0].nKey, CMeshIOData::nDeletedTag);

    CMeshIOData oClean = oSoup(aFacets);
    CReportListener oListener;
    EXPECT_EQ(oClean.oWeldAndClean(oImportVoxel, nullptr, nullptr, false, nullptr), 1u);
    EXPECT_EQ(oListener.astrMessages.first(), "info: Deleted degenerate triangles during welding: 1");

    // A sliver: its area is far below tol squared only with the sliver check.
    const std::vector<Facet> aSliver = {{0, 0, 0, 1, 0, 0, 0.5f, 1e-7f, 0}, {5, 5, 5, 6, 5, 5, 5, 6, 5}};
    CMeshIOData oKept = oSoup(aSliver);
    EXPECT_EQ(oKept.oWeldAndClean(oImportVoxel, nullptr, nullptr, false, nullptr), 0u);
    CMeshIOData oRemoved = oSoup(aSliver);
    EXPECT_EQ(oRemoved.oWeldAndClean(oImportVoxel, nullptr, nullptr, true, nullptr), 1u);
}

// Duplicates: a reversed copy encloses nothing and both go; a same-way copy goes alone.
TEST(Welding, DuplicateTriangles)
{
    const Facet oA = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Facet oReversed = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    const Facet oRotated = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    struct SCase
    {
        Facet oSecond;
        uint32_t nDeleted;
        std::vector<uint32_t> anLiveKeys;
    } aCases[] = {{oReversed, 2, {}}, {oRotated, 1, {0}}};
    for (const SCase& o : aCases)
    {
        CMeshIOData oMesh = oSoup({oA, o.oSecond});
        CReportListener oListener;
        bool bNaked = false, bNonManifold = true;
        EXPECT_EQ(oMesh.oWeldAndClean(oImportVoxel, &bNaked, &bNonManifold, false, nullptr), o.nDeleted);
        EXPECT_EQ(oListener.astrMessages.first(),
                  "info: Deleted non-manifold triangles during welding: " + QString::number(o.nDeleted));
        std::vector<uint32_t> anLive;
        for (const CMeshIOData::CTriangle& oTriangle : oMesh.aTriangles)
            if (oTriangle.nKey != CMeshIOData::nDeletedTag)
                anLive.push_back(oTriangle.nKey);
        EXPECT_EQ(anLive, o.anLiveKeys);
        EXPECT_EQ(bNaked, !o.anLiveKeys.empty());
        EXPECT_FALSE(bNonManifold);
    }

    // Three triangles on one edge make it non-manifold.
    CMeshIOData oFan = oSoup({oA, {1, 0, 0, 0, 0, 0, 0, -1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}});
    bool bNonManifold = false;
    oFan.oWeldAndClean(oImportVoxel, nullptr, &bNonManifold, false, nullptr);
    EXPECT_TRUE(bNonManifold);
}

TEST(Welding, DegenerateTrianglesOfIndexedData)
{
    CMeshIOData o;
    for (uint32_t v = 0; v < 4; ++v)
        o.aVertices.emplace_back(TY3Vector<float>(float(v), float(v * v), 0), v);
    for (uint32_t t = 0; t < 9; ++t)
        o.aTriangles.emplace_back(0, 1, t == 4 || t == 7 ? 1 : 2, t);
    o.aTriangles[7].nKey = CMeshIOData::nDeletedTag;
    YClearThreadError();
    EXPECT_TRUE(o.bHasDegenerateTriangles());
    EXPECT_EQ(strYLastError(true),
              "CMeshIOData::bHasDegenerateTriangles: Mesh data has 2 degenerate triangles:\nT_4, T_7");
    o.aTriangles[4].anVertices[2] = 3;
    o.aTriangles[7].anVertices[2] = 3;
    YClearThreadError();
    EXPECT_FALSE(o.bHasDegenerateTriangles());
    EXPECT_EQ(strYLastError(true), "");
}

// Each vertex's colour is made from its position at creation; after every weld the colour
// at each surviving position still matches it.
TEST(Welding, ColoursFollowTheirVertices)
{
    std::vector<Facet> aFacets = aTetrahedron();
    const std::vector<Facet> aFar = aTetrahedron(3, 1, 2);
    aFacets.insert(aFacets.end(), aFar.begin(), aFar.end());
    for (EWeld e : aeWelds)
    {
        SCOPED_TRACE(int(e));
        CMeshIOData o = oSoup(aFacets);
        for (const CMeshIOData::CVertex& v : o.aVertices)
            o.aVertexColors.emplace_back(v.vecPosition.x, v.vecPosition.y, v.vecPosition.z, float(v.nTag));
        nWeld(o, e, oImportVoxel);
        ASSERT_EQ(o.aVertexColors.size(), o.aVertices.size());
        for (size_t k = 0; k < o.aVertices.size(); ++k)
        {
            const TYColor<float>& clr = o.aVertexColors[k];
            EXPECT_EQ(o.aVertices[k].vecPosition, TY3Vector<float>(clr.r, clr.g, clr.b));
            if (o.aVertices[k].nTag != CMeshIOData::nDeletedTag)
            {
                EXPECT_EQ(o.aVertices[k].nTag & 0x7FFFFFFF, uint32_t(clr.a));
            }
        }
    }
}

// The position weld leaves the vertices in (z, y, x) order with equal positions (a zero of
// either sign is one position) in creation order, the later ones of a position merged
// into the first: as a plain stable sort gives. Few heights put tens of thousands of
// vertices on one height, more than a core's cache holds, with every byte of x and y
// varying (widely spread) or few values per byte (narrowly spread, many exact repeats).
TEST(Welding, PositionOrderAsAPlainStableSort)
{
    struct SCase
    {
        int nFacets, nHeights;
        uint32_t nSpread;
    };
    for (const SCase& c : {SCase{20000, 2, 1u << 20}, SCase{30000, 5, 1u << 16}, SCase{25000, 2, 40},
                           SCase{20000, 3, 700}, SCase{20000, 4000, 1u << 20}})
    {
        SCOPED_TRACE(testing::Message() << c.nHeights << " heights, spread " << c.nSpread);
        std::mt19937 oRandom(uint32_t(c.nFacets) + c.nSpread);
        const auto fCoordinate = [&]
        {
            const int32_t i = int32_t(oRandom() % c.nSpread) - int32_t(c.nSpread / 2);
            return i == 0 && oRandom() % 2 ? -0.0f : 0.37f * float(i);
        };
        std::vector<Facet> aFacets(size_t(c.nFacets));
        for (Facet& o : aFacets)
            for (int k = 0; k < 3; ++k)
            {
                o[size_t(3 * k)] = fCoordinate();
                o[size_t(3 * k + 1)] = fCoordinate();
                o[size_t(3 * k + 2)] = 1.5f * float(oRandom() % uint32_t(c.nHeights)) - 1.5f;
            }
        CMeshIOData o = oSoup(aFacets);

        // The reference: the corners in creation order, stably sorted by their coordinates
        // as numbers (z first), -0 as +0.
        const auto nKey = [](float f) { return f == 0.0f ? 0.0f : f; };
        std::vector<uint32_t> anOrder(o.aVertices.size());
        for (uint32_t v = 0; v < anOrder.size(); ++v)
            anOrder[v] = v;
        const std::vector<CMeshIOData::CVertex> aCreated = o.aVertices;
        std::stable_sort(anOrder.begin(), anOrder.end(),
                         [&](uint32_t a, uint32_t b)
                         {
                             const TY3Vector<float>&p = aCreated[a].vecPosition, &q = aCreated[b].vecPosition;
                             return std::make_tuple(nKey(p.z), nKey(p.y), nKey(p.x)) <
                                    std::make_tuple(nKey(q.z), nKey(q.y), nKey(q.x));
                         });

        nWeld(o, EWeld::ePosition, oImportVoxel);
        ASSERT_EQ(o.aVertices.size(), anOrder.size());
        size_t nDifferent = 0, nMerged = 0;
        for (size_t k = 0; k < anOrder.size(); ++k)
        {
            const TY3Vector<float>& p = o.aVertices[k].vecPosition;
            const TY3Vector<float>& q = aCreated[anOrder[k]].vecPosition;
            nDifferent += std::memcmp(&p, &q, sizeof(p)) != 0;
            // Corners are 0.37 apart or more, far beyond the tolerance: only repeats merge.
            const bool bRepeat = k > 0 && nKey(q.x) == nKey(aCreated[anOrder[k - 1]].vecPosition.x) &&
                                 nKey(q.y) == nKey(aCreated[anOrder[k - 1]].vecPosition.y) &&
                                 nKey(q.z) == nKey(aCreated[anOrder[k - 1]].vecPosition.z);
            const uint32_t nTag = o.aVertices[k].nTag;
            nMerged += bRepeat;
            nDifferent += bRepeat ? nTag != CMeshIOData::nDeletedTag : (nTag & 0x7FFFFFFFu) != anOrder[k];
        }
        EXPECT_EQ(nDifferent, 0u);
        if (c.nSpread < 100)
        {
            EXPECT_GT(nMerged, anOrder.size() / 10);
        }
    }
}
