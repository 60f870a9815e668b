#include "Transform/AutoOrientation.h"

#include "Mesh/Assembly.h"
#include "Mesh/BinarySTLEncoder.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Transform/OrientationScores.h"

#include "innercore/Mesh/SolidTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using Kv::CAssembly;
using Kv::CSolid;

namespace
{

// A solid ready for the orientation: neighbours, normals, areas, volume and centroid.
std::shared_ptr<CSolid> poPrepared(std::shared_ptr<CSolid> po)
{
    EXPECT_TRUE(po->EnforceManifoldness());
    po->CalculateNormals();
    po->CalculateMassProperties();
    return po;
}

std::shared_ptr<CAssembly> poAssemblyOf(std::shared_ptr<CSolid> poSolid)
{
    auto po = std::make_shared<CAssembly>();
    po->AddSolid(poPrepared(std::move(poSolid)));
    return po;
}

std::shared_ptr<CAssembly> poBox(float x, float y, float z)
{
    return poAssemblyOf(
        SolidTest::poQuadSolid(SolidTest::aBoxVertices(0, 0, 0, x, y, z), SolidTest::aBoxQuads(), false));
}

// A cup: the box [0, 10]^3 with the cavity [2, 8]^2 x [2, 10] open at the top; fnMap moves
// every vertex (a proper rotation, so the winding stays outward).
std::shared_ptr<CAssembly> poCup(const std::function<TY3Vector<float>(const TY3Vector<float>&)>& fnMap)
{
    std::vector<TY3Vector<float>> aP;
    auto fnAdd = [&](float x, float y, float z)
    {
        aP.emplace_back(x, y, z);
        return uint32_t(aP.size() - 1);
    };
    // Outer corners o[x][y][z], inner corners i[x][y] at z 2 and 10.
    uint32_t o[2][2][2], i[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
        {
            for (int c = 0; c < 2; ++c)
                o[a][b][c] = fnAdd(a * 10.0f, b * 10.0f, c * 10.0f);
            for (int c = 0; c < 2; ++c)
                i[a][b][c] = fnAdd(2 + a * 6.0f, 2 + b * 6.0f, c ? 10.0f : 2.0f);
        }
    std::vector<std::array<uint32_t, 4>> aQ = {
        // outer: bottom (down), sides
        {o[0][0][0], o[0][1][0], o[1][1][0], o[1][0][0]},
        {o[0][0][0], o[1][0][0], o[1][0][1], o[0][0][1]},
        {o[1][0][0], o[1][1][0], o[1][1][1], o[1][0][1]},
        {o[1][1][0], o[0][1][0], o[0][1][1], o[1][1][1]},
        {o[0][1][0], o[0][0][0], o[0][0][1], o[0][1][1]},
        // rim at z 10 (up), between outer and inner squares
        {o[0][0][1], o[1][0][1], i[1][0][1], i[0][0][1]},
        {o[1][0][1], o[1][1][1], i[1][1][1], i[1][0][1]},
        {o[1][1][1], o[0][1][1], i[0][1][1], i[1][1][1]},
        {o[0][1][1], o[0][0][1], i[0][0][1], i[0][1][1]},
        // inner walls facing into the cavity, inner bottom facing up
        {i[0][0][0], i[0][0][1], i[1][0][1], i[1][0][0]},
        {i[1][0][0], i[1][0][1], i[1][1][1], i[1][1][0]},
        {i[1][1][0], i[1][1][1], i[0][1][1], i[0][1][0]},
        {i[0][1][0], i[0][1][1], i[0][0][1], i[0][0][0]},
        {i[0][0][0], i[1][0][0], i[1][1][0], i[0][1][0]},
    };
    std::vector<float> aV;
    for (const TY3Vector<float>& p : aP)
    {
        const TY3Vector<float> q = fnMap(p);
        aV.insert(aV.end(), {q.x, q.y, q.z});
    }
    return poAssemblyOf(SolidTest::poQuadSolid(aV, aQ, false));
}

// The bunny in millimetres (the file is in metres), imported as a project opens a file.
std::shared_ptr<CAssembly> poBunny()
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl"));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    QTemporaryDir oDir;
    if (!poMesh || !oDir.isValid())
        return nullptr;
    const QString strPath = oDir.filePath(QStringLiteral("bunny-mm.stl"));
    if (!Kv::bWriteBinarySTL(strPath, uint32_t(poMesh->aTriangles.size()),
                             [&](uint32_t t, TY3Vector<float>* pvec)
                             {
                                 for (int k = 0; k < 3; ++k)
                                     pvec[k] =
                                         poMesh->aVertices[poMesh->aTriangles[t].anVertices[k]].vecPosition *
                                         1000.0f;
                             }))
        return nullptr;
    return CAssembly::poLoadFromFile(strPath, nullptr, CAssembly::eOpenMeshStrict,
                                     CAssembly::eNonManifoldReject, CAssembly::eCavityFill, false);
}

TY3Vector<float> vecComputed(CAssembly& o, int h)
{
    Kv::ComputeAutoOrientation(&o, unsigned(h));
    EXPECT_TRUE(o.bAlignmentComputed(h)) << h;
    return o.vecAlignmentRotation(h);
}

} // namespace

