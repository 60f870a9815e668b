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

// A barrier for the threads of one team, used again and again: each call of arrive_and_wait
// returns once team_size threads have called it since the barrier last opened (team_size the
// same for every call until it opens). Writes before a thread's call are seen after every other
// thread's return.
class TeamBarrier
{
public:
    void arrive_and_wait(int team_size);

private:
    std::atomic<std::uint32_t> arrived_ = 0;
    std::atomic<std::uint32_t> generation_ = 0;
};

} // namespace quenta::util
