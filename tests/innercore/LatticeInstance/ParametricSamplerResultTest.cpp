// The sampler's result: surfaces agree by votes across their seams, the whole turns outward,
// and surfaces that fit nowhere or drew ambiguous votes are warned about.

#include "support/LogCapture.h"

#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/ParametricSampler.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <gtest/gtest.h>

#include <memory>

using Kv::CParametricSampler;
using Kv::CVoxelSize;

namespace
{

using UV = TY2Vector<float>;
using V3 = TY3Vector<float>;

// Every value the global "Warning" takes while it lives.
class CWarningRecorder : public IYReceiver
{
public:
    CWarningRecorder()
    {
        YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->AddReceiver(this);
    }
    ~CWarningRecorder() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        if (eMessage == YBroadcaster::eValueChanged)
            astr.push_back(static_cast<YVariable*>(poSender)->strValue(0).toStdString());
    }
    std::vector<std::string> astr;
};

// A unit square at height z; its cell normals are +z.
auto SquareAt(float z)
{
    return [z](const UV& uv, V3* p)
    {
        *p = V3(uv.x, uv.y, z);
        return true;
    };
}

std::vector<V3> aNormalsOf(const Kv::COrientedPointCloud& o, uint32_t nSurface)
{
    std::vector<V3> a;
    for (const auto& p : o.m_aPoints)
        if (p.nSurfaceID == nSurface)
            a.push_back(p.vecNormal);
    return a;
}

std::shared_ptr<Kv::COrientedPointCloud> poCloudOf(const std::shared_ptr<Kv::CGeometryInstance>& po)
{
    auto poInstance = std::dynamic_pointer_cast<Kv::COrientedPointCloudInstance>(po);
    return poInstance ? poInstance->poPointCloud() : nullptr;
}

const char* const szNoMatch1 =
    "ParamSampler: The edges of surface  1 don't seem to match up with the edges of any "
    "other surface -- object likely won't voxelize correctly";
const char* const szSelf1 = "ParamSampler: Possible self-intersection detected in surface 1 -- object likely "
                            "won't voxelize correctly";

} // namespace

TEST(ParametricSamplerResult, WithoutSurfacesThereIsNoResult)
{
    CParametricSampler oSampler(CVoxelSize(10.0f));
    EXPECT_FALSE(oSampler.oProduceResult());
}

TEST(ParametricSamplerResult, SingleSurfaceTurnsOnlyByTheOutwardTest)
{
    for (const float z : {5.0f, -5.0f})
    {
        TestSupport::CLogCapture oLog;
        CWarningRecorder oWarnings;
        CParametricSampler oSampler(CVoxelSize(10.0f));
        oSampler.AddSurface(SquareAt(z), {4, 4}, 4);
        const auto poCloud = poCloudOf(oSampler.oProduceResult());
        ASSERT_TRUE(poCloud);
        EXPECT_FALSE(oSampler.poCloud());
        EXPECT_EQ(oSampler.iSurfaceCount(), 0);
        // Below the origin the +z normals face it: the whole is turned.
        const V3 vecExpected(0, 0, z > 0 ? 1.0f : -1.0f);
        for (const V3& n : aNormalsOf(*poCloud, 0))
            ASSERT_EQ(n, vecExpected);
        EXPECT_EQ(oSampler.aSurfaceExtras()[0].bFlipped, z < 0);
        EXPECT_TRUE(oWarnings.astr.empty());
        const auto astrLog = oLog.aTexts("ParamSampler");
        if (z < 0)
            EXPECT_EQ(astrLog, std::vector<std::string>{
                                   "Surface 0 seems to be flipped (as determined by neighbor voting)"});
        else
            EXPECT_TRUE(astrLog.empty());
    }
}

TEST(ParametricSamplerResult, SurfacesApartStayUnresolvedWithoutGlobalTurn)
{
    CWarningRecorder oWarnings;
    CParametricSampler oSampler(CVoxelSize(10.0f));
    oSampler.AddSurface(SquareAt(-5), {4, 4}, 4);
    oSampler.AddSurface(SquareAt(-3), {4, 4}, 4);
    const auto poCloud = poCloudOf(oSampler.oProduceResult());
    ASSERT_TRUE(poCloud);
    EXPECT_EQ(oSampler.aSurfaceExtras()[1].iState, 0);
    EXPECT_EQ(oWarnings.astr, std::vector<std::string>{szNoMatch1});
    // Both face the origin, yet nothing is turned.
    for (uint32_t s = 0; s < 2; ++s)
        for (const V3& n : aNormalsOf(*poCloud, s))
            ASSERT_EQ(n, V3(0, 0, 1));
}

