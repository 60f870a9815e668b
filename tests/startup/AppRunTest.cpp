// An app run in-process, with stand-ins for the host's assembly loader and the app's managed
// entry function.

#include "Executors/NonInteractiveExecutor.h"
#include "Project/Project.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<std::string> s_astrCalls; // "class.method", main thread only
std::thread::id s_oMainThread;

int iAppEntry(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    EXPECT_EQ(std::this_thread::get_id(), s_oMainThread);
    s_astrCalls.push_back(std::string(o.szClass) + "." + o.szMethod);
    return 0;
}

int iLoadAssembly(const char*, const char*, const char*, const char*, void*, void** ppDelegate)
{
    *ppDelegate = reinterpret_cast<void*>(&iAppEntry);
    return 0;
}

// Counts recipe runs; the first one sees a project change while it runs.
struct CRecipeWatcher : IYReceiver
{
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage != Kv::CProject::eRecipeThreadStarted)
            return;
        if (++nRuns == 1)
        {
            Kv::CProject& oProject = Kv::CProject::oGlobal();
            EXPECT_TRUE(oProject.bRecipeThreadRunning());
            oProject.Broadcast(Kv::CProject::eProjectChanged, &oProject);
        }
    }
    int nRuns = 0;
};

void WriteFile(const QString& strPath, const QByteArray& oBytes)
{
    QDir().mkpath(QFileInfo(strPath).path());
    QFile oFile(strPath);
    ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    oFile.write(oBytes);
}

} // namespace

TEST(AppRun, ProgramRunsOnceThenAChangeDuringTheRecipeGivesOneMoreRun)
{
    s_oMainThread = std::this_thread::get_id();
    int iArgc = 1;
    char szName[] = "test";
    char* aszArgv[] = {szName, nullptr};
    QCoreApplication oApplication(iArgc, aszArgv);
    QTemporaryDir oDir;
    WriteFile(oDir.filePath("bin/Main.dll"), "");
    WriteFile(oDir.filePath("Configuration.xml"),
              "<Configuration><AppName>RunTestApp</AppName></Configuration>");

    Kv::CNonInteractiveExecutor oExecutor;
    CSharpExecutor::SetAssemblyLoader(&iLoadAssembly);
    CRecipeWatcher oWatcher;
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    oProject.AddReceiver(&oWatcher);
    ASSERT_EQ(oExecutor.iRunNonInteractiveApp(oDir.path()), 0);
    EXPECT_EQ(s_astrCalls, std::vector<std::string>{"NonInteractiveApp.Program"});
    EXPECT_EQ(QCoreApplication::exec(), 0);
    oProject.WaitForRecipeThread();
    oProject.RemoveReceiver(&oWatcher);
    CSharpExecutor::SetAssemblyLoader(nullptr);
    CSharpExecutor::SetEntryPoint(nullptr);

    EXPECT_EQ(oWatcher.nRuns, 2);
    EXPECT_EQ(s_astrCalls.size(), 1u);
    const QString strDocuments = YAppEnvironment::oGlobal().strAppDocumentsFolder();
    EXPECT_TRUE(strDocuments.contains("RunTestApp")) << strDocuments.toStdString();
    EXPECT_TRUE(QFileInfo(strDocuments).isDir());
    EXPECT_TRUE(QFileInfo(YAppEnvironment::oGlobal().strAppSettingsFolder()).isDir());
}

TEST(AppRun, AppWithoutAssemblyEndsWith100)
{
    QTemporaryDir oDir;
    Kv::CNonInteractiveExecutor oExecutor;
    TestSupport::CLogCapture oLog;
    CSharpExecutor::SetAssemblyLoader(&iLoadAssembly);
    EXPECT_EQ(oExecutor.iRunNonInteractiveApp(oDir.path()), 100);
    EXPECT_EQ(oExecutor.iRunNonInteractiveApp(oDir.filePath("app.kvapp")), 100);
    CSharpExecutor::SetAssemblyLoader(nullptr);
    EXPECT_EQ(oLog.aTexts("PlexaCore"),
              (std::vector<std::string>{
                  "Executing non-interactive app: " + oDir.path().toStdString(), "No C# assembly found.",
                  "Executing non-interactive app: " + oDir.filePath("app.kvapp").toStdString(),
                  "Error opening application: " + oDir.filePath("app.kvapp").toStdString()}));
}
