// Edge-collapse decimation gives one output whatever the number of threads: the large rounds
// collapse in regions side by side on the pool, and the regions follow the mesh alone. Every
// vertex (tag and position bits) and every triangle (key, corners and normal bits) of the
// closed bunny and of a bumped grid sphere (also with degenerate triangles), with and without
// feature keeping, to a half, a tenth and with no target, is the same on the whole pool, inside
// one pool task (every round on one thread) and in a second run; where the keep ratio decides,
// exactly the target's count of triangles is left.

#include "Concurrency/ThreadPool.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using Kv::CMeshIOData;

namespace
{

uint64_t nMeshDigest(const CMeshIOData& o)
{
    MeshTest::CDigest oDigest;
    for (const CMeshIOData::CVertex& v : o.aVertices)
    {
        oDigest.Add(v.nTag);
        if (v.nTag != CMeshIOData::nDeletedTag)
            oDigest.Add(v.vecPosition);
    }
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
    {
        oDigest.Add(t.nKey);
        if (t.nKey == CMeshIOData::nDeletedTag)
            continue;
        oDigest.Add(t.anVertices);
        oDigest.Add(t.vecNormal);
    }
    return oDigest.nValue;
}

struct SOutputCase
{
    const char* szCase;
    float fMaxError;
    bool bKeepFeatures;
    float fKeepRatio;
    // The count the keep ratio leaves; 0 where the bounds decide.
    uint32_t nLiveTriangles;
};

void ExpectSameOutputs(const CMeshIOData& oSource, const Kv::CVoxelSize& oVoxel, const SOutputCase* pCases,
                       size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i)
    {
        const SOutputCase& oCase = pCases[i];
        SCOPED_TRACE(oCase.szCase);
        uint64_t anDigests[3] = {};
        uint32_t anLive[3] = {};
        for (int nRun = 0; nRun < 3; ++nRun)
        {
            CMeshIOData o = oSource;
            bool bDone = false;
            const auto fnRun = [&]
            { bDone = o.bSimplify(nullptr, oVoxel, oCase.fMaxError, oCase.bKeepFeatures, oCase.fKeepRatio); };
            if (nRun == 1)
            {
                YThreadPool::poGlobal()->AddWork(fnRun);
                YThreadPool::poGlobal()->WaitForWork(false);
            }
            else
                fnRun();
            ASSERT_TRUE(bDone);
            anLive[nRun] = uint32_t(std::count_if(o.aTriangles.begin(), o.aTriangles.end(),
                                                  [](const CMeshIOData::CTriangle& t)
                                                  { return t.nKey != CMeshIOData::nDeletedTag; }));
            anDigests[nRun] = nMeshDigest(o);
        }
        if (oCase.nLiveTriangles != 0)
        {
            EXPECT_EQ(anLive[0], oCase.nLiveTriangles);
        }
        EXPECT_EQ(anLive[1], anLive[0]);
        EXPECT_EQ(anLive[2], anLive[0]);
        EXPECT_EQ(anDigests[1], anDigests[0]) << "inside one pool task";
        EXPECT_EQ(anDigests[2], anDigests[0]) << "a second run";
    }
}

// A decimation whose output is pinned by digest: today's, recorded so that work meant to
// leave the collapses alone shows where it did not.
struct SRecordedCase
{
    const char* szCase;
    const CMeshIOData* poSource;
    const Kv::CVoxelSize* poVoxel;
    // 0: 1 % of the longest side.
    float fMaxError;
    bool bKeepFeatures;
    float fKeepRatio;
    uint64_t nDigest;
};

void ExpectRecordedDigests(const SRecordedCase* pCases, size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i)
    {
        const SRecordedCase& oCase = pCases[i];
        SCOPED_TRACE(oCase.szCase);
        CMeshIOData o = *oCase.poSource;
        const float fMaxError =
            oCase.fMaxError > 0.0f ? oCase.fMaxError : MeshTest::fOnePercentOfLongestSide(o, *oCase.poVoxel);
        ASSERT_TRUE(o.bSimplify(nullptr, *oCase.poVoxel, fMaxError, oCase.bKeepFeatures, oCase.fKeepRatio));
        EXPECT_EQ(nMeshDigest(o), oCase.nDigest) << std::hex << "0x" << nMeshDigest(o);
    }
}

