// The meshers behind one entry: the engine's dual contouring and OpenVDB's uniform, adaptive
// and decimated meshes of one sphere, each closed and enclosing the sphere's volume (closed
// form), with OpenVDB's quads kept whole or split into exactly the triangles the export writes.

#include "Contouring/Meshers.h"

#include "ContourChecks.h"
#include "DensityField/DensityField.h"
#include "RampSphere.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace ContourChecks;

using ContourFixtures::poRampSphere;

TEST(Meshers, EveryMesherGivesAClosedMeshOfTheSphere)
{
    const double dRadius = 12.0;
    const auto poField = poRampSphere(dRadius);
    const double e = poField->oVoxelSize().m_fVoxelSize;
    const double dSphere = 4.0 / 3.0 * std::numbers::pi * std::pow(dRadius * e, 3);
    struct SCase
    {
        const char* szName;
        Kv::SMeshing oMeshing;
        double dTolerance; // of the volume, in voxel-thick shells of the surface (adaptive
                           // meshes cut inside it with their large faces)
    };
    Kv::SMeshing oEngine, oUniform, oAdaptive, oDecimated;
    oEngine.eMesher = Kv::EMesher::Engine;
    oAdaptive.eMesher = Kv::EMesher::VDBAdaptive;
    oAdaptive.dAdaptivity = 0.5;
    oDecimated.bDecimate = true;
    oDecimated.fKeepRatio = 0.3f;
    const SCase aCases[] = {{"engine", oEngine, 0.05},
                            {"uniform", oUniform, 0.05},
                            {"adaptive", oAdaptive, 1.5},
                            {"decimated", oDecimated, 0.15}};
    size_t nUniform = 0;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        Kv::CFieldMesh oMesh;
        ASSERT_TRUE(Kv::bMeshField(poField, c.oMeshing, nullptr, oMesh)) << strYLastError(true).toStdString();
        const auto& [aVertices, aTriangles] = oMesh;
        ASSERT_FALSE(aTriangles.empty());
        EXPECT_TRUE(oMesh.aQuads().empty());
        EXPECT_EQ(oMesh.oView().nLiveTriangleCount(), aTriangles.size());
        EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
        EXPECT_NEAR(dVolume(aVertices, aTriangles), dSphere, c.dTolerance * dArea(aVertices, aTriangles) * e);
        if (c.oMeshing.eMesher == Kv::EMesher::VDBUniform && !c.oMeshing.bDecimate)
            nUniform = aTriangles.size();
        // The adaptive and decimated meshes come after the uniform one and are coarser.
        if (c.oMeshing.eMesher == Kv::EMesher::VDBAdaptive || c.oMeshing.bDecimate)
        {
            EXPECT_LT(aTriangles.size(), nUniform);
        }
    }
    ASSERT_GT(nUniform, 0u);

    // Quads kept whole are the quads the split mesh cut in two: same vertices, and the split
    // mesh's triangles are the kept mesh's triangles followed by two per quad.
    Kv::SMeshing oKeep;
    oKeep.bKeepQuads = true;
    Kv::CFieldMesh oKept;
    ASSERT_TRUE(Kv::bMeshField(poField, oKeep, nullptr, oKept));
    ASSERT_FALSE(oKept.aQuads().empty());
    EXPECT_EQ(oKept.aTriangles().size() + 2 * oKept.aQuads().size(), nUniform);
    Kv::CFieldMesh oSplit;
    ASSERT_TRUE(Kv::bMeshField(poField, oUniform, nullptr, oSplit));
    EXPECT_EQ(oSplit.aVertices(), oKept.aVertices());
    for (size_t t = 0; t < oKept.aTriangles().size(); ++t)
        ASSERT_EQ(oSplit.aTriangles()[t], oKept.aTriangles()[t]);
    for (size_t q = 0; q < oKept.aQuads().size(); ++q)
    {
        const std::array<uint32_t, 4>& a = oKept.aQuads()[q];
        const std::array<uint32_t, 3>& t0 = oSplit.aTriangles()[oKept.aTriangles().size() + 2 * q];
        const std::array<uint32_t, 3>& t1 = oSplit.aTriangles()[oKept.aTriangles().size() + 2 * q + 1];
        // Both halves use corners of the quad only, and together all four.
        std::set<uint32_t> aCorners(t0.begin(), t0.end());
        aCorners.insert(t1.begin(), t1.end());
        EXPECT_EQ(aCorners, std::set<uint32_t>(a.begin(), a.end()));
    }
}

TEST(Meshers, RefusalsAndAborts)
{
    Kv::CFieldMesh oMesh;
    YClearThreadError();
    EXPECT_FALSE(Kv::bMeshField(nullptr, {}, nullptr, oMesh));
    EXPECT_EQ(strYLastError(true), "No density field to mesh");

    YDummyProgress oAbort;
    oAbort.SetAbort(true);
    for (Kv::EMesher e : {Kv::EMesher::Engine, Kv::EMesher::VDBUniform})
    {
        Kv::SMeshing o;
        o.eMesher = e;
        EXPECT_FALSE(Kv::bMeshField(poRampSphere(6.0), o, &oAbort, oMesh));
    }
    YClearThreadError();
}

} // namespace
