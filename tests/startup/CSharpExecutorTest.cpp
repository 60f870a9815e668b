#include "Executors/CSharpExecutor.h"

#include "Runtime/Command.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{

// What the stand-in for managed code saw, call by call.
struct SCall
{
    // strTypes is the comma-separated list of kinds, in the order of the arguments; the vectors
    // below keep that order within one kind.
    std::string strClass, strMethod, strTypes;
    std::vector<float> afFloats;
    std::vector<int> aiInts;
    std::vector<std::string> astrStrings;
    // Kept apart from the vectors, because an empty vector cannot tell a null array from one that
    // was not used.
    bool bNullFloats, bNullInts, bNullStrings;
    std::thread::id oThread;
};
// Guards s_aCalls, which a worker fills while the test thread polls its size.
std::mutex s_oCallsMutex;
std::vector<SCall> s_aCalls;
// What the entry function returns. Tests set it before the first call; anything but 0 counts as a
// failed call.
int s_iResult = 0;
// Number of calls inside iRecordCall at the moment, and the highest number seen since SetUp; the
// second stays at 1 when calls never overlap.
std::atomic<int> s_iActive{0}, s_iMostActive{0};

// Entry function for most cases: it copies the block into an SCall, appends that under the lock
// and returns s_iResult. The texts are copied, so a record stays valid after the caller has
// released its block.
int iRecordCall(void* pArguments, int iSize)
{
    // The six pointers read below take 6 x 8 = 48 bytes on a 64-bit platform; a change to the
    // block's layout that alters its size shows up here.
    EXPECT_EQ(iSize, 48);
    const int iActive = ++s_iActive;
    s_iMostActive = std::max(s_iMostActive.load(), iActive);
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    SCall oCall{o.szClass,
                o.szMethod,
                o.szTypes,
                {},
                {},
                {},
                !o.pfFloats,
                !o.piInts,
                !o.ppszStrings,
                std::this_thread::get_id()};
    // Walk the kinds as the managed side does: each takes the next element of its array.
    std::size_t iFloat = 0, iInt = 0, iString = 0;
    // For "int,float,string,int,string" the ints come from places 0 and 1 of their array, and so
    // do the strings. Skipping empty parts matters for a call without arguments: its list is "",
    // and no null array is touched.
    for (const QString& strKind : QString(o.szTypes).split(',', Qt::SkipEmptyParts))
    {
        if (strKind == "float")
            oCall.afFloats.push_back(o.pfFloats[iFloat++]);
        else if (strKind == "int")
            oCall.aiInts.push_back(o.piInts[iInt++]);
        else
            oCall.astrStrings.push_back(o.ppszStrings[iString++]);
    }
    {
        // Held for the append only, so that the sleep below does not keep other calls waiting and
        // hide an overlap.
        std::lock_guard oGuard(s_oCallsMutex);
        s_aCalls.push_back(oCall);
    }
    // Stretches each call, so that a second worker would be caught inside at the same time.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --s_iActive;
    return s_iResult;
}

// Puts the recorder in place of managed code for one test and removes it afterwards, since the
// entry point is static and outlives any executor.
class CSharpExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_aCalls.clear();
        s_iResult = 0;
        s_iMostActive = 0;
        CSharpExecutor::SetEntryPoint(&iRecordCall);
    }
    void TearDown() override { CSharpExecutor::SetEntryPoint(nullptr); }

    // Exposes the queue's drain.
    struct CExecutor : CSharpExecutor
    {
        using CSharpExecutor::CSharpThreadFn;
    };
};

} // namespace

