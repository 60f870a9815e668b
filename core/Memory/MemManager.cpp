/*
 * Holds the process's private memory under a limit by asking registered holders to free theirs
 * piece by piece. CheckLimit leads to ApplyLimit, which measures memory, pins the holders and
 * keeps choosing one to ask until usage fits or nothing more comes free. The registry lock guards
 * the holder list and the pin counts but is not held while holders are called; the pins make
 * Unregister wait instead. ReleaseAll uses the same pinning but ignores the limit.
 */
#include "Memory/MemManager.h"

#include "Memory/LargeAllocator.h"
#include "Platform/MemoryProbe.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"

#include <algorithm>
#include <memory>

namespace
{

// The limit last written to the log (bytes) and the highest private memory seen (MB).
std::atomic<uint64_t> s_lnLoggedLimit{0};
std::atomic<uint64_t> s_lnHighMarkMB{0};

std::unique_ptr<YMemManager>& poGlobalSlot()
{
    static std::unique_ptr<YMemManager> s_poManager;
    return s_poManager;
}

// once_flag has a constexpr constructor and the slot is a function-local static, so CreateGlobal
// also works while other files' static objects are still being constructed.
std::once_flag s_oCreateOnce;

int iMB(uint64_t lnBytes)
{
    return int(lnBytes >> 20);
}

} // namespace

void YMemManager::CreateGlobal()
{
    std::call_once(s_oCreateOnce, [] { poGlobalSlot() = std::make_unique<YMemManager>(); });
}

YMemManager* YMemManager::poGlobal()
{
    CreateGlobal();
    return poGlobalSlot().get();
}

void YMemManager::CheckLimit()
{
    poGlobal()->ApplyLimit();
}

// With both figures back at 0, the next check logs the limit and the high mark again.
void YMemManager::ResetReportedFigures()
{
    s_lnLoggedLimit = 0;
    s_lnHighMarkMB = 0;
}

void YMemManager::Register(IYLargeAllocator* poHolder)
{
    std::lock_guard oRegistry(m_oRegistryLock);
    m_aAllocators.push_back(poHolder);
}

void YMemManager::Unregister(IYLargeAllocator* poHolder)
{
    // Erasing first keeps new checks from pinning the holder; the wait then lets running ones
    // finish, giving up the lock meanwhile so that Unpin can take it. A holder must not get here
    // from inside a call made by a check, as it would wait for that check's own pin.
    std::unique_lock oRegistry(m_oRegistryLock);
    std::erase(m_aAllocators, poHolder);
    m_oUnpinned.wait(oRegistry, [&] { return !m_aPins.contains(poHolder); });
}

// Pins are counted because several checks can hold the same holder at once. Counting and copying
// happen under one lock, so the returned list is exactly what Unpin must be given.
std::vector<IYLargeAllocator*> YMemManager::aPinHolders()
{
    std::lock_guard oRegistry(m_oRegistryLock);
    for (IYLargeAllocator* poHolder : m_aAllocators)
        ++m_aPins[poHolder];
    return m_aAllocators;
}

void YMemManager::Unpin(const std::vector<IYLargeAllocator*>& aHolders)
{
    {
        std::lock_guard oRegistry(m_oRegistryLock);
        for (IYLargeAllocator* poHolder : aHolders)
        {
            auto it = m_aPins.find(poHolder);
            if (--it->second == 0)
                m_aPins.erase(it);
        }
    }
    // Wakes all waiters, since each may be waiting for a different holder.
    m_oUnpinned.notify_all();
}

