/*
 * Checks how YActionStack performs, undoes and redoes actions, and how YComplexAction divides
 * progress among its parts. DoAction runs Prepare and Perform, normally on another thread, and
 * waits up to the given number of milliseconds; if the action is still running then, the progress
 * display starts and the call returns. CTestStack records that display, CAppendAction changes a
 * shared list so that the order of steps shows in its values, and gates hold an action until the
 * test has seen the state it wants. The stack must be idle before it or the objects used by its
 * actions go.
 */
#include "Undo/ActionStack.h"
#include "Memory/MemManager.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Undo/Action.h"
#include "Undo/ComplexAction.h"
#include "Undo/NullProgress.h"
#include "support/LogCapture.h"
#include "support/MemoryProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

constexpr uint64_t MB = 1ull << 20;

// A gate an action waits at until the test opens it.
class CGate
{
public:
    void Wait()
    {
        std::unique_lock o(m_oLock);
        // The condition is tested under the lock, so a wait that starts after Open returns at once
        // and a spurious wake-up goes back to sleep.
        m_oCondition.wait(o, [this] { return m_bOpen; });
    }
    void Open()
    {
        std::lock_guard o(m_oLock);
        m_bOpen = true;
        m_oCondition.notify_all();
    }

private:
    std::mutex m_oLock;
    std::condition_variable m_oCondition;
    bool m_bOpen = false;
};

// The document the test actions change: a list of values.
struct SDocument
{
    // Actions change the list on the stack's thread while the test reads it.
    std::mutex oLock;
    std::vector<int> aValues;
    std::vector<int> aGet()
    {
        std::lock_guard o(oLock);
        return aValues;
    }
};

// Appends its value when performed, removes it when restored.
class CAppendAction : public YAction
{
public:
    CAppendAction(const QString& strName, SDocument* poDocument, int iValue)
        : YAction(strName), m_poDocument(poDocument), m_iValue(iValue)
    {
    }
    // Tells a test when the stack has let go of the step; the budget test lowers the process's
    // memory count here.
    ~CAppendAction() override
    {
        if (m_pfnOnDestroy)
            m_pfnOnDestroy();
    }
    bool bUndoable() const override { return m_bUndoable; }
    void Prepare(IYActionProgress* poProgress) override
    {
        if (m_fnPrepare)
            m_fnPrepare(poProgress);
    }
    void Perform(IYActionProgress* poProgress) override
    {
        // The hook runs before the lock is taken, so an action waiting at a gate does not block
        // aGet, and a hook that throws leaves the list unchanged.
        if (m_fnPerform)
            m_fnPerform(poProgress);
        std::lock_guard o(m_poDocument->oLock);
        m_poDocument->aValues.push_back(m_iValue);
    }
    void Restore(IYActionProgress*) override
    {
        if (m_fnRestore)
            m_fnRestore();
        std::lock_guard o(m_poDocument->oLock);
        ASSERT_FALSE(m_poDocument->aValues.empty());
        // Undo must go in reverse order, so the action's own value has to be the last one.
        EXPECT_EQ(m_poDocument->aValues.back(), m_iValue);
        m_poDocument->aValues.pop_back();
    }
    uint64_t lnApproxRAMUsage() const override { return m_lnBytes ? m_lnBytes : YAction::lnApproxRAMUsage(); }

    // Not owned; the fixture's document outlives the stack, which is local to each test.
    SDocument* m_poDocument;
    int m_iValue;
    bool m_bUndoable = true;
    uint64_t m_lnBytes = 0;
    std::function<void(IYActionProgress*)> m_fnPrepare;
    std::function<void(IYActionProgress*)> m_fnPerform;
    std::function<void()> m_fnRestore;
    std::function<void()> m_pfnOnDestroy;
};

struct SDisplayCall
{
    std::string strText; // empty for a hide
    float fProgress;
    // True if the stack passed an abort flag, which it does once the action has polled
    // bAbortAction.
    bool bAbortFlag;
};

// The derived stack: records the display, waits for idleness before it goes.
class CTestStack : public YActionStack
{
public:
    // Must wait here and not in the base class: the action's thread calls the overrides below and
    // uses m_aCalls, which are gone once this destructor has ended.
    ~CTestStack() override
    {
        WaitUntilIdle();
        UnregisterFromBudget();
    }

