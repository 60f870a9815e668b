// An app run in-process, with stand-ins for the host's assembly loader and the app's managed
// entry function.

#include "Project/Project.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Startup/NonInteractiveExecutor.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A plain vector, without a lock: iAppEntry is expected on the main thread only, and the test body
// reads it there too.
std::vector<std::string> s_astrCalls; // "class.method", main thread only
// Set at the start of the run test, before the loader is installed, so iAppEntry has a thread to
// compare with.
std::thread::id s_oMainThread;

// Plays the managed entry function that iLoadAssembly hands out. It notes the class and method
// from the call block, ignores the arguments, and returns 0, which the executor takes as success.
int iAppEntry(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, so it does not compile in a
    // function that returns int.
    EXPECT_EQ(std::this_thread::get_id(), s_oMainThread);
    s_astrCalls.push_back(std::string(o.szClass) + "." + o.szMethod);
    return 0;
}

// Has the signature of the .NET host's loader function. It ignores paths and names and binds
// iAppEntry for any assembly, so the file on disk can be empty; 0 reports success.
int iLoadAssembly(const char*, const char*, const char*, const char*, void*, void** ppDelegate)
{
    *ppDelegate = reinterpret_cast<void*>(&iAppEntry);
    return 0;
}

// Counts recipe runs; the first one sees a project change while it runs.
struct CRecipeWatcher : IYReceiver
{
    // Called for each broadcast of the project; anything but the start of a recipe run is ignored
    // and leaves the count alone.
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage != Kv::CProject::eRecipeThreadStarted)
            return;
        // Only the first start reports a change. Doing so on each start would ask for another run
        // each time, and the event loop in the test would have no reason to end.
        if (++nRuns == 1)
        {
            Kv::CProject& oProject = Kv::CProject::oGlobal();
            EXPECT_TRUE(oProject.bRecipeThreadRunning());
            oProject.Broadcast(Kv::CProject::eProjectChanged, &oProject);
        }
    }
    // Ends at 2: the run the app asks for, plus the one caused by the change reported during it.
    int nRuns = 0;
};

// Returns void because ASSERT_TRUE needs it. Existing content is replaced, and an empty oBytes
// still creates the file.
void WriteFile(const QString& strPath, const QByteArray& oBytes)
{
    // QFile::open creates no folders, so the parent must exist first; for "bin/Main.dll" this
    // makes "bin".
    QDir().mkpath(QFileInfo(strPath).path());
    QFile oFile(strPath);
    ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    oFile.write(oBytes);
}

} // namespace

// Drives a whole app run: the program is called during iRunNonInteractiveApp, the recipe runs go
// on while the event loop turns, and the counts are checked once both are over.
TEST(AppRun, ProgramRunsOnceThenAChangeDuringTheRecipeGivesOneMoreRun)
{
    if (CSharpExecutor::bHostLoaded())
        GTEST_SKIP() << "the runtime already runs in this process";
    s_oMainThread = std::this_thread::get_id();
    // QCoreApplication keeps a reference to iArgc and the pointer to aszArgv, so both are declared
    // before it and outlive it.
    int iArgc = 1;
    char szName[] = "test";
    char* aszArgv[] = {szName, nullptr};
    QCoreApplication oApplication(iArgc, aszArgv);
    QTemporaryDir oDir;
    WriteFile(oDir.filePath("bin/Main.dll"), "");
    // The AppName given here has to turn up in the documents folder checked at the end.
    WriteFile(oDir.filePath("Configuration.xml"),
              "<Configuration><AppName>RunTestApp</AppName></Configuration>");

    Kv::CNonInteractiveExecutor oExecutor;
    CSharpExecutor::SetAssemblyLoader(&iLoadAssembly);
    CRecipeWatcher oWatcher;
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    // The run runs the global project's recipe: an empty one, whatever earlier cases left (the
    // steps of app shapers call into the app's stand-in from the recipe thread).
    oProject.SetRecipe(QString(), QByteArray(), false);
    // Comes before AddReceiver, so that work set off by the recipe change is over and is not
    // counted by the watcher.
    oProject.WaitUntilIdle();
    oProject.AddReceiver(&oWatcher);
    ASSERT_EQ(oExecutor.iRunNonInteractiveApp(oDir.path()), 0);
    // Checked before the event loop starts: the program has already been called when
    // iRunNonInteractiveApp returns.
    EXPECT_EQ(s_astrCalls, std::vector<std::string>{"NonInteractiveApp.Program"});
    // The test makes no quit call, so the app run itself has to end the loop, with exit code 0,
    // once no recipe run is left to do.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The watcher's plain counter is read below, so the recipe thread has to be finished first.
    oProject.WaitForRecipeThread();
    // The project outlives this test and the watcher is a local, so it must be taken off before it
    // goes out of scope.
    oProject.RemoveReceiver(&oWatcher);
    // Both settings are static and would carry over to the cases that follow in this process.
    CSharpExecutor::SetAssemblyLoader(nullptr);
    CSharpExecutor::SetEntryPoint(nullptr);

    EXPECT_EQ(oWatcher.nRuns, 2);
    // The second recipe run repeats the recipe, not the program: there is still a single call.
    EXPECT_EQ(s_astrCalls.size(), 1u);
    const QString strDocuments = YAppEnvironment::oGlobal().strAppDocumentsFolder();
    EXPECT_TRUE(strDocuments.contains("RunTestApp")) << strDocuments.toStdString();
    EXPECT_TRUE(QFileInfo(strDocuments).isDir());
    EXPECT_TRUE(QFileInfo(YAppEnvironment::oGlobal().strAppSettingsFolder()).isDir());
}

