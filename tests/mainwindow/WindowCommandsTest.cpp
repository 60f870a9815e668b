// The main window's command executor: the app's queue, application commands, project and
// printer commands, and the window commands, against a recording app and project.

#include "MainWindow/MainWindow.h"
#include "Project/Project.h"
#include "Project/UIDelegation.h"
#include "RootElement.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/SettingsFile.h"
#include "Runtime/Variable.h"

#include "WindowHarness.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace WindowTest;

namespace
{

class CCountingReceiver : public IYReceiver
{
public:
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage == YBroadcaster::eValueChanged)
            ++m_nChanges;
    }
    int m_nChanges = 0;
};

// A window that loads the app's UI only when told: the window shows (and so gets its GL
// context) while it is built.
class CHeldWindow : public Kv::CMainWindow
{
public:
    static inline bool s_bHold = false;
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        if (s_bHold)
            m_aHeld.push_back(int(eMessage));
        else
            Kv::CMainWindow::ReceiveMessage(eMessage, poSender);
    }
    // As numbers, so that a failed check prints the root's own codes (5: GL initialised) as such.
    std::vector<int> m_aHeld;
};

class WindowCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        m_poWindow = std::make_unique<Kv::CMainWindow>();
        m_poWindow->SetProjectExecutor(&m_oProject);
    }
    void TearDown() override { m_poWindow.reset(); }

    void WaitForUI()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_poWindow.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_poWindow->bAppLoaded(); }, 5000));
    }
    void Run(const char* szReceiver, const char* szCommand, const QStringList& astrArguments = {},
             const YEnvironment* poEnvironment = nullptr)
    {
        m_poWindow->ExecuteCommand(YCommand(szReceiver, szCommand, astrArguments), poEnvironment);
    }

    CSettingsKeeper m_oKeepPlacement{QStringLiteral("MainWindow")};
    CSettingsKeeper m_oKeepEnvironment{QStringLiteral("Environment")};
    CRecordingApp m_oApp;
    CRecordingExecutor m_oProject;
    std::unique_ptr<Kv::CMainWindow> m_poWindow;
};

} // namespace

TEST_F(WindowCommands, AppCommandsQueueBeforeTheUIAndOthersWait)
{
    m_poWindow.reset();
    CHeldWindow::s_bHold = true;
    m_poWindow = std::make_unique<CHeldWindow>();
    CHeldWindow::s_bHold = false;
    m_poWindow->SetProjectExecutor(&m_oProject);
    TestSupport::CLogCapture oLog;
    ASSERT_FALSE(m_poWindow->bAppLoaded());
    Run("csharp.Viewer", "Open", {"part.stl"});
    Run("CSharp", "OnRun");
    Run("Project", "SetVoxelSize", {"0.5"});
    ASSERT_TRUE(m_oApp.bWaitForCalls(2));
    EXPECT_EQ(m_oApp.aCalls(), (std::vector<std::string>{"Viewer.Open(part.stl)", "Program.OnRun()"}));
    // The queue runs on the app's worker thread, not on the caller's.
    for (const std::thread::id& id : m_oApp.aThreads())
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(m_oProject.aCommands().empty());
    EXPECT_EQ(oLog.aTexts("Info"),
              std::vector<std::string>{"Command before the app's UI was loaded, dropped: Project.SetVoxelSize(0.5)"});
}

TEST_F(WindowCommands, ProjectCommandsAndWindowCommands)
{
    WaitForUI();
    TestSupport::CLogCapture oLog;
    YEnvironment oEnvironment;
    oEnvironment.poVariable("file", true)->SetValue(QStringLiteral("/data/a.kvz"), false);

    Run("PRINTER", "Select", {"$file"}, &oEnvironment);
    Run("project", "Anything", {"1"});
    Run("Viewer", "ProjectOpen", {"$file"}, &oEnvironment);
    Run("Application", "projectopen");
    EXPECT_EQ(oLog.aTexts("ProjectOpen"), std::vector<std::string>{"Not enough arguments."});

    // Saving: never saved before, whatever the receiver, gives the hint and saves nothing.
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    const QString strFile = oProject.strProjectFile();
    oProject.SetProjectFile(QString());
    Run("Anything", "ProjectSave");
    EXPECT_EQ(oLog.aTexts("ProjectSave"), std::vector<std::string>{"Use ProjectSaveAs() to save new projects."});
    Run("Application", "ProjectSaveAs");
    // The log cuts categories to twelve characters.
    EXPECT_EQ(oLog.aTexts("ProjectSaveA"), std::vector<std::string>{"Not enough arguments."});
    const QString strFolder = QDir::tempPath();
    Run("Application", "ProjectSaveAs", {strFolder + "/b.kvz", "thumbnail"});
    EXPECT_EQ(Kv::CMainWindow::strDefaultPath(), strFolder);
    oProject.SetProjectFile(QStringLiteral("/data/c.kvz"));
    Run("Application", "projectsave", {"x"});
    oProject.SetProjectFile(strFile);
    Run("Application", "NoSuchCommand", {"1"});

    const std::string strSaved = (strFolder + "/b.kvz").toStdString();
    EXPECT_EQ(m_oProject.aCommands(),
              (std::vector<std::string>{"PRINTER.Select(/data/a.kvz)", "project.Anything(1)",
                                        "Project.OpenProjectFile(/data/a.kvz)",
                                        "Project.SaveProjectFile(" + strSaved + "," + strSaved + ",thumbnail)",
                                        "Project.SaveProjectFile(/data/c.kvz,x)"}));
    EXPECT_TRUE(m_oApp.aCalls().empty());
}

