#include "Executors/MainExecutor.h"

#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

std::mutex s_oMutex;
QStringList s_astrManaged; // "class.method(types)" as the managed side received them

int iRecordManaged(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    std::lock_guard oGuard(s_oMutex);
    s_astrManaged << QString("%1.%2(%3)").arg(o.szClass, o.szMethod, o.szTypes);
    return 0;
}

QStringList astrManaged(int nExpected)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        {
            std::lock_guard oGuard(s_oMutex);
            if (s_astrManaged.size() >= nExpected || std::chrono::steady_clock::now() > tEnd)
                return s_astrManaged;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct CWindowRecorder : IYCommandExecutor
{
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment*) override
    {
        astr << oCommand.strReceiver() + "." + oCommand.strCommand();
    }
    QStringList astr;
};

class MainExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_astrManaged.clear();
        CSharpExecutor::SetEntryPoint(&iRecordManaged);
    }
    void TearDown() override
    {
        Kv::CMainExecutor::poGlobal()->SetWindowExecutor(nullptr);
        CSharpExecutor::SetEntryPoint(nullptr);
    }
};

} // namespace

TEST_F(MainExecutorTest, ManagedReceiversAreRenamed)
{
    Kv::CMainExecutor oExecutor;
    const std::vector<std::pair<QString, QString>> aCases = {
        {"CSharp", "Program"},           {"csharp", "Program"},     {"CSHARP", "Program"},
        {"CSharp_Settings", "Settings"}, {"CSharp.Tools", "Tools"}, {"CSharpX", ""},
    };
    QStringList astrExpected;
    for (const auto& [strReceiver, strClass] : aCases)
    {
        oExecutor.ExecuteCommand(YCommand(strReceiver, "Run", {"1"}), nullptr);
        astrExpected << strClass + ".Run(int)";
    }
    // In order, on the one worker.
    EXPECT_EQ(astrManaged(int(aCases.size())), astrExpected);
}

TEST_F(MainExecutorTest, ApplicationAndWindowCommands)
{
    Kv::CMainExecutor oExecutor;
    {
        TestSupport::CErrorRecorder oErrors;
        oExecutor.ExecuteCommand(YCommand("Application", "OpenURL"), nullptr);
        oExecutor.ExecuteCommand(YCommand("application", "openurl", {"a", "b"}), nullptr);
        // Without a window, other commands are dropped without a report.
        oExecutor.ExecuteCommand(YCommand("Viewer", "Show"), nullptr);
        const QString strWrong = "Wrong number of arguments for Application.OpenURL()";
        EXPECT_EQ(oErrors.astrErrors, (QStringList{strWrong, strWrong}));
    }
    CWindowRecorder oWindow;
    oExecutor.SetWindowExecutor(&oWindow);
    oExecutor.ExecuteCommand(YCommand("Application", "Quit"), nullptr);
    oExecutor.ExecuteCommand(YCommand("Viewer", "Show"), nullptr);
    oExecutor.ExecuteCommand(YCommand("Application", "OpenURL"), nullptr);
    EXPECT_EQ(oWindow.astr, (QStringList{"Application.Quit", "Viewer.Show"}));
    EXPECT_TRUE(astrManaged(0).isEmpty());
}

TEST(MainExecutor, ConcurrentFirstCallersShareOneInstance)
{
    std::array<Kv::CMainExecutor*, 8> apo{};
    std::vector<std::thread> aThreads;
    for (auto& po : apo)
        aThreads.emplace_back([&po] { po = Kv::CMainExecutor::poGlobal(); });
    for (std::thread& o : aThreads)
        o.join();
    for (Kv::CMainExecutor* po : apo)
        EXPECT_EQ(po, apo[0]);
    EXPECT_NE(apo[0], nullptr);
}
