/*
 * Runs actions one at a time and keeps the history they can be undone from. Do, Undo and Redo all
 * go through RunAction, which waits for a free stack, lets a selector pick the action and starts
 * ExecuteAction on the caller's thread or a new one. ExecuteAction runs the phases, logs, then
 * marks the action ended and wakes the waiters. Separate flags cover the starting call and the
 * action itself, so a call can return at its timeout while the action still keeps the stack taken.
 * The memory budget works on the history alone, through the history lock.
 */
#include "Undo/ActionStack.h"

#include "Memory/MemManager.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Undo/Action.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> s_nLiveStacks{0};
std::atomic<YActionStack*> s_poPrimary{nullptr};

// nTo itself is not counted, so sums up to and from the position count each step once.
uint64_t lnSumUsage(const std::deque<std::shared_ptr<YAction>>& aSteps, size_t nFrom, size_t nTo)
{
    uint64_t lnBytes = 0;
    for (size_t n = nFrom; n < nTo; ++n)
        lnBytes += aSteps[n]->lnApproxRAMUsage();
    return lnBytes;
}

} // namespace

YActionStack::YActionStack()
{
    m_oIdleTimer.start();
    ++s_nLiveStacks;
    YActionStack* poNone = nullptr;
    // Succeeds only while no stack is primary, so a later stack does not displace an earlier one.
    s_poPrimary.compare_exchange_strong(poNone, this);
    RegisterWithBudget();
}

YActionStack::~YActionStack()
{
    // Leave the budget before the history goes, so that no check reaches a stack that is
    // half gone.
    UnregisterFromBudget();
    --s_nLiveStacks;
    YActionStack* poThis = this;
    // Gives up the role only if this stack holds it. Other live stacks do not inherit it, but the
    // next one built finds it vacant.
    s_poPrimary.compare_exchange_strong(poThis, nullptr);
}

YActionStack* YActionStack::poPrimary()
{
    return s_poPrimary;
}

void YActionStack::SetPrimary(YActionStack* poStack)
{
    s_poPrimary = poStack;
}

void YActionStack::DoAction(std::shared_ptr<YAction> poAction, unsigned nTimeoutMs, bool bTemporary)
{
    if (!poAction)
        return;
    // Marked before the run, because Undo and PurgeRedoSteps read the mark once the step is in the
    // history.
    poAction->SetTemporary(bTemporary);
    RunAction([&poAction] { return poAction; }, EKind::Do, nTimeoutMs);
}

void YActionStack::Undo(unsigned nTimeoutMs)
{
    // The position is read and moved only once the stack is free, so an action that is
    // still recording its step cannot be overtaken.
    RunAction(
        [this]() -> std::shared_ptr<YAction>
        {
            std::lock_guard oHistory(m_oHistoryLock);
            if (m_nPosition == 0)
                return {};
            // An undone temporary step stops further undoing: with step 2 temporary and position
            // 3, one Undo moves to 2 and the next finds nothing to run.
            if (m_nPosition < m_aSteps.size() && m_aSteps[m_nPosition]->bTemporary())
                return {};
            return m_aSteps[--m_nPosition];
        },
        EKind::Undo, nTimeoutMs);
}

void YActionStack::Redo(unsigned nTimeoutMs)
{
    RunAction(
        [this]() -> std::shared_ptr<YAction>
        {
            std::lock_guard oHistory(m_oHistoryLock);
            if (m_nPosition >= m_aSteps.size())
                return {};
            // Redo mirrors Undo: from position 2 it picks step 2 and moves to 3, before the action
            // itself runs.
            return m_aSteps[m_nPosition++];
        },
        EKind::Redo, nTimeoutMs);
}

void YActionStack::PurgeRedoSteps()
{
    std::deque<std::shared_ptr<YAction>> aDropped;
    std::unique_lock oGuard(m_oLock);
    m_oCondition.wait(oGuard, [this] { return !m_bRunnerBusy && !m_bActionRunning; });
    {
        std::lock_guard oHistory(m_oHistoryLock);
        if (m_nPosition >= m_aSteps.size())
            return;
        size_t n = m_nPosition;
        // The search starts at the first undone step and may cut done ones too. With five steps,
        // position 3 and step 1 temporary, n goes 3, 2, 1; steps 1 to 4 are dropped and the
        // position becomes 1.
        while (!m_aSteps[n]->bTemporary() && n != 0)
            --n;
        aDropped.assign(std::make_move_iterator(m_aSteps.begin() + ptrdiff_t(n)),
                        std::make_move_iterator(m_aSteps.end()));
        m_aSteps.resize(n);
        m_nPosition = n;
    }
    oGuard.unlock();
    // aDropped releases the steps here, outside both locks.
}

void YActionStack::WaitUntilIdle()
{
    std::unique_lock oGuard(m_oLock);
    m_oCondition.wait(oGuard, [this] { return bIdleLocked(); });
}

