/*
 * Delivers messages from broadcasters to receivers while either side may be disconnected or
 * destroyed, even from inside a delivery. One process-wide mutex guards the links, which are
 * stored on both sides and must change together. Send walks a snapshot and calls receivers with
 * the mutex free, recording each call as active so that DisconnectAll can wait for those on other
 * threads.
 */
#include "Runtime/Broadcaster.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

struct SLinks
{
    // Guards every receiver and broadcaster list and the active calls below.
    std::mutex oMutex;
    // Signalled whenever an active call ends.
    std::condition_variable oCallEnded;
    // Receivers being called right now, with the calling thread.
    std::vector<std::pair<const IYReceiver*, std::thread::id>> vecActiveCalls;
};

// Never destroyed: broadcasters and receivers may die during static destruction.
SLinks& oLinks()
{
    static SLinks* s_poLinks = new SLinks;
    return *s_poLinks;
}

template <class T> void EraseAll(std::vector<T*>& vec, const T* po)
{
    vec.erase(std::remove(vec.begin(), vec.end(), po), vec.end());
}

} // namespace

// Lives on the stack of a running Send, with a pointer to it in m_vecFrames. The destructor sets
// the flag through that pointer, and Send can still read it when the broadcaster's own members are
// gone.
struct YBroadcaster::SBroadcastFrame
{
    bool bBroadcasterGone = false;
};

YBroadcaster::~YBroadcaster()
{
    // Goes out while the links still exist, and to suspended receivers too, since they must also
    // drop their pointer. Derived parts of the broadcaster are already destroyed here, so
    // receivers may use the sender only as a YBroadcaster.
    Send(eBroadcasterDestroyed, this, true);
    SLinks& oL = oLinks();
    std::lock_guard oLock(oL.oMutex);
    for (IYReceiver* poReceiver : m_vecReceivers)
        EraseAll(poReceiver->m_vecBroadcasters, this);
    m_vecReceivers.clear();
    for (SBroadcastFrame* poFrame : m_vecFrames)
        poFrame->bBroadcasterGone = true;
    m_vecFrames.clear();
}

void YBroadcaster::AddReceiver(IYReceiver* poReceiver)
{
    if (!poReceiver)
        return;
    std::lock_guard oLock(oLinks().oMutex);
    // Duplicates are kept: a receiver added twice gets each message twice, and one RemoveReceiver
    // removes both entries.
    m_vecReceivers.push_back(poReceiver);
    poReceiver->m_vecBroadcasters.push_back(this);
}

void YBroadcaster::RemoveReceiver(IYReceiver* poReceiver)
{
    if (!poReceiver)
        return;
    // Does not wait for a call in progress, unlike DisconnectAll; the receiver may still be
    // handling a message on another thread afterwards.
    std::lock_guard oLock(oLinks().oMutex);
    EraseAll(m_vecReceivers, poReceiver);
    EraseAll(poReceiver->m_vecBroadcasters, this);
}

void YBroadcaster::Broadcast(EMessage eMessage, YBroadcaster* poSender)
{
    Send(eMessage, poSender ? poSender : this, false);
}

std::vector<IYReceiver*> YBroadcaster::vecReceivers() const
{
    std::lock_guard oLock(oLinks().oMutex);
    return m_vecReceivers;
}

void YBroadcaster::Send(EMessage eMessage, YBroadcaster* poSender, bool bIncludeSuspended)
{
    SLinks& oL = oLinks();
    SBroadcastFrame oFrame;
    std::vector<IYReceiver*> vecSnapshot;
    {
        std::lock_guard oLock(oL.oMutex);
        // Receivers added during the delivery are not in the snapshot and miss this message.
        vecSnapshot = m_vecReceivers;
        m_vecFrames.push_back(&oFrame);
    }
    const std::thread::id oThisThread = std::this_thread::get_id();
    for (IYReceiver* poReceiver : vecSnapshot)
    {
        {
            std::lock_guard oLock(oL.oMutex);
            // Once this broadcaster is gone, 'this' must not be touched again.
            if (oFrame.bBroadcasterGone)
                return;
            // The snapshot pointer may belong to a deleted receiver, so it is only compared until
            // the live list confirms it; the suspend count must not be read earlier.
            if (std::find(m_vecReceivers.begin(), m_vecReceivers.end(), poReceiver) == m_vecReceivers.end())
                continue;
            if (!bIncludeSuspended && poReceiver->m_iSuspendCount != 0)
                continue;
            // Recorded under the same lock as the check above, so DisconnectAll either unlinks the
            // receiver first or sees this call and waits.
            oL.vecActiveCalls.emplace_back(poReceiver, oThisThread);
        }
        poReceiver->ReceiveMessage(eMessage, poSender);
        {
            std::lock_guard oLock(oL.oMutex);
            // Nested broadcasts can leave equal entries for one receiver and thread; removing any
            // one of them keeps the count right.
            auto it = std::find(oL.vecActiveCalls.begin(), oL.vecActiveCalls.end(),
                                std::make_pair(static_cast<const IYReceiver*>(poReceiver), oThisThread));
            if (it != oL.vecActiveCalls.end())
                oL.vecActiveCalls.erase(it);
        }
        oL.oCallEnded.notify_all();
    }
    std::lock_guard oLock(oL.oMutex);
    // The last receiver called may have destroyed the broadcaster, so the flag is tested once more
    // before a member is used.
    if (!oFrame.bBroadcasterGone)
        EraseAll(m_vecFrames, &oFrame);
}

IYReceiver::~IYReceiver()
{
    // The derived part is already gone at this point. A derived class that other threads may be
    // calling has to call DisconnectAll in its own destructor.
    DisconnectAll();
}

void IYReceiver::DisconnectAll()
{
    SLinks& oL = oLinks();
    std::unique_lock oLock(oL.oMutex);
    for (YBroadcaster* poBroadcaster : m_vecBroadcasters)
        EraseAll(poBroadcaster->m_vecReceivers, this);
    m_vecBroadcasters.clear();
    // A receiver may destroy itself from inside its own call: only other threads' calls
    // are waited for.
    const std::thread::id oThisThread = std::this_thread::get_id();
    // The links are gone, so no new call can start, and waiting releases the mutex so that running
    // ones can end. The caller must not hold a lock that such a call needs.
    oL.oCallEnded.wait(oLock,
                       [&]
                       {
                           return std::none_of(oL.vecActiveCalls.begin(), oL.vecActiveCalls.end(),
                                               [&](const auto& o)
                                               { return o.first == this && o.second != oThisThread; });
                       });
}

std::vector<YBroadcaster*> IYReceiver::vecBroadcasters() const
{
    std::lock_guard oLock(oLinks().oMutex);
    return m_vecBroadcasters;
}
