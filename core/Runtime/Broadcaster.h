#pragma once

// The engine's observer mechanism: a broadcaster calls the receivers registered with it.
//
// Every link between broadcasters and receivers (both directions) is guarded by one
// process-wide link mutex that lives in Broadcaster.cpp. It is held only to read or change
// the lists, never while a receiver runs, so a receiver may register, unregister or destroy
// itself or others (the broadcaster included) from inside ReceiveMessage. A receiver that is
// destroyed on one thread while another thread is calling it waits in its destructor until
// that call has returned.

#include <atomic>
#include <vector>

class IYReceiver;

class YBroadcaster
{
public:
    // The underlying type is fixed: the project and the root element send codes of their own
    // (up to 5) through this type.
    enum EMessage : int
    {
        eBroadcasterDestroyed = 0,
        eTempValueChanged = 1,
        eValueChanged = 2,
    };

    YBroadcaster() = default;
    YBroadcaster(const YBroadcaster&) = delete;
    YBroadcaster& operator=(const YBroadcaster&) = delete;
    // Sends eBroadcasterDestroyed to every receiver (suspended ones too), then unlinks.
    virtual ~YBroadcaster();

    // Appends the receiver; a receiver added twice is called twice.
    void AddReceiver(IYReceiver* poReceiver);
    // Removes every entry of the receiver.
    void RemoveReceiver(IYReceiver* poReceiver);
    // Calls every listed receiver whose suspend counter is zero, in list order, with this
    // broadcaster as sender when poSender is null. A receiver unregistered or destroyed
    // during the broadcast is not called afterwards; one added during it is not called.
    void Broadcast(EMessage eMessage, YBroadcaster* poSender = nullptr);

    // A copy of the receiver list.
    std::vector<IYReceiver*> vecReceivers() const;

private:
    friend class IYReceiver;
    struct SBroadcastFrame;
    void Send(EMessage eMessage, YBroadcaster* poSender, bool bIncludeSuspended);

    // Guarded by the link mutex.
    std::vector<IYReceiver*> m_vecReceivers;
    // Broadcasts running on this broadcaster right now; guarded by the link mutex.
    std::vector<SBroadcastFrame*> m_vecFrames;
};

class IYReceiver
{
public:
    IYReceiver() = default;
    IYReceiver(const IYReceiver&) = delete;
    IYReceiver& operator=(const IYReceiver&) = delete;
    // Unlinks from every broadcaster.
    virtual ~IYReceiver();

    virtual void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) = 0;

    // While the counter is not zero, broadcasts skip this receiver (except the destruction
    // message). Widgets raise it around their own updates.
    void SuspendMessages() { ++m_iSuspendCount; }
    void ResumeMessages() { --m_iSuspendCount; }
    int iSuspendCount() const { return m_iSuspendCount; }

    // A copy of the list of broadcasters this receiver is registered with.
    std::vector<YBroadcaster*> vecBroadcasters() const;

protected:
    // Unlinks from every broadcaster and waits for calls into this receiver that other
    // threads are making. A receiver that may be destroyed while another thread broadcasts
    // to it calls this first in its own (most derived) destructor: once that destructor has
    // begun, a call could reach a half-destroyed object.
    void DisconnectAll();

private:
    friend class YBroadcaster;
    // Guarded by the link mutex.
    std::vector<YBroadcaster*> m_vecBroadcasters;
    std::atomic<int> m_iSuspendCount{0};
};
