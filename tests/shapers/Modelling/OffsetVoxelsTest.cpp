// The offset's fields voxel by voxel: a lumpy sphere at three resolutions moved by +-1, +-2, +8
// and +-16 voxels, both raw (straight from the two sweeps) and finished (simplified and
// repaired), hash to the values the slice-by-slice sweeps gave, so that a faster sweep keeps
// every voxel and the window of the result. The offset varying along z (a distance per
// layer, one run or a grow and a shrink run) is held to its hashes the same way.
#include "ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"
#include "Modelling/Offset.h"
#include "Modelling/OffsetVariableZ.h"
#include "support/ScopedPoolWorkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Kv;
using namespace ModellingTest;

namespace
{

struct SOffsetVoxelsCase
{
    int n;       // voxels along each side of the input
    int iVoxels; // distance in voxels
    uint64_t nRawHash, nFinishedHash;
};

uint64_t nFieldHash(const CDensityField& oField)
{
    const TYIntegerBox<int> b = oField.oDataWindow();
    uint64_t nHash = 1469598103934665603ull;
    for (const int i : {b.vecMin.x, b.vecMin.y, b.vecMin.z, b.vecMax.x, b.vecMax.y, b.vecMax.z})
        nHash = (nHash ^ uint64_t(uint32_t(i))) * 1099511628211ull;
    for (const unsigned short t : atValues(oField, b))
        nHash = (nHash ^ t) * 1099511628211ull;
    return nHash;
}

// A sphere of radius 0.3 n with bumps, so that no axis or diagonal is a symmetry.
std::shared_ptr<CDensityField> poLumpySphere(int n)
{
    const double c = 0.5 * n, r = 0.3 * n;
    return poFieldOf(n, 1.0f,
                     [=](int x, int y, int z)
                     {
                         const double d = dSphere(x, y, z, r, c) + 0.04 * n * std::sin(0.4 * x + 0.7 * y) *
                                                                       std::cos(0.3 * z - 0.2 * x);
                         return tDensityOfDistance(d);
                     });
}

const SOffsetVoxelsCase aoDistanceCases[] = {
    {40, 1, 1767512866132167497ull, 7256542360930091403ull},
    {40, -1, 10836047122220797215ull, 9446647891065151776ull},
    {40, 2, 3538167977248243834ull, 14148823721118925161ull},
    {40, -2, 9979633621582000616ull, 4242725058840283562ull},
    {40, 8, 18063673915035631441ull, 14353562734583260318ull},
    {40, 16, 1404247292050553382ull, 13146366961193427718ull},
    {40, -16, 12419443378489054763ull, 9084108937116710699ull},
    {72, 1, 14355188101858929810ull, 6127590354105487565ull},
    {72, -1, 10457334112656189197ull, 489337220899817255ull},
    {72, 2, 15327193063129144807ull, 11457968815273540800ull},
    {72, -2, 1212003682476888086ull, 441258140400578625ull},
    {72, 8, 5109611493808441979ull, 17021715170175713573ull},
    {72, 16, 5436460076848255983ull, 12633539441913226357ull},
    {72, -16, 8613275612206097787ull, 14536281759527092221ull},
    // Rows through the middle cross the surface twice, far enough apart that the stores
    // and the slice reads between the crossings are stepped over.
    {128, 1, 4378653495139978968ull, 18042009876794010290ull},
    {128, -1, 17204070313710065576ull, 10173760511314721227ull},
    {128, -16, 11787344227647204259ull, 630425187303751778ull},
    // Wide enough that the crossings lie apart by more than the wider gap across which a grow
    // joins its runs.
    {224, 1, 15512797779228615036ull, 5505646202570934662ull},
};

// The raw offset by a case's distance.
std::shared_ptr<CDensityField> poRawOffset(const SOffsetVoxelsCase& o)
{
    auto poInput = std::make_shared<CDensityInstance>(poLumpySphere(o.n), nullptr);
    COffset oOffset;
    oOffset.m_iDistance = o.iVoxels * 18918;
    return oOffset.poOffsetField(poInput, nullptr, true);
}

} // namespace

TEST(OffsetVoxels, EveryDistanceKeepsItsVoxels)
{
    for (const SOffsetVoxelsCase& o : aoDistanceCases)
    {
        SCOPED_TRACE(testing::Message() << o.n << " by " << o.iVoxels);
        for (const bool bKeepRaw : {true, false})
        {
            auto poInput = std::make_shared<CDensityInstance>(poLumpySphere(o.n), nullptr);
            COffset oOffset;
            oOffset.m_iDistance = o.iVoxels * 18918;
            auto poResult = oOffset.poOffsetField(poInput, nullptr, bKeepRaw);
            ASSERT_TRUE(poResult);
            EXPECT_EQ(nFieldHash(*poResult), bKeepRaw ? o.nRawHash : o.nFinishedHash) << bKeepRaw;
        }
    }
}

TEST(OffsetVoxels, EveryVaryingDistanceKeepsItsVoxels)
{
    struct SCase
    {
        const char *pszBottom, *pszTop, *pszStart, *pszEnd;
        uint64_t nHash;
    };
    const SCase aCases[] = {
        {"1", "6", "0", "1", 13942289687377916770ull},
        {"-1", "-5", "0.2", "0.7", 13217352714347047991ull},
        {"3", "-2", "0.1", "0.9", 3288728491775237416ull},
        {"-4", "2", "0", "1", 5707972670717006126ull},
        {"0", "9", "0.5", "0.5", 10264238170388455380ull},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(testing::Message() << o.pszBottom << " to " << o.pszTop);
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("OffsetVariableZ",
                               {{"in", std::make_shared<CDensityInstance>(poLumpySphere(48), nullptr)}},
                               {{"denInput", "in"},
                                {"fDistanceBottom", o.pszBottom},
                                {"fDistanceTop", o.pszTop},
                                {"fTransitionStart", o.pszStart},
                                {"fTransitionEnd", o.pszEnd}},
                               &poResult));
        EXPECT_EQ(nFieldHash(*poResult->poField()), o.nHash);
    }
}

// The sweeps cut the rows into strips by the pool's workers and the reach of the distance:
// every cut, down to strips as high as their overlap, keeps every voxel.
TEST(OffsetVoxels, EveryStripCutKeepsItsVoxels)
{
    for (const unsigned nWorkers : {2u, 5u, 16u})
    {
        support::CScopedPoolWorkers oWorkers(nWorkers);
        for (const SOffsetVoxelsCase& o : aoDistanceCases)
        {
            if (o.n != 72 || o.iVoxels == 16)
                continue;
            SCOPED_TRACE(testing::Message() << o.n << " by " << o.iVoxels << " on " << nWorkers);
            const std::shared_ptr<CDensityField> poResult = poRawOffset(o);
            ASSERT_TRUE(poResult);
            EXPECT_EQ(nFieldHash(*poResult), o.nRawHash);
        }
    }
}
