// GrowFromPoints: branches from seed nodes through a bounding volume, steered apart, split
// into sub-branches, tapered and thinned into chains of beams.

#include "innercore/DensityField/ShapeFields.h"
#include "support/ShaperRun.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Lattice/Shrubbery.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

using V3 = TY3Vector<float>;

// Fields at ten voxels per unit: the step is three voxel diagonals.
const float fGrowStep = 3 * std::sqrt(3.0f) / 10;

std::shared_ptr<CDensityInstance> poBoxField(const TYIntegerBox<int>& oBox)
{
    auto po = ShapeFields::poField({{-8, -8, -8}, {136, 136, 136}});
    ShapeFields::AddBox(*po, oBox, 65535);
    return std::make_shared<CDensityInstance>(po, nullptr);
}

std::shared_ptr<CDensityInstance> poEmptyField()
{
    return std::make_shared<CDensityInstance>(ShapeFields::poField({{0, 0, 0}, {8, 8, 8}}), nullptr);
}

struct SSeed
{
    V3 p, n;
};

// One chain of beams per grown branch, in order.
std::vector<std::vector<CLattice::SNode>> aChains(const CLattice& o)
{
    std::vector<std::vector<CLattice::SNode>> a;
    for (size_t i = 0; i < o.m_aBeams.size(); ++i)
    {
        const CLattice::SBeam& b = o.m_aBeams[i];
        if (i == 0 || b.nStartNode != o.m_aBeams[i - 1].nEndNode)
            a.push_back({o.m_aNodes[b.nStartNode]});
        a.back().push_back(o.m_aNodes[b.nEndNode]);
        EXPECT_TRUE(b.bStartRounded && b.bEndRounded);
        EXPECT_EQ(b.fStartRadius, o.m_aNodes[b.nStartNode].fRadius);
        EXPECT_EQ(b.fEndRadius, o.m_aNodes[b.nEndNode].fRadius);
    }
    return a;
}

struct SGrowth
{
    std::shared_ptr<CDensityInstance> poFrom = poEmptyField();
    std::shared_ptr<CDensityInstance> poVolume = poBoxField({{0, 0, 0}, {100, 100, 100}});
    std::vector<SSeed> aSeeds;
    std::vector<std::pair<QString, QVariant>> aArguments{
        {"fBaseDiameter", 0.2},           {"fTipDiameter", 0.6},
        {"fBaseStiffness", 1.0},          {"fStiffnessFalloff", 1.0},
        {"fMinBranchingDistance", 100.0}, {"iSubBranches", 0},
        {"fSubBranchAngle", 45.0},        {"bContinueMainBranch", "true"}};

    SGrowth& Set(const char* szName, const QVariant& o)
    {
        for (auto& [strName, oValue] : aArguments)
            if (strName == QLatin1String(szName))
                oValue = o;
        return *this;
    }

    TestSupport::SShaperRun oRun()
    {
        CRecipe oRecipe(QString(), 10.0f);
        auto poSeeds = std::make_shared<CLattice>();
        for (const SSeed& s : aSeeds)
        {
            poSeeds->AddNode(s.p, 0);
            poSeeds->m_aNodes.back().vecNormal = s.n;
        }
        oRecipe.m_oStoredOperands["from"] = std::make_shared<CGeometryOperand>(poFrom);
        oRecipe.m_oStoredOperands["volume"] = std::make_shared<CGeometryOperand>(poVolume);
        oRecipe.m_oStoredOperands["seeds"] =
            std::make_shared<CGeometryOperand>(std::make_shared<CLatticeInstance>(poSeeds));
        auto a = aArguments;
        a.push_back({"denGrowFrom", "from"});
        a.push_back({"denBoundingVolume", "volume"});
        a.push_back({"latPoints", "seeds"});
        return TestSupport::RunFilter("GrowFromPoints", a, 10.0f, nullptr, &oRecipe);
    }

    std::shared_ptr<CLattice> poLattice()
    {
        const TestSupport::SShaperRun o = oRun();
        EXPECT_TRUE(o.bResult) << strYLastError(true).toStdString();
        auto po = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
        EXPECT_TRUE(po);
        if (!po)
            return std::make_shared<CLattice>();
        EXPECT_EQ(po->poLattice()->m_strIntent, QStringLiteral("support"));
        return po->poLattice();
    }
};

} // namespace

