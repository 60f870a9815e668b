#include "quenta/util/team_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

using namespace quenta::util;

// Teams of 1 to 8 threads pass one barrier round after round; each round one thread arrives
// late (by a sleep longer than the spin, so that the others sleep too). After every opening each
// thread sees what every thread wrote before it, and no thread passes before all arrived.
TEST(TeamWait, BarrierOpensOnceAllArrivedAndShowsTheirWrites)
{
    constexpr int rounds = 40;
    for (const int team_size : {1, 2, 3, 8})
    {
        TeamBarrier barrier;
        std::vector<int> written(static_cast<std::size_t>(team_size), -1);
        std::atomic<int> mismatches = 0;
        std::vector<std::thread> team;
        for (int t = 0; t < team_size; ++t)
        {
            team.emplace_back(
                [&, t]
                {
                    for (int round = 0; round < rounds; ++round)
                    {
                        if (round % team_size == t && round % 4 == 0)
                        {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        written[static_cast<std::size_t>(t)] = round;
                        barrier.arrive_and_wait(team_size);
                        for (const int value : written)
                        {
                            mismatches += value != round;
                        }
                        // Nobody writes the next round before everyone has read this one.
                        barrier.arrive_and_wait(team_size);
                    }
                });
        }
        for (std::thread& thread : team)
        {
            thread.join();
        }
        EXPECT_EQ(mismatches.load(), 0) << team_size << " threads";
    }
}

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

} // namespace