    std::vector<SDisplayCall> aCalls()
    {
        std::lock_guard o(m_oCallsLock);
        return m_aCalls;
    }
    int nHides()
    {
        int n = 0;
        for (const SDisplayCall& o : aCalls())
            n += o.strText.empty();
        return n;
    }
    std::atomic<bool> m_bRequestAbort{false};

protected:
    void DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort) override
    {
        std::lock_guard o(m_oCallsLock);
        m_aCalls.push_back({strText.toStdString(), fProgress, pbAbort != nullptr});
        // Plays the part of a user who asks for an abort; the action learns of it through
        // bAbortAction.
        if (pbAbort && m_bRequestAbort)
            *pbAbort = true;
    }
    void HideProgress() override
    {
        std::lock_guard o(m_oCallsLock);
        m_aCalls.push_back({"", 0.0f, false});
    }

private:
    std::mutex m_oCallsLock;
    std::vector<SDisplayCall> m_aCalls;
};

class ActionStackTest : public ::testing::Test
{
protected:
    void TearDown() override { YAppEnvironment::oGlobal().SetInteractive(m_bOldInteractive); }
    std::vector<std::string> aActionLines() const { return m_oLog.aTexts("Action"); }

    TestSupport::CLogCapture m_oLog;
    // Read when the fixture is built, before a test can change the global setting; TearDown puts
    // it back.
    const bool m_bOldInteractive = YAppEnvironment::oGlobal().bInteractive();

    std::shared_ptr<CAppendAction> poAction(const char* pszName, int iValue)
    {
        return std::make_shared<CAppendAction>(pszName, &m_oDocument, iValue);
    }
    // Number of steps now performed: the steps before this position can be undone, those from it
    // on redone.
    size_t nPosition(CTestStack& oStack)
    {
        size_t n = 0;
        oStack.aSteps(&n);
        return n;
    }

    SDocument m_oDocument;
};

using TValues = std::vector<int>;

} // namespace

TEST_F(ActionStackTest, ShortActionEndsWithinTimeoutWithoutDisplay)
{
    CTestStack oStack;
    auto po = poAction("Set recipe", 1);
    oStack.DoAction(po, 200, false);
    EXPECT_EQ(m_oDocument.aGet(), TValues{1}) << "performed when DoAction returns";
    EXPECT_FALSE(oStack.bBusy());
    EXPECT_TRUE(oStack.aCalls().empty());
    EXPECT_EQ(oStack.aSteps().size(), 1u);
    const std::vector<std::string> aLines = aActionLines();
    ASSERT_EQ(aLines.size(), 2u);
    // rfind with start 0 tests for a prefix; the duration itself varies.
    EXPECT_EQ(aLines[0].rfind("Set recipe took ", 0), 0u) << aLines[0];
    EXPECT_EQ(aLines[0].substr(aLines[0].size() - 3), " ms");
    EXPECT_EQ(aLines[1], "Undo steps: 1 (0 MB), Redo steps: 0 (0 MB)");
}

TEST_F(ActionStackTest, LongActionShowsProgressAndReturns)
{
    CTestStack oStack;
    CGate oGate;
    std::atomic<bool> bAsked{false};
    auto po = poAction("Voxelize", 1);
    po->m_fnPerform = [&](IYActionProgress* poProgress)
    {
        poProgress->ActionProgress(0.25f);
        poProgress->bAbortAction();
        bAsked = true;
        // Holds the action past the 200 ms, so DoAction has to return before it ends.
        oGate.Wait();
        poProgress->ActionProgress(0.75f);
    };
    oStack.DoAction(po, 200, false);
    EXPECT_TRUE(oStack.bBusy()) << "the call returns while the action goes on";
    EXPECT_TRUE(m_oDocument.aGet().empty());
    std::vector<SDisplayCall> aCalls = oStack.aCalls();
    ASSERT_EQ(aCalls.size(), 1u);
    EXPECT_EQ(aCalls[0].strText, "Voxelize");
    EXPECT_FLOAT_EQ(aCalls[0].fProgress, 0.25f);
    EXPECT_TRUE(aCalls[0].bAbortFlag) << "the action asked for an abort before the display came";
    EXPECT_EQ(oStack.fIdleSeconds(), 0.0f);

    oGate.Open();
    oStack.WaitUntilIdle();
    EXPECT_EQ(m_oDocument.aGet(), TValues{1});
    aCalls = oStack.aCalls();
    // One call when the 200 ms ran out, one for the report of 0.75 and the hide.
    ASSERT_EQ(aCalls.size(), 3u);
    EXPECT_FLOAT_EQ(aCalls[1].fProgress, 0.75f);
    EXPECT_EQ(aCalls[2].strText, "") << "hidden when the action ends";
}

