// One solid into a density field: analytic volumes and surfaces of closed meshes, the
// scanned bunny, the fuzzy road for flagged, self-intersecting and open solids, the
// volume check and the failures.
#include "../Mesh/SolidTestSupport.h"
#include "support/ErrorRecorder.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "DensityField/SurfacePoint.h"
#include "DensityField/TriangleGeometry.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Voxelization/MeshVoxelization.h"
#include "Voxelization/SolidVoxelization.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace SolidTest;

namespace
{

constexpr double dPi = 3.14159265358979323846;

std::shared_ptr<Kv::CSolid> poPrepared(std::shared_ptr<Kv::CSolid> po)
{
    po->CalculateMassProperties();
    return po;
}

std::shared_ptr<Kv::CDensityField> poVoxelizeSolid(const std::shared_ptr<Kv::CSolid>& poSolid,
                                                   float fVoxelsPerUnit, float fBias = 0,
                                                   bool bVolumeCheck = false,
                                                   IYActionProgress* poProgress = nullptr)
{
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(fVoxelsPerUnit);
    oPlace.fBias = fBias;
    oPlace.bVolumeCheck = bVolumeCheck;
    oPlace.strImportedFromFile = QStringLiteral("test");
    return Kv::oVoxelizeSolidPlaced(poSolid, oPlace, poProgress, nullptr, 0);
}

// Volume of the voxels at or above half density, in cubic units.
double dSolidVolume(Kv::CDensityField& oField)
{
    auto po = oField.oCalculateProperties(nullptr);
    return po ? po->dVolume() * 1000.0 : -1;
}

// The half-density crossings along x, interpolated between voxel centres, in units; each
// goes to fnCheck.
template <class F> int nSurfaceCrossings(const Kv::CDensityField& oField, F fnCheck)
{
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const float fS = oField.oVoxelSize().m_fVoxelSize;
    int n = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x + 1 < oBox.vecMax.x; ++x)
            {
                const int a = oField.tGetValueUnsafe({x, y, z}), b = oField.tGetValueUnsafe({x + 1, y, z});
                if ((a >= 0x8000) == (b >= 0x8000))
                    continue;
                const float t = (32767.5f - float(a)) / float(b - a);
                fnCheck(TY3Vector<float>{(float(x) + 0.5f + t) * fS, (float(y) + 0.5f) * fS,
                                         (float(z) + 0.5f) * fS});
                ++n;
            }
    return n;
}

TEST(SolidVoxelization, ClosedMeshesHaveTheirVolumeAndSurface)
{
    struct SCase
    {
        const char* pszName;
        std::shared_ptr<Kv::CSolid> poSolid;
        double dVolume, dArea;
        float fVoxelsPerUnit;
        double (*pfnDistance)(const TY3Vector<float>&); // to the exact surface, in units
    } aCases[] = {
        {"cube", poQuadSolid(aBoxVertices(1, 2, 3, 11, 10, 9), aBoxQuads(), false), 10 * 8 * 6.0,
         2 * (80 + 60 + 48.0), 2.0f,
         [](const TY3Vector<float>& p)
         {
             return std::min({std::fabs(p.x - 1.0), std::fabs(p.x - 11.0), std::fabs(p.y - 2.0),
                              std::fabs(p.y - 10.0), std::fabs(p.z - 3.0), std::fabs(p.z - 9.0)});
         }},
        {"sphere", poSphere(0, 0, 0, 8, 48, 96), 4.0 / 3 * dPi * 512, 4 * dPi * 64, 2.0f,
         [](const TY3Vector<float>& p) { return std::fabs(std::sqrt(p.rDot(p)) - 8.0); }},
        {"torus", poTorus(3, -2, 1, 10, 3, 96, 48), 2 * dPi * dPi * 10 * 9, 4 * dPi * dPi * 10 * 3, 1.5f,
         [](const TY3Vector<float>& p)
         {
             const double r = std::hypot(p.x - 3.0, p.y + 2.0) - 10.0;
             return std::fabs(std::hypot(r, p.z - 1.0) - 3.0);
         }},
    };
    for (SCase& c : aCases)
    {
        auto poField = poVoxelizeSolid(poPrepared(c.poSolid), c.fVoxelsPerUnit);
        ASSERT_TRUE(poField) << c.pszName;
        const double s = 1.0 / c.fVoxelsPerUnit;
        // Voxel counting errs by a fraction of a voxel layer over the surface.
        EXPECT_NEAR(dSolidVolume(*poField), c.dVolume, 0.1 * c.dArea * s) << c.pszName;
        // The faceted mesh lies within its chord error of the exact surface; the half-density
        // surface within a voxel of the mesh.
        double dWorst = 0;
        const int n = nSurfaceCrossings(*poField, [&](const TY3Vector<float>& p)
                                        { dWorst = std::max(dWorst, c.pfnDistance(p)); });
        EXPECT_GT(n, 100) << c.pszName;
        EXPECT_LT(dWorst, 0.5 * s) << c.pszName;
    }
}

