/*
 * Feeds the mutex clock from a queue of times. The clock is a plain function pointer without an
 * object, so the queue and the replaced clock are static, and a lock guards the queue because any
 * thread using a mutex may ask for the time.
 */
#include "support/ScriptedClock.h"

#include "Concurrency/ReadWriteMutex.h"

#include <deque>
#include <mutex>

namespace TestSupport
{

namespace
{

std::mutex s_oLock; // guards s_aTimes
std::deque<int64_t> s_aTimes{0};
YReadWriteMutex::FClock s_pfnReplaced = nullptr;

int64_t iNext()
{
    std::lock_guard o(s_oLock);
    const int64_t i = s_aTimes.front();
    // The last time stays queued: after Script({5, 9}) the calls answer 5, 9, 9.
    if (s_aTimes.size() > 1)
        s_aTimes.pop_front();
    return i;
}

} // namespace

CScriptedClock::CScriptedClock()
{
    // Reset before the clock is installed, so times left from an earlier object are not served.
    Script({0});
    s_pfnReplaced = YReadWriteMutex::pfnSetClock(&iNext);
}

CScriptedClock::~CScriptedClock()
{
    YReadWriteMutex::pfnSetClock(s_pfnReplaced);
}

void CScriptedClock::Script(std::initializer_list<int64_t> aiTimes)
{
    std::lock_guard o(s_oLock);
    s_aTimes.assign(aiTimes.begin(), aiTimes.end());
    // Keeps the queue non-empty, which front() in iNext relies on.
    if (s_aTimes.empty())
        s_aTimes.push_back(0);
}

} // namespace TestSupport
