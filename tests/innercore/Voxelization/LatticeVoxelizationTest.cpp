#include "GeometryInstance/InstanceConversion.h"
#include "Voxelization/MeshVoxelization.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Kv::CDensityField;
using Kv::CLattice;
using Kv::CLatticeInstance;
using Kv::CVoxelSize;
using Vec3 = TY3Vector<float>;

namespace
{

// One unit per voxel, so positions and radii are in voxels.
const CVoxelSize s_oVoxel(1.0f);

struct SBeamSpec
{
    Vec3 a, b;
    float rA, rB;
    bool bRoundA = true, bRoundB = true;
};

std::shared_ptr<CLattice> poBeams(const std::vector<SBeamSpec>& aBeams)
{
    auto po = std::make_shared<CLattice>();
    for (const SBeamSpec& o : aBeams)
    {
        const uint32_t n = uint32_t(po->m_aNodes.size());
        CLattice::SNode oA, oB;
        oA.vecPosition = o.a;
        oA.fRadius = o.rA;
        oB.vecPosition = o.b;
        oB.fRadius = o.rB;
        po->m_aNodes.push_back(oA);
        po->m_aNodes.push_back(oB);
        CLattice::SBeam oBeam;
        oBeam.nStartNode = n;
        oBeam.nEndNode = n + 1;
        oBeam.fStartRadius = o.rA;
        oBeam.fEndRadius = o.rB;
        oBeam.bStartRounded = o.bRoundA;
        oBeam.bEndRounded = o.bRoundB;
        po->m_aBeams.push_back(oBeam);
    }
    return po;
}

std::shared_ptr<CLattice> poNodes(const std::vector<std::pair<Vec3, float>>& aNodes)
{
    auto po = std::make_shared<CLattice>();
    for (const auto& [vec, r] : aNodes)
    {
        CLattice::SNode o;
        o.vecPosition = vec;
        o.fRadius = r;
        po->m_aNodes.push_back(o);
    }
    return po;
}

std::shared_ptr<CDensityField> poVoxelize(const std::shared_ptr<CLattice>& poLattice, float fBias = 0,
                                          TYIntegerBox<int>* poWindow = nullptr)
{
    auto poInstance = std::make_shared<CLatticeInstance>(poLattice);
    poInstance->SetBias(fBias);
    return Kv::oVoxelizeLattice(poInstance, s_oVoxel, nullptr, poWindow);
}

unsigned short nAt(const CDensityField& o, int x, int y, int z)
{
    return o.tGetValue({x, y, z});
}

// The field's volume in voxels: the voxels at or above half density.
double dVolume(const CDensityField& o)
{
    const TYIntegerBox<int> oBox = o.oBoundingBox();
    long n = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                n += o.tGetValue({x, y, z}) >= 32768;
    return double(n);
}

// The voxels whose centres lie in a union of round-ended beams, counted one by one.
double dCentresInCapsules(const std::vector<SBeamSpec>& aBeams, const TYIntegerBox<int>& oBox)
{
    long nInside = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
            {
                const Vec3 p(x + 0.5f, y + 0.5f, z + 0.5f);
                for (const SBeamSpec& o : aBeams)
                {
                    const Vec3 d = o.b - o.a;
                    const float t = std::clamp((p - o.a).rDot(d) / d.rLengthSqr(), 0.0f, 1.0f);
                    if ((p - (o.a + d * t)).rLength() <= o.rA)
                    {
                        ++nInside;
                        break;
                    }
                }
            }
    return double(nInside);
}

constexpr double dPiConstant = 3.14159265358979;

} // namespace

