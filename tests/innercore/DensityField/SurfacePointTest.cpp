// Surface points against a brute-force nearest surface cell and the analytic surfaces of
// spheres and boxes; rays and segments; the highest density along a ray; area normals.

#include "DensityField/SurfacePoint.h"
#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Kv::CDensityField;
using Vec3 = TY3Vector<float>;

namespace
{

// Every surface cell (mixed top bits) of a box of lowest voxels, read voxel by voxel.
std::vector<TY3IntVector<int>> aSurfaceCells(const CDensityField& o, const TYIntegerBox<int>& oCells)
{
    std::vector<TY3IntVector<int>> a;
    for (int z = oCells.vecMin.z; z < oCells.vecMax.z; ++z)
        for (int y = oCells.vecMin.y; y < oCells.vecMax.y; ++y)
            for (int x = oCells.vecMin.x; x < oCells.vecMax.x; ++x)
            {
                int nInside = 0;
                for (int k = 0; k < 8; ++k)
                    nInside += o.tGetValue({x + (k & 1), y + ((k >> 1) & 1), z + ((k >> 2) & 1)}) >= 0x8000;
                if (nInside > 0 && nInside < 8)
                    a.push_back({x, y, z});
            }
    return a;
}

// Squared distance in units from a query (voxel-index space) to the nearest cell's box.
double dNearestCellDistance(const std::vector<TY3IntVector<int>>& aCells, const TY3Vector<double>& q,
                            double s)
{
    double dBest = std::numeric_limits<double>::max();
    for (const auto& u : aCells)
    {
        double d = 0;
        for (int a = 0; a < 3; ++a)
        {
            const double e = (q[a] - std::clamp(q[a], double(u[a]), double(u[a]) + 1)) * s;
            d += e * e;
        }
        dBest = std::min(dBest, d);
    }
    return dBest;
}

double dCellDistance(const TY3IntVector<int>& u, const TY3Vector<double>& q, double s)
{
    return dNearestCellDistance({u}, q, s);
}

// The lowest voxel of the found cell, read back from the approximate location box.
TY3IntVector<int> vecCellOf(const TYAxisAlignedBox<float>& oBox, float s)
{
    return {int(std::lround(oBox.vecMin.x / s + 0.5f)), int(std::lround(oBox.vecMin.y / s + 0.5f)),
            int(std::lround(oBox.vecMin.z / s + 0.5f))};
}

struct SSphere
{
    std::shared_ptr<CDensityField> po;
    Vec3 vecCentre; // units
    float fRadius;  // units
    std::vector<TY3IntVector<int>> aCells;
};

// A sphere of radius r voxels around voxel c in a window of 512^3 voxels, so that it
// spans the bricks meeting at c = 256.
SSphere oSphere(int c, int r)
{
    SSphere o;
    o.po = ShapeFields::poField({{0, 0, 0}, {512, 512, 512}});
    ShapeFields::AddSphere(*o.po, c, c, c, r);
    o.po->Simplify(nullptr, false);
    const float s = o.po->oVoxelSize().m_fVoxelSize;
    o.vecCentre = Vec3((c + 0.5f) * s, (c + 0.5f) * s, (c + 0.5f) * s);
    o.fRadius = float(r) * s;
    o.aCells = aSurfaceCells(*o.po, {{c - r - 4, c - r - 4, c - r - 4}, {c + r + 4, c + r + 4, c + r + 4}});
    return o;
}

} // namespace

