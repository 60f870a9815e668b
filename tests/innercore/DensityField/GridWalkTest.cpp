#include "SparseGrid/GridWalk.h"
#include "DensityField/DensityField.h"
#include "support/ScopedPoolWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;
namespace GridWalk = Kv::GridWalk;

TEST(GridWalk, GrainWalkOnThePoolCallsEveryKeptGrainOnceWithItsPlace)
{
    // Each way the walk cuts its items: an item per grain (one brick, two or seven workers),
    // runs of a brick's grains (a few bricks) and an item per brick (200 bricks, one worker).
    // Every third brick holds only 0 and is left out.
    for (const unsigned nWorkers : {1u, 2u, 7u})
    {
        support::CScopedPoolWorkers oWorkers(nWorkers);
        for (const int nBricksX : {1, 5, 200})
        {
            SCOPED_TRACE(testing::Message() << nWorkers << " workers, " << nBricksX << " bricks");
            const TYIntegerBox<int> oWindow({-256, 512, 0}, {256 * (nBricksX - 1), 768, 256});
            CDensityField oField(oWindow, CVoxelSize(10.0f));
            oField.Clear(7);
            {
                CDensityField::CWriteAccessor oWrite(oField);
                for (uint32_t n = 0; n < oField.nBricks(); ++n)
                    if (n % 3 == 1)
                        oWrite.SetBrickConstant(n, 0);
            }
            std::vector<std::atomic<uint32_t>> anCalls(size_t(oField.nBricks()) * 4096);
            std::atomic<uint32_t> nWrongPlace{0};
            ASSERT_TRUE(GridWalk::bForEachGrain(
                oField, GridWalk::ERun::ePool,
                [&](const GridWalk::SGrain& o, const CDensityField::CGrain&)
                {
                    anCalls[size_t(o.nBrick) * 4096 + o.nGrain].fetch_add(1);
                    const TY3IntVector<int> vecOrigin(oWindow.vecMin.x + 256 * int(o.nBrick) +
                                                          16 * int(o.nGrain & 15),
                                                      oWindow.vecMin.y + 16 * int((o.nGrain >> 4) & 15),
                                                      oWindow.vecMin.z + 16 * int(o.nGrain >> 8));
                    if (!(o.vecOrigin == vecOrigin))
                        nWrongPlace.fetch_add(1);
                    return true;
                },
                GridWalk::SKeepNonZero{}));
            EXPECT_EQ(0u, nWrongPlace.load());
            for (size_t i = 0; i < anCalls.size(); ++i)
                ASSERT_EQ((i / 4096) % 3 == 1 ? 0u : 1u, anCalls[i].load())
                    << "brick " << i / 4096 << " grain " << i % 4096;
        }
    }
}

TEST(GridWalk, GrainWalkStopsAtAFailure)
{
    // A failing call in a run of grains ends the walk with false; the rest of its run is not
    // called.
    support::CScopedPoolWorkers oWorkers(2);
    CDensityField oField(TYIntegerBox<int>({0, 0, 0}, {256 * 5, 256, 256}), CVoxelSize(10.0f));
    oField.Clear(7);
    std::atomic<uint32_t> nCalls{0};
    EXPECT_FALSE(GridWalk::bForEachGrain(oField, GridWalk::ERun::ePool,
                                         [&](const GridWalk::SGrain& o, const CDensityField::CGrain&)
                                         {
                                             nCalls.fetch_add(1);
                                             return !(o.nBrick == 0 && o.nGrain == 3);
                                         }));
    EXPECT_LT(nCalls.load(), 5u * 4096u);
}
