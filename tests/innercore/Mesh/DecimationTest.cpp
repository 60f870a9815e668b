// Edge-collapse decimation: refusals, the cases where nothing may collapse, the keep ratio,
// the order of zero-cost collapses in flat regions, feature keeping, and the closed bunny.
// Results are checked by brute force: directed edge counts for closedness, manifoldness and
// orientation, and the enclosed volume by the divergence theorem.

#include "Runtime/ActionProgress.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

using Kv::CMeshIOData;
using namespace MeshTest;

namespace
{

using Vec = TY3Vector<float>;
constexpr uint32_t nDeletedTag = CMeshIOData::nDeletedTag;

CMeshIOData oIndexed(const std::vector<Vec>& aPositions, const std::vector<std::array<uint32_t, 3>>& aCorners)
{
    CMeshIOData o;
    for (uint32_t i = 0; i < aPositions.size(); ++i)
        o.aVertices.emplace_back(aPositions[i], i);
    for (const auto& a : aCorners)
        o.aTriangles.emplace_back(a[0], a[1], a[2], uint32_t(o.aTriangles.size()));
    o.bIndexed = true;
    return o;
}

// The surface of the unit cube with n x n squares per face, two outward triangles each. The
// bump, when given, displaces the inner vertices of the top face (z = 1) upwards.
CMeshIOData oGridCube(int n, const std::function<float(int, int)>& fnBump = nullptr)
{
    return oCubeGridSurface(n,
                            [&](int i, int j, int k)
                            {
                                Vec vec(float(i) / float(n), float(j) / float(n), float(k) / float(n));
                                if (fnBump && k == n && i > 0 && i < n && j > 0 && j < n)
                                    vec.z += fnBump(i, j);
                                return vec;
                            });
}

// Every directed edge of the live triangles used once and its reverse once (closed,
// two-manifold, consistently wound), no corner repeated, no corner on a removed vertex.
::testing::AssertionResult bClosedManifold(const CMeshIOData& o)
{
    std::map<std::pair<uint32_t, uint32_t>, int> mapUses;
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
    {
        if (t.nKey == nDeletedTag)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = t.anVertices[k], b = t.anVertices[(k + 1) % 3];
            if (a == b || o.aVertices[a].nTag == nDeletedTag)
                return ::testing::AssertionFailure() << "bad corner " << a;
            ++mapUses[{a, b}];
        }
    }
    for (const auto& [oEdge, nUses] : mapUses)
    {
        const auto it = mapUses.find({oEdge.second, oEdge.first});
        if (nUses != 1 || it == mapUses.end() || it->second != 1)
            return ::testing::AssertionFailure() << "edge " << oEdge.first << "-" << oEdge.second;
    }
    return ::testing::AssertionSuccess();
}

double dVolume(const CMeshIOData& o)
{
    double d = 0;
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
        if (t.nKey != nDeletedTag)
        {
            const TY3Vector<double> a(o.aVertices[t.anVertices[0]].vecPosition);
            const TY3Vector<double> b(o.aVertices[t.anVertices[1]].vecPosition);
            const TY3Vector<double> c(o.aVertices[t.anVertices[2]].vecPosition);
            d += a.rDot(b.vecCross(c)) / 6.0;
        }
    return d;
}

uint32_t nDeletedTriangles(const CMeshIOData& o)
{
    return uint32_t(std::count_if(o.aTriangles.begin(), o.aTriangles.end(),
                                  [](const CMeshIOData::CTriangle& t) { return t.nKey == nDeletedTag; }));
}

// The one "Reduced the number of triangles by" line a run logs, checked against the count
// of deleted triangles.
void ExpectReductionLogged(const TestSupport::CLogCapture& oLog, const CMeshIOData& o)
{
    const std::vector<std::string> astr = oLog.aTexts("Info");
    ASSERT_EQ(astr.size(), 1u);
    char sz[80];
    std::snprintf(sz, sizeof sz, "Reduced the number of triangles by %f%%.",
                  double(200.0f * float(nDeletedTriangles(o) / 2) / float(o.aTriangles.size())));
    EXPECT_EQ(astr[0], sz);
}

const Kv::CVoxelSize oUnitVoxel(1.0f);

} // namespace