TEST_F(ActionStackTest, AbortDuringPrepareNeitherPerformsNorRecords)
{
    CTestStack oStack;
    oStack.DoAction(poAction("a", 1), 200, false);
    oStack.Undo(200); // a redo step that the aborted action must leave alone
    oStack.m_bRequestAbort = true;
    auto po = poAction("Aborted", 2);
    po->m_fnPrepare = [](IYActionProgress* poProgress)
    {
        // The display writes the user's request. The first poll makes the action abortable;
        // the progress it then reports brings the display the abort flag even when this
        // thread starts after the display came (a loaded machine). Bounded, so that a lost
        // request fails the test rather than hanging it.
        const auto tStart = std::chrono::steady_clock::now();
        for (int i = 1; !poProgress->bAbortAction(); ++i)
        {
            if (std::chrono::steady_clock::now() - tStart > 20s)
            {
                ADD_FAILURE() << "the abort request never came";
                return;
            }
            poProgress->ActionProgress(1.0f / float(i + 1));
            std::this_thread::sleep_for(2ms);
        }
    };
    // After 50 ms the display starts and sets the abort flag, which ends the loop in Prepare.
    oStack.DoAction(po, 50, false);
    oStack.WaitUntilIdle();
    EXPECT_TRUE(m_oDocument.aGet().empty());
    // The step of "a" is still there to be redone, at position 0; nothing of the aborted action
    // was recorded.
    EXPECT_EQ(oStack.aSteps().size(), 1u);
    EXPECT_EQ(nPosition(oStack), 0u);
    const std::vector<std::string> aLines = aActionLines();
    // The duration is logged for an aborted action too; the last line holds the step counts.
    EXPECT_EQ(aLines[aLines.size() - 2].rfind("Aborted took ", 0), 0u);
}

TEST_F(ActionStackTest, UndoRedoAndDroppedRedoSteps)
{
    CTestStack oStack;
    for (int i = 1; i <= 3; ++i)
        oStack.DoAction(poAction("step", i), 200, false);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2, 3}));
    oStack.Undo(200);
    oStack.Undo(200);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1}));
    EXPECT_EQ(nPosition(oStack), 1u);
    oStack.Redo(200);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2}));
    oStack.Undo(200);
    oStack.Undo(200);
    oStack.Undo(200); // at the first step: nothing
    EXPECT_EQ(m_oDocument.aGet(), TValues{});
    oStack.Redo(200);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1}));

    const std::vector<std::string> aLines = aActionLines();
    int nUndo = 0, nRedo = 0;
    for (const std::string& s : aLines)
    {
        nUndo += s.find(" ms (undo)") != std::string::npos;
        nRedo += s.find(" ms (redo)") != std::string::npos;
    }
    // Undo was called five times, but the call at the first step did nothing and logged no undo.
    EXPECT_EQ(nUndo, 4);
    EXPECT_EQ(nRedo, 2);
    EXPECT_EQ(aLines.back(), "Undo steps: 1 (0 MB), Redo steps: 2 (0 MB)");

    // An action that is not undoable keeps the redo steps and the position.
    auto poView = poAction("view", 9);
    poView->m_bUndoable = false;
    oStack.DoAction(poView, 200, false);
    EXPECT_EQ(oStack.aSteps().size(), 3u);
    EXPECT_EQ(nPosition(oStack), 1u);

    // An undoable one releases them.
    oStack.DoAction(poAction("new", 4), 200, false);
    // The steps 2 and 3 made way for the new one, leaving 1 and 4.
    EXPECT_EQ(oStack.aSteps().size(), 2u);
    EXPECT_EQ(nPosition(oStack), 2u);
    oStack.Redo(200); // at the end: nothing
    // The 9 stays, as no step exists that could remove it.
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 9, 4}));
}