TEST(GrowFromPoints, EmptyInputAndBranchesWithoutDirection)
{
    SGrowth o;
    EXPECT_TRUE(o.poLattice()->m_aNodes.empty());
    // A seed without normal and nothing to steer it never moves: it ends, and so do its
    // sub-branches, which have no direction either.
    o.aSeeds = {{V3(5, 5, 5), V3(0, 0, 0)}};
    o.Set("iSubBranches", 10).Set("fMinBranchingDistance", 0.0);
    const auto po = o.poLattice();
    EXPECT_TRUE(po->m_aNodes.empty());
    EXPECT_TRUE(po->m_aBeams.empty());
}

TEST(GrowFromPoints, SeedOutsideTheVolumeGrowsOneStep)
{
    SGrowth o;
    o.aSeeds = {{V3(20, 20, 20), V3(0, 0, 1)}};
    const auto po = o.poLattice();
    ASSERT_EQ(po->m_aNodes.size(), 2u);
    ASSERT_EQ(po->m_aBeams.size(), 1u);
    EXPECT_EQ(po->m_aNodes[0].vecPosition, V3(20, 20, 20));
    EXPECT_NEAR(po->m_aNodes[1].vecPosition.z, 20 + fGrowStep, 1e-5f);
    EXPECT_FLOAT_EQ(po->m_aNodes[0].fRadius, 0.1f);
    EXPECT_FLOAT_EQ(po->m_aNodes[1].fRadius, 0.3f);
}

TEST(GrowFromPoints, StraightBranchLeavesTheVolumeAndIsThinned)
{
    for (const int iSubBranches : {0, 1})
    {
        SGrowth o;
        o.aSeeds = {{V3(5, 5, 1), V3(0, 0, 1)}};
        // Branching distance zero: only the count keeps these from branching.
        o.Set("iSubBranches", iSubBranches).Set("fMinBranchingDistance", 0.0);
        const auto po = o.poLattice();
        const auto a = aChains(*po);
        ASSERT_EQ(a.size(), 1u);
        // Collinear nodes thinned away: the first node one step from the seed, the last
        // the first tip beyond the volume (voxel centres up to 9.95 are inside).
        ASSERT_EQ(a[0].size(), 2u);
        EXPECT_NEAR(a[0][0].vecPosition.z, 1 + fGrowStep, 1e-5f);
        EXPECT_GE(a[0][1].vecPosition.z, 10.0f);
        EXPECT_LT(a[0][1].vecPosition.z, 10.0f + fGrowStep);
        EXPECT_FLOAT_EQ(a[0][0].fRadius, 0.1f);
        EXPECT_FLOAT_EQ(a[0][1].fRadius, 0.3f);
    }
}

TEST(GrowFromPoints, SubBranchesAtAngleZeroFollowTheParent)
{
    SGrowth o;
    o.aSeeds = {{V3(5, 5, 1), V3(0, 0, 1)}};
    // Coincident branches are a distance apart as small as the repulsion's floor: they do
    // not split again.
    o.Set("iSubBranches", 4).Set("fMinBranchingDistance", 0.01).Set("fSubBranchAngle", 0.0);
    const auto po = o.poLattice();
    const auto a = aChains(*po);
    EXPECT_GT(a.size(), 1u);
    for (const auto& aChain : a)
        for (const CLattice::SNode& n : aChain)
        {
            ASSERT_NEAR(n.vecPosition.x, 5, 1e-4f);
            ASSERT_NEAR(n.vecPosition.y, 5, 1e-4f);
        }
}

TEST(GrowFromPoints, TaperWithAndWithoutContinuingTheMainBranch)
{
    for (const bool bContinue : {true, false})
    {
        SGrowth o;
        o.poVolume = poBoxField({{0, 0, 0}, {60, 60, 60}});
        o.aSeeds = {{V3(3, 3, 0.5f), V3(0, 0, 1)}};
        o.Set("iSubBranches", 4)
            .Set("fMinBranchingDistance", 0.5)
            .Set("fSubBranchAngle", 90.0)
            .Set("bContinueMainBranch", bContinue ? "true" : "false");
        const auto a = aChains(*o.poLattice());
        ASSERT_GT(a.size(), 1u);
        for (const auto& aChain : a)
        {
            // Radii never leave the base-to-tip range and grow along every chain.
            for (size_t i = 0; i < aChain.size(); ++i)
            {
                EXPECT_GE(aChain[i].fRadius, 0.1f - 1e-6f);
                EXPECT_LE(aChain[i].fRadius, 0.3f + 1e-6f);
                if (i > 0)
                {
                    EXPECT_GT(aChain[i].fRadius, aChain[i - 1].fRadius);
                }
            }
            if (bContinue)
            {
                EXPECT_FLOAT_EQ(aChain.back().fRadius, 0.3f);
            }
        }
        // The seed's branch: the first chain. Without continuing it ends in sub-branches and
        // stops short of the tip radius.
        if (bContinue)
        {
            EXPECT_FLOAT_EQ(a[0].front().fRadius, 0.1f);
        }
        else
        {
            EXPECT_LT(a[0].back().fRadius, 0.3f - 1e-3f);
        }
    }
}

