#pragma once

// The undo stack: runs actions one at a time on a thread of their own, keeps the undoable
// ones in a history with a current position, undoes and redoes them, reports their
// progress to a display the derived class provides, and offers the history to the memory
// budget as expendable memory (the undo steps; the redo steps are essential).
//
// Locks, outermost first:
// - m_oLock guards the run flags, the caption, the progress and the display; the wait for
//   a free stack uses m_oCondition with it. DisplayProgress and HideProgress are called
//   with it held, and the memory budget's check is entered with it held.
// - m_oHistoryLock guards the steps and the position. It is innermost: nothing is called
//   out while it is held (steps to be released are let go after it), so the budget may
//   reach this stack's allocator operations from any thread, whatever locks it holds.
//
// Destruction: the action thread calls the derived class's DisplayProgress/HideProgress,
// so the derived class must call WaitUntilIdle in its own destructor, then
// UnregisterFromBudget (a budget check on another thread must not reach a stack that is
// coming apart); the stack must not be destroyed while an action still runs.

#include "Memory/LargeAllocator.h"
#include "Runtime/ActionProgress.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class YAction;

class YActionStack : public IYActionProgress, public IYLargeAllocator
{
public:
    // A timeout with all bits set runs the action on the caller's thread.
    static constexpr unsigned nRunOnCaller = 0xFFFFFFFFu;

    YActionStack();
    ~YActionStack() override;

    // Runs a new action; the caller returns after the action ended or, when it outlives
    // the timeout, with the action going on in the background and the display shown.
    void DoAction(std::shared_ptr<YAction> poAction, unsigned nTimeoutMs, bool bTemporary);
    // Nothing at the first step or while the position is on a temporary step.
    void Undo(unsigned nTimeoutMs);
    // Nothing at the end.
    void Redo(unsigned nTimeoutMs);
    // Cuts the nearest temporary step at or before the position and everything after it
    // (without restoring); with no temporary step met, the whole history. Nothing when no
    // step is undone.
    void PurgeRedoSteps();
    void WaitUntilIdle();

    void SetIdleSuspended(bool bSuspended);
    void ResumeIdle();
    // Seconds of idleness; 0 while a run is queued, busy or running, or idle is suspended.
    float fIdleSeconds();
    // A run is queued, busy or running.
    bool bBusy();
    // Runs waiting for the current one to end.
    int nQueuedRuns();

    // The stack whose activity the user interface watches: the first stack built, until
    // the owner names another.
    static YActionStack* poPrimary();
    static void SetPrimary(YActionStack* poStack);

    // Progress of the running action (called on its thread).
    void ActionProgress(float fProgress) override;
    bool bAbortAction() const override;
    void SetProgressText(const QString& strText) override;

    // The memory budget's view of the history. No operation takes m_oLock.
    uint64_t lnExpendableRAMUsage() override;
    uint64_t lnEssentialRAMUsage() override;
    bool bReleaseExpendable() override;
    float fRelativePriority() const override;

    // The history as it stands (oldest first) and the number of undo steps.
    std::deque<std::shared_ptr<YAction>> aSteps(size_t* pnPosition = nullptr);

protected:
    // Called with m_oLock held: must not call back into the stack's locking operations.
    // pbAbort, when given, is where the display writes the user's abort request.
    virtual void DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort) = 0;
    virtual void HideProgress() = 0;
    virtual bool bIdleSuspended() const { return m_bIdleSuspended; }

private:
    enum class EKind
    {
        Do,
        Undo,
        Redo
    };

    // Waits for a free stack, then runs what fnSelect picks (under the history lock; null
    // when there is nothing to run).
    void RunAction(const std::function<std::shared_ptr<YAction>()>& fnSelect, EKind eKind,
                   unsigned nTimeoutMs);
    void ExecuteAction(std::shared_ptr<YAction> poAction, EKind eKind);
    void RunPhases(const std::shared_ptr<YAction>& poAction, EKind eKind);
    std::atomic<bool>* pbAbortArgument() { return m_bAbortable ? &m_bAbortRequested : nullptr; }
    bool bIdleLocked() const { return m_nWaiting == 0 && !m_bRunnerBusy && !m_bActionRunning; }

    std::mutex m_oLock;
    std::condition_variable m_oCondition;
    QString m_strCaption;
    float m_fProgress = 0.0f;
    int m_nWaiting = 0; // runs queued behind the current one
    bool m_bRunnerBusy = false;
    bool m_bActionRunning = false;
    bool m_bDisplayShown = false;
    QElapsedTimer m_oIdleTimer;

    // Read and written without m_oLock: by the action (bAbortAction) and by the display.
    mutable std::atomic<bool> m_bAbortable{false};
    std::atomic<bool> m_bAbortRequested{false};
    std::atomic<bool> m_bIdleSuspended{false};

    std::mutex m_oHistoryLock;
    std::deque<std::shared_ptr<YAction>> m_aSteps;
    size_t m_nPosition = 0; // steps before it are done; it and after are undone
};