TEST_F(ActionStackTest, CaptionsOfUndoAndRedo)
{
    CTestStack oStack;
    auto po = poAction("Boolean", 1);
    oStack.DoAction(po, 200, false);
    CGate oUndoGate, oRedoGate;
    // Set after the first run, so only the undo and the redo stop at the gates.
    po->m_fnRestore = [&] { oUndoGate.Wait(); };
    po->m_fnPerform = [&](IYActionProgress*) { oRedoGate.Wait(); };
    oStack.Undo(20);
    // The undo ends only once the redo waits behind it, however the threads are scheduled.
    std::thread oOpener(
        [&]
        {
            // A queued run means that Redo has been called and waits for the undo.
            while (oStack.nQueuedRuns() == 0)
                std::this_thread::yield();
            oUndoGate.Open();
        });
    oStack.Redo(20);
    oOpener.join();
    oRedoGate.Open();
    oStack.WaitUntilIdle();
    std::vector<std::string> aTexts;
    for (const SDisplayCall& o : oStack.aCalls())
        aTexts.push_back(o.strText);
    // The undo's display stays while the redo waits, ends at 1.0 and shows the redo.
    EXPECT_EQ(aTexts, (std::vector<std::string>{"Undo", "Undo", "Boolean", ""}));
    EXPECT_EQ(m_oDocument.aGet(), TValues{1});
}

TEST_F(ActionStackTest, TemporaryStepsAndPurge)
{
    CTestStack oStack;
    oStack.DoAction(poAction("a", 1), 200, false);
    oStack.DoAction(poAction("b", 2), 200, false);
    oStack.DoAction(poAction("preview", 3), 200, true);
    oStack.DoAction(poAction("c", 4), 200, false);

    oStack.PurgeRedoSteps(); // nothing undone: nothing to purge
    EXPECT_EQ(oStack.aSteps().size(), 4u);

    oStack.Undo(200);
    oStack.Undo(200); // the temporary step is undone now
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2}));
    oStack.Undo(200); // blocked by the temporary step
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2}));
    // The steps a and b stay performed; preview and c wait for a redo.
    EXPECT_EQ(nPosition(oStack), 2u);

    // Redoing the temporary step unblocks undo.
    oStack.Redo(200);
    oStack.Undo(200);
    oStack.Undo(200);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2}))
        << "still blocked after the temporary step is undone again";

    // Goes back to the temporary step and drops preview and c; a and b remain undoable.
    oStack.PurgeRedoSteps();
    EXPECT_EQ(oStack.aSteps().size(), 2u);
    EXPECT_EQ(nPosition(oStack), 2u);
    oStack.Undo(200);
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1}));

    // Without a temporary step the walk reaches the first step: the whole history goes.
    oStack.PurgeRedoSteps();
    // The step a was performed and b undone, yet both go.
    EXPECT_TRUE(oStack.aSteps().empty());
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1})) << "purging never restores";
}

TEST_F(ActionStackTest, BackToBackActionsKeepTheDisplay)
{
    CTestStack oStack;
    CGate oGate;
    auto poFirst = poAction("First", 1);
    poFirst->m_fnPerform = [&](IYActionProgress*) { oGate.Wait(); };
    // Returns after 30 ms with the display shown and the action still at the gate.
    oStack.DoAction(poFirst, 30, false);
    std::atomic<bool> bSecondReturned{false};
    std::thread oSecond(
        [&]
        {
            oStack.DoAction(poAction("Second", 2), 200, false);
            bSecondReturned = true;
        });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(bSecondReturned) << "the second call waits for the first action";
    oGate.Open();
    oSecond.join();
    oStack.WaitUntilIdle();
    EXPECT_EQ(m_oDocument.aGet(), (TValues{1, 2}));
    const std::vector<SDisplayCall> aCalls = oStack.aCalls();
    // First shows at 30 ms and at 1.0 when it ends; Second takes over at 0.0 without its own 200
    // ms having passed, and a single hide follows. Hiding between the two would make the display
    // flicker.
    ASSERT_EQ(aCalls.size(), 4u);
    EXPECT_EQ(aCalls[0].strText, "First");
    EXPECT_EQ(aCalls[1].strText, "First");
    EXPECT_FLOAT_EQ(aCalls[1].fProgress, 1.0f);
    EXPECT_EQ(aCalls[2].strText, "Second");
    EXPECT_FLOAT_EQ(aCalls[2].fProgress, 0.0f);
    EXPECT_EQ(aCalls[3].strText, "");
}

