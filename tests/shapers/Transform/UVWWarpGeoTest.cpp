// The UVW warp of lattices and assemblies onto meshes with texture coordinates: tiles side by
// side and in height, offsets along the normal, the blend to a secondary mesh, the refusals
// and the 32-bit index limits.
#include "Transform/UVWWarpGeo.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include "innercore/Mesh/SolidTestSupport.h"
#include "support/ObjectsCall.h"
#include "support/UVMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kv;
using ObjectsTest::SObjectsCall;

namespace
{

// Nodes at the corners of [0, 1] x [0, 1] x [0, 2] joined by one beam along each edge in z;
// radius 0, so that the box is the corners' own.
std::shared_ptr<CLatticeInstance> poCornerLattice()
{
    auto po = std::make_shared<CLattice>();
    for (float z : {0.0f, 2.0f})
        for (float y : {0.0f, 1.0f})
            for (float x : {0.0f, 1.0f})
                po->AddNode({x, y, z}, 0.0f);
    for (std::size_t n = 0; n < po->m_aNodes.size(); ++n)
        po->m_aNodes[n].nID = int32_t(100 + n);
    for (uint32_t n = 0; n < 4; ++n)
    {
        CLattice::SBeam oBeam;
        oBeam.nStartNode = n;
        oBeam.nEndNode = n + 4;
        po->m_aBeams.push_back(oBeam);
    }
    return std::make_shared<CLatticeInstance>(po);
}

struct SWarp
{
    SObjectsCall o;
    std::shared_ptr<IFilter> poShaper =
        std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName("UVWWarpGeo"));

    SWarp(std::shared_ptr<CGeometryInstance> poInput, std::shared_ptr<CAssemblyInstance> poMesh)
    {
        o.Store("input", std::make_shared<CGeometryOperand>(std::move(poInput)))
            .Store("mesh", std::make_shared<CGeometryOperand>(std::move(poMesh)))
            .Arg("geoInput", "input")
            .Arg("asmMappingMesh", "mesh")
            .Arg("vecUVWRepeat", "vector(1,1,1)")
            .Arg("vecUVWOffset", "vector(0,0,0)")
            .Arg("opReference", "")
            .Arg("asmSecondaryMesh", "");
    }
    bool bRun() { return poShaper->bProduceResult(o.oArguments, &o.oRecipe, nullptr); }
    std::vector<CLattice::SNode> aNodes() const
    {
        auto po = o.poOut(0) ? std::dynamic_pointer_cast<CLatticeInstance>(o.poOut(0)->m_apoItems.at(0)) : nullptr;
        return po ? po->poLattice()->m_aNodes : std::vector<CLattice::SNode>();
    }
};

void ExpectNode(const CLattice::SNode& o, float x, float y, float z)
{
    EXPECT_NEAR(o.vecPosition.x, x, 1e-4f);
    EXPECT_NEAR(o.vecPosition.y, y, 1e-4f);
    EXPECT_NEAR(o.vecPosition.z, z, 1e-4f);
}

} // namespace

TEST(UVWWarpGeo, TilesOffsetsAndTheSecondaryMesh)
{
    // A 40 x 20 plate at z = 0: u runs along x, v along y.
    SWarp w(poCornerLattice(), TestSupport::poUVPlate(40, 20));

    // Repeat (2, 1, 1): two copies side by side, each over half of the UV square; nodes keep
    // their data, beams are renumbered per tile.
    w.o.Arg("vecUVWRepeat", "vector(2,1,1)");
    ASSERT_TRUE(w.bRun());
    std::vector<CLattice::SNode> a = w.aNodes();
    ASSERT_EQ(a.size(), 16u);
    ExpectNode(a[1], 20, 0, 0);  // tile 0, x = 1: u = 0.5
    ExpectNode(a[8], 20, 0, 0);  // tile 1, x = 0: u = 0.5
    ExpectNode(a[15], 40, 20, 2); // tile 1, top corner: w = 2 along the normal
    EXPECT_EQ(a[15].nID, 107);
    {
        auto po = std::dynamic_pointer_cast<CLatticeInstance>(w.o.poOut(0)->m_apoItems[0]);
        ASSERT_EQ(po->poLattice()->m_aBeams.size(), 8u);
        EXPECT_EQ(po->poLattice()->m_aBeams[4].nStartNode, 8u);
        EXPECT_EQ(po->poLattice()->m_aBeams[4].nEndNode, 12u);
    }

    // 1.5 in u: two tiles; the second reaches u = 4/3 and lands on the nearest UV triangles.
    w.o.Arg("vecUVWRepeat", "vector(1.5,1,1)");
    ASSERT_TRUE(w.bRun());
    a = w.aNodes();
    ASSERT_EQ(a.size(), 16u);
    ExpectNode(a[1], 40 * 2.0f / 3, 0, 0);
    ExpectNode(a[8], 40 * 2.0f / 3, 0, 0);
    ExpectNode(a[9], 40, 0, 0);

    // An offset of 1 in w lifts everything one unit further along the normal.
    w.o.Arg("vecUVWRepeat", "vector(1,1,1)").Arg("vecUVWOffset", "vector(0,0,1)");
    ASSERT_TRUE(w.bRun());
    a = w.aNodes();
    ASSERT_EQ(a.size(), 8u);
    ExpectNode(a[0], 0, 0, 1);
    ExpectNode(a[7], 40, 20, 3);

    // With a secondary mesh at z = 5, w blends: the bottom of the box lands on the mapping
    // mesh, the top on the secondary one.
    w.o.Store("upper", std::make_shared<CGeometryOperand>(TestSupport::poUVPlate(40, 20, 5)))
        .Arg("vecUVWOffset", "vector(0,0,0)")
        .Arg("asmSecondaryMesh", "upper");
    ASSERT_TRUE(w.bRun());
    a = w.aNodes();
    ExpectNode(a[0], 0, 0, 0);
    ExpectNode(a[7], 40, 20, 5);
    // The same shaper object without it maps onto the mapping mesh alone again.
    w.o.Arg("asmSecondaryMesh", "");
    ASSERT_TRUE(w.bRun());
    ExpectNode(w.aNodes()[7], 40, 20, 2);

    // The default repeat (0, 0, 0) makes no tile: an empty lattice.
    w.o.Arg("vecUVWRepeat", "vector(0,0,0)");
    ASSERT_TRUE(w.bRun());
    EXPECT_TRUE(w.aNodes().empty());
    EXPECT_TRUE(w.o.poOut(0));

    // A reference box twice as wide halves the u range (its own flat height leaves w a length).
    w.o.Store("wide", std::make_shared<CGeometryOperand>(TestSupport::poUVPlate(2, 1, 0, 1)))
        .Arg("vecUVWRepeat", "vector(1,1,1)")
        .Arg("opReference", "wide");
    ASSERT_TRUE(w.bRun());
    ExpectNode(w.aNodes()[7], 20, 20, 2);
}