TEST(Decimation, RefusesMeshesThatAreNotClosedIndexedAndManifold)
{
    const std::vector<Vec> aTet = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, -1}};
    const std::vector<std::array<uint32_t, 3>> aFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    auto aReversed = aFaces;
    std::swap(aReversed[3][1], aReversed[3][2]);
    auto aFin = aFaces;
    aFin.push_back({0, 1, 4}); // a third triangle on edge 0-1 and two open edges
    auto aTwoOnOneEdge = aFaces;
    for (auto a : std::vector<std::array<uint32_t, 3>>{{0, 4, 1}, {0, 1, 5}, {0, 5, 4}, {1, 4, 5}})
        aTwoOnOneEdge.push_back(a);
    auto aRepeated = aFaces; // the edge 0-0 twice in one direction, 0-1 six times
    aRepeated.push_back({0, 0, 1});
    aRepeated.push_back({0, 1, 0});
    auto aBadIndex = aFaces;
    aBadIndex[2][1] = 99;

    const struct
    {
        const char* szCase;
        CMeshIOData oMesh;
        const char* szError;
    } aCases[] = {
        {"open and non-manifold", oIndexed(aTet, aFin),
         "error: Found open edge in mesh. Decimation aborted."},
        {"soup", oSoup(aTetrahedron()), "error: Found open edge in mesh. Decimation aborted."},
        {"two tetrahedra on one edge", oIndexed(aTet, aTwoOnOneEdge),
         "error: Found non manifold edge in mesh. Decimation aborted."},
        {"one face wound against the rest", oIndexed(aTet, aReversed),
         "error: Found non manifold edge in mesh. Decimation aborted."},
        {"repeated corner", oIndexed(aTet, aRepeated),
         "error: Found non manifold edge in mesh. Decimation aborted."},
        {"corner out of range", oIndexed(aTet, aBadIndex),
         "error: Found invalid vertex index in mesh. Decimation aborted."},
    };
    for (const auto& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szCase);
        CMeshIOData o = oCase.oMesh;
        CReportListener oListener;
        EXPECT_FALSE(o.bSimplify(nullptr, oUnitVoxel, 100.0f, false, 0.0f));
        EXPECT_EQ(oListener.astrMessages, QStringList{oCase.szError});
        EXPECT_EQ(nDeletedTriangles(o), 0u);
        for (size_t i = 0; i < o.aVertices.size(); ++i)
            EXPECT_EQ(o.aVertices[i].vecPosition, oCase.oMesh.aVertices[i].vecPosition);
    }
}

TEST(Decimation, NothingCollapsesWithoutErrorBudgetOrReduction)
{
    const struct
    {
        const char* szCase;
        float fMaxError;
        float fKeepRatio;
    } aCases[] = {
        {"maximum error 0", 0.0f, 0.0f}, {"keep ratio 1", 100.0f, 1.0f}, {"keep ratio 1.5", 100.0f, 1.5f}};
    for (const auto& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szCase);
        const CMeshIOData oBefore = oGridCube(4);
        CMeshIOData o = oBefore;
        EXPECT_TRUE(o.bSimplify(nullptr, oUnitVoxel, oCase.fMaxError, false, oCase.fKeepRatio));
        EXPECT_EQ(nDeletedTriangles(o), 0u);
        for (size_t i = 0; i < o.aVertices.size(); ++i)
        {
            EXPECT_EQ(o.aVertices[i].vecPosition, oBefore.aVertices[i].vecPosition);
            EXPECT_NE(o.aVertices[i].nTag, nDeletedTag);
        }
        // The edge map leaves each triangle's half-edges in its slots.
        for (uint32_t t = 0; t < o.aTriangles.size(); ++t)
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(o.aTriangles[t].anSlots[k], 3 * t + k);
    }
}

TEST(Decimation, KeepRatioHalfLeavesAtLeastHalfTheTrianglesAndAClosedSurface)
{
    CMeshIOData o = oGridCube(8);
    const uint32_t n = uint32_t(o.aTriangles.size());
    TestSupport::CLogCapture oLog;
    ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, 0.01f, false, 0.5f));
    const uint32_t nDeleted = nDeletedTriangles(o);
    EXPECT_EQ(nDeleted % 2, 0u);
    EXPECT_GT(nDeleted, 0u);
    EXPECT_LE(nDeleted / 2, n / 4);
    EXPECT_TRUE(bClosedManifold(o));
    ExpectReductionLogged(oLog, o);
    // Removed vertices: one per collapse.
    EXPECT_EQ(std::count_if(o.aVertices.begin(), o.aVertices.end(),
                            [](const CMeshIOData::CVertex& v) { return v.nTag == nDeletedTag; }),
              nDeleted / 2);
}