TEST_F(ActionStackTest, ThrowingActionIsReportedAndTheStackGoesOn)
{
    CTestStack oStack;
    CGate oGate;
    auto po = poAction("Explodes", 1);
    po->m_fnPerform = [&](IYActionProgress*)
    {
        oGate.Wait();
        throw std::runtime_error("out of bricks");
    };
    oStack.DoAction(po, 10, false); // goes on on a thread of its own
    oGate.Open();
    oStack.WaitUntilIdle();
    EXPECT_EQ(strYLastError(false).toStdString(), "Action Explodes failed: out of bricks");
    // The exception must not skip the end of the run, or the display would stay.
    EXPECT_EQ(oStack.nHides(), 1);
    oStack.DoAction(poAction("Next", 2), 200, false);
    // The value 1 is missing because the hook threw before the append.
    EXPECT_EQ(m_oDocument.aGet(), TValues{2});
}

TEST_F(ActionStackTest, RunOnCallerThread)
{
    CTestStack oStack;
    std::thread::id oRanOn;
    auto po = poAction("Inline", 1);
    po->m_fnPerform = [&](IYActionProgress*) { oRanOn = std::this_thread::get_id(); };
    oStack.DoAction(po, YActionStack::nRunOnCaller, false);
    EXPECT_EQ(oRanOn, std::this_thread::get_id());
    EXPECT_TRUE(oStack.aCalls().empty());
}

TEST_F(ActionStackTest, IdleSeconds)
{
    CTestStack oStack;
    std::this_thread::sleep_for(40ms);
    // Leaves 5 ms of slack below the 40 slept, for rounding of the clocks.
    EXPECT_GE(oStack.fIdleSeconds(), 0.035f);
    oStack.SetIdleSuspended(true);
    EXPECT_EQ(oStack.fIdleSeconds(), 0.0f);
    oStack.ResumeIdle();
    // At least 40 ms have passed since the stack was made, so an idle time that had not restarted
    // would fail here.
    EXPECT_LT(oStack.fIdleSeconds(), 0.035f) << "counts again from 0";

    CGate oGate;
    auto po = poAction("busy", 1);
    po->m_fnPerform = [&](IYActionProgress*) { oGate.Wait(); };
    oStack.DoAction(po, 10, false);
    EXPECT_EQ(oStack.fIdleSeconds(), 0.0f);
    oGate.Open();
    oStack.WaitUntilIdle();
}

TEST_F(ActionStackTest, PrimaryStackAndPriorities)
{
    CTestStack oFirst;
    EXPECT_EQ(YActionStack::poPrimary(), &oFirst);
    // The share of 0.6 is divided among the stacks: 0.6 for one, 0.3 each for two.
    EXPECT_FLOAT_EQ(oFirst.fRelativePriority(), 0.6f);
    {
        CTestStack oSecond;
        EXPECT_EQ(YActionStack::poPrimary(), &oFirst);
        EXPECT_FLOAT_EQ(oFirst.fRelativePriority(), 0.3f);
        EXPECT_FLOAT_EQ(oSecond.fRelativePriority(), 0.3f);
        YActionStack::SetPrimary(&oSecond);
    }
    EXPECT_EQ(YActionStack::poPrimary(), nullptr) << "a primary stack clears the pointer when it goes";
    EXPECT_FLOAT_EQ(oFirst.fRelativePriority(), 0.6f);
}

