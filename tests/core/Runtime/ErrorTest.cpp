/*
 * Checks how a reported error travels: YSetError puts the text into the global environment's Error
 * variable, whose receivers run on the reporting thread, and afterwards makes it that thread's own
 * last error. strYLastError(true) reads the thread's text, strYLastError(false) the one shared by
 * the process, and YClearThreadError empties the thread's text alone. A YErrorSuffixScope alive on
 * the thread adds its text to each error. The variable outlives a single test, so the tests report
 * texts of their own before they read it.
 */
#include "Runtime/Error.h"
#include "Runtime/Environment.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Error, PerThreadAndProcessWide)
{
    // Another test may have left an error on this thread, and the check for an empty text after
    // the join needs none there.
    YClearThreadError();
    std::thread oA(
        []
        {
            YSetError(QStringLiteral("x"));
            std::thread oB(
                []
                {
                    YClearThreadError();
                    EXPECT_EQ(strYLastError(true), "");
                    EXPECT_EQ(strYLastError(false), "x");
                });
            oB.join();
            EXPECT_EQ(strYLastError(true), "x");
            EXPECT_EQ(strYLastError(false), "x");
        });
    oA.join();
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable("Error", ""), "x");
    // A thread that never reported has an empty last error.
    EXPECT_EQ(strYLastError(true), "");
    YClearThreadError();
    // The clear left the variable alone, and the lower-case name finds the same variable.
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable("error", ""), "x");
}

TEST(Error, ReceiversRunOnTheReportingThreadEvenForARepeat)
{
    struct CWatcher : IYReceiver
    {
        int iCalls = 0;
        QString strSeen;
        std::thread::id oThread;
        void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster* po) override
        {
            if (e != YBroadcaster::eValueChanged)
                return;
            ++iCalls;
            // The cast holds because this receiver is added to a YVariable and to nothing else;
            // the new text can already be read during the call.
            strSeen = static_cast<YVariable*>(po)->strValue(0);
            oThread = std::this_thread::get_id();
            // The thread's last error is set after the receivers ran.
            EXPECT_NE(strYLastError(true), QStringLiteral("%d and 100% sure"));
        }
    };
    CWatcher oWatcher;
    auto poError = YEnvironment::oGlobal().poVariable("Error", true);
    poError->AddReceiver(&oWatcher);
    YSetError(QStringLiteral("%d and 100% sure"));
    // Without this clear the first report's text would still be the thread's last error during the
    // second, and the receiver's EXPECT_NE would fail.
    YClearThreadError();
    YSetError(QStringLiteral("%d and 100% sure"));
    poError->RemoveReceiver(&oWatcher);
    EXPECT_EQ(oWatcher.iCalls, 2);
    EXPECT_EQ(oWatcher.strSeen, "%d and 100% sure");
    EXPECT_EQ(oWatcher.oThread, std::this_thread::get_id());
}

TEST(Error, ReceiverReportingAnErrorDoesNotHang)
{
    struct CReporter : IYReceiver
    {
        int iCalls = 0;
        void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster*) override
        {
            // Only the first value change reports again, so a delivery of the nested change could
            // not recurse without end.
            if (e == YBroadcaster::eValueChanged && ++iCalls == 1)
                YSetError(QStringLiteral("nested"));
        }
    };
    CReporter oReporter;
    auto poError = YEnvironment::oGlobal().poVariable("Error", true);
    poError->AddReceiver(&oReporter);
    YSetError(QStringLiteral("outer"));
    poError->RemoveReceiver(&oReporter);
    // A count of 1 means the nested report sent this receiver no second value change.
    EXPECT_EQ(oReporter.iCalls, 1);
    // The outer report finishes last and its text stays.
    EXPECT_EQ(strYLastError(true), "outer");
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable("Error", ""), "outer");
    // Reporting works normally afterwards.
    YSetError(QStringLiteral("later"));
    EXPECT_EQ(strYLastError(false), "later");
}

// A scope's text ends every error its thread reports while it lives (the innermost scope's
// counts, line 0 gives none); other threads and the time after it see none.
TEST(Error, SuffixScopesNameTheScriptLine)
{
    EXPECT_EQ(YErrorSuffixScope::strLineSuffix(12), " (line 12)");
    EXPECT_EQ(YErrorSuffixScope::strLineSuffix(0), "");
    {
        const YErrorSuffixScope oOuter(YErrorSuffixScope::strLineSuffix(3));
        YSetError(QStringLiteral("outer"));
        EXPECT_EQ(strYLastError(true), "outer (line 3)");
        {
            const YErrorSuffixScope oInner(YErrorSuffixScope::strLineSuffix(0));
            YSetError(QStringLiteral("no line"));
            EXPECT_EQ(strYLastError(true), "no line");
        }
        EXPECT_EQ(YErrorSuffixScope::strCurrent(), " (line 3)");
        // Joined while oOuter is still alive, which shows that the suffix belongs to the thread
        // and not to the process.
        std::thread(
            []
            {
                YSetError(QStringLiteral("elsewhere"));
                EXPECT_EQ(strYLastError(true), "elsewhere");
            })
            .join();
    }
    YSetError(QStringLiteral("after"));
    EXPECT_EQ(strYLastError(true), "after");
    EXPECT_EQ(YEnvironment::oGlobal().poVariable("Error", true)->strValue(0), "after");
}