TEST(SurfacePoint, NearestOnASphereAcrossBricksMatchesBruteForceAndTheSurface)
{
    const SSphere o = oSphere(256, 20);
    const float s = o.po->oVoxelSize().m_fVoxelSize;
    std::mt19937 oRandom(3);
    std::uniform_real_distribution<float> oUnit(-1.0f, 1.0f);
    for (int i = 0; i < 60; ++i)
    {
        Vec3 vecDir(oUnit(oRandom), oUnit(oRandom), oUnit(oRandom));
        if (vecDir.rLength() < 0.1f)
            continue;
        vecDir.rNormalize();
        // Inside and outside, near and up to a few bricks of voxels away.
        const float afDistance[] = {0.2f, 0.6f, 1.3f, 3.0f, 20.0f, 45.0f};
        const Vec3 vecQuery = o.vecCentre + vecDir * (o.fRadius * afDistance[i % 6]);
        CDensityField::CSurfacePoint oPoint(o.po.get(), vecQuery);
        EXPECT_FALSE(oPoint.bOnRay());
        const TYAxisAlignedBox<float>* poBox = oPoint.oApproximateLocation();
        ASSERT_NE(poBox, nullptr) << i;
        const TY3Vector<double> q(vecQuery.x * 10.0 - 0.5, vecQuery.y * 10.0 - 0.5, vecQuery.z * 10.0 - 0.5);
        const TY3IntVector<int> vecCell = vecCellOf(*poBox, s);
        EXPECT_NEAR(dCellDistance(vecCell, q, s), dNearestCellDistance(o.aCells, q, s), 1e-9) << i;
        EXPECT_NEAR(poBox->vecMax.x - poBox->vecMin.x, 3 * s, 1e-5f);

        const Vec3* pvecPrecise = oPoint.vecPreciseLocation();
        ASSERT_NE(pvecPrecise, nullptr) << i;
        EXPECT_NEAR((*pvecPrecise - o.vecCentre).rLength(), o.fRadius, 0.5f * s) << i;
        // The nearest point of a sphere lies on the query's radius. From near the centre many
        // points are almost as near; the one found is no farther than a fraction of a voxel.
        const Vec3 vecAnalytic = o.vecCentre + vecDir * o.fRadius;
        const float fExcess = (*pvecPrecise - vecQuery).rLength() - (vecAnalytic - vecQuery).rLength();
        EXPECT_LT(fExcess, 0.1f * s) << i;
        if (afDistance[i % 6] > 0.5f)
        {
            EXPECT_LT((*pvecPrecise - vecAnalytic).rLength(), 1.5f * s) << i;
        }
        for (const Vec3* pvecNormal :
             {oPoint.vecLocalNormal(), oPoint.vecGradientNormal(), oPoint.vecSmoothNormal()})
        {
            ASSERT_NE(pvecNormal, nullptr) << i;
            EXPECT_NEAR(pvecNormal->rLength(), 1.0f, 1e-4f);
            EXPECT_GT(pvecNormal->rDot(vecDir), 0.9f) << i;
        }
        const Vec3* pvecMean = oPoint.vecNormalizedGradient();
        ASSERT_NE(pvecMean, nullptr);
        EXPECT_GT(pvecMean->rDot(vecDir), 0.8f) << i;
    }
}

TEST(SurfacePoint, VoxelQueriesAndAQueryInsideASurfaceCell)
{
    const SSphere o = oSphere(100, 12);
    const float s = o.po->oVoxelSize().m_fVoxelSize;
    for (const TY3IntVector<int>& vecVoxel :
         {TY3IntVector<int>(100, 100, 100), TY3IntVector<int>(100, 100, 112), TY3IntVector<int>(130, 90, 100),
          TY3IntVector<int>(40, 40, 40)})
    {
        CDensityField::CSurfacePoint oPoint(o.po.get(), vecVoxel);
        EXPECT_EQ(oPoint.vecSearchOrigin(),
                  Vec3((vecVoxel.x + 0.5f) * s, (vecVoxel.y + 0.5f) * s, (vecVoxel.z + 0.5f) * s));
        const TYAxisAlignedBox<float>* poBox = oPoint.oApproximateLocation();
        ASSERT_NE(poBox, nullptr);
        const TY3Vector<double> q(vecVoxel.x, vecVoxel.y, vecVoxel.z);
        EXPECT_NEAR(dCellDistance(vecCellOf(*poBox, s), q, s), dNearestCellDistance(o.aCells, q, s), 1e-9);
    }
    // A query inside a surface cell finds a cell at distance 0 that holds it.
    const TY3IntVector<int> u = o.aCells[o.aCells.size() / 2];
    const Vec3 vecInCell((u.x + 1.0f) * s, (u.y + 1.1f) * s, (u.z + 0.9f) * s);
    CDensityField::CSurfacePoint oPoint(o.po.get(), vecInCell);
    const TYAxisAlignedBox<float>* poBox = oPoint.oApproximateLocation();
    ASSERT_NE(poBox, nullptr);
    const TY3Vector<double> q(vecInCell.x * 10.0 - 0.5, vecInCell.y * 10.0 - 0.5, vecInCell.z * 10.0 - 0.5);
    EXPECT_EQ(dCellDistance(vecCellOf(*poBox, s), q, s), 0.0);
}