TEST(LatticeVoxelization, NodeDensitiesFollowTheRamp)
{
    // A sphere of radius r around the centre of voxel 10: the voxel centre at x = 15.5 lies
    // 5 - r outside it.
    struct SCase
    {
        float fRadius, fBias;
        unsigned short nAt15, nAtCentre;
    } aCases[] = {
        {5.0f, 0, 32768, 65535}, // on the surface: 32767.5 rounded to even
        {3.3f, 1, 19525, 65535}, // 1.7 outside with bias 1
        {3.25f, 1, 0, 65535},    // 1.75 outside with bias 1: beyond the band
        {1.5f, 0, 0, 65535},     // thinner than the band: its centre still stores -sqrt(3)
    };
    for (const SCase& c : aCases)
    {
        auto poField = poVoxelize(poNodes({{{10.5f, 10.5f, 10.5f}, c.fRadius}}), c.fBias);
        ASSERT_TRUE(poField) << c.fRadius;
        EXPECT_EQ(nAt(*poField, 15, 10, 10), c.nAt15) << c.fRadius;
        EXPECT_EQ(nAt(*poField, 10, 10, 10), c.nAtCentre) << c.fRadius;
    }
}

TEST(LatticeVoxelization, OverlappingNodesTakeTheNearerSurface)
{
    const std::pair<Vec3, float> a{{10.2f, 10.5f, 11}, 4}, b{{14.7f, 12, 10.6f}, 3};
    auto poA = poVoxelize(poNodes({a})), poB = poVoxelize(poNodes({b})), poAB = poVoxelize(poNodes({a, b}));
    ASSERT_TRUE(poA && poB && poAB);
    for (int z = 0; z < 22; ++z)
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                ASSERT_EQ(nAt(*poAB, x, y, z), std::max(nAt(*poA, x, y, z), nAt(*poB, x, y, z)))
                    << x << " " << y << " " << z;
}

TEST(LatticeVoxelization, VolumesOfSpheresBeamsAndAUnitCell)
{
    const Vec3 c(20, 20.3f, 19.6f);
    struct SCase
    {
        const char* pszName;
        std::shared_ptr<CLattice> poLattice;
        double dExpected;
    } aCases[] = {
        {"sphere", poNodes({{c, 6}}), 4.0 / 3 * dPiConstant * 216},
        {"capsule", poBeams({{c, c + Vec3(12, 5, -3), 3, 3}}),
         dPiConstant * 9 * std::sqrt(144.0 + 25 + 9) + 4.0 / 3 * dPiConstant * 27},
        {"flat cylinder",
         poBeams({{c + Vec3(0.3f, 0.2f, 0.1f), c + Vec3(0.3f, 4.2f, 16.1f), 5, 5, false, false}}),
         dPiConstant * 25 * std::sqrt(16.0 + 256)},
        {"flat cone", poBeams({{c, c + Vec3(14, 0, 0), 5, 2, false, false}}),
         dPiConstant * 14 / 3 * (25 + 10 + 4)},
        // A cone between two end spheres, its side tangent to both: the two spheres plus the
        // frustum between the tangent circles.
        {"rounded cone", poBeams({{c, c + Vec3(0, 0, 14), 5, 2}}),
         []
         {
             const double L = 14, r0 = 5, r1 = 2, s = (r0 - r1) / L; // sin of the half angle
             const double h0 = r0 * s, h1 = r1 * s, a0 = r0 * std::sqrt(1 - s * s),
                          a1 = r1 * std::sqrt(1 - s * s);
             const double dFrustum = dPiConstant * (L + h1 - h0) / 3 * (a0 * a0 + a0 * a1 + a1 * a1);
             auto dCap = [](double r, double h) { return dPiConstant * h * h * (3 * r - h) / 3; };
             return dFrustum + (4.0 / 3 * dPiConstant * r0 * r0 * r0 - dCap(r0, r0 - h0)) +
                    (4.0 / 3 * dPiConstant * r1 * r1 * r1 - dCap(r1, r1 + h1));
         }()},
    };
    for (const SCase& o : aCases)
    {
        auto poField = poVoxelize(o.poLattice);
        ASSERT_TRUE(poField) << o.pszName;
        EXPECT_NEAR(dVolume(*poField) / o.dExpected, 1.0, 0.03) << o.pszName;
    }

    // A cubic unit cell of edge 14 with beams of radius 2.5: the voxels inside are those whose
    // centres lie in one of the twelve capsules (ties on the surface aside).
    std::vector<SBeamSpec> aEdges;
    const Vec3 o(8.3f, 8.6f, 8.1f);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            if (!((i >> k) & 1))
            {
                const Vec3 a = o + Vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)) * 14;
                Vec3 b = a;
                b[k] += 14;
                aEdges.push_back({a, b, 2.5f, 2.5f});
            }
    ASSERT_EQ(aEdges.size(), 12u);
    auto poField = poVoxelize(poBeams(aEdges));
    ASSERT_TRUE(poField);
    const double dReference = dCentresInCapsules(aEdges, TYIntegerBox<int>({4, 4, 4}, {27, 27, 27}));
    EXPECT_NEAR(dVolume(*poField) / dReference, 1.0, 0.002);
}