TEST_F(ActionStackTest, BudgetDropsOldestUndoStepsNeverRedoSteps)
{
    TestSupport::CScopedMemoryProbe oScopedProbe(4096 * MB, 1000 * MB); // limit 2048 MB
    TestSupport::CFakeMemoryProbe* poProbe = &oScopedProbe.oProbe();
    YAppEnvironment::oGlobal().SetInteractive(true);
    // The counts below are read as soon as each call returns, so every call waits for its
    // action to end, however slow a loaded machine makes it.
    constexpr unsigned nUntilDone = 60'000;
    {
        CTestStack oStack;
        // Each action holds 300 MB of the process's memory until it is destroyed.
        auto fnAdd = [&](int i)
        {
            auto po = poAction("big", i);
            po->m_lnBytes = 300 * MB;
            // Raised before the action is handed over, so a budget check during the call already
            // sees the 300 MB.
            poProbe->m_lnPrivate += 300 * MB;
            po->m_pfnOnDestroy = [&] { poProbe->m_lnPrivate -= 300 * MB; };
            oStack.DoAction(po, nUntilDone, false);
        };
        for (int i = 1; i <= 3; ++i)
            fnAdd(i);
        EXPECT_EQ(oStack.aSteps().size(), 3u) << "1900 MB: under the limit";
        oStack.Undo(nUntilDone);
        oStack.Undo(nUntilDone); // two redo steps: essential
        fnAdd(4);         // drops the two redo steps: 1600 MB
        EXPECT_EQ(oStack.aSteps().size(), 2u);
        oStack.Undo(nUntilDone);
        // With 7 added, steps 1, 5, 6 and 7 make 1000 + 4 * 300 = 2200 MB, so step 1 goes; adding
        // 8 gives 2200 again and 5 goes. Steps 6, 7 and 8 remain, at 1900 MB.
        for (int i = 5; i <= 8; ++i)
        {
            fnAdd(i);
            oStack.Undo(nUntilDone);
            oStack.Redo(nUntilDone);
        }
        // 1000 MB + 300 MB for each step kept: the oldest undo steps went, the redo step
        // of 4 went with the new action, never through the budget.
        const auto aSteps = oStack.aSteps();
        EXPECT_LE(poProbe->m_lnPrivate.load(), 2048 * MB);
        ASSERT_EQ(aSteps.size(), 3u);
        EXPECT_EQ(static_cast<CAppendAction*>(aSteps.back().get())->m_iValue, 8);

        // Redo steps stay however far over the limit the process is.
        oStack.Undo(nUntilDone);
        oStack.Undo(nUntilDone);
        // 1900 + 4000 = 5900 MB; dropping step 6 still leaves 5600, far over the limit, but 7 and
        // 8 are redo steps now.
        poProbe->m_lnPrivate += 4000 * MB;
        YMemManager::CheckLimit();
        EXPECT_EQ(oStack.aSteps().size(), 2u) << "the one undo step went, the two redo steps stay";
        EXPECT_EQ(nPosition(oStack), 0u);
        auto poExtra = poAction("small", 10);
        oStack.DoAction(poExtra, nUntilDone, false); // drops the two redo steps itself
        // Steps 7 and 8 go with the new action, which still leaves 5000 MB, so even the step just
        // recorded is dropped. poExtra keeps the action object itself alive.
        EXPECT_EQ(oStack.aSteps().size(), 0u) << "the budget took every undo step";
        poProbe->m_lnPrivate -= 4000 * MB;
        const std::vector<std::string> aLines = aActionLines();
        EXPECT_NE(aLines.back().find("Redo steps: 0"), std::string::npos);
    }
}

TEST(ComplexAction, EmptyActionRestoresSilently)
{
    YComplexAction oAction("Nothing");
    EXPECT_EQ(oAction.lnApproxRAMUsage(), 56u);
    EXPECT_FALSE(oAction.bUndoable());
    // There is no sub-action and the weights add up to 0, so the call has to return without
    // anything to divide or restore.
    oAction.Restore(poYNullProgress());
    EXPECT_EQ(poYNullProgress(), poYNullProgress());
    EXPECT_FALSE(poYNullProgress()->bAbortAction());
}