TEST_F(WindowCommands, SetVariableNotifiesUnlessTold)
{
    WaitForUI();
    std::shared_ptr<YVariable> poZoom = YEnvironment::oGlobal().poVariable("WindowTest.Zoom", true);
    CCountingReceiver oReceiver;
    poZoom->AddReceiver(&oReceiver);
    Run("Application", "SetVariable", {"WindowTest.Zoom", "2", "false"});
    EXPECT_EQ(poZoom->strValue(), QStringLiteral("2"));
    EXPECT_EQ(oReceiver.m_nChanges, 0);
    Run("Application", "SetVariable", {"WindowTest.Zoom", "3", "TRUE"});
    Run("Application", "SetVariable", {"WindowTest.Zoom", "4"});
    EXPECT_EQ(poZoom->strValue(), QStringLiteral("4"));
    EXPECT_EQ(oReceiver.m_nChanges, 2);
    Run("Application", "SetVariable", {"WindowTest.Zoom"});
    EXPECT_EQ(poZoom->strValue(), QStringLiteral("4"));
    poZoom->RemoveReceiver(&oReceiver);

    // A variable of the command's environment is set there; an unknown one is made globally.
    YEnvironment oEnvironment;
    std::shared_ptr<YVariable> poLocal = oEnvironment.poVariable("WindowTest.Local", true);
    Run("Application", "SetVariable", {"WindowTest.Local", "7"}, &oEnvironment);
    EXPECT_EQ(poLocal->strValue(), QStringLiteral("7"));
    EXPECT_EQ(YEnvironment::oGlobal().poFindVariable("WindowTest.Local"), nullptr);
    Run("Application", "SetVariable", {"WindowTest.New", "8"}, &oEnvironment);
    ASSERT_NE(YEnvironment::oGlobal().poFindVariable("WindowTest.New"), nullptr);
    EXPECT_EQ(YEnvironment::oGlobal().poFindVariable("WindowTest.New")->strValue(), QStringLiteral("8"));
}

// Links from scripts open at once only for web pages and mail; any other scheme may start a
// program, and asks first.
TEST_F(WindowCommands, OpenURLOpensWebLinksAndAsksForOthers)
{
    TestSupport::CErrorRecorder oErrors;
    CUrlRecorder oOpened({"http", "https", "mailto", "file", "plexatest"});
    Run("application", "openurl", {"http://a.example/1", "2"});
    Run("Application", "OpenURL");
    EXPECT_EQ(oErrors.astrErrors, QStringList({"Wrong number of arguments for Application.OpenURL()",
                                               "Wrong number of arguments for Application.OpenURL()"}));

    Run("Application", "OpenURL", {"https://a.example/page"});
    Run("Application", "OpenURL", {"mailto:someone@a.example"});
    EXPECT_EQ(oOpened.m_astrOpened,
              (std::vector<QString>{"https://a.example/page", "mailto:someone@a.example"}));

    {
        CModalAnswerer oAnswer(QMessageBox::No);
        Run("Application", "OpenURL", {"file:///tmp/run.sh"});
        EXPECT_TRUE(oAnswer.bAnswered());
    }
    EXPECT_EQ(oOpened.m_astrOpened.size(), 2u);
    {
        CModalAnswerer oAnswer(QMessageBox::Yes);
        Run("Application", "OpenURL", {"plexatest:do-something"});
        EXPECT_TRUE(oAnswer.bAnswered());
    }
    EXPECT_EQ(oOpened.m_astrOpened.back(), QStringLiteral("plexatest:do-something"));
}

// The layers below the UI reach the window through the hooks it installs: statements of the
// app's threads run on the root element, and variables get the root as receiver.
TEST_F(WindowCommands, DelegationReachesTheRoot)
{
    WaitForUI();
    std::thread oApp([] { UIDelegation::DelegateRootExecuteCommand("CSharp.Ping(1)"); });
    oApp.join();
    ASSERT_TRUE(m_oApp.bWaitForCalls(1));
    EXPECT_EQ(m_oApp.aCalls(), std::vector<std::string>{"Program.Ping(?)"});

    auto poVariable = std::make_shared<YVariable>(QStringLiteral("WindowTest.Shown"), QStringLiteral("0"));
    UIDelegation::delegateAddYRootElementReceiver(poVariable);
    const std::vector<IYReceiver*> apoReceivers = poVariable->vecReceivers();
    ASSERT_EQ(apoReceivers.size(), 1u);
    EXPECT_EQ(apoReceivers[0], static_cast<IYReceiver*>(m_poWindow->poRoot()));
}