TEST(SurfacePoint, BoxesTouchingTheWindowFacesAreFoundOnEveryFace)
{
    // A full constant brick with border 0, and a box against the upper faces of a larger
    // window: the cells on the upper faces belong to bricks beyond the window.
    struct SCase
    {
        TYIntegerBox<int> oWindow, oSolid;
        TY3Vector<float> vecQueryVoxels; // voxel-index space
        TY3Vector<float> vecExpected;    // voxel-index coordinate of the nearest surface
        float fTolerance = 0.05f;        // voxels
    };
    const SCase aCases[] = {
        {{{0, 0, 0}, {256, 256, 256}}, {{0, 0, 0}, {256, 256, 256}}, {-3.0f, 100, 120}, {-0.5f, 100, 120}},
        {{{0, 0, 0}, {256, 256, 256}}, {{0, 0, 0}, {256, 256, 256}}, {100, 4.0f, 120}, {100, -0.5f, 120}},
        {{{0, 0, 0}, {256, 256, 256}}, {{0, 0, 0}, {256, 256, 256}}, {100, 120, 250.0f}, {100, 120, 255.5f}},
        {{{0, 0, 0}, {256, 256, 256}}, {{0, 0, 0}, {256, 256, 256}}, {262.0f, 40, 50}, {255.5f, 40, 50}},
        {{{-256, 0, 0}, {256, 512, 256}},
         {{200, 300, 180}, {256, 512, 256}},
         {251.0f, 400, 220},
         {255.5f, 400, 220}},
        {{{-256, 0, 0}, {256, 512, 256}},
         {{200, 300, 180}, {256, 512, 256}},
         {230.0f, 511.0f, 254},
         {230, 511.5f, 254}},
        {{{-256, 0, 0}, {256, 512, 256}},
         {{200, 300, 180}, {256, 512, 256}},
         {230.0f, 400, 300},
         {230, 400, 255.5f}},
        {{{-256, 0, 0}, {256, 512, 256}},
         {{200, 300, 180}, {256, 512, 256}},
         {300.0f, 600, 300},
         {255.5f, 511.5f, 255.5f},
         0.75f},
    };
    for (const SCase& oCase : aCases)
    {
        auto po = ShapeFields::poField(oCase.oWindow);
        ShapeFields::AddBox(*po, oCase.oSolid, 65535);
        po->Simplify(nullptr, false);
        const float s = po->oVoxelSize().m_fVoxelSize;
        const Vec3 vecQuery = (oCase.vecQueryVoxels + Vec3(0.5f, 0.5f, 0.5f)) * s;
        CDensityField::CSurfacePoint oPoint(po.get(), vecQuery);
        const Vec3* pvec = oPoint.vecPreciseLocation();
        ASSERT_NE(pvec, nullptr) << oCase.vecQueryVoxels.x << "," << oCase.vecQueryVoxels.y;
        const Vec3 vecExpected = (oCase.vecExpected + Vec3(0.5f, 0.5f, 0.5f)) * s;
        EXPECT_LT((*pvec - vecExpected).rLength(), oCase.fTolerance * s)
            << oCase.vecQueryVoxels.x << "," << oCase.vecQueryVoxels.y << "," << oCase.vecQueryVoxels.z
            << " found " << pvec->x / s - 0.5f << "," << pvec->y / s - 0.5f << "," << pvec->z / s - 0.5f;
    }
}

TEST(SurfacePoint, EmptyFieldHasNoLocationAndNoNormal)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
    ShapeFields::AddBox(*po, {{10, 10, 10}, {20, 20, 20}}, 0x7FFF);
    po->Simplify(nullptr, false);
    CDensityField::CSurfacePoint oPoint(po.get(), Vec3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(oPoint.oApproximateLocation(), nullptr);
    EXPECT_EQ(oPoint.vecPreciseLocation(), nullptr);
    EXPECT_EQ(oPoint.vecLocalNormal(), nullptr);
    EXPECT_EQ(oPoint.vecGradientNormal(), nullptr);
    EXPECT_EQ(oPoint.vecSmoothNormal(), nullptr);
    EXPECT_EQ(oPoint.vecNormalizedGradient(), nullptr);
    CDensityField::CSurfacePoint oRay(po.get(), TYRay<float>(Vec3(-1, 1.5f, 1.5f), Vec3(1, 0, 0)), 0x7FFF);
    EXPECT_EQ(oRay.vecPreciseLocation(), nullptr);
}