TEST(ParametricSamplerResult, VoteRatiosDecide)
{
    struct SCase
    {
        uint32_t nOpposite, nSame;
        bool bReversed;
        std::vector<std::string> astrWarnings;
    };
    // Ten to one is not enough either way: the surface draws the ambiguity warning and,
    // never resolved, the final one.
    const SCase aCases[] = {{11, 1, false, {}},
                            {1, 11, true, {}},
                            {10, 1, false, {szSelf1, szNoMatch1}},
                            {1, 10, false, {szSelf1, szNoMatch1}}};
    for (const SCase& c : aCases)
    {
        CWarningRecorder oWarnings;
        CParametricSampler oSampler(CVoxelSize(10.0f));
        oSampler.AddSurface(SquareAt(5), {4, 4}, 4);
        // Low enough that a reversed surface 1 leaves Σ p·n positive: no global turn.
        oSampler.AddSurface(SquareAt(2), {4, 4}, 4);
        oSampler.aSurfaceExtras()[1].nOppositeSignVotes = c.nOpposite;
        oSampler.aSurfaceExtras()[1].nSameSignVotes = c.nSame;
        const auto poCloud = poCloudOf(oSampler.oProduceResult());
        ASSERT_TRUE(poCloud);
        EXPECT_EQ(oWarnings.astr, c.astrWarnings) << c.nOpposite << ":" << c.nSame;
        EXPECT_EQ(oSampler.aSurfaceExtras()[1].bFlipped, c.bReversed);
        for (const V3& n : aNormalsOf(*poCloud, 1))
            ASSERT_EQ(n, V3(0, 0, c.bReversed ? -1.0f : 1.0f)) << c.nOpposite << ":" << c.nSame;
    }
}

TEST(ParametricSamplerResult, SeamVotesReverseAnInconsistentNeighbour)
{
    // The floor z = 0 (normal +z) and the wall x = 1 above it, once parametrised to agree
    // with the floor (normal -x, both facing into the corner) and once against it (+x).
    const auto fnFloor = [](const UV& uv, V3* p)
    {
        *p = V3(uv.x, uv.y, 0);
        return true;
    };
    const auto fnWallAgreeing = [](const UV& uv, V3* p)
    {
        *p = V3(1, uv.y, uv.x);
        return true;
    };
    const auto fnWallAgainst = [](const UV& uv, V3* p)
    {
        *p = V3(1, uv.x, uv.y);
        return true;
    };
    for (const bool bAgreeing : {true, false})
    {
        CWarningRecorder oWarnings;
        CParametricSampler oSampler(CVoxelSize(10.0f));
        oSampler.AddSurface(fnFloor, {4, 4}, 4);
        if (bAgreeing)
            oSampler.AddSurface(fnWallAgreeing, {4, 4}, 4);
        else
            oSampler.AddSurface(fnWallAgainst, {4, 4}, 4);
        const auto poCloud = poCloudOf(oSampler.oProduceResult());
        ASSERT_TRUE(poCloud);
        EXPECT_TRUE(oWarnings.astr.empty());
        const auto& o = oSampler.aSurfaceExtras()[1];
        // Resolved by the floor's votes; no pass was left for its own.
        EXPECT_EQ(o.iState, 1);
        EXPECT_GT(bAgreeing ? o.nOppositeSignVotes : o.nSameSignVotes, 0u);
        EXPECT_EQ(bAgreeing ? o.nSameSignVotes : o.nOppositeSignVotes, 0u);
        // Agreeing they face into the corner, where Σ p·n < 0 turns both outward.
        for (const V3& n : aNormalsOf(*poCloud, 0))
            ASSERT_EQ(n, V3(0, 0, -1));
        for (const V3& n : aNormalsOf(*poCloud, 1))
            ASSERT_EQ(n, V3(1, 0, 0));
    }
}