// Degenerate input: some vertices moved onto a neighbour and some triangles squashed onto a
// line, so that zero-area triangles (no quadric, no normal) lie among the live ones.
CMeshIOData oSphereWithDegenerateTriangles()
{
    CMeshIOData oSphere = MeshTest::oRippledSphere(16);
    for (size_t t = 0; t < oSphere.aTriangles.size(); t += 37)
    {
        const uint32_t* pn = oSphere.aTriangles[t].anVertices;
        if (t % 2)
            oSphere.aVertices[pn[0]].vecPosition = oSphere.aVertices[pn[1]].vecPosition;
        else
            oSphere.aVertices[pn[2]].vecPosition =
                (oSphere.aVertices[pn[0]].vecPosition + oSphere.aVertices[pn[1]].vecPosition) * 0.5f;
    }
    return oSphere;
}

// A sphere of latitude rings and meridians: each pole is the corner of one triangle per
// meridian, so that the fans around the poles (and the rings a collapse there reads) are
// many times the usual handful.
CMeshIOData oSphereWithWideFans(uint32_t nMeridians, uint32_t nRings)
{
    CMeshIOData o;
    const float fPi = 3.14159265f;
    o.aVertices.emplace_back(TY3Vector<float>(0.0f, 0.0f, 10.0f), 0u);
    for (uint32_t r = 1; r < nRings; ++r)
        for (uint32_t m = 0; m < nMeridians; ++m)
        {
            const float fPolar = fPi * float(r) / float(nRings), fAzimuth = 2.0f * fPi * float(m) / float(nMeridians);
            // A slight ripple along the rings keeps the quadrics from being flat in one direction.
            const float fRadius = 10.0f + 0.2f * std::sin(3.0f * fAzimuth) * std::sin(fPolar);
            o.aVertices.emplace_back(TY3Vector<float>(fRadius * std::sin(fPolar) * std::cos(fAzimuth),
                                                      fRadius * std::sin(fPolar) * std::sin(fAzimuth),
                                                      fRadius * std::cos(fPolar)),
                                     uint32_t(o.aVertices.size()));
        }
    const uint32_t nSouth = uint32_t(o.aVertices.size());
    o.aVertices.emplace_back(TY3Vector<float>(0.0f, 0.0f, -10.0f), nSouth);
    const auto nAt = [&](uint32_t r, uint32_t m) { return 1 + (r - 1) * nMeridians + m % nMeridians; };
    uint32_t nKey = 0;
    for (uint32_t m = 0; m < nMeridians; ++m)
    {
        o.aTriangles.emplace_back(0u, nAt(1, m), nAt(1, m + 1), nKey++);
        for (uint32_t r = 1; r + 1 < nRings; ++r)
        {
            o.aTriangles.emplace_back(nAt(r, m), nAt(r + 1, m), nAt(r + 1, m + 1), nKey++);
            o.aTriangles.emplace_back(nAt(r, m), nAt(r + 1, m + 1), nAt(r, m + 1), nKey++);
        }
        o.aTriangles.emplace_back(nSouth, nAt(nRings - 1, m + 1), nAt(nRings - 1, m), nKey++);
    }
    o.bIndexed = true;
    return o;
}

} // namespace

TEST(DecimationOutput, BunnyOnAnyThreadCount)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    const SOutputCase aCases[] = {
        {"half, features kept", 1.0f, true, 0.5f, 34838},
        {"half, no feature keeping", 1.0f, false, 0.5f, 34838},
        {"no target, no feature keeping", 1.0f, false, 0.0f, 0},
        {"no target, wide error, features kept", 4.0f, true, 0.0f, 0},
    };
    ExpectSameOutputs(*po, Kv::CVoxelSize(10.0f), aCases, std::size(aCases));
}

