// Voxelization through the entry point with a recipe: density instances, assembly intents,
// cavity policies, the order of outer solids, the fill-cavities road and the recipe's
// density argument.
#include "../innercore/Mesh/MeshTestSupport.h"
#include "../innercore/Mesh/SolidTestSupport.h"
#include "support/ErrorRecorder.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Mesh/Assembly.h"
#include "Modelling/FillCavities.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SolidTest;
using MeshTest::operator+;

namespace
{

std::shared_ptr<Kv::CSolid> poBox(float fLo, float fHi, bool bInsideOut = false)
{
    auto po = poQuadSolid(aBoxVertices(fLo, fLo, fLo, fHi, fHi, fHi), aBoxQuads(), false);
    po->CalculateMassProperties();
    po->bFlippedInsideOut = bInsideOut;
    return po;
}

std::shared_ptr<Kv::CAssemblyInstance> poInstance(const std::vector<std::shared_ptr<Kv::CSolid>>& apoSolids,
                                                  Kv::CAssembly::ECavityPolicy eCavity)
{
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    for (const auto& po : apoSolids)
        poAssembly->AddSolid(po);
    poAssembly->SetCavityPolicy(eCavity);
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

double dVolume(const std::shared_ptr<Kv::CDensityField>& po)
{
    auto poProperties = po->oCalculateProperties(nullptr);
    return poProperties ? poProperties->dVolume() * 1000.0 : -1;
}

TEST(Voxelization, DensityInstanceIsItsOwnField)
{
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    auto poField =
        std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), oRecipe.m_oVoxelSize);
    TYIntegerBox<int> oWindow({-300, 0, 0}, {400, 10, 10});
    auto poInstance = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
    EXPECT_EQ(Kv::oVoxelizeGeometry(poInstance, &oRecipe, nullptr, &oWindow, 0), poField);
    EXPECT_FALSE(Kv::oVoxelizeGeometry(nullptr, &oRecipe, nullptr, nullptr, 0));
}

TEST(Voxelization, AssemblyIntentAndCavityPolicies)
{
    using A = Kv::CAssembly;
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    auto fnVolume = [&](std::shared_ptr<Kv::CAssemblyInstance> po)
    {
        auto poField = Kv::oVoxelizeGeometry(po, &oRecipe, nullptr, nullptr, 0);
        return poField ? dVolume(poField) : -1.0;
    };
    // Preview assemblies are never voxelized, whatever the letter case.
    auto poPreview = poInstance({poBox(0, 10)}, A::eCavityHeuristic);
    poPreview->poAssembly()->SetIntent(QStringLiteral("Preview"));
    EXPECT_EQ(fnVolume(poPreview), -1.0);

    struct SCase
    {
        const char* pszName;
        std::vector<std::shared_ptr<Kv::CSolid>> apoSolids;
        A::ECavityPolicy eCavity;
        double dVolume; // -1: no field
    } aCases[] = {
        // A box inside another is a cavity: subtracted.
        {"heuristic cavity", {poBox(3, 7), poBox(0, 10)}, A::eCavityHeuristic, 1000 - 64},
        // Equal boxes: the first met is the cavity of the other, and empties it.
        {"heuristic equal", {poBox(0, 10), poBox(0, 10)}, A::eCavityHeuristic, 0},
        // Under "fill" nothing is a cavity: one solid.
        {"fill", {poBox(3, 7), poBox(0, 10)}, A::eCavityFill, 1000},
        // The largest solid is the base even when listed last; the inside-out one is cut out.
        {"normals", {poBox(3, 7, true), poBox(0, 10)}, A::eCavityNormals, 1000 - 64},
        // Only inside-out solids: nothing.
        {"normals alone", {poBox(3, 7, true)}, A::eCavityNormals, -1},
    };
    for (const SCase& c : aCases)
    {
        const double d = fnVolume(poInstance(c.apoSolids, c.eCavity));
        if (c.dVolume < 0)
            EXPECT_EQ(d, -1.0) << c.pszName;
        else
            EXPECT_NEAR(d, c.dVolume, 0.1 * 600 * 0.5 + 1) << c.pszName;
    }
}