// The executor works out each argument's kind from its text: "3" and "-7" are ints, "2.5" is a
// float and the rest are strings.
TEST_F(CSharpExecutorTest, ArgumentsGoToTheArraysOfTheirKinds)
{
    CSharpExecutor oExecutor;
    oExecutor.CallCSharpMethod(YCommand("Receiver", "Method", {"3", "2.5", "abc", "-7", "x y"}));
    oExecutor.CallCSharpMethod(YCommand("Receiver", "NoArguments"));
    ASSERT_EQ(s_aCalls.size(), 2u);
    const SCall& o = s_aCalls[0];
    EXPECT_EQ(o.strClass, "Receiver");
    EXPECT_EQ(o.strMethod, "Method");
    EXPECT_EQ(o.strTypes, "int,float,string,int,string");
    EXPECT_EQ(o.aiInts, (std::vector<int>{3, -7}));
    EXPECT_EQ(o.afFloats, (std::vector<float>{2.5f}));
    EXPECT_EQ(o.astrStrings, (std::vector<std::string>{"abc", "x y"}));
    const SCall& oEmpty = s_aCalls[1];
    EXPECT_EQ(oEmpty.strTypes, "");
    // Kinds that do not occur are passed as null, not as empty arrays.
    EXPECT_TRUE(oEmpty.bNullFloats && oEmpty.bNullInts && oEmpty.bNullStrings);
}

