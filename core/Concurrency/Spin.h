#pragma once

// Waiting by spinning, for steps of another thread that end sooner than a sleeping thread
// would be woken again.

#include <chrono>

namespace YSpin
{

// Tells the core that this is a spin loop: it yields to a sibling thread and spares power.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins while fnBusy() holds, for at most oLimit; true when fnBusy() ended in time. The
// clock is read only every 16 pauses.
template <class P> bool bWhile(P&& fnBusy, std::chrono::steady_clock::duration oLimit)
{
    const auto tEnd = std::chrono::steady_clock::now() + oLimit;
    for (unsigned n = 1;; ++n)
    {
        if (!fnBusy())
            return true;
        Pause();
        if (n % 16 == 0 && std::chrono::steady_clock::now() >= tEnd)
            return false;
    }
}

} // namespace YSpin
