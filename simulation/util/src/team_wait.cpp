#include "quenta/util/team_wait.h"

#include <chrono>

namespace quenta::util
{

namespace
{

// Sleeping is dear (a sleeping core may take tens of microseconds to wake), so a pass spins for
// longer than a team whose threads all run mostly waits at one; a range's flag waits for another
// thread's whole range, which may run for a while, and spins longer still.
// Both stay below the time a held-back thread loses to another program, a few time slices.
constexpr std::chrono::microseconds pass_spin(300);
constexpr std::chrono::microseconds flag_spin(3000);

// Spins until value differs from old or the spin time is over; whether it differs.
bool spin_while_equal(const std::atomic<std::uint32_t>& value, std::uint32_t old,
                      std::chrono::microseconds spin_time)
{
    const auto end = std::chrono::steady_clock::now() + spin_time;
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (value.load(std::memory_order_acquire) != old)
            {
                return true;
            }
            __builtin_ia32_pause();
        }
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
    }
}

void wait_while_equal(const std::atomic<std::uint32_t>& value, std::uint32_t old,
                      std::chrono::microseconds spin_time)
{
    if (spin_while_equal(value, old, spin_time))
    {
        return;
    }
    while (value.load(std::memory_order_acquire) == old)
    {
        value.wait(old, std::memory_order_acquire);
    }
}

} // namespace

void wait_for_flag(const std::atomic<std::uint32_t>& flag)
{
    wait_while_equal(flag, 0, flag_spin);
}

void set_flag(std::atomic<std::uint32_t>& flag)
{
    flag.store(1, std::memory_order_release);
    flag.notify_all();
}

void TeamPass::wait() const
{
    wait_while_equal(complete_, 0, pass_spin);
}

void TeamPass::complete()
{
    complete_.store(1, std::memory_order_release);
    complete_.notify_all();
}

} // namespace quenta::util