TEST(Voxelization, LargeBiasFillsCavitiesOfFuzzyResults)
{
    // A hollow box (an inner box wound inside out) voxelized fuzzily with a bias of one voxel
    // edge: the filter fills the hollow, the result is the grown outer box.
    auto aV = aBoxVertices(0, 0, 0, 10, 10, 10);
    auto aV2 = aBoxVertices(3, 3, 3, 7, 7, 7);
    aV.insert(aV.end(), aV2.begin(), aV2.end());
    std::vector<std::array<uint32_t, 4>> aQuads = aBoxQuads();
    for (auto q : aBoxQuads())
        aQuads.push_back({q[0] + 8, q[3] + 8, q[2] + 8, q[1] + 8});
    auto poHollow = poQuadSolid(aV, aQuads, false);
    poHollow->CalculateMassProperties();
    poHollow->bFuzzyVoxelization = true;
    Kv::CRecipe oRecipe(QStringLiteral("r"), 1.0f);
    auto po = poInstance({poHollow}, Kv::CAssembly::eCavityFill);
    po->SetBias(1.0f);
    auto poField = Kv::oVoxelizeGeometry(po, &oRecipe, nullptr, nullptr, 0);
    ASSERT_TRUE(poField);
    EXPECT_NEAR(dVolume(poField), 12 * 12 * 12, 0.1 * 864 + 4 * 36);
    EXPECT_EQ(poField->tGetValue({5, 5, 5}), 0xFFFF); // the hollow's middle
    EXPECT_FALSE(oRecipe.poFindOperand(QStringLiteral("__density")));
}

TEST(Voxelization, ImportedOpenMeshesFollowTheirPolicy)
{
    using A = Kv::CAssembly;
    // Two boxes of edge 4, the second without its top.
    const auto aFacets = MeshTest::aCube(0, 0, 0, 4) + MeshTest::aCube(6, 0, 0, 4, false, 1);
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    struct SCase
    {
        A::EOpenMeshPolicy ePolicy;
        double dVolume;
    } aCases[] = {
        {A::eOpenMeshClose, 128}, // patched: two boxes
        {A::eOpenMeshKeep, 64},   // the open one a shell
        // Merged into one solid for fuzzy voxelization: the outside climbs into the open box
        // through its missing top, so only the closed one is solid.
        {A::eOpenMeshFuzzy, 64},
    };
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QStringLiteral("part.stl"));
    {
        QFile oFile(strPath);
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
        oFile.write(MeshTest::abBinarySTL(aFacets));
    }
    for (const SCase& c : aCases)
    {
        auto poAssembly =
            A::poLoadFromFile(strPath, nullptr, c.ePolicy, A::eNonManifoldKeep, A::eCavityFill, false);
        ASSERT_TRUE(poAssembly) << c.ePolicy;
        auto poField = Kv::oVoxelizeGeometry(std::make_shared<Kv::CAssemblyInstance>(poAssembly), &oRecipe,
                                             nullptr, nullptr, 0);
        ASSERT_TRUE(poField) << c.ePolicy;
        // Counting error of two boxes, and the fuzzy road's loss along their edges.
        EXPECT_NEAR(dVolume(poField), c.dVolume, 0.1 * 192 * 0.5 + 96 * 0.25) << c.ePolicy;
    }
}

TEST(Voxelization, DensityArgumentMessages)
{
    Kv::CRecipe oRecipe(QStringLiteral("r"), 2.0f);
    YEnvironment oArguments;
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<Kv::CDensityInstance> po;
    EXPECT_FALSE(oRecipe.bGetDensityArgument(oArguments, QString(), QStringLiteral("denInput"), po));
    oArguments.poVariable(QStringLiteral("denInput"), true)->SetValue(QStringLiteral("solid"), false);
    EXPECT_FALSE(oRecipe.bGetDensityArgument(oArguments, QStringLiteral("FillCavities"),
                                             QStringLiteral("denInput"), po));
    EXPECT_EQ(
        oErrors.astrErrors,
        (QStringList{QStringLiteral(": missing or invalid value for parameter 'denInput'."),
                     QStringLiteral("FillCavities: density 'solid' not found for parameter 'denInput'.")}));
    auto poField =
        std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), oRecipe.m_oVoxelSize);
    oRecipe.m_oStoredOperands[QStringLiteral("solid")] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CDensityInstance>(poField, nullptr));
    ASSERT_TRUE(oRecipe.bGetDensityArgument(oArguments, QStringLiteral("FillCavities"),
                                            QStringLiteral("denInput"), po));
    EXPECT_EQ(po->poField(), poField);
}

} // namespace
