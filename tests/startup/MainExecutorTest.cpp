/*
 * Checks where CMainExecutor sends what it is given: commands to the managed side or to a window,
 * and network requests to an installed service. Recorders take the place of these receivers and
 * keep what arrives for comparison. Managed calls arrive on a worker thread, so their record is
 * locked and waited for, while window commands and network replies are read straight after the
 * call. The managed entry point and the network service are set through static functions, so each
 * is removed again once its test is done.
 */
#include "Executors/MainExecutor.h"

#include "Runtime/Command.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Guards s_astrManaged, which the worker appends to while the test thread polls it.
std::mutex s_oMutex;
QStringList s_astrManaged; // "class.method(types)" as the managed side received them

int iRecordManaged(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    std::lock_guard oGuard(s_oMutex);
    s_astrManaged << QString("%1.%2(%3)").arg(o.szClass, o.szMethod, o.szTypes);
    return 0;
}

// Polls until at least nExpected calls are recorded or five seconds have passed, then returns a
// copy taken under the lock. On a timeout the short list comes back, so the caller's comparison
// fails and shows what did arrive instead of hanging. With 0 it returns at once.
QStringList astrManaged(int nExpected)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        {
            // The lock ends with this inner block, before the sleep, so that the worker can record
            // in the meantime.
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
        // Cleared before the recorder is installed, so calls from an earlier test do not count in
        // this one.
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
    // The prefix matches in any case. With nothing after it the class is "Program"; otherwise one
    // more character is dropped and the rest is the class: "CSharp_Settings" gives "Settings", and
    // "CSharpX" leaves an empty name. The argument "1" is passed as an int, hence "(int)" in each
    // expected line.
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
        // No argument and two arguments are both refused. The second call's lower-case names still
        // match, and its report uses the same spelling as the first.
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
    // Even with a window set, OpenURL is not forwarded: the window's list holds just the two
    // commands before it.
    oExecutor.ExecuteCommand(YCommand("Application", "OpenURL"), nullptr);
    EXPECT_EQ(oWindow.astr, (QStringList{"Application.Quit", "Viewer.Show"}));
    EXPECT_EQ(astrManaged(0), QStringList{});
}

TEST(MainExecutor, ConcurrentFirstCallersShareOneInstance)
{
    std::array<Kv::CMainExecutor*, 8> apo{};
    std::vector<std::thread> aThreads;
    // Each thread writes its own array element, so no lock is needed; the joins below make the
    // writes visible to the comparison.
    for (auto& po : apo)
        aThreads.emplace_back([&po] { po = Kv::CMainExecutor::poGlobal(); });
    for (std::thread& o : aThreads)
        o.join();
    for (Kv::CMainExecutor* po : apo)
        EXPECT_EQ(po, apo[0]);
    // The loop above would also pass if every pointer were null.
    EXPECT_NE(apo[0], nullptr);
}

namespace
{

// What the managed side's reply callback received.
struct SReply
{
    int nCalls = 0;
    bool bSuccess = false;
    std::string strReply;
};
// Static because the reply callback is a plain function without a context argument. Tests reset it
// before a request, so nCalls counts that test's answers alone.
SReply s_oReply;

void Reply(bool bSuccess, const char* szReply)
{
    ++s_oReply.nCalls;
    s_oReply.bSuccess = bSuccess;
    s_oReply.strReply = szReply ? szReply : "(null)";
}

} // namespace

TEST(MainExecutor, NetworkRequestsGoToTheWindowsService)
{
    // A stand-in for the window's service: it sees the request and answers at once.
    struct
    {
        QString strAddress;
        QJsonObject* poBody = nullptr;
        UIDelegation::FNetworkReply fnReply = nullptr;
        bool bFlag = false;
    } oSeen;
    // The lambda holds a reference to the local oSeen, so the service has to be removed before
    // this test returns.
    UIDelegation::SetNetworkRequestService(
        [&oSeen](const QString& strAddress, QJsonObject& oBody, UIDelegation::FNetworkReply fnReply,
                 bool bFlag)
        {
            oSeen = {strAddress, &oBody, fnReply, bFlag};
            oBody["seen"] = true;
            fnReply(true, "{\"ok\":1}");
        });
    s_oReply = {};
    QJsonObject oBody{{"part", "bracket"}};
    Kv::CMainExecutor::poGlobal()->CSharpNetworkRequest("https://example.org/jobs", oBody, &Reply, true);
    UIDelegation::SetNetworkRequestService(nullptr);

    EXPECT_EQ(oSeen.strAddress, "https://example.org/jobs");
    // The caller's own body, not a copy.
    EXPECT_EQ(oSeen.poBody, &oBody);
    EXPECT_EQ(oBody.value("seen"), QJsonValue(true));
    EXPECT_EQ(oSeen.fnReply, &Reply);
    EXPECT_TRUE(oSeen.bFlag);
    EXPECT_EQ(s_oReply.nCalls, 1);
    EXPECT_TRUE(s_oReply.bSuccess);
    EXPECT_EQ(s_oReply.strReply, "{\"ok\":1}");
}

TEST(MainExecutor, NetworkRequestWithoutAServiceIsAnsweredWithFailure)
{
    TestSupport::CLogCapture oLog;
    s_oReply = {};
    QJsonObject oBody;
    Kv::CMainExecutor::poGlobal()->CSharpNetworkRequest("https://example.org/jobs", oBody, &Reply, false);
    // Answered before the call returns: the app is not left waiting.
    EXPECT_EQ(s_oReply.nCalls, 1);
    EXPECT_FALSE(s_oReply.bSuccess);
    EXPECT_NE(s_oReply.strReply.find("https://example.org/jobs"), std::string::npos) << s_oReply.strReply;
    // The log cuts the category to twelve characters.
    EXPECT_EQ(oLog.aTexts("Request Erro"), std::vector<std::string>{s_oReply.strReply});
    // A request without a callback is only logged.
    Kv::CMainExecutor::poGlobal()->CSharpNetworkRequest("https://example.org/jobs", oBody, nullptr, false);
    // Still 1, from the first request: the second had no callback to call and added only its log
    // line.
    EXPECT_EQ(s_oReply.nCalls, 1);
    EXPECT_EQ(oLog.aTexts("Request Erro").size(), 2u);
}
