#pragma once

// Waiting by spinning, for steps of another thread that end sooner than a sleeping thread
// would be woken again.

#include <chrono>

#include <sched.h>

namespace YSpin
{

// Tells the core that this is a spin loop: it yields to a sibling thread and spares power.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a spin only pauses; past it, every look at the clock also yields the core.
inline constexpr std::chrono::microseconds oYieldAfter{50};

// Spins while fnBusy() holds, for at most oLimit; true when fnBusy() ended in time. The
// clock is read only every 16 pauses. A longer spin yields the core at each read: the
// thread it waits for may have been placed on this core and would otherwise wait until the
// spinner's time slice ends, which stalls a parallel loop for milliseconds.
template <class P> bool bWhile(P&& fnBusy, std::chrono::steady_clock::duration oLimit)
{
    const auto tStart = std::chrono::steady_clock::now();
    const auto tEnd = tStart + oLimit;
    const auto tYield = tStart + oYieldAfter;
    for (unsigned n = 1;; ++n)
    {
        if (!fnBusy())
            return true;
        Pause();
        if (n % 16 != 0)
            continue;
        const auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tEnd)
            return false;
        if (tNow >= tYield)
            sched_yield();
    }
}

} // namespace YSpin
