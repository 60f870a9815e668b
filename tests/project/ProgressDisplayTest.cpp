// The progress of project actions as the app sees it, through a stand-in for the app's
// managed entry function.

#include "Project/Project.h"

#include "Concurrency/ThreadPool.h"
#include "Executors/CSharpExecutor.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Kv;

namespace
{

std::mutex s_oMutex;
QStringList s_astrCalls;

// "Class.Method(arguments)" per call, floats as %g.
int iRecord(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    QStringList astr;
    int iFloat = 0, iInt = 0, iString = 0;
    for (const QString& strKind : QString(o.szTypes).split(',', Qt::SkipEmptyParts))
        if (strKind == "float")
            astr << QString::asprintf("%g", double(o.pfFloats[iFloat++]));
        else if (strKind == "int")
            astr << QString::number(o.piInts[iInt++]);
        else
            astr << QString::fromUtf8(o.ppszStrings[iString++]);
    std::lock_guard oGuard(s_oMutex);
    s_astrCalls << QString("%1.%2(%3)").arg(o.szClass, o.szMethod, astr.join(", "));
    return 0;
}

QStringList astrTakeCalls()
{
    std::lock_guard oGuard(s_oMutex);
    QStringList astr;
    astr.swap(s_astrCalls);
    return astr;
}

class CTestProject : public CProject
{
public:
    using CProject::DisplayProgress;
    using CProject::HideProgress;
};

} // namespace

TEST(ProgressDisplay, CallsTheAppOnlyForChanges)
{
    // "EndProgress" goes to the main thread: this one.
    YThreadPool::MarkMainThread();
    CSharpExecutor::SetEntryPoint(iRecord);
    CTestProject oProject;
    std::atomic<bool> bAbort{false};

    oProject.HideProgress(); // hidden already: nothing
    oProject.DisplayProgress("Working", 0.10f, nullptr);
    oProject.DisplayProgress("Working", 0.105f, nullptr);
    oProject.DisplayProgress("Working", 0.11f, nullptr); // 0.005 from the last one sent
    EXPECT_EQ(astrTakeCalls(), (QStringList{"CallbacksInternal.BeginProgress(Working..., 0.1)",
                                            "CallbacksInternal.SetProgress(0.105)"}));

    oProject.DisplayProgress("Saving", 0.11f, &bAbort);
    oProject.RequestAbort();
    oProject.DisplayProgress("Saving", 0.5f, &bAbort);
    EXPECT_TRUE(bAbort);
    oProject.DisplayProgress("Working", 0.5f, nullptr);
    EXPECT_EQ(
        astrTakeCalls(),
        (QStringList{"CallbacksInternal.SetProgressText(Saving...)", "CallbacksInternal.ShowAbortButton()",
                     "CallbacksInternal.SetProgressText(Saving...)", "CallbacksInternal.SetProgress(0.5)",
                     "CallbacksInternal.HideAbortButton()"}));

    oProject.HideProgress();
    oProject.HideProgress();
    EXPECT_EQ(astrTakeCalls(), QStringList{"CallbacksInternal.EndProgress()"});

    // A new display starts afresh: the abort request is cleared.
    bAbort = false;
    oProject.DisplayProgress("Again", 0.0f, &bAbort);
    oProject.DisplayProgress("Again", 0.0f, &bAbort);
    EXPECT_FALSE(bAbort);
    EXPECT_EQ(astrTakeCalls(), (QStringList{"CallbacksInternal.BeginProgress(Again..., 0)",
                                            "CallbacksInternal.ShowAbortButton()"}));

    // Without an app nothing is called, and the state is still kept.
    CSharpExecutor::SetEntryPoint(nullptr);
    oProject.HideProgress();
    oProject.DisplayProgress("Quiet", 0.5f, nullptr);
    CSharpExecutor::SetEntryPoint(iRecord);
    oProject.DisplayProgress("Quiet", 0.5f, nullptr); // shown already: no second begin
    EXPECT_EQ(astrTakeCalls(), QStringList{"CallbacksInternal.SetProgress(0.5)"});
    oProject.HideProgress();
    EXPECT_EQ(astrTakeCalls(), QStringList{"CallbacksInternal.EndProgress()"});
    CSharpExecutor::SetEntryPoint(nullptr);
}
