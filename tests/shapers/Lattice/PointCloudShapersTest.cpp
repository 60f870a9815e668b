// The test point cloud: three analytic surfaces that close a bulging cylinder, oriented
// outward by the sampler, and voxelized through the point-cloud road to the closed form of
// its volume.

#include "support/ShaperRun.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(TestOrientedPointCloud, ThreeSurfacesFacingOutward)
{
    Kv::CRecipe oRecipe(QString(), 1.0f);
    const TestSupport::SShaperRun o =
        TestSupport::RunFilter("TestOrientedPointCloud", {}, 1.0f, nullptr, &oRecipe);
    ASSERT_TRUE(o.bResult);
    const auto poInstance = std::dynamic_pointer_cast<Kv::COrientedPointCloudInstance>(o.poItem);
    ASSERT_TRUE(poInstance);
    const Kv::COrientedPointCloud& oCloud = *poInstance->poPointCloud();
    ASSERT_FALSE(oCloud.m_aPoints.empty());

    TY3Vector<double> vecCentroid(0, 0, 0);
    size_t anCount[3] = {0, 0, 0};
    for (const auto& p : oCloud.m_aPoints)
    {
        ASSERT_LT(p.nSurfaceID, 3u);
        ++anCount[p.nSurfaceID];
        vecCentroid += TY3Vector<double>(p.vecPosition);
    }
    for (size_t n : anCount)
        EXPECT_GT(n, 0u);
    vecCentroid /= double(oCloud.m_aPoints.size());

    // Every point faces away from the axis or the caps: the top up, the bottom down, the
    // wall away from its section's centre (0, 2 sin 2πv), where v = z / 40.
    double dSum = 0;
    for (const auto& p : oCloud.m_aPoints)
    {
        const TY3Vector<float>& n = p.vecNormal;
        dSum += (TY3Vector<double>(p.vecPosition) - vecCentroid).rDot(TY3Vector<double>(n));
        if (p.nSurfaceID == 0)
            ASSERT_GT(n.z, 0.99f);
        else if (p.nSurfaceID == 2)
            ASSERT_LT(n.z, -0.99f);
        else
        {
            const float fCentreY = 2 * std::sin(2 * std::numbers::pi_v<float> * p.vecPosition.z / 40);
            ASSERT_GT(p.vecPosition.x * n.x + (p.vecPosition.y - fCentreY) * n.y, 0.0f) << p.vecPosition.z;
        }
    }
    EXPECT_GT(dSum, 0);

    // Voxelized, the cloud closes a solid of volume 40 π ∫ (10 + 5 sin 2πv)² dv = 4500 π
    // (the shift of the sections along y changes no area). Counting voxels above half
    // density errs by well under a tenth of a voxel over the surface of about 3700 mm² on
    // balance; a straight cylinder (4000 π) lies far outside that.
    oRecipe.m_oStoredOperands["cloud"] = std::make_shared<Kv::CGeometryOperand>(poInstance);
    oRecipe.m_oStoredOperands.erase("result");
    const TestSupport::SShaperRun oVox =
        TestSupport::RunFilter("Voxelize", {{"geoInput", "cloud"}}, 1.0f, nullptr, &oRecipe);
    ASSERT_TRUE(oVox.bResult) << strYLastError(false).toStdString();
    const auto poDensity = std::dynamic_pointer_cast<Kv::CDensityInstance>(oVox.poItem);
    ASSERT_TRUE(poDensity);
    const double dVolume = double(poDensity->poField()->lnAboveHalfDensityVoxels());
    EXPECT_NEAR(dVolume, 4500 * std::numbers::pi, 0.1 * 3700) << dVolume;
}