TEST(AutoOrientation, NoneAndCenterTurnNothingAndComputeNoNormals)
{
    for (const int h : {0, 1})
    {
        auto poSolid =
            SolidTest::poQuadSolid(SolidTest::aBoxVertices(0, 0, 0, 1, 2, 3), SolidTest::aBoxQuads(), false);
        CAssembly o;
        o.AddSolid(poSolid);
        Kv::ComputeAutoOrientation(&o, unsigned(h));
        EXPECT_TRUE(o.bAlignmentComputed(h));
        EXPECT_EQ(TY3Vector<float>(0, 0, 0), o.vecAlignmentRotation(h));
        EXPECT_EQ(0u, poSolid->aTriangleInfos[0].nFlags & CSolid::STriangleInfo::nNormalValid);
    }
    CAssembly oEmpty;
    Kv::ComputeAutoOrientation(&oEmpty, 6);
    EXPECT_FALSE(oEmpty.bAlignmentComputed(6)) << "no solid: left for later";
}

// A box lying on a face rests flat under stability and plane-or-min-Z: no turn, status 2.
TEST(AutoOrientation, BoxRestsFlat)
{
    for (const int h : {Kv::eAlignStability, Kv::eAlignPlaneOrMinZ})
    {
        auto po = poBox(10, 20, 5);
        EXPECT_EQ(TY3Vector<float>(0, 0, 0), vecComputed(*po, h));
        EXPECT_EQ(2, po->iRestingState(h));
    }
}

// A finely tessellated sphere rests flat in no orientation: status 1 under stability; under
// plane-or-min-Z the lowest orientation, status 0.
TEST(AutoOrientation, SphereRestsFlatNowhere)
{
    auto po = poAssemblyOf(SolidTest::poSphere(0, 0, 0, 10, 48, 96));
    vecComputed(*po, Kv::eAlignStability);
    EXPECT_EQ(1, po->iRestingState(Kv::eAlignStability));
    const TY3Vector<float> v = vecComputed(*po, Kv::eAlignPlaneOrMinZ);
    EXPECT_EQ(0, po->iRestingState(Kv::eAlignPlaneOrMinZ));
    EXPECT_EQ(0, v.z);
    auto poMin = poAssemblyOf(SolidTest::poSphere(0, 0, 0, 10, 48, 96));
    EXPECT_EQ(vecComputed(*poMin, Kv::eAlignMinZ), v);
}

// Min-Z makes a bar as low as its shortest extent, max-Z stands it on a corner, as tall as
// it gets.
TEST(AutoOrientation, BarHeights)
{
    struct SCase
    {
        int h;
        float x, y, z;
        float fHeight;
    };
    // The tallest a box can stand is along its space diagonal.
    const float fDiagonal = std::sqrt(40.0f * 40 + 6 * 6 + 3 * 3);
    for (const SCase& c :
         {SCase{Kv::eAlignMinZ, 3, 6, 40, 3}, SCase{Kv::eAlignMinZ, 40, 3, 6, 3},
          SCase{Kv::eAlignMaxZ, 40, 6, 3, fDiagonal}, SCase{Kv::eAlignMaxZ, 6, 40, 3, fDiagonal}})
    {
        auto po = poBox(c.x, c.y, c.z);
        const TY3Vector<float> v = vecComputed(*po, c.h);
        EXPECT_EQ(0, v.z);
        EXPECT_NEAR(c.fHeight, Kv::fHeightScore(*po, v.x, v.y), 1e-3f) << c.x << " " << c.y << " " << c.z;
    }
}

// A cup opening along -Z is turned over (rx 180); one opening along +X is turned by ry -90;
// either way its opening then faces up.
TEST(AutoOrientation, CupOpeningUp)
{
    auto poDown = poCup([](const TY3Vector<float>& p) { return TY3Vector<float>(p.x, -p.y, -p.z); });
    auto poSide = poCup([](const TY3Vector<float>& p) { return TY3Vector<float>(p.z, p.y, -p.x); });
    TestSupport::CLogCapture oLog;
    for (const int h : {Kv::eAlignConcaveUp, Kv::eAlignConcaveUpMaxZ})
    {
        const TY3Vector<float> vDown = vecComputed(*poDown, h);
        EXPECT_NEAR(180, std::fabs(vDown.x), 1e-3f);
        EXPECT_NEAR(0, vDown.y, 1e-3f);
        const TY3Vector<float> vSide = vecComputed(*poSide, h);
        EXPECT_NEAR(0, vSide.x, 1e-3f);
        EXPECT_NEAR(-90, vSide.y, 1e-3f);
        // The opening direction turned by the result points up.
        const TY3Vector<float> u = Kv::vecTurned(TY3Vector<float>(1, 0, 0), vSide.x, vSide.y);
        EXPECT_NEAR(1, u.z, 1e-5f);
    }
    const auto aTexts = oLog.aTexts("ConcaveUp");
    ASSERT_EQ(4u, aTexts.size());
    for (const std::string& s : aTexts)
        EXPECT_NE(std::string::npos, s.find("is sufficient, using concave-up orientation")) << s;
}