// The benchmark's settings: an error bound of 1 % of the longest side and a tenth of the
// triangles kept (the half is the case above: the bound does not decide there), without and
// with feature keeping.
TEST(DecimationOutput, BunnyAtTheBenchmarkTargetsOnAnyThreadCount)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    const Kv::CVoxelSize oVoxel(10.0f);
    const float fBound = MeshTest::fOnePercentOfLongestSide(*po, oVoxel);
    const SOutputCase aCases[] = {
        {"a tenth", fBound, false, 0.1f, 6968},
        {"a tenth, features kept", fBound, true, 0.1f, 0},
    };
    ExpectSameOutputs(*po, oVoxel, aCases, std::size(aCases));
}

TEST(DecimationOutput, RippledSphereOnAnyThreadCount)
{
    const CMeshIOData oSphere = MeshTest::oRippledSphere(24);
    const SOutputCase aCases[] = {
        {"tight error", 0.05f, false, 0.0f, 0},
        {"wide error, features kept", 0.3f, true, 0.0f, 0},
        {"a tenth, wide error", 1.0f, false, 0.1f, 692},
    };
    ExpectSameOutputs(oSphere, Kv::CVoxelSize(1.0f), aCases, std::size(aCases));
}

TEST(DecimationOutput, SphereWithDegenerateTrianglesOnAnyThreadCount)
{
    const CMeshIOData oSphere = oSphereWithDegenerateTriangles();
    const SOutputCase aCases[] = {
        {"no target", 0.2f, false, 0.0f, 0},
        {"a tenth, features kept", 1.0f, true, 0.1f, 0},
        {"a tenth", 1.0f, false, 0.1f, 308},
    };
    ExpectSameOutputs(oSphere, Kv::CVoxelSize(1.0f), aCases, std::size(aCases));
}

// Today's output at the benchmark's settings (1 % of the longest side, a half and a tenth
// kept, no feature keeping), pinned by digest: work on the decimator's speed that is meant to
// leave the collapses as they are must leave these alone. A change of the collapse order
// records new digests here, with the distance figures of the quality tests still holding.
TEST(DecimationOutput, BenchmarkCasesAsRecorded)
{
    const auto poBunny = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(poBunny, nullptr);
    const CMeshIOData oKnot = MeshTest::oIndexedKnot();
    // More vertices than 2^17: the set-up's tables and sorts take wider keys.
    const CMeshIOData oLargeKnot = MeshTest::oIndexedKnot(2000, 80);
    const Kv::CVoxelSize oVoxel(10.0f);
    const SRecordedCase aCases[] = {
        {"bunny, a half", poBunny.get(), &oVoxel, 0.0f, false, 0.5f, 0x82158856f24dcc87ull},
        {"bunny, a tenth", poBunny.get(), &oVoxel, 0.0f, false, 0.1f, 0x7db76327e64177e6ull},
        {"knot, a half", &oKnot, &oVoxel, 0.0f, false, 0.5f, 0xa2a1ff3e7b872211ull},
        {"knot, a tenth", &oKnot, &oVoxel, 0.0f, false, 0.1f, 0x5625f7223180a85aull},
        {"large knot, a tenth", &oLargeKnot, &oVoxel, 0.0f, false, 0.1f, 0x2b36d4d1dd193baaull},
    };
    ExpectRecordedDigests(aCases, std::size(aCases));
}