TEST(SolidVoxelization, ClosedBunnyInMillimetres)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl"));
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    ASSERT_TRUE(poMesh);
    std::vector<float> aV;
    std::vector<uint32_t> aT;
    for (const auto& o : poMesh->aVertices)
        aV.insert(aV.end(),
                  {o.vecPosition.x * 1000.0f, o.vecPosition.y * 1000.0f, o.vecPosition.z * 1000.0f});
    for (uint32_t i = 0; i < aV.size() / 3; ++i)
        aT.push_back(i);
    auto poSolid = poPrepared(poMakeSolid(aV, aT));
    ASSERT_NEAR(std::fabs(poSolid->dVolume), 755199, 50);
    // 2 mm voxels: the bunny spans about 80 of them.
    auto poField = poVoxelizeSolid(poSolid, 0.5f);
    ASSERT_TRUE(poField);
    EXPECT_NEAR(dSolidVolume(*poField), 755199, 0.1 * poSolid->dSurfaceArea * 2.0);

    // The half-density surface lies within a voxel edge of the mesh, both ways: from mesh
    // vertices to the field's nearest surface point, and from the field's surface points
    // to the nearest triangle, found by brute force.
    constexpr double dVoxel = 2.0;
    const auto vecCorner = [&](size_t i) {
        return TY3Vector<float>{aV[3 * i], aV[3 * i + 1], aV[3 * i + 2]};
    };
    const size_t nCorners = aV.size() / 3;
    double dWorstToField = 0;
    for (size_t k = 0; k < 300; ++k)
    {
        const TY3Vector<float> p = vecCorner(k * nCorners / 300);
        Kv::CDensityField::CSurfacePoint oPoint(poField.get(), p);
        const TY3Vector<float>* pvec = oPoint.vecPreciseLocation();
        ASSERT_TRUE(pvec) << k;
        dWorstToField = std::max(dWorstToField, double((*pvec - p).rLength()));
    }
    EXPECT_LT(dWorstToField, dVoxel);

    std::vector<TY3Vector<float>> aOnField;
    nSurfaceCrossings(*poField, [&](const TY3Vector<float>& p) { aOnField.push_back(p); });
    ASSERT_GT(aOnField.size(), 1000u);
    double dWorstToMesh = 0;
    for (size_t k = 0; k < 48; ++k)
    {
        Kv::CDensityField::CSurfacePoint oPoint(poField.get(), aOnField[k * aOnField.size() / 48]);
        const TY3Vector<float>* pvec = oPoint.vecPreciseLocation();
        ASSERT_TRUE(pvec) << k;
        double dNearest = std::numeric_limits<double>::max();
        for (size_t i = 0; i + 2 < nCorners; i += 3)
        {
            TY3Vector<float> vecClosest;
            Kv::vecClosestPointOnTriangle(vecCorner(i), vecCorner(i + 1), vecCorner(i + 2), *pvec,
                                          &vecClosest);
            dNearest = std::min(dNearest, double((vecClosest - *pvec).rLengthSqr()));
        }
        dWorstToMesh = std::max(dWorstToMesh, std::sqrt(dNearest));
    }
    EXPECT_LT(dWorstToMesh, dVoxel);
}

