#include "quenta/util/team_size.h"
#include "quenta/util/thread_storage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace quenta::util;

// The free CPUs a region's threads show: one per CPU they ended on, at least one.
TEST(TeamSize, FreeCpusCountTheCpusTheThreadsEndedOn)
{
    struct Case
    {
        std::vector<ThreadLook> looks;
        int free;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{{3, false}}, 1},
        {{{3, true}, {3, true}}, 1},
        // Eight threads on five CPUs, three of them holding two.
        {{{7, false}, {9, true}, {9, true}, {11, false}, {12, true}, {13, true}, {12, true}, {13, true}}, 5},
        // Every thread alone, one waited for another program: it keeps its CPU.
        {{{1, false}, {2, true}, {3, false}}, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TeamSizer::free_cpus(c.looks.data(), c.looks.size()), c.free) << c.looks.size() << " threads";
    }
}

std::vector<ThreadLook> clean(int threads)
{
    std::vector<ThreadLook> looks;
    for (int t = 0; t < threads; ++t)
    {
        looks.push_back({t, false});
    }
    return looks;
}

// threads spread over cpus CPUs in turn, every one of them waited.
std::vector<ThreadLook> stacked(int threads, int cpus)
{
    std::vector<ThreadLook> looks;
    for (int t = 0; t < threads; ++t)
    {
        looks.push_back({t % cpus, true});
    }
    return looks;
}

// The size follows the regions: the limit until threads wait, then the CPUs they shared; it grows
// by one after regions_before_growth clean regions, a growth that has to wait doubles that count,
// and one that does not wait resets it. Followed against a count kept by hand.
TEST(TeamSize, SizeShrinksToTheSharedCpusAndGrowsBackMoreRarelyAfterEachFailedGrowth)
{
    constexpr int limit = 8;
    TeamSizer sizer;
    EXPECT_EQ(sizer.size(limit), limit);
    EXPECT_EQ(sizer.size(3), 3);

    // Regions without waits leave the limit alone.
    for (int i = 0; i < 40; ++i)
    {
        const auto looks = clean(limit);
        sizer.update(looks.data(), looks.size(), limit);
    }
    EXPECT_EQ(sizer.size(limit), limit);

    // Eight threads on five CPUs.
    auto looks = stacked(limit, 5);
    sizer.update(looks.data(), looks.size(), limit);
    EXPECT_EQ(sizer.size(limit), 5);
    EXPECT_EQ(sizer.size(4), 4);

    const auto run_clean = [&](std::uint64_t regions)
    {
        for (std::uint64_t i = 0; i < regions; ++i)
        {
            const int size = sizer.size(limit);
            const auto region = clean(size);
            sizer.update(region.data(), region.size(), limit);
        }
    };
    run_clean(TeamSizer::regions_before_growth(0) - 1);
    EXPECT_EQ(sizer.size(limit), 5);
    run_clean(1);
    EXPECT_EQ(sizer.size(limit), 6);

    // The growth to six has to wait (six threads on five CPUs): back to five, and the next try
    // comes after twice as many clean regions.
    looks = stacked(6, 5);
    sizer.update(looks.data(), looks.size(), limit);
    EXPECT_EQ(sizer.size(limit), 5);
    EXPECT_EQ(TeamSizer::regions_before_growth(1), 2 * TeamSizer::regions_before_growth(0));
    run_clean(TeamSizer::regions_before_growth(1) - 1);
    EXPECT_EQ(sizer.size(limit), 5);
    run_clean(1);
    EXPECT_EQ(sizer.size(limit), 6);

    // This growth runs clean: the count of regions before a growth is back to the first.
    run_clean(1);
    run_clean(TeamSizer::regions_before_growth(0) - 1);
    EXPECT_EQ(sizer.size(limit), 7);

    // Regions of fewer threads than the size say nothing about more, and the size stops at the
    // limit.
    for (int i = 0; i < 100; ++i)
    {
        const auto small = clean(2);
        sizer.update(small.data(), small.size(), limit);
    }
    EXPECT_EQ(sizer.size(limit), 7);
    run_clean(1000);
    EXPECT_EQ(sizer.size(limit), limit);

    // Three threads on one CPU: two remain (a team adds in another order than one thread), and
    // one where only one may run.
    looks = stacked(3, 1);
    sizer.update(looks.data(), looks.size(), limit);
    EXPECT_EQ(sizer.size(limit), 2);
    EXPECT_EQ(sizer.size(1), 1);

    // The doubling stops: the count of regions before a growth is bounded.
    EXPECT_EQ(TeamSizer::regions_before_growth(50), TeamSizer::regions_before_growth(5));
}

// The process's size never exceeds the OpenMP threads, nor falls below one.
TEST(TeamSize, ProcessSizeKeepsWithinTheOpenMPThreads)
{
    const int size = team_size();
    EXPECT_GE(size, 1);
    EXPECT_LE(static_cast<std::uint64_t>(size), max_num_threads());
}

} // namespace