TEST(Decimation, FlatRegionsCollapseFirstOntoTheTwinsStartInHalfEdgeOrder)
{
    // Flat faces but for a bumped top: every flat collapse costs 0, every bumped one more.
    const auto fnBump = [](int i, int j) { return 0.002f * float((i * 7 + j * 3) % 5 + 1); };
    CMeshIOData oBefore = oGridCube(6, fnBump);
    // Triangle 0 from the middle of the x = 0 face.
    std::swap(oBefore.aTriangles[0], oBefore.aTriangles[28]);
    for (uint32_t t = 0; t < oBefore.aTriangles.size(); ++t)
        oBefore.aTriangles[t].nKey = t;
    const uint32_t n = uint32_t(oBefore.aTriangles.size());

    // One collapse: the lowest half-edge, 0 (corner 0 to corner 1 of triangle 0, inside the
    // x = 0 face), removes corner 0 and keeps corner 1 where it is.
    {
        CMeshIOData o = oBefore;
        ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, 1.0f, false, float(n - 2) / float(n)));
        ASSERT_EQ(nDeletedTriangles(o), 2u);
        EXPECT_EQ(o.aTriangles[0].nKey, nDeletedTag);
        const uint32_t nRemoved = oBefore.aTriangles[0].anVertices[0];
        const uint32_t nKept = oBefore.aTriangles[0].anVertices[1];
        EXPECT_EQ(o.aVertices[nRemoved].nTag, nDeletedTag);
        EXPECT_EQ(o.aVertices[nKept].vecPosition, oBefore.aVertices[nKept].vecPosition);
        EXPECT_TRUE(bClosedManifold(o));
    }
    // Forty collapses: all in the flat faces, each onto an existing vertex position; the
    // bumped vertices and the volume stay as they were.
    {
        CMeshIOData o = oBefore;
        ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, 1.0f, false, float(n - 80) / float(n)));
        ASSERT_EQ(nDeletedTriangles(o), 80u);
        for (size_t i = 0; i < o.aVertices.size(); ++i)
        {
            const Vec& vecOld = oBefore.aVertices[i].vecPosition;
            if (vecOld.z > 1.0f)
            {
                EXPECT_NE(o.aVertices[i].nTag, nDeletedTag);
                EXPECT_EQ(o.aVertices[i].vecPosition, vecOld);
            }
            if (o.aVertices[i].nTag == nDeletedTag)
                continue;
            float fNearest = 1.0f;
            for (const CMeshIOData::CVertex& v : oBefore.aVertices)
                fNearest = std::min(fNearest, (v.vecPosition - o.aVertices[i].vecPosition).rLength());
            EXPECT_LT(fNearest, 1e-6f) << "vertex " << i << " left the grid";
        }
        EXPECT_TRUE(bClosedManifold(o));
        EXPECT_NEAR(dVolume(o), dVolume(oBefore), 1e-6);
    }
}

TEST(Decimation, FlatFacesNeverTurnOrSqueezeTriangles)
{
    CMeshIOData o = oGridCube(8);
    ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, 1e-4f, false, 0.0f));
    EXPECT_GT(nDeletedTriangles(o), o.aTriangles.size() / 2);
    EXPECT_TRUE(bClosedManifold(o));
    EXPECT_NEAR(dVolume(o), 1.0, 1e-5);
    // Every live triangle lies in a face of the cube, faces outwards and has area.
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
    {
        if (t.nKey == nDeletedTag)
            continue;
        const Vec a = o.aVertices[t.anVertices[0]].vecPosition, b = o.aVertices[t.anVertices[1]].vecPosition,
                  c = o.aVertices[t.anVertices[2]].vecPosition;
        const Vec vecCross = (b - a).vecCross(c - a);
        const Vec vecCentre = (a + b + c) / 3.0f;
        int nAxis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(vecCross[i]) > std::fabs(vecCross[nAxis]))
                nAxis = i;
        EXPECT_GT(vecCross.rLength(), 1e-6f);
        EXPECT_NEAR(std::fabs(vecCross[nAxis]), vecCross.rLength(), 1e-6f);
        EXPECT_GT(vecCross[nAxis] * (vecCentre[nAxis] - 0.5f), 0.0f);
    }
}