// Today's output where the shapes and the normals of the triangles a collapse would leave
// decide (feature keeping reads the new normals), and on input with zero-area triangles,
// pinned by digest like the benchmark cases above.
TEST(DecimationOutput, FeatureKeepingAndDegenerateCasesAsRecorded)
{
    const auto poBunny = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(poBunny, nullptr);
    const CMeshIOData oRippled = MeshTest::oRippledSphere(24);
    const CMeshIOData oDegenerate = oSphereWithDegenerateTriangles();
    const Kv::CVoxelSize oVoxel(10.0f), oUnitVoxel(1.0f);
    const SRecordedCase aCases[] = {
        {"bunny, a tenth, features kept", poBunny.get(), &oVoxel, 0.0f, true, 0.1f, 0x66fe479810f0dce6ull},
        {"bunny, no target, wide error, features kept", poBunny.get(), &oVoxel, 4.0f, true, 0.0f, 0x4dc6e676349e9188ull},
        {"rippled sphere, wide error, features kept", &oRippled, &oUnitVoxel, 0.3f, true, 0.0f, 0xf106c195b07eea9dull},
        {"degenerate sphere, no target", &oDegenerate, &oUnitVoxel, 0.2f, false, 0.0f, 0x1ff6d7b3ec5e7bb5ull},
        {"degenerate sphere, a tenth, features kept", &oDegenerate, &oUnitVoxel, 1.0f, true, 0.1f, 0xb06a9fa5fd85c472ull},
        {"degenerate sphere, a tenth", &oDegenerate, &oUnitVoxel, 1.0f, false, 0.1f, 0x61a01f50c353560cull},
    };
    ExpectRecordedDigests(aCases, std::size(aCases));
}

// Today's output where fans far wider than usual meet: the poles of a sphere of meridians,
// 48 triangles around each, whose collapses read rings of 48 neighbours and more.
TEST(DecimationOutput, WideFansAsRecorded)
{
    const CMeshIOData oSphere = oSphereWithWideFans(48, 24);
    const Kv::CVoxelSize oUnitVoxel(1.0f);
    const SRecordedCase aCases[] = {
        {"no target", &oSphere, &oUnitVoxel, 0.2f, false, 0.0f, 0x21381215b3d800c8ull},
        {"a tenth", &oSphere, &oUnitVoxel, 1.0f, false, 0.1f, 0x1eb381ecb3f15d02ull},
        {"a half, wide error, features kept", &oSphere, &oUnitVoxel, 2.0f, true, 0.5f, 0x2780dae93b82585bull},
    };
    ExpectRecordedDigests(aCases, std::size(aCases));
}

// Today's output on flat faces, where a collapse's target depends on which end goes (the
// quadrics there have no single minimum) and the collapses of a round often pair the edges at
// their neighbours anew: boxes of 48 x 48 squares a face, one squashed along y, one with a
// face bulged.
TEST(DecimationOutput, FlatFacesAsRecorded)
{
    constexpr int n = 48;
    const auto vecPlain = [](int i, int j, int k)
    { return TY3Vector<float>(float(i), float(j), 0.7f * float(k)); };
    const auto vecSquashed = [](int i, int j, int k)
    { return TY3Vector<float>(float(i), 0.5f * float(j), 0.7f * float(k)); };
    const auto vecBulged = [](int i, int j, int k)
    {
        const float fBulge = k == n ? float(i * (n - i) + j * (n - j)) / (2.5f * float(n)) : 0.0f;
        return TY3Vector<float>(float(i), float(j), 0.7f * float(k) + fBulge);
    };
    const CMeshIOData oBox = MeshTest::oCubeGridSurface(n, vecPlain);
    const CMeshIOData oSquashed = MeshTest::oCubeGridSurface(n, vecSquashed);
    const CMeshIOData oBulged = MeshTest::oCubeGridSurface(n, vecBulged);
    const Kv::CVoxelSize oUnitVoxel(1.0f);
    const SRecordedCase aCases[] = {
        {"box, a half", &oBox, &oUnitVoxel, 0.5f, false, 0.5f, 0x4e00f4705695e9d2ull},
        {"squashed box, no target", &oSquashed, &oUnitVoxel, 0.5f, false, 0.0f, 0xbe8858a457e0863full},
        {"bulged box, a tenth, features kept", &oBulged, &oUnitVoxel, 2.0f, true, 0.1f, 0x3239dc99e117c73dull},
    };
    ExpectRecordedDigests(aCases, std::size(aCases));
}