// A convex solid has no concave crease: confidence 0.000 in the log, and the result of
// min-Z (max-Z for the max-Z variant).
TEST(AutoOrientation, ConvexFallsBackToHeight)
{
    TestSupport::CLogCapture oLog;
    auto po = poBox(3, 6, 40);
    EXPECT_EQ(vecComputed(*po, Kv::eAlignMinZ), vecComputed(*po, Kv::eAlignConcaveUp));
    EXPECT_EQ(vecComputed(*po, Kv::eAlignMaxZ), vecComputed(*po, Kv::eAlignConcaveUpMaxZ));
    const auto aTexts = oLog.aTexts("ConcaveUp");
    ASSERT_EQ(2u, aTexts.size());
    for (const std::string& s : aTexts)
        EXPECT_EQ("Confidence of 0.000 is insufficient, reverting to min-Z / low center of mass", s);
}

TEST(AutoOrientation, HalfTurnForTheCenterOfMass)
{
    struct SCase
    {
        float fIn, fOut;
    };
    for (const SCase& c : {SCase{350, 170}, SCase{-10, 170}, SCase{0, 180}, SCase{-200, -20}, SCase{180, 0}})
        EXPECT_EQ(c.fOut, Kv::fHalfTurnAboutY(c.fIn)) << c.fIn;
}

// Copies keep computed entries and do not compute them again, even when their solids
// change afterwards.
TEST(AutoOrientation, CopiesKeepComputedEntries)
{
    auto po = poBox(3, 6, 40);
    const TY3Vector<float> v = vecComputed(*po, Kv::eAlignMinZ);
    CAssembly oCopy(*po);
    EXPECT_TRUE(oCopy.bAlignmentComputed(Kv::eAlignMinZ));
    for (float& f : oCopy.apoSolids().front()->aVertices)
        f *= 0.01f;
    EXPECT_EQ(v, oCopy.vecAlignmentRotation(Kv::eAlignMinZ));
}

// Two threads asking for one entry get the finished rotation, never the placeholder.
TEST(AutoOrientation, ConcurrentRequestsSeeTheFinishedRotation)
{
    auto po = poBox(3, 6, 40);
    TY3Vector<float> a[2];
    std::thread t0([&] { a[0] = po->vecAlignmentRotation(Kv::eAlignMinZ); });
    std::thread t1([&] { a[1] = po->vecAlignmentRotation(Kv::eAlignMinZ); });
    t0.join();
    t1.join();
    EXPECT_EQ(a[0], a[1]);
    EXPECT_NE(0, a[0].y); // a quarter turn about Y lays the bar down
    EXPECT_NEAR(3, Kv::fHeightScore(*po, a[0].x, a[0].y), 1e-3f);
}

// The bunny against a brute-force search over every 10 degrees: the climb is as good or better.
TEST(AutoOrientation, BunnyAgainstBruteForce)
{
    auto po = poBunny();
    ASSERT_TRUE(po);
    po->CalculateNormals();
    const Kv::TAssemblyList aList{po.get()};
    float fBestHeight = 1e30f, fBestOverhang = 1e30f;
    double dBestStability = -1e300;
    for (float rx = 0; rx < 360; rx += 10)
        for (float ry = 0; ry < 360; ry += 10)
        {
            const float af[2] = {rx, ry};
            fBestHeight = std::min(fBestHeight, Kv::fHeightScore(*po, rx, ry));
            fBestOverhang = std::min(fBestOverhang, Kv::oOverhangScore(&aList, af).tValue);
            dBestStability = std::max(dBestStability, Kv::oStabilityScore(&aList, af).dStability);
        }
    const TY3Vector<float> vMin = vecComputed(*po, Kv::eAlignMinZ);
    EXPECT_LE(Kv::fHeightScore(*po, vMin.x, vMin.y), fBestHeight * 1.002f);
    const TY3Vector<float> vOver = vecComputed(*po, Kv::eAlignOverhangs);
    const float afOver[2] = {vOver.x, vOver.y};
    EXPECT_LE(Kv::oOverhangScore(&aList, afOver).tValue, fBestOverhang * 1.01f);
    const TY3Vector<float> vStable = vecComputed(*po, Kv::eAlignStability);
    if (po->iRestingState(Kv::eAlignStability) != 2 || vStable != TY3Vector<float>(0, 0, 0))
    {
        const float afStable[2] = {vStable.x, vStable.y};
        EXPECT_GE(Kv::oStabilityScore(&aList, afStable).dStability, dBestStability * 0.99);
    }
    EXPECT_NE(0, po->iRestingState(Kv::eAlignStability));
}