TEST(UVWWarpGeo, AssembliesAreBentOntoACylinder)
{
    // A box 1 x 1 x 0.5 on a cylinder of radius 10: its vertices land on the surface, lifted
    // by their height.
    auto poBox = SolidTest::poQuadSolid(SolidTest::aBoxVertices(0, 0, 0, 1, 1, 0.5f), SolidTest::aBoxQuads(), false);
    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->AddSolid(poBox);
    SWarp w(std::make_shared<CAssemblyInstance>(poAssembly), TestSupport::poUVCylinder(10, 30, 128, 2));
    w.o.Arg("vecUVWRepeat", "vector(2,1,1)");
    ASSERT_TRUE(w.bRun());
    auto po = std::dynamic_pointer_cast<CAssemblyInstance>(w.o.poOut(0)->m_apoItems.at(0));
    ASSERT_TRUE(po);
    ASSERT_EQ(po->poAssembly()->nSolidCount(), 2u);
    const double dChord = 10 * (1 - std::cos(3.14159265358979 / 128)) + 1e-3;
    for (const auto& poSolid : po->poAssembly()->apoSolids())
        for (uint32_t v = 0; v < poSolid->nVertexCount(); ++v)
        {
            const TY3Vector<float> p = poSolid->vecVertex(v);
            const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
            EXPECT_TRUE(std::fabs(r - 10) < dChord || std::fabs(r - 10.5) < dChord) << r;
            EXPECT_TRUE(std::fabs(p.z) < 1e-3 || std::fabs(p.z - 30) < 1e-3) << p.z;
        }
}

TEST(UVWWarpGeo, Refusals)
{
    struct SCase
    {
        const char* szName;
        const char* szReference;
        bool bMeshWithoutUV;
        const char* szError;
    };
    for (const SCase& c :
         {SCase{"no UVs", "", true, "UVWWarpGeo: There's no valid source of UV coordinates, can't continue."},
          SCase{"unknown reference", "ghost", false, "UVWWarpGeo: Reference object ghost not found."},
          SCase{"map reference", "map", false, "UVWWarpGeo: Object map can't be used as UV scaling reference."}})
    {
        auto poMesh = TestSupport::poUVPlate(1, 1);
        if (c.bMeshWithoutUV)
            poMesh->poAssembly()->apoSolids().front()->aTriangleUVs.clear();
        SWarp w(poCornerLattice(), poMesh);
        auto poMap = std::make_shared<CMapOperand>();
        poMap->m_apoItems.push_back(std::make_shared<CUVMap>());
        w.o.Store("map", poMap).Arg("opReference", c.szReference);
        EXPECT_FALSE(w.bRun()) << c.szName;
        EXPECT_EQ(strYLastError(true), c.szError) << c.szName;
    }
}

TEST(UVWWarpGeo, IndicesStayWithin32Bits)
{
    // 2^30 nodes (and beams) by arithmetic: four tiles in height reach 2^32, three do not.
    const uint64_t n = uint64_t(1) << 30;
    EXPECT_FALSE(CUVWWarpGeo::bFitsIn32Bits(n, CUVWWarpGeo::oTiles({1, 1, 4})));
    EXPECT_TRUE(CUVWWarpGeo::bFitsIn32Bits(n, CUVWWarpGeo::oTiles({1, 1, 3})));
    EXPECT_TRUE(CUVWWarpGeo::bFitsIn32Bits(0xFFFFFFFFull, CUVWWarpGeo::oTiles({1, 1, 1})));
    // Products past 64 bits saturate instead of wrapping round to a small count.
    EXPECT_FALSE(CUVWWarpGeo::bFitsIn32Bits(n, CUVWWarpGeo::oTiles({3e9f, 3e9f, 3e9f})));
    const CUVWWarpGeo::STiles o = CUVWWarpGeo::oTiles({1.5f, 0, -2});
    EXPECT_EQ(o.nx, 2);
    EXPECT_EQ(o.ny, 0);
    EXPECT_EQ(o.nz, 0);
}
