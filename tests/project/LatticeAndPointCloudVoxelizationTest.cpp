// Lattices and oriented point clouds through the voxelization entry point with a recipe.
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Vec3 = TY3Vector<float>;

// Voxels at or above half density.
long nInside(const Kv::CDensityField& o)
{
    const TYIntegerBox<int> oBox = o.oBoundingBox();
    long n = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                n += o.tGetValue({x, y, z}) >= 32768;
    return n;
}

} // namespace

TEST(LatticeVoxelization, EntryPointTakesLatticesAndPointClouds)
{
    // Two voxels per unit: a cloud sampled on a sphere of radius 4 units (8 voxels) with its
    // outward normals gives a field of that sphere.
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    auto poCloud = std::make_shared<Kv::COrientedPointCloud>();
    const int nPoints = 1400;
    const double dGolden = M_PI * (3.0 - std::sqrt(5.0));
    const Vec3 vecCentre(10.1f, 9.7f, 10.3f);
    for (int i = 0; i < nPoints; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / nPoints, r = std::sqrt(1.0 - z * z);
        const Vec3 n(float(r * std::cos(dGolden * i)), float(r * std::sin(dGolden * i)), float(z));
        poCloud->m_aPoints.push_back({vecCentre + n * 4.0f, n, 0});
    }
    auto poField = Kv::oVoxelizeGeometry(std::make_shared<Kv::COrientedPointCloudInstance>(poCloud), &oRecipe,
                                         nullptr, nullptr, 0);
    ASSERT_TRUE(poField);
    const double dSphere = 4.0 / 3.0 * M_PI * 512;
    EXPECT_NEAR(double(nInside(*poField)) / dSphere, 1.0, 0.04);
    EXPECT_EQ(poField->tGetValue({20, 19, 20}), 65535); // the centre, in voxels

    // An empty cloud gives no field.
    EXPECT_FALSE(Kv::oVoxelizeGeometry(
        std::make_shared<Kv::COrientedPointCloudInstance>(std::make_shared<Kv::COrientedPointCloud>()),
        &oRecipe, nullptr, nullptr, 0));

    // A lattice of one node of radius 3 units: a ball of 6 voxels.
    auto poLattice = std::make_shared<Kv::CLattice>();
    Kv::CLattice::SNode oNode;
    oNode.vecPosition = {5, 5, 5};
    oNode.fRadius = 3;
    poLattice->m_aNodes.push_back(oNode);
    poField = Kv::oVoxelizeGeometry(std::make_shared<Kv::CLatticeInstance>(poLattice), &oRecipe, nullptr,
                                    nullptr, 0);
    ASSERT_TRUE(poField);
    EXPECT_NEAR(double(nInside(*poField)) / (4.0 / 3.0 * M_PI * 216), 1.0, 0.03);
}
