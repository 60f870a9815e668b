#pragma once

// Waits between the threads of a team that give their core back when they last long. A team's
// threads usually meet within microseconds, so a wait spins first; but on a shared machine one of
// them may be held back for a whole time slice, and threads that spin meanwhile keep every core
// of the team busy, so the system cannot move the held-back thread to one of them. After a short
// spin a waiting thread sleeps until woken.

#include <atomic>
#include <cstdint>

namespace quenta::util
{

// Returns once flag is not zero (read with acquire order); set_flag sets it and wakes the waiters.
void wait_for_flag(const std::atomic<std::uint32_t>& flag);
void set_flag(std::atomic<std::uint32_t>& flag);

// A pass over a count of items that the threads of a team share: each thread that runs it takes
// items one by one until none is left. The pass is complete once every item is done and the
// thread that did the last one has run the pass's finishing step, whichever threads did them. So
// a thread that comes late (woken late, or held back by another program) finds the items taken
// and goes on, and a wait for the pass waits only for the threads that hold an item, not for
// every thread of the team as a barrier would. Each pass serves one use: a pass taken again could
// hand a late thread an item of the next use.
class TeamPass
{
public:
    TeamPass() = default;
    explicit TeamPass(std::uint64_t count) : count_(count) {}
    TeamPass(const TeamPass&) = delete;
    TeamPass& operator=(const TeamPass&) = delete;

    // The count is set before the team starts, or by the finishing step of a pass that every
    // thread waits for before it runs this one.
    void set_count(std::uint64_t count) { count_ = count; }
    std::uint64_t count() const { return count_; }

    // Takes items and runs body(item) for each; the thread that does the last item (or, with no
    // items, the first to come) runs finish() and completes the pass.
    template <typename Body, typename Finish> void run(const Body& body, const Finish& finish)
    {
        const std::uint64_t count = count_;
        for (std::uint64_t item = next_.fetch_add(1, std::memory_order_relaxed);;
             item = next_.fetch_add(1, std::memory_order_relaxed))
        {
            if (item >= count)
            {
                if (count == 0 && item == 0)
                {
                    finish();
                    complete();
                }
                return;
            }
            body(item);
            // The last to finish sees every item's writes (the adds form one release sequence).
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count)
            {
                finish();
                complete();
            }
        }
    }
    template <typename Body> void run(const Body& body)
    {
        run(body, [] {});
    }

    // Returns once the pass is complete; the writes of its items and its finishing step are seen.
    void wait() const;

private:
    void complete();

    std::uint64_t count_ = 0;
    alignas(64) std::atomic<std::uint64_t> next_ = 0;
    alignas(64) std::atomic<std::uint64_t> done_ = 0;
    std::atomic<std::uint32_t> complete_ = 0;
};

} // namespace quenta::util