void YActionStack::SetIdleSuspended(bool bSuspended)
{
    m_bIdleSuspended = bSuspended;
}

void YActionStack::ResumeIdle()
{
    std::lock_guard oGuard(m_oLock);
    // The exchange makes the clock restart only when idling really was suspended; a repeated call
    // does not wipe out idle time already gathered.
    if (m_bIdleSuspended.exchange(false) && bIdleLocked())
        m_oIdleTimer.restart();
}

float YActionStack::fIdleSeconds()
{
    std::lock_guard oGuard(m_oLock);
    if (!bIdleLocked() || bIdleSuspended())
        return 0.0f;
    return float(m_oIdleTimer.elapsed()) * 0.001f;
}

bool YActionStack::bBusy()
{
    std::lock_guard oGuard(m_oLock);
    return !bIdleLocked();
}

int YActionStack::nQueuedRuns()
{
    std::lock_guard oGuard(m_oLock);
    return m_nWaiting;
}

void YActionStack::RunAction(const std::function<std::shared_ptr<YAction>()>& fnSelect, EKind eKind,
                             unsigned nTimeoutMs)
{
    std::unique_lock oGuard(m_oLock);
    // Counted before the wait, so that the action ending meanwhile sees a queued run, leaves the
    // display up and does not start the idle clock.
    ++m_nWaiting;
    m_oCondition.wait(oGuard, [this] { return !m_bRunnerBusy && !m_bActionRunning; });
    --m_nWaiting;
    std::shared_ptr<YAction> poAction = fnSelect();
    if (!poAction)
    {
        // An earlier run may have left the display up for this one.
        if (m_nWaiting == 0 && m_bDisplayShown)
        {
            m_bDisplayShown = false;
            HideProgress();
        }
        // A request that found nothing to run still counts as activity.
        if (bIdleLocked())
            m_oIdleTimer.restart();
        // WaitUntilIdle also waits for the queue to empty. This run has just left it without
        // starting an action whose end would wake the waiters.
        m_oCondition.notify_all();
        return;
    }
    m_bRunnerBusy = true;
    m_bActionRunning = true;
    m_strCaption = eKind == EKind::Undo ? YTr("Undo") : poAction->strName();
    m_fProgress = 0.0f;
    if (m_bDisplayShown)
        DisplayProgress(m_strCaption, 0.0f, pbAbortArgument());

    if (nTimeoutMs == nRunOnCaller)
    {
        // The mutex is not recursive, and ExecuteAction as well as the action's progress reports
        // lock it.
        oGuard.unlock();
        ExecuteAction(poAction, eKind);
        oGuard.lock();
    }
    else
    {
        std::thread oThread([this, poAction, eKind]() mutable { ExecuteAction(std::move(poAction), eKind); });
        // With the display already up there is no wait. The new thread cannot clear
        // m_bActionRunning while this lock is held, so the call goes straight on to detach.
        if (!m_bDisplayShown)
            m_oCondition.wait_for(oGuard, std::chrono::milliseconds(nTimeoutMs),
                                  [this] { return !m_bActionRunning; });
        if (m_bActionRunning)
        {
            if (!m_bDisplayShown)
            {
                m_bDisplayShown = true;
                DisplayProgress(m_strCaption, m_fProgress, pbAbortArgument());
            }
            // From here the thread uses the stack on its own, which is why the stack must outlive
            // the action.
            oThread.detach();
        }
        else
            oThread.join();
    }
    // After a detach m_bActionRunning is still set, so the next run keeps waiting until the action
    // ends.
    m_bRunnerBusy = false;
    m_oCondition.notify_all();
}

void YActionStack::RunPhases(const std::shared_ptr<YAction>& poAction, EKind eKind)
{
    switch (eKind)
    {
    case EKind::Do:
    {
        m_bAbortable = false;
        m_bAbortRequested = false;
        poAction->Prepare(this);
        // An abort during Prepare leaves the history untouched, redo steps included.
        if (m_bAbortRequested)
            return;
        std::deque<std::shared_ptr<YAction>> aDropped;
        if (poAction->bUndoable())
        {
            std::lock_guard oHistory(m_oHistoryLock);
            // A new step replaces the undone ones: with five steps and position 2, steps 2 to 4
            // go, the action becomes step 2 and the position 3. The moved-from entries are empty
            // until the resize, so both must happen under one lock.
            aDropped.assign(std::make_move_iterator(m_aSteps.begin() + ptrdiff_t(m_nPosition)),
                            std::make_move_iterator(m_aSteps.end()));
            m_aSteps.resize(m_nPosition);
            m_aSteps.push_back(poAction);
            m_nPosition = m_aSteps.size();
        }
        aDropped.clear(); // the redo steps go outside the history lock
        poAction->Perform(this);
        return;
    }
    case EKind::Undo:
        poAction->Restore(this);
        return;
    case EKind::Redo:
        poAction->Perform(this);
        return;
    }
}