TEST(SurfacePoint, RaysAndSegmentsHitTheSphere)
{
    const SSphere o = oSphere(100, 20);
    const float s = o.po->oVoxelSize().m_fVoxelSize;
    for (const Vec3& vecDir :
         {Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(1, 1, 1), Vec3(-0.3f, 0.5f, -2)})
    {
        const Vec3 vecUnit = vecDir.vecNormalized();
        // From outside towards the centre: the near side; from the centre outward: the
        // surface where the density falls through half.
        const Vec3 vecOutside = o.vecCentre - vecUnit * (3 * o.fRadius);
        for (const auto& [vecOrigin, vecSurface] :
             {std::pair{vecOutside, o.vecCentre - vecUnit * o.fRadius},
              std::pair{o.vecCentre, o.vecCentre + vecUnit * o.fRadius}})
        {
            CDensityField::CSurfacePoint oPoint(o.po.get(), TYRay<float>(vecOrigin, vecDir * 2.0f), 0x7FFF);
            EXPECT_TRUE(oPoint.bOnRay());
            const Vec3* pvec = oPoint.vecPreciseLocation();
            ASSERT_NE(pvec, nullptr);
            EXPECT_LT((*pvec - vecSurface).rLength(), 0.75f * s)
                << vecDir.x << "," << vecDir.y << "," << vecDir.z;
            // The hit lies on the ray at the reported parameter.
            const Vec3 vecOnRay = vecOrigin + vecDir * 2.0f * oPoint.fRayParameter();
            EXPECT_LT((*pvec - vecOnRay).rLength(), 1e-3f);
            EXPECT_EQ(oPoint.oApproximateLocation(), nullptr);
            EXPECT_EQ(oPoint.vecLocalNormal(), nullptr);
            EXPECT_EQ(oPoint.vecSmoothNormal(), nullptr);
            const Vec3* pvecGradient = oPoint.vecGradientNormal();
            ASSERT_NE(pvecGradient, nullptr);
            EXPECT_GT(pvecGradient->rDot((vecSurface - o.vecCentre).vecNormalized()), 0.9f);
            const Vec3* pvecMean = oPoint.vecNormalizedGradient();
            ASSERT_NE(pvecMean, nullptr);
            EXPECT_EQ(*pvecMean, Vec3(0, 0, 0));
        }
    }
    // A segment that ends before the surface misses; the same ray unbounded hits; a segment
    // through the surface hits with t <= 1.
    const Vec3 a = o.vecCentre - Vec3(3 * o.fRadius, 0, 0);
    CDensityField::CSurfacePoint oShort(o.po.get(), a, a + Vec3(1.9f * o.fRadius, 0, 0));
    EXPECT_TRUE(oShort.bOnRay());
    EXPECT_EQ(oShort.vecPreciseLocation(), nullptr);
    CDensityField::CSurfacePoint oLong(o.po.get(), a, a + Vec3(2.1f * o.fRadius, 0, 0));
    ASSERT_NE(oLong.vecPreciseLocation(), nullptr);
    EXPECT_LE(oLong.fRayParameter(), 1.0f);
    EXPECT_GT(oLong.fRayParameter(), 0.9f);
    CDensityField::CSurfacePoint oRay(o.po.get(), TYRay<float>(a, Vec3(1.9f * o.fRadius, 0, 0)), 0x7FFF);
    ASSERT_NE(oRay.vecPreciseLocation(), nullptr);
    EXPECT_GT(oRay.fRayParameter(), 1.0f);
    // A hard box fills its bounding box: rays from outside hit its near faces.
    auto poBox = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddBox(*poBox, {{40, 40, 40}, {80, 80, 80}}, 65535);
    poBox->Simplify(nullptr, false);
    for (const auto& [vecOrigin, vecDir, fFace] : {std::tuple{Vec3(6, 6, 30), Vec3(0, 0, -1), 8.0f},
                                                   std::tuple{Vec3(1, 6, 6), Vec3(1, 0.01f, 0), 4.0f}})
    {
        CDensityField::CSurfacePoint oHit(poBox.get(), TYRay<float>(vecOrigin, vecDir), 0x7FFF);
        const Vec3* pvec = oHit.vecPreciseLocation();
        ASSERT_NE(pvec, nullptr);
        EXPECT_NEAR(vecDir.z != 0 ? pvec->z : pvec->x, fFace, 0.75f * s);
    }
    // A ray that misses the bounding box.
    CDensityField::CSurfacePoint oMiss(o.po.get(), TYRay<float>(a + Vec3(0, 10, 0), Vec3(1, 0, 0)), 0x7FFF);
    EXPECT_EQ(oMiss.vecPreciseLocation(), nullptr);
}

