#pragma once

// The memory budget: compares the process's private memory with an allocation limit
// derived from the machine's RAM and, while the process is over it, asks the holder whose
// share of expendable memory is largest relative to its priority to free one piece.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class IYLargeAllocator;

class YMemManager
{
public:
    static YMemManager* poGlobal();
    // Builds the process's manager (empty); poGlobal does it on first use.
    static void CreateGlobal();

    // The limit check on the calling thread. Callers may hold their own locks (the undo
    // stack's, the operand cache's): the manager takes no lock while it calls holders.
    static void CheckLimit();

    void ApplyLimit();
    // Asks every holder, in registration order, to free until it can free nothing more.
    void ReleaseAll();

    // Forgets the last logged limit and the usage high mark, so that the next check logs
    // them again (for tests that drive the budget with chosen figures).
    static void ResetReportedFigures();

    // Process private memory measured at the start of the last check, in MB.
    uint64_t lnLastUsageMB() const { return m_lnLastUsageMB; }

    YMemManager() = default;
    YMemManager(const YMemManager&) = delete;
    YMemManager& operator=(const YMemManager&) = delete;

private:
    friend class IYLargeAllocator;
    void Register(IYLargeAllocator* poHolder);
    void Unregister(IYLargeAllocator* poHolder);

    // A copy of the registry whose holders cannot leave until Unpin.
    std::vector<IYLargeAllocator*> aPinHolders();
    void Unpin(const std::vector<IYLargeAllocator*>& aHolders);

    // The registry is changed from the threads that create and destroy holders and read by
    // every check, so m_oRegistryLock guards it and the pins; it is never held while a
    // holder is called. A holder leaving waits (on m_oUnpinned) until no check pins it.
    std::mutex m_oRegistryLock;
    std::condition_variable m_oUnpinned;
    std::vector<IYLargeAllocator*> m_aAllocators;
    std::map<IYLargeAllocator*, unsigned> m_aPins;

    std::atomic<uint64_t> m_lnLastUsageMB{0};
};