// Tries a folder without any assembly and a package path with no file behind it. Both end with
// code 100, and the log tells them apart.
TEST(AppRun, AppWithoutAssemblyEndsWith100)
{
    if (CSharpExecutor::bHostLoaded())
        GTEST_SKIP() << "the runtime already runs in this process";
    QTemporaryDir oDir;
    Kv::CNonInteractiveExecutor oExecutor;
    TestSupport::CLogCapture oLog;
    // With a loader installed, the failure has to come from the missing assembly and not from a
    // missing host.
    CSharpExecutor::SetAssemblyLoader(&iLoadAssembly);
    EXPECT_EQ(oExecutor.iRunNonInteractiveApp(oDir.path()), 100);
    EXPECT_EQ(oExecutor.iRunNonInteractiveApp(oDir.filePath("app.kvapp")), 100);
    CSharpExecutor::SetAssemblyLoader(nullptr);
    // Two lines for each attempt, in order: first the path being run, then the reason it stopped.
    EXPECT_EQ(oLog.aTexts("PlexaCore"),
              (std::vector<std::string>{
                  "Executing non-interactive app: " + oDir.path().toStdString(), "No C# assembly found.",
                  "Executing non-interactive app: " + oDir.filePath("app.kvapp").toStdString(),
                  "Error opening application: " + oDir.filePath("app.kvapp").toStdString() +
                      ": the package cannot be read or is empty"}));
}

// The hosted runtime keeps its start-up allocations until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its unmangled name, hence extern "C". Each line is a
    // pattern, and leaks whose stack matches a named library are not reported.
    return "leak:libcoreclr\nleak:libhostfxr\nleak:libhostpolicy\nleak:libclrjit\n";
}

// Needs a real .NET host and the built C# app, and is skipped without them. The app writes a line
// per call to a record file, which is read back once the threads have ended.
TEST(ManagedCalls, CallsFromThreeThreadsAtOnceAllArrive)
{
    const QString strHost = CSharpExecutor::strFindHostLibrary();
    if (strHost.isEmpty())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed";
    if (!QFileInfo::exists(PLEXA_TEST_APP "/bin/Main.dll"))
        GTEST_SKIP()
            << "the C# test app was not built (no .NET SDK, or its build failed: see the build output)";
    QTemporaryDir oDir;
    const QString strRecord = oDir.filePath("record.txt");
    // Set before the host and the app are loaded, so the path is in the environment from the start
    // of the runtime.
    qputenv("PLEXA_TEST_APP_RECORD", strRecord.toUtf8());
    // The host comes first: without it bLoadCSharpAssembly has no loader to go through.
    ASSERT_TRUE(CSharpExecutor::bLoadDotnetHost(strHost, CSharpExecutor::strRuntimeConfigPath()));
    ASSERT_TRUE(CSharpExecutor::bLoadCSharpAssembly(PLEXA_TEST_APP, false));

    TestSupport::CLogCapture oLog;
    // Start line for the threads: each one adds itself and then spins until the count is 3, so
    // that the calls overlap as far as possible.
    std::atomic<int> nReady{0};
    std::vector<std::thread> aThreads;
    for (int i = 0; i < 3; ++i)
        aThreads.emplace_back(
            [i, &nReady]
            {
                // One executor per thread; what the calls share is the static entry point behind
                // it.
                CSharpExecutor oExecutor;
                ++nReady;
                while (nReady < 3)
                    std::this_thread::yield();
                // Thread 1 sends "1", "2.5" and "text 1", which the app records as
                // "Recorder.Hit(1,2.5,text 1) worker".
                oExecutor.CallCSharpMethod(
                    YCommand("Recorder", "Hit", {QString::number(i), "2.5", "text " + QString::number(i)}));
            });
    for (std::thread& o : aThreads)
        o.join();
    // An exception in managed code comes back as the dispatcher's code.
    CSharpExecutor().CallCSharpMethod(YCommand("Recorder", "Throw"));
    qunsetenv("PLEXA_TEST_APP_RECORD");

    QFile oFile(strRecord);
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    QStringList astrLines = QString::fromUtf8(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
    // The threads finish in no fixed order, so the lines are sorted before comparing; "Hit" sorts
    // before "Throw", which puts the main thread's call last.
    std::sort(astrLines.begin(), astrLines.end());
    EXPECT_EQ(astrLines,
              (QStringList{"Recorder.Hit(0,2.5,text 0) worker", "Recorder.Hit(1,2.5,text 1) worker",
                           "Recorder.Hit(2,2.5,text 2) worker", "Recorder.Throw() main"}));
    const std::vector<std::string> astrLog = oLog.aTexts("C#Executor");
    // One line in all: the three Hit calls succeeded and logged nothing, and only Throw failed.
    ASSERT_EQ(astrLog.size(), 1u);
    EXPECT_NE(astrLog[0].find(" failed with code 99"), std::string::npos) << astrLog[0];
}