TEST(SurfacePoint, OtherLevelsAreBracketedButInterpolatedTowardsHalfDensity)
{
    // A ramp along x through voxel centres: trilinear reads give (x - 20) * 3000.
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::Paint(*po, {{0, 0, 0}, {64, 8, 8}},
                       [](int x, int, int, unsigned short)
                       { return static_cast<unsigned short>(std::clamp(x - 20, 0, 20) * 3000); });
    po->Simplify(nullptr, false);
    const CDensityField& o = *po;
    const float s = o.oVoxelSize().m_fVoxelSize;
    for (const unsigned short tLevel : std::initializer_list<unsigned short>{0x7FFF, 10000, 50000})
    {
        CDensityField::CSurfacePoint oPoint(po.get(), TYRay<float>(Vec3(0.05f, 0.45f, 0.45f), Vec3(1, 0, 0)),
                                            tLevel);
        const Vec3* pvec = oPoint.vecPreciseLocation();
        ASSERT_NE(pvec, nullptr);
        // The crossing of the level in voxel-index space. The hit aims at half density: at
        // the half level it lies on the crossing, at the others it is held at the end of the
        // sixteenth of a voxel that brackets the crossing.
        const double x = 20.0 + tLevel / 3000.0;
        const float fVoxelX = pvec->x / s - 0.5f;
        if (tLevel == 0x7FFF)
        {
            EXPECT_NEAR(fVoxelX, x, 1e-3);
        }
        else
        {
            EXPECT_GE(fVoxelX, x - 1.0 / 16 - 1e-3) << tLevel;
            EXPECT_LE(fVoxelX, x + 1.0 / 16 + 1e-3) << tLevel;
        }
    }
}

TEST(SurfacePoint, MaximumAlongRaysAndAreaNormals)
{
    const SSphere o = oSphere(100, 20);
    const CDensityField& oField = *o.po;
    const float s = oField.oVoxelSize().m_fVoxelSize;
    // Along a row of voxel centres the samples are the voxels themselves.
    for (int y : {100, 110, 118, 119, 121, 125})
    {
        unsigned short tExpected = 0;
        for (int x = 0; x < 512; ++x)
            tExpected = std::max(tExpected, oField.tGetValue({x, y, 100}));
        const TYRay<float> oRay(Vec3(0.5f * s, (y + 0.5f) * s, 100.5f * s), Vec3(1, 0, 0));
        EXPECT_EQ(oField.tMaxValueAlongRay(oRay), tExpected) << y;
    }
    // Through the full middle: 65535; beside the grown box: 0.
    EXPECT_EQ(oField.tMaxValueAlongRay(TYRay<float>(o.vecCentre - Vec3(0, 0, 30), Vec3(0.01f, 0.02f, 1))),
              65535);
    EXPECT_EQ(oField.tMaxValueAlongRay(TYRay<float>(Vec3(0, 0, 0), Vec3(-1, 0, 0))), 0);
    EXPECT_EQ(oField.tMaxValueAlongRay(TYRay<float>(o.vecCentre, Vec3(0, 0, 0))), 0);

    for (const Vec3& vecDir : {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(1, -1, 1)})
    {
        const Vec3 vecUnit = vecDir.vecNormalized();
        Vec3 vecNormal;
        ASSERT_TRUE(oField.vecAreaNormal(o.vecCentre + vecUnit * o.fRadius, 0.4f, &vecNormal));
        EXPECT_GT(vecNormal.rDot(vecUnit), 0.98f);
    }
    Vec3 vecUnset(7, 7, 7);
    EXPECT_FALSE(oField.vecAreaNormal(Vec3(1, 1, 1), 0.3f, &vecUnset));
    EXPECT_EQ(vecUnset, Vec3(7, 7, 7));
}
