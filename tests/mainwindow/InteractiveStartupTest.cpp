// The interactive start-up in this process, up to the main window: the run lets go of its
// share of the non-interactive executor before the app loads; an app too new for this build
// ends the run after the "Update needed" dialog, without a window.

#include "AssetManager.h"
#include "Executors/CSharpExecutor.h"
#include "MainWindow/InteractiveStartup.h"
#include "MainWindow/MainWindow.h"
#include "Project/ProjectView.h"
#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/BuildNumber.h"
#include "Startup/ArgumentManager.h"
#include "Startup/NonInteractiveExecutor.h"

#include "WindowHarness.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{

std::weak_ptr<Kv::CNonInteractiveExecutor> s_poWatchedExecutor;
int s_nLoadCalls = 0;
bool s_bExecutorGoneAtLoad = false;

// Stands in for the runtime's assembly loader: notes whether the executor still lived, then
// refuses the assembly.
int iRefuseAssembly(const char*, const char*, const char*, const char*, void*, void** ppDelegate)
{
    ++s_nLoadCalls;
    s_bExecutorGoneAtLoad = s_poWatchedExecutor.expired();
    *ppDelegate = nullptr;
    return -1;
}

int iAppEntry(void*, int)
{
    return 0;
}

// Stands in for the runtime's assembly loader: binds the app's entry function.
int iBindAssembly(const char*, const char*, const char*, const char*, void*, void** ppDelegate)
{
    *ppDelegate = reinterpret_cast<void*>(&iAppEntry);
    return 0;
}

// An app folder with an assembly file (bound by a stand-in loader) and the configuration.
std::shared_ptr<Kv::CArgumentManager> poAppArguments(const QTemporaryDir& oApp, const QByteArray& abConfiguration)
{
    EXPECT_TRUE(TestSupport::bWriteFile(oApp.filePath("UI.xml"), "<UI/>"));
    EXPECT_TRUE(QDir().mkpath(oApp.filePath("bin")));
    EXPECT_TRUE(TestSupport::bWriteFile(oApp.filePath("bin/Main.dll"), "not an assembly"));
    if (!abConfiguration.isEmpty())
    {
        EXPECT_TRUE(TestSupport::bWriteFile(oApp.filePath("Configuration.xml"), abConfiguration));
    }
    auto poArguments = std::make_shared<Kv::CArgumentManager>(QStringLiteral("PlexaCore \"%1\"").arg(oApp.path()));
    poArguments->ProcessInputArguments();
    EXPECT_EQ(poArguments->strApp(), oApp.path());
    return poArguments;
}

} // namespace

TEST(InteractiveStartup, ReleasesTheNonInteractiveExecutorBeforeTheAppLoads)
{
    QTemporaryDir oApp;
    const auto poArguments = poAppArguments(oApp, QByteArray());
    ASSERT_FALSE(testing::Test::HasFailure());

    auto poExecutor = std::make_shared<Kv::CNonInteractiveExecutor>();
    s_poWatchedExecutor = poExecutor;
    const bool bWasInteractive = YAppEnvironment::oGlobal().bInteractive();
    CSharpExecutor::SetAssemblyLoader(&iRefuseAssembly);
    // The assembly does not bind: exit 100, no window.
    EXPECT_EQ(Kv::iRunInteractive(poArguments, std::move(poExecutor), Kv::IProjectView::oProcess()), 100);
    CSharpExecutor::SetAssemblyLoader(nullptr);
    YAssetManager::oGetInstance().SetAssetFolder(QString());
    YAppEnvironment::oGlobal().SetInteractive(bWasInteractive);
    EXPECT_EQ(s_nLoadCalls, 1);
    EXPECT_TRUE(s_bExecutorGoneAtLoad);
}

// The app asks for a newer core: the dialog names this build's number and the required one,
// its OK ends the run with 0, and no main window was made.
TEST(InteractiveStartup, AnAppTooNewForThisBuildEndsAfterTheDialog)
{
    QTemporaryDir oApp;
    const auto poArguments =
        poAppArguments(oApp, "<Configuration><MinCoreVersion>99.0.0</MinCoreVersion></Configuration>");
    ASSERT_FALSE(testing::Test::HasFailure());
    const bool bWasInteractive = YAppEnvironment::oGlobal().bInteractive();
    CSharpExecutor::SetAssemblyLoader(&iBindAssembly);
    int iResult = -1;
    bool bWindowSeen = false;
    {
        WindowTest::CModalAnswerer oAnswer(QMessageBox::Ok);
        QTimer oWatch;
        QObject::connect(&oWatch, &QTimer::timeout, [&] { bWindowSeen |= Kv::CMainWindow::poGetInstance() != nullptr; });
        oWatch.start(5);
        iResult = Kv::iRunInteractive(poArguments, std::make_shared<Kv::CNonInteractiveExecutor>(), Kv::IProjectView::oProcess());
        EXPECT_TRUE(oAnswer.bAnswered());
        EXPECT_EQ(oAnswer.strTitle(), QStringLiteral("Update needed"));
        EXPECT_EQ(oAnswer.strText(), Kv::strUpdateNeededText(QString::fromLatin1(BUILD_NUMBER), "99.0.0"));
    }
    CSharpExecutor::SetAssemblyLoader(nullptr);
    CSharpExecutor::SetEntryPoint(nullptr);
    YAssetManager::oGetInstance().SetAssetFolder(QString());
    YAppConfiguration::oGetInstance().Load();
    YAppEnvironment::oGlobal().SetInteractive(bWasInteractive);
    EXPECT_EQ(iResult, 0);
    EXPECT_FALSE(bWindowSeen);
    EXPECT_EQ(Kv::CMainWindow::poGetInstance(), nullptr);
}