// The fuzzy decision loses up to a voxel column along convex edges, where the outside climbs
// the shell diagonally: the counting error plus the edges' length times a voxel face.
double dFuzzyTolerance(double dArea, double dEdges, double s)
{
    return 0.1 * dArea * s + dEdges * s * s;
}

TEST(SolidVoxelization, FuzzyRoadGivesTheSolid)
{
    const double dCube = 10 * 8 * 6.0,
                 dTolerance = dFuzzyTolerance(2 * (80 + 60 + 48.0), 4 * (10 + 8 + 6), 0.5);
    // Flagged at import, and with unfixed edges.
    auto poFlagged = poPrepared(poQuadSolid(aBoxVertices(1, 2, 3, 11, 10, 9), aBoxQuads(), false));
    poFlagged->bFuzzyVoxelization = true;
    auto poUnfixed = poPrepared(poQuadSolid(aBoxVertices(1, 2, 3, 11, 10, 9), aBoxQuads(), false));
    poUnfixed->aUnfixedEdges.push_back(Kv::CSolid::nEdgeKey(0, 1));
    // Both algorithms: the dense one, and the sparse one that runs when the dense copy
    // would not fit.
    for (bool bSparse : {false, true})
    {
        const Kv::FVoxelizationAllocationGate pfnOld =
            Kv::pfnSetVoxelizationAllocationGate(bSparse ? [](Kv::EVoxelizationAllocation e)
                                                     { return e != Kv::EVoxelizationAllocation::DenseBudget; }
                                                         : Kv::FVoxelizationAllocationGate(nullptr));
        for (auto& po : {poFlagged, poUnfixed})
        {
            if (bSparse && po == poUnfixed) // the same road, and the sparse fill is slow
                continue;
            auto poField = poVoxelizeSolid(po, 2.0f);
            ASSERT_TRUE(poField) << bSparse;
            EXPECT_NEAR(dSolidVolume(*poField), dCube, dTolerance) << bSparse;
        }
        Kv::pfnSetVoxelizationAllocationGate(pfnOld);
    }
}

TEST(SolidVoxelization, SelfIntersectionSwitchesToFuzzy)
{
    // Two boxes in one solid, the second wound inside out: its inside winds to -1, which a
    // solid asking for self-intersection detection reports; the fuzzy rerun fills both.
    auto aV = aBoxVertices(0, 0, 0, 6, 6, 6);
    auto aV2 = aBoxVertices(10, 0, 0, 14, 6, 6);
    aV.insert(aV.end(), aV2.begin(), aV2.end());
    std::vector<std::array<uint32_t, 4>> aQuads = aBoxQuads();
    for (auto q : aBoxQuads())
        aQuads.push_back({q[0] + 8, q[3] + 8, q[2] + 8, q[1] + 8});
    auto poSolid = poPrepared(poQuadSolid(aV, aQuads, false));
    ASSERT_GT(poSolid->dVolume, 0);
    poSolid->bFuzzyNonManifold = true;
    auto poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    poWarning->SetValue(QString());
    auto poField = poVoxelizeSolid(poSolid, 2.0f);
    ASSERT_TRUE(poField);
    EXPECT_EQ(poWarning->strValue(),
              QStringLiteral("Found self-intersections in supposedly watertight mesh--switching "
                             "to fuzzy voxelization."));
    EXPECT_NEAR(dSolidVolume(*poField), 216 + 144, dFuzzyTolerance(216 + 176, 4 * (18 + 16), 0.5));
}

TEST(SolidVoxelization, OpenSurfaceIsAShellAndInsideOutIsTurned)
{
    // A box without its top: a distance shell that never reaches above half density.
    auto poOpen =
        poQuadSolid(aBoxVertices(0, 0, 0, 8, 8, 8),
                    {aBoxQuads()[0], aBoxQuads()[2], aBoxQuads()[3], aBoxQuads()[4], aBoxQuads()[5]}, false);
    poOpen->bWatertight = false;
    auto poField = poVoxelizeSolid(poOpen, 2.0f);
    ASSERT_TRUE(poField);
    EXPECT_LT(dSolidVolume(*poField), 0.2 * 8 * 8 * 8);
    EXPECT_GT(poField->oBoundingBox().vecSize().x, 0);

    // A solid wound inside out as a whole (negative volume) voxelizes as the same solid.
    auto poFlipped = poPrepared(poQuadSolid(aBoxVertices(0, 0, 0, 8, 8, 8), aBoxQuads(), false));
    poFlipped->FlipOrientation();
    ASSERT_LT(poFlipped->dVolume, 0);
    auto poFlippedField = poVoxelizeSolid(poFlipped, 2.0f);
    ASSERT_TRUE(poFlippedField);
    EXPECT_NEAR(dSolidVolume(*poFlippedField), 512, 0.1 * 384 * 0.5);
}