void YActionStack::ExecuteAction(std::shared_ptr<YAction> poAction, EKind eKind)
{
    QElapsedTimer oTimer;
    oTimer.start();
    // An exception escaping the action's own thread would end the process; and the stack
    // must still become idle. The failure is reported, the run ends as usual.
    try
    {
        RunPhases(poAction, eKind);
    }
    catch (const std::exception& oError)
    {
        YSetError(QStringLiteral("Action %1 failed: %2")
                      .arg(poAction->strName(), QString::fromUtf8(oError.what())));
    }
    catch (...)
    {
        YSetError(QStringLiteral("Action %1 failed").arg(poAction->strName()));
    }
    const char* pszSuffix = eKind == EKind::Undo ? " (undo)" : eKind == EKind::Redo ? " (redo)" : "";
    YLogFile::poGlobal()->Log("Action", "%s took %d ms%s", poAction->strName().toUtf8().constData(),
                              int(oTimer.elapsed()), pszSuffix);

    {
        // A copy, so that no lock is held while the actions are asked; it must be gone
        // before the budget's check, or the steps the check drops would stay alive.
        size_t nPosition = 0;
        const std::deque<std::shared_ptr<YAction>> aHistory = aSteps(&nPosition);
        YLogFile::poGlobal()->Log("Action", "Undo steps: %d (%d MB), Redo steps: %d (%d MB)", int(nPosition),
                                  int(lnSumUsage(aHistory, 0, nPosition) >> 20),
                                  int(aHistory.size() - nPosition),
                                  int(lnSumUsage(aHistory, nPosition, aHistory.size()) >> 20));
    }

    std::unique_lock oGuard(m_oLock);
    m_bActionRunning = false;
    m_fProgress = 1.0f;
    // With another run queued the display stays up and shows 1 until that run puts in its own
    // caption.
    if (m_nWaiting == 0)
    {
        if (m_bDisplayShown)
        {
            m_bDisplayShown = false;
            HideProgress();
        }
        m_oIdleTimer.restart();
    }
    else if (m_bDisplayShown)
        DisplayProgress(m_strCaption, 1.0f, pbAbortArgument());
    // The check may come back to this stack's budget operations while m_oLock is held; that works
    // because they take only the history lock.
    YMemManager::CheckLimit();
    // Notified under the lock: once a waiter sees the stack idle, this thread no longer
    // touches it (the owner may destroy the stack right after WaitUntilIdle).
    m_oCondition.notify_all();
}

void YActionStack::ActionProgress(float fProgress)
{
    std::lock_guard oGuard(m_oLock);
    if (fProgress == m_fProgress) // never true when either is NaN
        return;
    m_fProgress = fProgress;
    if (m_bDisplayShown)
        DisplayProgress(m_strCaption, fProgress, pbAbortArgument());
}

bool YActionStack::bAbortAction() const
{
    // Asking is what makes an action abortable: from then on display updates are handed the
    // request flag, where before they got null.
    m_bAbortable = true;
    return m_bAbortRequested;
}

void YActionStack::SetProgressText(const QString& strText)
{
    std::lock_guard oGuard(m_oLock);
    if (strText == m_strCaption)
        return;
    m_strCaption = strText;
    if (m_bDisplayShown)
        DisplayProgress(strText, m_fProgress, pbAbortArgument());
}

uint64_t YActionStack::lnExpendableRAMUsage()
{
    size_t nPosition = 0;
    const std::deque<std::shared_ptr<YAction>> aHistory = aSteps(&nPosition);
    return lnSumUsage(aHistory, 0, nPosition);
}

uint64_t YActionStack::lnEssentialRAMUsage()
{
    size_t nPosition = 0;
    const std::deque<std::shared_ptr<YAction>> aHistory = aSteps(&nPosition);
    return lnSumUsage(aHistory, nPosition, aHistory.size());
}

bool YActionStack::bReleaseExpendable()
{
    std::shared_ptr<YAction> poOldest;
    {
        std::lock_guard oHistory(m_oHistoryLock);
        if (m_nPosition == 0)
            return false;
        // Moved out so that the step is destroyed after the history lock is released, not under
        // it.
        poOldest = std::move(m_aSteps.front());
        m_aSteps.pop_front();
        // Keeps the position on the same step: from A, B, C at position 2, dropping A leaves B, C
        // at position 1, with B still done and C undone.
        --m_nPosition;
    }
    return true;
}

float YActionStack::fRelativePriority() const
{
    // Live stacks share a weight of 0.6, so two get 0.3 each; the lower bound of 1 keeps the
    // division from meeting zero.
    return 0.6f / float(std::max(1, s_nLiveStacks.load()));
}

std::deque<std::shared_ptr<YAction>> YActionStack::aSteps(size_t* pnPosition)
{
    std::lock_guard oHistory(m_oHistoryLock);
    if (pnPosition)
        *pnPosition = m_nPosition;
    // The copy shares ownership, so the steps in it stay alive while the caller holds it, even if
    // the stack drops them.
    return m_aSteps;
}
