#pragma once

// Locking for mutexes held only for a few short steps (queue and allocator bookkeeping).
// A contended std::mutex puts the waiter to sleep at once, and waking it again costs far
// more than the step it waited for, above all on virtual machines; so the waiter first
// retries for a moment while the holder finishes. Where the process has a single core the
// holder cannot finish meanwhile, and the waiter blocks at once.

#include "Concurrency/Spin.h"
#include "Platform/Process.h"

#include <mutex>

namespace YBriefLock
{

inline bool bSpinningPays()
{
    static const bool s_b = Kv::Platform::nUsableCores() > 1;
    return s_b;
}

// Retries of four pauses each: enough for a holder's step of a few microseconds.
constexpr unsigned nRetries = 128;

template <class M> void Lock(M& oMutex)
{
    if (oMutex.try_lock())
        return;
    if (bSpinningPays())
        for (unsigned n = 0; n < nRetries; ++n)
        {
            for (int i = 0; i < 4; ++i)
                YSpin::Pause();
            if (oMutex.try_lock())
                return;
        }
    oMutex.lock();
}

} // namespace YBriefLock

// lock_guard for a mutex held briefly.
template <class M> class TYBriefLockGuard
{
public:
    explicit TYBriefLockGuard(M& oMutex) : m_oMutex(oMutex) { YBriefLock::Lock(m_oMutex); }
    ~TYBriefLockGuard() { m_oMutex.unlock(); }
    TYBriefLockGuard(const TYBriefLockGuard&) = delete;
    TYBriefLockGuard& operator=(const TYBriefLockGuard&) = delete;

private:
    M& m_oMutex;
};
