// The voxelize filter: a geometry becomes a density placed like it, an unchanged geometry is
// voxelized once while the operand cache holds its field, and a new voxel size is never
// answered with a field of the old one.
#include "../innercore/Mesh/SolidTestSupport.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Mesh/Assembly.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SolidTest;

namespace
{

// Runs "Voxelize" on the stored geometry "geo" under a call hash; the result's field.
std::shared_ptr<Kv::CDensityInstance> poVoxelizeCall(Kv::CRecipe& oRecipe, const QString& strHash)
{
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("geoInput", "geo"));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    oCall.AddVariable(std::make_shared<YVariable>("__hash", strHash));
    auto poShaper = std::dynamic_pointer_cast<Kv::IFilter>(Kv::IShaper::CFactory::poCreateByName("Voxelize"));
    if (!poShaper || !poShaper->bProduceResult(oCall, &oRecipe, nullptr))
        return nullptr;
    auto po = oRecipe.poGetDensityItem("result", 0);
    oRecipe.m_oStoredOperands.erase("result");
    return po;
}

} // namespace

TEST(VoxelizeShaper, ReusesTheCachedFieldOnlyAtTheRecipesVoxelSize)
{
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto poSolid = poQuadSolid(aBoxVertices(0, 0, 0, 7.3f, 5.1f, 3.9f), aBoxQuads(), false);
    poSolid->CalculateMassProperties();
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    auto poGeometry = std::make_shared<Kv::CAssemblyInstance>(poAssembly);
    poGeometry->SetPostOffset({4, 0, 0}, 0);
    oRecipe.m_oStoredOperands["geo"] = std::make_shared<Kv::CGeometryOperand>(poGeometry);

    const auto poFirst = poVoxelizeCall(oRecipe, QStringLiteral("voxelize-shaper-test-call-1"));
    ASSERT_TRUE(poFirst);
    EXPECT_EQ(poFirst->poField()->oVoxelSize(), Kv::CVoxelSize(2.0f));
    EXPECT_EQ(poFirst->vecPostOffset(), TY3Vector<float>(4, 0, 0));
    EXPECT_GT(poFirst->poField()->lnAboveHalfDensityVoxels(), 0u);
    // The same geometry again: the cached field itself.
    const auto poSecond = poVoxelizeCall(oRecipe, QStringLiteral("voxelize-shaper-test-call-2"));
    ASSERT_TRUE(poSecond);
    EXPECT_EQ(poSecond->poField(), poFirst->poField());
    // After a change of the voxel size the geometry's hash is the same, the field is not.
    oRecipe.m_oVoxelSize = Kv::CVoxelSize(4.0f);
    const auto poThird = poVoxelizeCall(oRecipe, QStringLiteral("voxelize-shaper-test-call-3"));
    ASSERT_TRUE(poThird);
    EXPECT_NE(poThird->poField(), poFirst->poField());
    EXPECT_EQ(poThird->poField()->oVoxelSize(), Kv::CVoxelSize(4.0f));
    oRecipe.m_oSteps.clear();
}

TEST(VoxelizeShaper, LatticesAndPointCloudsGiveDensities)
{
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;

    // A node of radius 3 units: a ball of 6 voxels' radius, placed like the lattice.
    auto poLattice = std::make_shared<Kv::CLattice>();
    poLattice->AddNode({10, 10, 10}, 3);
    auto poLatticeInstance = std::make_shared<Kv::CLatticeInstance>(poLattice);
    poLatticeInstance->SetPostOffset({0, 5, 0}, 0);
    oRecipe.m_oStoredOperands["geo"] = std::make_shared<Kv::CGeometryOperand>(poLatticeInstance);
    const auto poBall = poVoxelizeCall(oRecipe, QStringLiteral("voxelize-shaper-test-lattice"));
    ASSERT_TRUE(poBall);
    EXPECT_EQ(poBall->vecPostOffset(), TY3Vector<float>(0, 5, 0));
    EXPECT_NEAR(double(poBall->poField()->lnAboveHalfDensityVoxels()) / (4.0 / 3.0 * M_PI * 216), 1.0, 0.1);

    // An oriented point cloud sampled on a sphere of radius 4 units with outward normals.
    auto poCloud = std::make_shared<Kv::COrientedPointCloud>();
    const double dGolden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < 1400; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / 1400, r = std::sqrt(1.0 - z * z);
        const TY3Vector<float> n(float(r * std::cos(dGolden * i)), float(r * std::sin(dGolden * i)), float(z));
        poCloud->m_aPoints.push_back({TY3Vector<float>(10, 10, 10) + n * 4.0f, n, 0});
    }
    oRecipe.m_oStoredOperands["geo"] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::COrientedPointCloudInstance>(poCloud));
    const auto poSphere = poVoxelizeCall(oRecipe, QStringLiteral("voxelize-shaper-test-cloud"));
    ASSERT_TRUE(poSphere);
    EXPECT_NEAR(double(poSphere->poField()->lnAboveHalfDensityVoxels()) / (4.0 / 3.0 * M_PI * 512), 1.0, 0.06);
    // A density instance, not the geometry's persistent kind of item.
    EXPECT_FALSE(poSphere->bFromFile);
    oRecipe.m_oSteps.clear();
}
