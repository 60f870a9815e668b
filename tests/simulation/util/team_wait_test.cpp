#include "quenta/util/team_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

using namespace quenta::util;

// A flag set after a sleep longer than the spin wakes every waiter, which then sees the data
// written before it; a flag set already does not wait.
TEST(TeamWait, FlagWakesItsWaitersAndShowsTheWritesBeforeIt)
{
    std::atomic<std::uint32_t> flag = 0;
    int data = 0;
    std::atomic<int> seen = 0;
    std::vector<std::thread> waiters;
    for (int t = 0; t < 4; ++t)
    {
        waiters.emplace_back(
            [&]
            {
                wait_for_flag(flag);
                seen += data;
            });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    data = 5;
    set_flag(flag);
    for (std::thread& thread : waiters)
    {
        thread.join();
    }
    EXPECT_EQ(seen.load(), 20);
    wait_for_flag(flag);
}

// Teams of 1 to 8 threads run three passes in turn, each waiting for the one before; one thread
// comes late (by a sleep longer than the spin) to the first pass or the second. Every item is done
// once, the finishing step runs once and after every item of its pass, the second pass's count is
// set by the first's finishing step, and after each wait every item's write is seen (the first
// item of each pass is slow), also for passes of no items or of fewer items than threads.
TEST(TeamWait, PassesDoEachItemOnceWhicheverThreadsComeAndShowTheirWrites)
{
    struct Case
    {
        int team_size;
        std::uint64_t first_count;
        std::uint64_t second_count;
        int late_thread;
        int late_before_pass;
    };
    for (const Case& c : {Case{1, 5, 3, 0, 0}, Case{2, 0, 4, 1, 0}, Case{3, 2, 0, 0, 1},
                          Case{8, 100, 1, 7, 0}, Case{8, 3, 200, 0, 1}, Case{8, 0, 0, 3, 1}})
    {
        TeamPass first(c.first_count), second, third(64);
        std::vector<int> first_items(c.first_count, 0), second_items(c.second_count, 0), third_items(64, 0);
        std::atomic<int> finishes = 0, finished_early = 0, mismatches = 0;
        const auto take = [](std::vector<int>& items, std::uint64_t item)
        {
            if (item == 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++items[item];
        };
        const auto finish = [&](const std::vector<int>& items)
        {
            ++finishes;
            finished_early += static_cast<int>(std::count(items.begin(), items.end(), 0));
        };
        std::vector<std::thread> team;
        for (int t = 0; t < c.team_size; ++t)
        {
            team.emplace_back(
                [&, t]
                {
                    const auto late = [&](int pass)
                    {
                        if (t == c.late_thread && pass == c.late_before_pass)
                        {
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        }
                    };
                    late(0);
                    first.run([&](std::uint64_t item) { take(first_items, item); },
                              [&]
                              {
                                  finish(first_items);
                                  second.set_count(c.second_count);
                              });
                    first.wait();
                    mismatches += static_cast<int>(
                        std::count_if(first_items.begin(), first_items.end(), [](int n) { return n != 1; }));
                    late(1);
                    second.run([&](std::uint64_t item) { take(second_items, item); },
                               [&] { finish(second_items); });
                    second.wait();
                    mismatches += static_cast<int>(std::count_if(second_items.begin(), second_items.end(),
                                                                 [](int n) { return n != 1; }));
                    third.run([&](std::uint64_t item) { take(third_items, item); });
                    third.wait();
                    mismatches += static_cast<int>(
                        std::count_if(third_items.begin(), third_items.end(), [](int n) { return n != 1; }));
                });
        }
        for (std::thread& thread : team)
        {
            thread.join();
        }
        EXPECT_EQ(mismatches.load(), 0) << c.team_size << " threads";
        EXPECT_EQ(finishes.load(), 2) << c.team_size << " threads";
        EXPECT_EQ(finished_early.load(), 0) << c.team_size << " threads";
    }
}

} // namespace