TEST(Decimation, KeepFeaturesLeavesTheEdgesOfACube)
{
    // A maximum error whose square overflows the floats must not let invalid collapses in.
    const struct
    {
        bool bKeep;
        float fMaxError;
    } aCases[] = {{true, 0.05f}, {true, 1e30f}, {false, 0.05f}};
    for (const auto [bKeep, fMaxError] : aCases)
    {
        SCOPED_TRACE(testing::Message()
                     << (bKeep ? "keep features" : "no feature keeping") << ", error " << fMaxError);
        const CMeshIOData oBefore = oGridCube(6);
        CMeshIOData o = oBefore;
        ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, fMaxError, bKeep, 0.0f));
        EXPECT_TRUE(bClosedManifold(o));
        uint32_t nEdgeVerticesChanged = 0;
        for (size_t i = 0; i < o.aVertices.size(); ++i)
        {
            const Vec& v = oBefore.aVertices[i].vecPosition;
            const int nOnBorder = (v.x == 0 || v.x == 1) + (v.y == 0 || v.y == 1) + (v.z == 0 || v.z == 1);
            if (nOnBorder >= 2)
                nEdgeVerticesChanged += o.aVertices[i].nTag == nDeletedTag ||
                                        o.aVertices[i].vecPosition != oBefore.aVertices[i].vecPosition;
        }
        if (bKeep)
        {
            EXPECT_EQ(nEdgeVerticesChanged, 0u);
            EXPECT_NEAR(dVolume(o), 1.0, 1e-6);
            // The face interiors still decimate.
            EXPECT_GE(nDeletedTriangles(o), 50u);
        }
        else
            EXPECT_GT(nEdgeVerticesChanged, 0u);
    }
}

TEST(Decimation, VertexWhereTwoSurfacesTouchStays)
{
    // Two cubes meeting in one corner: every edge is manifold, the shared vertex is not.
    CMeshIOData o = oGridCube(4);
    const CMeshIOData oSecond = oGridCube(4);
    const uint32_t nOffset = uint32_t(o.aVertices.size());
    uint32_t nShared = nDeletedTag, nCorner = nDeletedTag;
    for (uint32_t i = 0; i < oSecond.aVertices.size(); ++i)
    {
        o.aVertices.emplace_back(oSecond.aVertices[i].vecPosition + Vec(1, 1, 1), nOffset + i);
        if (oSecond.aVertices[i].vecPosition == Vec(0, 0, 0))
            nCorner = i;
    }
    for (uint32_t i = 0; i < nOffset; ++i)
        if (o.aVertices[i].vecPosition == Vec(1, 1, 1))
            nShared = i;
    for (const CMeshIOData::CTriangle& t : oSecond.aTriangles)
    {
        uint32_t a[3];
        for (int k = 0; k < 3; ++k)
            a[k] = t.anVertices[k] == nCorner ? nShared : t.anVertices[k] + nOffset;
        o.aTriangles.emplace_back(a[0], a[1], a[2], uint32_t(o.aTriangles.size()));
    }
    ASSERT_TRUE(bClosedManifold(o));

    ASSERT_TRUE(o.bSimplify(nullptr, oUnitVoxel, 10.0f, false, 0.0f));
    EXPECT_GT(nDeletedTriangles(o), 0u);
    EXPECT_TRUE(bClosedManifold(o));
    EXPECT_NE(o.aVertices[nShared].nTag, nDeletedTag);
    EXPECT_EQ(o.aVertices[nShared].vecPosition, Vec(1, 1, 1));
}

namespace
{

class CRecordingProgress : public IYActionProgress
{
public:
    void ActionProgress(float f) override
    {
        afFractions.push_back(f);
        nReports++;
    }
    bool bAbortAction() const override { return nAbortAfter && nReports >= nAbortAfter; }
    void SetProgressText(const QString& str) override { astrTexts << str; }

