// Edge-collapse decimation gives exactly the output it gave before its inner loops were
// made faster: every vertex (tag and position bits) and every triangle (key, corners and
// normal bits) of the closed bunny and of a bumped grid sphere (also with degenerate
// triangles), with and without feature keeping, to a half, a tenth and with no target. The
// expected digests were taken from the plain implementation that kept a hash map of
// remembered points and allocated per collapse, and (the tenths of the bunny and the
// degenerate sphere) from the lazy-heap implementation before shared twin evaluations.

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
    uint32_t nLiveTriangles;
    uint64_t nDigest;
};

void ExpectSameOutputs(const CMeshIOData& oSource, const Kv::CVoxelSize& oVoxel, const SOutputCase* pCases,
                       size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i)
    {
        const SOutputCase& oCase = pCases[i];
        SCOPED_TRACE(oCase.szCase);
        CMeshIOData o = oSource;
        ASSERT_TRUE(o.bSimplify(nullptr, oVoxel, oCase.fMaxError, oCase.bKeepFeatures, oCase.fKeepRatio));
        const uint32_t nLive = uint32_t(std::count_if(o.aTriangles.begin(), o.aTriangles.end(),
                                                      [](const CMeshIOData::CTriangle& t)
                                                      { return t.nKey != CMeshIOData::nDeletedTag; }));
        EXPECT_EQ(nLive, oCase.nLiveTriangles);
        EXPECT_EQ(nMeshDigest(o), oCase.nDigest) << std::hex << nMeshDigest(o);
    }
}

} // namespace

TEST(DecimationOutput, BunnyAsBefore)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    const SOutputCase aCases[] = {
        {"half, features kept", 1.0f, true, 0.5f, 34838, 16106674529199827049ull},
        {"half, no feature keeping", 1.0f, false, 0.5f, 34838, 10619675758959984402ull},
        {"no target, no feature keeping", 1.0f, false, 0.0f, 12148, 13292505709084817247ull},
        {"no target, wide error, features kept", 4.0f, true, 0.0f, 10866, 15640880445772663433ull},
    };
    ExpectSameOutputs(*po, Kv::CVoxelSize(10.0f), aCases, std::size(aCases));
}

// The benchmark's settings: an error bound of 1 % of the longest side and a tenth of the
// triangles kept (the half is the case above: the bound does not decide there), without and
// with feature keeping.
TEST(DecimationOutput, BunnyAtTheBenchmarkTargetsAsBefore)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    const Kv::CVoxelSize oVoxel(10.0f);
    const float fBound = MeshTest::fOnePercentOfLongestSide(*po, oVoxel);
    const SOutputCase aCases[] = {
        {"a tenth", fBound, false, 0.1f, 6968, 4996768888288482419ull},
        {"a tenth, features kept", fBound, true, 0.1f, 10106, 4276861306645083978ull},
    };
    ExpectSameOutputs(*po, oVoxel, aCases, std::size(aCases));
}

TEST(DecimationOutput, RippledSphereAsBefore)
{
    const CMeshIOData oSphere = MeshTest::oRippledSphere(24);
    const SOutputCase aCases[] = {
        {"tight error", 0.05f, false, 0.0f, 2494, 12884050527161574990ull},
        {"wide error, features kept", 0.3f, true, 0.0f, 4816, 7091483673788244666ull},
        {"a tenth, wide error", 1.0f, false, 0.1f, 692, 6065711911910267088ull},
    };
    ExpectSameOutputs(oSphere, Kv::CVoxelSize(1.0f), aCases, std::size(aCases));
}

// Degenerate input: some vertices moved onto a neighbour and some triangles squashed onto a
// line, so that zero-area triangles (no quadric, no normal) lie among the live ones.
TEST(DecimationOutput, SphereWithDegenerateTrianglesAsBefore)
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
    const SOutputCase aCases[] = {
        {"no target", 0.2f, false, 0.0f, 398, 8689750378968641191ull},
        {"a tenth, features kept", 1.0f, true, 0.1f, 1752, 4189181666550104592ull},
        {"a tenth", 1.0f, false, 0.1f, 308, 17728080904745711540ull},
    };
    ExpectSameOutputs(oSphere, Kv::CVoxelSize(1.0f), aCases, std::size(aCases));
}