void YMemManager::ApplyLimit()
{
    const uint64_t lnTotalRAM = Kv::Platform::lnTotalPhysicalMemory();
    uint64_t lnPrivate = Kv::Platform::lnPrivateMemory();
    const uint64_t lnStartMB = lnPrivate >> 20;
    m_lnLastUsageMB = lnStartMB;

    // With 16 GB of RAM an interactive run is limited to 8 GB. Otherwise the limit falls as usage
    // grows: at 14 GB private it is 16 - 3.5 = 12.5 GB, and usage passes it at about four fifths
    // of RAM. It is worked out once per check, so memory freed below does not move it.
    const uint64_t lnLimit =
        YAppEnvironment::oGlobal().bInteractive() ? lnTotalRAM / 2 : lnTotalRAM - lnPrivate / 4;
    // Checks run on several threads at once; only the one that moves the value logs it.
    uint64_t lnLogged = s_lnLoggedLimit;
    while (lnLogged != lnLimit)
        if (s_lnLoggedLimit.compare_exchange_weak(lnLogged, lnLimit))
        {
            YLogFile::poGlobal()->Log("MemManager", "Current allocation limit: %d MB", iMB(lnLimit));
            break;
        }
    uint64_t lnHighMark = s_lnHighMarkMB;
    // A failed exchange reloads lnHighMark, so the loop ends without logging if another thread has
    // already stored a mark at least as high.
    while (lnStartMB > lnHighMark)
        if (s_lnHighMarkMB.compare_exchange_weak(lnHighMark, lnStartMB))
        {
            YLogFile::poGlobal()->Log("MemManager", "Process memory usage high mark: %d MB", int(lnStartMB));
            break;
        }

    if (lnPrivate > lnLimit)
    {
        const std::vector<IYLargeAllocator*> aHolders = aPinHolders();
        // A holder that frees nothing when asked (false, or no less expendable memory
        // afterwards) is not asked again in this check; without that it could keep the
        // loop going forever.
        std::vector<bool> aSpent(aHolders.size(), false);
        std::vector<uint64_t> aExpendable(aHolders.size());
        bool bReported = false;
        while (lnPrivate > lnLimit)
        {
            float fPrioritySum = 0.0f;
            uint64_t lnExpendableSum = 0;
            uint64_t lnEssentialSum = 0;
            for (size_t i = 0; i < aHolders.size(); ++i)
            {
                fPrioritySum += aHolders[i]->fRelativePriority();
                aExpendable[i] = aSpent[i] ? 0 : aHolders[i]->lnExpendableRAMUsage();
                lnExpendableSum += aExpendable[i];
                lnEssentialSum += aHolders[i]->lnEssentialRAMUsage();
            }
            if (lnExpendableSum == 0)
                break;
            if (!bReported)
            {
                bReported = true;
                YLogFile::poGlobal()->Log(
                    "MemManager", "Allocation limit (%d MB) reached, %d MB expendable, %d MB essential",
                    iMB(lnLimit), iMB(lnExpendableSum), iMB(lnEssentialSum));
            }
            int iChosen = -1;
            float fBest = 0.0f;
            for (size_t i = 0; i < aHolders.size(); ++i)
            {
                const float fShare = float(double(aExpendable[i]) / double(lnExpendableSum));
                // Share of the expendable memory divided by share of the priorities. With 300 MB
                // at priority 1 and 100 MB at priority 3, the scores are 0.75 / 0.25 = 3 and 0.25
                // / 0.75 = 0.33, so the first is asked. Ties go to the holder registered earlier,
                // and a spent holder scores 0 and is not chosen.
                const float fScore = fShare / (aHolders[i]->fRelativePriority() / fPrioritySum);
                if (fScore > fBest)
                {
                    fBest = fScore;
                    iChosen = int(i);
                }
            }
            // Reached when no score is above 0, for instance when all priorities are 0 and the
            // scores are NaN.
            if (iChosen < 0)
                break;
            IYLargeAllocator* poChosen = aHolders[size_t(iChosen)];
            if (!poChosen->bReleaseExpendable() ||
                poChosen->lnExpendableRAMUsage() >= aExpendable[size_t(iChosen)])
                aSpent[size_t(iChosen)] = true;
            // Measured again rather than reduced by what the holder reported, so the loop ends on
            // what the process really uses.
            lnPrivate = Kv::Platform::lnPrivateMemory();
        }
        Unpin(aHolders);
    }

    const uint64_t lnNowMB = lnPrivate >> 20;
    if (lnNowMB < lnStartMB)
    {
        YLogFile::poGlobal()->Log("MemManager", "Process memory usage reduced from %d MB to %d MB",
                                  int(lnStartMB), int(lnNowMB));
        m_lnLastUsageMB = lnNowMB;
    }
}

// Empties the holders one after another in registration order. Those that register after the
// pinning are not asked.
void YMemManager::ReleaseAll()
{
    const std::vector<IYLargeAllocator*> aHolders = aPinHolders();
    for (IYLargeAllocator* poHolder : aHolders)
    {
        // Stops at a holder that claims to free but holds as much as before.
        uint64_t lnBefore = poHolder->lnExpendableRAMUsage();
        while (poHolder->bReleaseExpendable())
        {
            const uint64_t lnAfter = poHolder->lnExpendableRAMUsage();
            if (lnAfter >= lnBefore)
                break;
            lnBefore = lnAfter;
        }
    }
    Unpin(aHolders);
}