    std::vector<float> afFractions;
    QStringList astrTexts;
    int nReports = 0;
    int nAbortAfter = 0;
};

} // namespace

TEST(Decimation, ProgressRunsToFourFifthsAndAnAbortKeepsTheCollapsesDone)
{
    const CMeshIOData oBefore = oGridCube(8);
    {
        CMeshIOData o = oBefore;
        CRecordingProgress oProgress;
        ASSERT_TRUE(o.bSimplify(&oProgress, oUnitVoxel, 0.01f, false, 0.0f));
        EXPECT_EQ(oProgress.astrTexts, (QStringList{"Building edge map", "Simplifying mesh"}));
        ASSERT_FALSE(oProgress.afFractions.empty());
        EXPECT_TRUE(std::is_sorted(oProgress.afFractions.begin(), oProgress.afFractions.end()));
        EXPECT_NEAR(oProgress.afFractions.back(), 0.8f, 1e-6f);
    }
    {
        CMeshIOData o = oBefore;
        CRecordingProgress oProgress;
        oProgress.nAbortAfter = 5; // three step ends, then two collapse reports
        CReportListener oListener;
        EXPECT_FALSE(o.bSimplify(&oProgress, oUnitVoxel, 0.01f, false, 0.0f));
        EXPECT_TRUE(oListener.astrMessages.isEmpty());
        EXPECT_GT(nDeletedTriangles(o), 0u);
        EXPECT_LT(nDeletedTriangles(o), oBefore.aTriangles.size() / 2);
        EXPECT_TRUE(bClosedManifold(o));
    }
}

// The triangles' corners and normals after a run, stopped or not: each live triangle's normal
// is the one worked out afresh from its corners, which are live vertices, and the surface is
// closed; a removed triangle keeps the normal it had, which its corners need not give.
TEST(Decimation, TrianglesEndWithTheirOwnNormalsAfterAStopAndAfterAFullRun)
{
    const CMeshIOData oSphere = oRippledSphere(24);
    const struct
    {
        const char* szCase;
        int nAbortAfter;
    } aCases[] = {{"stopped after a few collapse reports", 6}, {"stopped halfway", 53}, {"full run", 0}};
    for (const auto& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szCase);
        CMeshIOData o = oSphere;
        CRecordingProgress oProgress;
        oProgress.nAbortAfter = oCase.nAbortAfter;
        EXPECT_EQ(o.bSimplify(&oProgress, Kv::CVoxelSize(1.0f), 1.0f, false, 0.1f), oCase.nAbortAfter == 0);
        EXPECT_GT(nDeletedTriangles(o), 0u);
        EXPECT_TRUE(bClosedManifold(o));
        size_t nChecked = 0;
        for (const CMeshIOData::CTriangle& t : o.aTriangles)
        {
            if (t.nKey == nDeletedTag)
                continue;
            CMeshIOData::CTriangle oFresh = t;
            oFresh.CalculateNormal(o.aVertices);
            ASSERT_EQ(t.vecNormal, oFresh.vecNormal) << "triangle " << t.nKey;
            ++nChecked;
        }
        EXPECT_EQ(nChecked, o.aTriangles.size() - nDeletedTriangles(o));
    }
}

TEST(Decimation, ClosedBunnyStaysClosedAndManifold)
{
    const auto po = poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    po->ReportReduction();
    ASSERT_TRUE(bClosedManifold(*po));
    const double dVolumeBefore = dVolume(*po);
    EXPECT_NEAR(dVolumeBefore, 755200.0, 1000.0);
    const uint32_t n = uint32_t(po->aTriangles.size());

    // Ten voxels per millimetre, an error of one voxel (0.1 mm).
    TestSupport::CLogCapture oLog;
    ASSERT_TRUE(po->bSimplify(nullptr, Kv::CVoxelSize(10.0f), 1.0f, true, 0.5f));
    const uint32_t nDeleted = nDeletedTriangles(*po);
    EXPECT_LE(nDeleted / 2, n / 4);
    EXPECT_GT(nDeleted, n / 4);
    EXPECT_TRUE(bClosedManifold(*po));
    ExpectReductionLogged(oLog, *po);
    EXPECT_NEAR(dVolume(*po), dVolumeBefore, 0.005 * dVolumeBefore);
}