namespace
{

class CRecordingProgress : public IYActionProgress
{
public:
    void ActionProgress(float f) override { m_aValues.push_back(f); }
    bool bAbortAction() const override { return m_bAbort; }
    std::vector<float> m_aValues;
    bool m_bAbort = false;
};

// Reports half of its own range in every phase, so the tests can see where YComplexAction puts
// that range.
class CReportingAction : public YAction
{
public:
    CReportingAction(const char* psz, bool bUndoable) : YAction(psz), m_bUndoable(bUndoable) {}
    bool bUndoable() const override { return m_bUndoable; }
    void Prepare(IYActionProgress* po) override { po->ActionProgress(0.5f); }
    void Perform(IYActionProgress* po) override { po->ActionProgress(0.5f); }
    void Restore(IYActionProgress* po) override
    {
        ++m_nRestored;
        po->ActionProgress(0.5f);
    }
    bool m_bUndoable;
    int m_nRestored = 0;
};

} // namespace

TEST(ComplexAction, ProgressRangesFollowWeights)
{
    YComplexAction oAction("Both");
    auto poA = std::make_shared<CReportingAction>("a", false);
    auto poB = std::make_shared<CReportingAction>("b", true);
    oAction.AddAction(poA, 1.0f);
    EXPECT_FALSE(oAction.bUndoable());
    oAction.AddAction(poB, 3.0f);
    EXPECT_TRUE(oAction.bUndoable());
    // 48 bytes are the entries for two sub-actions, on top of the 56 of the empty action.
    EXPECT_EQ(oAction.lnApproxRAMUsage(), 56u + 48u + poA->lnApproxRAMUsage() + poB->lnApproxRAMUsage());

    // Prepare: total 8; a fills [0, 1), b [1, 4).
    CRecordingProgress oPrepare;
    oAction.Prepare(&oPrepare);
    // Weights 1 and 3 make 4, doubled to 8 because preparing is half of the work. For each
    // sub-action its start comes first, then its own 0.5: a at 0 and 0.5, b at 1 and 1 + 3 * 0.5 =
    // 2.5.
    EXPECT_EQ(oPrepare.m_aValues, (std::vector<float>{0.0f, 0.5f / 8, 1.0f / 8, 2.5f / 8}));

    // First perform: the second half, starting at 0.5.
    CRecordingProgress oPerform;
    oAction.Perform(&oPerform);
    // The range of a starts at 4 of 8, which is 0.5, and its report gives 4.5; b starts at 5 and
    // reports 5 + 1.5 = 6.5. The 0 in front comes before a's range begins.
    EXPECT_EQ(oPerform.m_aValues, (std::vector<float>{0.0f, 0.5f, 4.5f / 8, 5.0f / 8, 6.5f / 8}));

    // Restore: total 4, last sub-action first, only undoable ones restored.
    CRecordingProgress oRestore;
    oAction.Restore(&oRestore);
    EXPECT_EQ(poB->m_nRestored, 1);
    EXPECT_EQ(poA->m_nRestored, 0);
    // The range of b comes first, from 0 to 3, and its report gives 1.5; a is not restored, but
    // the start of its range at 3 is still reported.
    EXPECT_EQ(oRestore.m_aValues, (std::vector<float>{0.0f, 1.5f / 4, 3.0f / 4}));

    // A redo after a restore has no preparation half: it reports from 0.
    CRecordingProgress oRedo;
    oAction.Perform(&oRedo);
    // The total is 4 again, so a covers 0 to 1 and b 1 to 4.
    EXPECT_EQ(oRedo.m_aValues, (std::vector<float>{0.0f, 0.5f / 4, 1.0f / 4, 2.5f / 4}));
}

TEST(ComplexAction, PrepareStopsWhenAborted)
{
    YComplexAction oAction("Stops");
    auto poA = std::make_shared<CReportingAction>("a", true);
    auto poB = std::make_shared<CReportingAction>("b", true);
    oAction.AddAction(poA, 1.0f);
    oAction.AddAction(poB, 1.0f);
    CRecordingProgress oProgress;
    oProgress.m_bAbort = true;
    oAction.Prepare(&oProgress);
    // The abort is set from the start, yet a is still prepared: the request is looked at between
    // the sub-actions. Two weights of 1, doubled, give 4, so a's half is 0.5 of 4.
    EXPECT_EQ(oProgress.m_aValues, (std::vector<float>{0.0f, 0.5f / 4})) << "b was not prepared";
}