TEST(LatticeVoxelization, ThinPartsAreThickenedOrLeftOut)
{
    auto& oEnvironment = YEnvironment::oGlobal();
    oEnvironment.poVariable(QStringLiteral("Warning"), true)->SetValue(QString());

    // Every node below the threshold: the error, no field; 1.35 itself is large enough.
    EXPECT_FALSE(poVoxelize(poNodes({{{5, 5, 5}, 1.3f}, {{9, 5, 5}, 1.3f}})));
    EXPECT_EQ(
        strYLastError(true),
        QStringLiteral("All nodes in this lattice are to small to be voxelized. Radius threshold is 1.35 "
                       "voxels."));
    auto poField = poVoxelize(poNodes({{{5.5f, 5.5f, 5.5f}, 1.35f}, {{12.5f, 5.5f, 5.5f}, 1.3f}}));
    ASSERT_TRUE(poField);
    EXPECT_EQ(nAt(*poField, 5, 5, 5), 65535);
    EXPECT_EQ(nAt(*poField, 12, 5, 5), 0);
    EXPECT_EQ(
        oEnvironment.poFindVariable(QStringLiteral("Warning"))->strValue(),
        QStringLiteral("1 lattice nodes below minimum size threshold of 1.35 voxels. These nodes were not "
                       "voxelized."));

    // Beams: both ends thin leaves the beam out, one thin end becomes a rounded end of 1.35.
    EXPECT_FALSE(poVoxelize(poBeams({{{5, 5, 5}, {15, 5, 5}, 1.0f, 1.2f}})));
    EXPECT_EQ(strYLastError(true),
              QStringLiteral(
                  "All beams in this lattice are to small to be voxelized. Radius threshold 1.35 voxels"));
    poField = poVoxelize(poBeams({{{5.5f, 5.5f, 5.5f}, {15.5f, 5.5f, 5.5f}, 1.0f, 2.0f, false, false},
                                  {{5.5f, 15.5f, 5.5f}, {15.5f, 15.5f, 5.5f}, 1.0f, 1.0f}}));
    ASSERT_TRUE(poField);
    EXPECT_EQ(
        oEnvironment.poFindVariable(QStringLiteral("Warning"))->strValue(),
        QStringLiteral("1 lattice beams below minimum size threshold of 1.35 voxels. These beams were not "
                       "voxelized."));
    // The thin end is now a sphere of 1.35 around its node: behind the former flat end too.
    EXPECT_GT(nAt(*poField, 4, 5, 5), 32768);
    EXPECT_EQ(nAt(*poField, 10, 15, 5), 0);
}