// A statement's quoted text is one text argument for the app, as written, commas included.
TEST_F(CSharpExecutorTest, QuotedTextOfAStatementIsOneArgument)
{
    CSharpExecutor oExecutor;
    // In the raw string the backslash reaches the parser as written, so the quote after it does
    // not end the last text and the comma behind it splits nothing.
    oExecutor.CallCSharpMethod(*YCommand::poParse(R"x(App.Say("Hello, (big) world", 2, "a\", b"))x", ""));
    ASSERT_EQ(s_aCalls.size(), 1u);
    EXPECT_EQ(s_aCalls[0].strTypes, "string,int,string");
    // The surrounding quotes and the backslash are still there: the executor passes the text on
    // without unquoting it.
    EXPECT_EQ(s_aCalls[0].astrStrings,
              (std::vector<std::string>{R"x("Hello, (big) world")x", R"x("a\", b")x"}));
    EXPECT_EQ(s_aCalls[0].aiInts, std::vector<int>{2});
}

// A failing result is logged, not thrown, and the arguments still reach the entry function as
// usual.
TEST_F(CSharpExecutorTest, FailedCallsAreLogged)
{
    TestSupport::CLogCapture oLog;
    // Applies to both calls below, so each must write a line of its own.
    s_iResult = 5;
    CSharpExecutor oExecutor;
    oExecutor.CallCSharpMethod(YCommand("App", "Run", {"1"}));
    oExecutor.CallSimpleCSMethod("App", "Tick", 2.0f);
    // The command is written back in its text form.
    const std::vector<std::string> astrLines = oLog.aTexts("C#Executor");
    ASSERT_EQ(astrLines.size(), 2u);
    // Only the two ends are compared, which leaves the text between the command and the code open.
    EXPECT_TRUE(QString::fromStdString(astrLines[0]).startsWith("Method invocation App.Run(1)"));
    EXPECT_TRUE(QString::fromStdString(astrLines[0]).endsWith(" failed with code 5"));
    // The one-value form logs class and method without the value.
    EXPECT_EQ(astrLines[1], "Method invocation App.Tick failed with code 5");
    ASSERT_EQ(s_aCalls.size(), 2u);
    EXPECT_EQ(s_aCalls[1].strTypes, "float");
    EXPECT_EQ(s_aCalls[1].afFloats, std::vector<float>{2.0f});
}

// Queues 20 commands and checks order, thread and overlap, then drains two more on the test
// thread.
TEST_F(CSharpExecutorTest, QueuedCommandsRunInOrderOnOneWorker)
{
    CExecutor oExecutor;
    for (int i = 0; i < 20; ++i)
        oExecutor.QueueCommand(YCommand("App", "Step", {QString::number(i)}));
    // Takes the lock because the worker may be appending at the same moment.
    const auto nCalls = []
    {
        std::lock_guard oGuard(s_oCallsMutex);
        return s_aCalls.size();
    };
    // A limit, so that a lost command makes the test fail after 5 s instead of hanging; the steady
    // clock is not moved by changes to the system time.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (nCalls() < 20 && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let a second worker, had one started, show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(nCalls(), 20u);
    for (int i = 0; i < 20; ++i)
    {
        // Read without the lock: all 20 commands have been recorded and no others are queued, so
        // nothing appends any more.
        EXPECT_EQ(s_aCalls[std::size_t(i)].aiInts, std::vector<int>{i});
        EXPECT_NE(s_aCalls[std::size_t(i)].oThread, std::this_thread::get_id());
    }
    // Order alone would not rule out overlapping calls; the highest count of 1 does.
    EXPECT_EQ(s_iMostActive, 1);

    // Drained directly, the queue runs on the calling thread.
    s_aCalls.clear();
    // bAppendCommand is expected only to store the command. Were a worker started here, the thread
    // check below could fail.
    oExecutor.bAppendCommand(YCommand("App", "A"));
    oExecutor.bAppendCommand(YCommand("App", "B"));
    // Returns when the queue is empty, so both calls are recorded by the next line.
    oExecutor.CSharpThreadFn();
    ASSERT_EQ(nCalls(), 2u);
    EXPECT_EQ(s_aCalls[0].strMethod, "A");
    EXPECT_EQ(s_aCalls[1].oThread, std::this_thread::get_id());
}

// Versions compare number by number. As text, "9.0.1" would beat both 10.x folders and "10.0.2"
// would beat "10.0.12".
TEST(DotnetHost, NewestHostByNumericVersion)
{
    QTemporaryDir oDir;
    for (const char* szVersion : {"8.0.4", "10.0.12", "9.0.1", "10.0.2"})
    {
        const QString strFolder = oDir.filePath(QString("host/fxr/") + szVersion);
        QDir().mkpath(strFolder);
        QFile oFile(strFolder + "/libhostfxr.so");
        // Opening for writing creates an empty file; the search looks for the file's presence and
        // does not load it.
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    }
    // The highest number of all, so picking it would show that the search goes by folder names
    // alone.
    QDir().mkpath(oDir.filePath("host/fxr/11.0.0")); // no library inside
    EXPECT_EQ(CSharpExecutor::strNewestHostLibraryUnder(oDir.path()),
              oDir.filePath("host/fxr/10.0.12/libhostfxr.so"));
    // A root that does not exist gives an empty string, not an error.
    EXPECT_EQ(CSharpExecutor::strNewestHostLibraryUnder(oDir.filePath("none")), "");
}

// An empty path and a path without a file take the same way out: false and one fatal message each,
// with no runtime started.
TEST(DotnetHost, MissingHostIsFatal)
{
    // Once the runtime runs in a process, the state before loading cannot be tested there any
    // more.
    if (CSharpExecutor::bHostLoaded())
        GTEST_SKIP() << "the runtime already runs in this process";
    TestSupport::CLogCapture oLog;
    for (const QString& strHost : {QString(), QString("/nonexistent/libhostfxr.so")})
        EXPECT_FALSE(CSharpExecutor::bLoadDotnetHost(strHost, CSharpExecutor::strRuntimeConfigPath()));
    EXPECT_EQ(oLog.aTexts("Fatal Error"),
              std::vector<std::string>(
                  2, ".NET Core Runtime is needed to start the application, and couldn't be loaded."));
    EXPECT_FALSE(CSharpExecutor::bHostLoaded());
}

namespace
{

// Queues "Child" on the executor from inside the call "Spawn", as managed code may.
CSharpExecutor* s_poSpawner = nullptr;
// Records the call first and queues "Child" second, so the new command is added while "Spawn" is
// still running. "Child" has another method name and queues nothing, which ends the chain at three
// calls.
int iSpawnChild(void* pArguments, int iSize)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    const bool bSpawn = std::string(o.szMethod) == "Spawn";
    const int iResult = iRecordCall(pArguments, iSize);
    if (bSpawn)
        s_poSpawner->QueueCommand(YCommand("App", "Child"));
    return iResult;
}

// The locked way to read the count while a worker may still be recording.
std::size_t nRecordedCalls()
{
    std::lock_guard oGuard(s_oCallsMutex);
    return s_aCalls.size();
}

// Waits (at most 5 s) until n calls arrived.
bool bWaitForCalls(std::size_t n)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (nRecordedCalls() < n && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Counts again, so calls that arrived just as the time ran out still pass. More than n also
    // gives true, so callers check the exact number themselves.
    return nRecordedCalls() >= n;
}

} // namespace

// The overload picks the kind: an int value goes to the int array, a float value to the float
// array, and the other arrays stay null.
TEST_F(CSharpExecutorTest, OneValueCallsCarryOneElement)
{
    CSharpExecutor oExecutor;
    oExecutor.CallSimpleCSMethod("Settings", "SetLevel", 7);
    oExecutor.CallSimpleCSMethod("Settings", "SetScale", -0.25f);
    ASSERT_EQ(s_aCalls.size(), 2u);
    EXPECT_EQ(s_aCalls[0].strClass, "Settings");
    EXPECT_EQ(s_aCalls[0].strTypes, "int");
    EXPECT_EQ(s_aCalls[0].aiInts, std::vector<int>{7});
    EXPECT_TRUE(s_aCalls[0].bNullFloats && s_aCalls[0].bNullStrings);
    EXPECT_EQ(s_aCalls[1].strTypes, "float");
    EXPECT_EQ(s_aCalls[1].afFloats, std::vector<float>{-0.25f});
    EXPECT_TRUE(s_aCalls[1].bNullInts && s_aCalls[1].bNullStrings);
}

// Queuing from inside a call must neither deadlock nor start a second worker: the new command
// waits its turn at the end of the queue.
TEST_F(CSharpExecutorTest, CommandQueuedByACallRunsNextOnTheSameWorker)
{
    CSharpExecutor oExecutor;
    s_poSpawner = &oExecutor;
    // Replaces the recorder that SetUp installed; iSpawnChild still records through it.
    CSharpExecutor::SetEntryPoint(&iSpawnChild);
    oExecutor.QueueCommand(YCommand("App", "Spawn"));
    // Gets in ahead of "Child" because "Spawn" spends at least 200 microseconds in iRecordCall
    // before it queues anything.
    oExecutor.QueueCommand(YCommand("App", "Second"));
    ASSERT_TRUE(bWaitForCalls(3));
    // Leaves time for an unwanted fourth call to appear before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(nRecordedCalls(), 3u);
    EXPECT_EQ(s_aCalls[0].strMethod, "Spawn");
    EXPECT_EQ(s_aCalls[1].strMethod, "Second");
    EXPECT_EQ(s_aCalls[2].strMethod, "Child");
    EXPECT_EQ(s_aCalls[2].oThread, s_aCalls[0].oThread);
    EXPECT_NE(s_aCalls[0].oThread, std::this_thread::get_id());
    EXPECT_EQ(s_iMostActive, 1);
}

namespace
{

// Stands in for the host's assembly loader: binds the recording entry function unless the
// assembly's file name holds "NoEntry" (then the runtime's "type not found" code).
std::vector<std::string> s_astrLoaded;
int iLoadRecordedAssembly(const char* szPath, const char* szType, const char* szMethod,
                          const char* szDelegate, void*, void** ppDelegate)
{
    // Noted before the outcome is known, so refused assemblies are in the list too.
    s_astrLoaded.push_back(szPath);
    EXPECT_STREQ(szType, "Korvane.EntryPoint, Main");
    EXPECT_STREQ(szMethod, "CallMethod");
    // A null delegate type selects the .NET host's default signature, int(void*, int), which is
    // the one iRecordCall has.
    EXPECT_EQ(szDelegate, nullptr);
    if (std::string(szPath).find("NoEntry") != std::string::npos)
        return int(0x80131522);
    *ppDelegate = reinterpret_cast<void*>(&iRecordCall);
    return 0;
}

} // namespace

// Goes through the ways a load can fail, then two that succeed, and checks from the log and the
// loader's list how far each one got.
TEST_F(CSharpExecutorTest, AppAssemblyIsTheFirstOfItsBinFolder)
{
    if (CSharpExecutor::bHostLoaded())
        GTEST_SKIP() << "the runtime already runs in this process";
    QTemporaryDir oDir;
    // Takes a path relative to the temporary folder, creates missing parents and leaves an empty
    // file.
    const auto MakeFile = [&](const QString& strPath)
    {
        QDir().mkpath(QFileInfo(oDir.filePath(strPath)).path());
        QFile oFile(oDir.filePath(strPath));
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    };
    // This folder offers two assemblies and a text file. A.txt sorts first but is no dll, so
    // Main.dll is taken ahead of Zeta.dll.
    MakeFile("good/bin/Main.dll");
    MakeFile("good/bin/Zeta.dll");
    MakeFile("good/bin/A.txt");
    MakeFile("bad/bin/NoEntry.dll");
    MakeFile("ui/UI.xml");
    MakeFile("ui/bin/Main.dll");
    QDir().mkpath(oDir.filePath("empty/bin"));
    MakeFile("package.kvapp");

    TestSupport::CLogCapture oLog;
    s_astrLoaded.clear();
    // Called before a loader is installed, which gives the first log line, about the dotnet dll
    // not being loaded.
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("good"), false));
    CSharpExecutor::SetAssemblyLoader(&iLoadRecordedAssembly);
    // Drops the recorder set by SetUp, so the call at the end can arrive only if a load has bound
    // the entry function.
    CSharpExecutor::SetEntryPoint(nullptr);
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("empty"), false));
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("package.kvapp"), false));
    // A folder without UI.xml is no folder app when the UI is required.
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("good"), true));
    // The assembly without the entry type binds nothing: the load fails.
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("bad"), false));
    EXPECT_TRUE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("ui"), true));
    EXPECT_TRUE(CSharpExecutor::bLoadCSharpAssembly(oDir.filePath("good"), false));
    // Removes the loader only; the entry function bound by the last load stays in use for the
    // final call.
    CSharpExecutor::SetAssemblyLoader(nullptr);

    // Three of the seven attempts reach the loader. The others stop earlier: no loader, no dll, an
    // unreadable package and a missing UI.xml.
    EXPECT_EQ(s_astrLoaded, (std::vector<std::string>{oDir.filePath("bad/bin/NoEntry.dll").toStdString(),
                                                      oDir.filePath("ui/bin/Main.dll").toStdString(),
                                                      oDir.filePath("good/bin/Main.dll").toStdString()}));
    EXPECT_EQ(oLog.aTexts("PlexaCore"),
              (std::vector<std::string>{
                  "The dotnet dll is not loaded, unable to load C# assembly.", "No C# assembly found.",
                  "Error opening application: " + oDir.filePath("package.kvapp").toStdString() +
                      ": the package cannot be read or is empty",
                  "Error opening application: " + oDir.filePath("good").toStdString()}));
    // The code is logged as a signed int, so 0x80131522 appears as -2146233054.
    EXPECT_EQ(oLog.aTexts("C#Executor"),
              std::vector<std::string>{"Loading module " +
                                       oDir.filePath("bad/bin/NoEntry.dll").toStdString() +
                                       " failed with code " + std::to_string(int(0x80131522))});
    // Bound: calls reach the entry function.
    CSharpExecutor().CallCSharpMethod(YCommand("App", "Hello"));
    ASSERT_EQ(s_aCalls.size(), 1u);
}