TEST(GrowFromPoints, RangeErrors)
{
    struct SCase
    {
        const char* szName;
        QVariant o;
    };
    const SCase aCases[] = {{"fSubBranchAngle", 181.0}, {"fSubBranchAngle", -1.0},
                            {"fBaseDiameter", 0.05},    {"fTipDiameter", 0.05},
                            {"iSubBranches", -1},       {"fStiffnessFalloff", -0.5}};
    for (const SCase& c : aCases)
    {
        SGrowth o;
        o.aSeeds = {{V3(5, 5, 1), V3(0, 0, 1)}};
        o.Set(c.szName, c.o);
        YClearThreadError();
        EXPECT_FALSE(o.oRun().bResult) << c.szName;
        EXPECT_TRUE(strYLastError(true).startsWith(QStringLiteral("GrowFromPoints"))) << c.szName;
    }
    SGrowth o;
    o.aArguments.pop_back();
    YClearThreadError();
    EXPECT_FALSE(o.oRun().bResult);
    EXPECT_EQ(strYLastError(true),
              QStringLiteral("Shrubbery: missing value for parameter 'bContinueMainBranch'."));
}

TEST(GrowFromPoints, DiametersStartAtTheGrowFromFieldsVoxelSize)
{
    // Voxels of 0.25 in the field grown from, of 0.1 in the recipe: 0.2 is thinner than a voxel.
    auto poCoarse =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {8, 8, 8}), CVoxelSize(4.0f));
    poCoarse->Clear(0);
    for (const char* szName : {"fBaseDiameter", "fTipDiameter"})
    {
        SGrowth o;
        o.poFrom = std::make_shared<CDensityInstance>(poCoarse, nullptr);
        o.Set("fBaseDiameter", 0.25).Set("fTipDiameter", 0.25);
        YClearThreadError();
        EXPECT_TRUE(o.oRun().bResult) << strYLastError(true).toStdString();
        o.Set(szName, 0.2);
        EXPECT_FALSE(o.oRun().bResult);
        EXPECT_EQ(strYLastError(true),
                  QStringLiteral("GrowFromPoints: value out of range [0.25...3.40282e+38] "
                                 "for parameter '%1'.")
                      .arg(QLatin1String(szName)));
    }
}

TEST(GrowFromPoints, GrowthFromUnderASphereStaysInTheVolumeAndOutOfTheSolid)
{
    SGrowth o;
    auto poSphere = ShapeFields::poField({{0, 0, 0}, {100, 100, 100}});
    const V3 c(5, 5, 6);
    const float r = 2;
    ShapeFields::AddSphere(*poSphere, 50, 50, 60, 20);
    o.poFrom = std::make_shared<CDensityInstance>(poSphere, nullptr);
    // Voxel centres sit at half a voxel: the sphere of voxel radius 20 around voxel 50.
    const V3 cField = c + V3(0.05f, 0.05f, 0.05f);
    for (int i = 0; i < 12; ++i)
    {
        const float phi = float(i) * 0.5236f, theta = 2.3f + 0.3f * float(i % 3);
        const V3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        o.aSeeds.push_back({cField + n * r, n});
    }
    o.Set("iSubBranches", 3)
        .Set("fMinBranchingDistance", 1.0)
        .Set("fBaseStiffness", 0.5)
        .Set("fStiffnessFalloff", 0.5);
    const auto a = aChains(*o.poLattice());
    ASSERT_GE(a.size(), 12u);
    size_t nNodes = 0;
    for (const auto& aChain : a)
        for (size_t i = 0; i < aChain.size(); ++i)
        {
            const V3 p = aChain[i].vecPosition;
            ++nNodes;
            // Only a chain's last node, the tip that stepped out, may lie beyond the volume
            // or in the solid, by less than a step; only its first may sit on the surface.
            const float fSlack = i + 1 == aChain.size() ? fGrowStep : 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_GE(p[k], -fSlack);
                EXPECT_LE(p[k], 10 + fSlack);
            }
            const float fInside = i == 0 ? 0.1f : std::max(fSlack, 0.05f);
            EXPECT_GE((p - cField).rLength(), r - fInside) << i << " of " << aChain.size();
        }
    EXPECT_GT(nNodes, 24u);
}