TEST(LatticeVoxelization, CollapsedBeamBecomesASphereAndLeavesItsNeighbours)
{
    // A rounded end of radius 10 holds the whole beam to its end of radius 1 at distance 5:
    // the sphere of radius 10 around the big end. A second beam starts at the small end's node
    // and runs along y; it stays there.
    auto poLattice = poBeams({{{30, 30, 30}, {35, 30, 30}, 10, 2}});
    CLattice::SNode oC;
    oC.vecPosition = {35, 50, 30};
    oC.fRadius = 2;
    poLattice->m_aNodes.push_back(oC);
    poLattice->m_aBeams[0].fEndRadius = 1;
    CLattice::SBeam oSecond;
    oSecond.nStartNode = 1;
    oSecond.nEndNode = 2;
    oSecond.fStartRadius = oSecond.fEndRadius = 2;
    poLattice->m_aBeams.push_back(oSecond);
    auto poField = poVoxelize(poLattice);
    ASSERT_TRUE(poField);
    EXPECT_EQ(nAt(*poField, 22, 30, 29), 65535); // 7.5 from the big end, behind the old beam
    EXPECT_EQ(nAt(*poField, 42, 30, 29), 0);     // 12.5 from the big end
    // On the second beam, 1.6 from its axis at y = 45.5: inside only where the beam stayed.
    EXPECT_GT(nAt(*poField, 36, 45, 30), 32768);
    // The sphere holds the volume of a ball of 10 plus the part of the second beam outside it.
    auto poSphere = poVoxelize(poNodes({{{30, 30, 30}, 10}}));
    ASSERT_TRUE(poSphere);
    EXPECT_NEAR(dVolume(*poSphere) / (4.0 / 3 * dPiConstant * 1000), 1.0, 0.02);
}

TEST(LatticeVoxelization, NegativeBiasKeepsAThickLattice)
{
    // Three voxels inward: a beam of radius 8 becomes one of radius 5, full inside.
    const SBeamSpec o{{20, 20, 20}, {40, 24, 21}, 8, 8};
    auto poField = poVoxelize(poBeams({o}), -3);
    ASSERT_TRUE(poField);
    EXPECT_EQ(nAt(*poField, 30, 22, 20), 65535);
    const double L = (o.b - o.a).rLength();
    EXPECT_NEAR(dVolume(*poField) / (dPiConstant * 25 * L + 4.0 / 3 * dPiConstant * 125), 1.0, 0.03);
}

TEST(LatticeVoxelization, WindowBoxAndFailures)
{
    // A window far away: the data window covers both.
    TYIntegerBox<int> oWindow({600, 10, 10}, {610, 20, 20});
    auto poField = poVoxelize(poNodes({{{5, 5, 5}, 3}}), 0, &oWindow);
    ASSERT_TRUE(poField);
    const TYIntegerBox<int> oData = poField->oDataWindow();
    EXPECT_LE(oData.vecMin.x, 0);
    EXPECT_GE(oData.vecMax.x, 610);

    // No nodes: nothing; a failed layer allocation: the report and no field.
    EXPECT_FALSE(poVoxelize(std::make_shared<CLattice>()));
    auto pfnOld = Kv::pfnSetVoxelizationAllocationGate(
        [](Kv::EVoxelizationAllocation e) { return e != Kv::EVoxelizationAllocation::LayerBuffers; });
    EXPECT_FALSE(poVoxelize(poNodes({{{5, 5, 5}, 3}})));
    EXPECT_EQ(strYLastError(false), QStringLiteral("Voxelization: Out of memory"));
    Kv::pfnSetVoxelizationAllocationGate(pfnOld);

    // Abort before the layers: no field.
    YDummyProgress oAbort;
    oAbort.SetAbort(true);
    auto poInstance = std::make_shared<CLatticeInstance>(poNodes({{{5, 5, 5}, 3}}));
    EXPECT_FALSE(Kv::oVoxelizeLattice(poInstance, s_oVoxel, &oAbort, nullptr));
}

TEST(LatticeVoxelization, LargeBeamWithOutlines)
{
    // A box above 250000 cubic voxels: the rows follow the outline lines; the volume is still
    // that of the capsule.
    const SBeamSpec o{{20, 22, 21}, {72, 70, 74}, 8, 8};
    auto poField = poVoxelize(poBeams({o}));
    ASSERT_TRUE(poField);
    const double L = (o.b - o.a).rLength();
    EXPECT_NEAR(dVolume(*poField) / (dPiConstant * 64 * L + 4.0 / 3 * dPiConstant * 512), 1.0, 0.02);
}