TEST(SolidVoxelization, ProgressStepsOfOneSolid)
{
    struct SRecorder : IYActionProgress
    {
        std::vector<float> af;
        void ActionProgress(float f) override { af.push_back(f); }
        bool bAbortAction() const override { return false; }
    } oRecorder;
    ASSERT_TRUE(poVoxelizeSolid(poPrepared(poQuadSolid(aBoxVertices(0, 0, 0, 40, 8, 8), aBoxQuads(), false)),
                                1.0f, 0, false, &oRecorder));
    // 0 at the start, 0.05 after the transformation, the layers within the next 0.9 (every
    // 16th layer), 0.95 when they are done, the simplification in the last 0.05.
    ASSERT_GE(oRecorder.af.size(), 4u);
    EXPECT_EQ(oRecorder.af[0], 0.0f);
    EXPECT_FLOAT_EQ(oRecorder.af[1], 0.05f);
    EXPECT_TRUE(std::is_sorted(oRecorder.af.begin(), oRecorder.af.end()));
    EXPECT_NE(std::find_if(oRecorder.af.begin(), oRecorder.af.end(),
                           [](float f) { return std::fabs(f - 0.95f) < 1e-6f; }),
              oRecorder.af.end());
    EXPECT_LE(oRecorder.af.back(), 1.0f + 1e-6f);
}

TEST(SolidVoxelization, VolumeCheckFlagsAndStillReturns)
{
    auto poSolid = poPrepared(poQuadSolid(aBoxVertices(0, 0, 0, 8, 8, 8), aBoxQuads(), false));
    ASSERT_TRUE(poVoxelizeSolid(poSolid, 2.0f, 0, true));
    EXPECT_FALSE(poSolid->bVoxelizationError);
    // The mesh claims more volume than the field can show.
    poSolid->dVolume = 2 * 512;
    ASSERT_TRUE(poVoxelizeSolid(poSolid, 2.0f, 0, true));
    EXPECT_TRUE(poSolid->bVoxelizationError);
}

TEST(SolidVoxelization, OutOfMemoryAndAbortGiveNothing)
{
    auto poCube = poPrepared(poQuadSolid(aBoxVertices(0, 0, 0, 8, 8, 8), aBoxQuads(), false));
    auto poFuzzy = poPrepared(poQuadSolid(aBoxVertices(0, 0, 0, 8, 8, 8), aBoxQuads(), false));
    poFuzzy->bFuzzyVoxelization = true;
    // Each allocation of the road refused in turn: the error, no field.
    using E = Kv::EVoxelizationAllocation;
    static E s_eRefused;
    for (E e : {E::LayerBuffers, E::DenseCopy, E::StackBlock, E::SecondBuffer})
    {
        s_eRefused = e;
        TestSupport::CErrorRecorder oErrors;
        const Kv::FVoxelizationAllocationGate pfnOld =
            Kv::pfnSetVoxelizationAllocationGate([](E eSite) { return eSite != s_eRefused; });
        auto poField = poVoxelizeSolid(e == E::LayerBuffers ? poCube : poFuzzy, 2.0f);
        Kv::pfnSetVoxelizationAllocationGate(pfnOld);
        EXPECT_FALSE(poField) << int(e);
        EXPECT_EQ(oErrors.astrErrors, QStringList{QStringLiteral("Voxelization: Out of memory")}) << int(e);
    }
    YDummyProgress oAbort;
    oAbort.SetAbort(true);
    EXPECT_FALSE(poVoxelizeSolid(poCube, 2.0f, 0, false, &oAbort));
}

} // namespace
