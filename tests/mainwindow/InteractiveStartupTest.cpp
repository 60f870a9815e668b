// The interactive start-up in this process, up to the app's assembly: the run lets go of its
// share of the non-interactive executor before the app loads.

#include "AssetManager.h"
#include "Executors/CSharpExecutor.h"
#include "Executors/NonInteractiveExecutor.h"
#include "MainWindow/InteractiveStartup.h"
#include "Runtime/AppEnvironment.h"
#include "Startup/ArgumentManager.h"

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

} // namespace

TEST(InteractiveStartup, ReleasesTheNonInteractiveExecutorBeforeTheAppLoads)
{
    QTemporaryDir oApp;
    ASSERT_TRUE(TestSupport::bWriteFile(oApp.filePath("UI.xml"), "<UI/>"));
    ASSERT_TRUE(QDir().mkpath(oApp.filePath("bin")));
    ASSERT_TRUE(TestSupport::bWriteFile(oApp.filePath("bin/Main.dll"), "not an assembly"));
    auto poArguments = std::make_shared<Kv::CArgumentManager>(QStringLiteral("PlexaCore \"%1\"").arg(oApp.path()));
    poArguments->ProcessInputArguments();
    ASSERT_EQ(poArguments->strApp(), oApp.path());

    auto poExecutor = std::make_shared<Kv::CNonInteractiveExecutor>();
    s_poWatchedExecutor = poExecutor;
    const bool bWasInteractive = YAppEnvironment::oGlobal().bInteractive();
    CSharpExecutor::SetAssemblyLoader(&iRefuseAssembly);
    // The assembly does not bind: exit 100, no window.
    EXPECT_EQ(Kv::iRunInteractive(poArguments, std::move(poExecutor)), 100);
    CSharpExecutor::SetAssemblyLoader(nullptr);
    YAssetManager::oGetInstance().SetAssetFolder(QString());
    YAppEnvironment::oGlobal().SetInteractive(bWasInteractive);
    EXPECT_EQ(s_nLoadCalls, 1);
    EXPECT_TRUE(s_bExecutorGoneAtLoad);
}
