#pragma once

// A function a higher layer installs for a lower one (a service, a stand-in for a dialog) and
// that any thread may call. Callers take a copy and call it without the lock: a hook may wait
// for the user or call back into code that reads the hook again.

#include <functional>
#include <mutex>
#include <utility>

namespace Kv
{

template <typename FHook> class TInstalledHook
{
public:
    void Set(FHook fnHook)
    {
        std::lock_guard oGuard(m_oMutex);
        m_fnHook = std::move(fnHook);
    }

    // The hook installed now; empty when none is.
    FHook fnGet() const
    {
        std::lock_guard oGuard(m_oMutex);
        return m_fnHook;
    }

private:
    mutable std::mutex m_oMutex;
    FHook m_fnHook; // guarded by m_oMutex
};

} // namespace Kv
