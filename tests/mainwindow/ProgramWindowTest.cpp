// The program as a person starts it: "PlexaCore <app>" under an X server of its own, driven
// with xdotool and photographed with ImageMagick's import, with the app as a folder and as a
// signed package; and the ends of the start-up that open no main window.

#include "Archive/ZipWriter.h"
#include "AssetSigning.h"
#include "MainWindow/InteractiveStartup.h"
#include "ProjectDisplay/BuildVolume.h"
#include "Viewport/Camera.h"

#include "support/FileBytes.h"
#include "support/Screenshot.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

namespace
{

// One run of the program on a virtual X server of its own with a screen (1280x800 unless
// told); the tools of the test reach the same screen with the run's authority file. Its user
// folder is the work folder's "user".
class CWindowRun
{
public:
    CWindowRun(const QString& strWork, const QStringList& astrArguments, const QString& strProgram = PLEXA_PROGRAM,
               const QString& strScreen = QStringLiteral("1280x800"))
        : m_strWork(strWork)
    {
        QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
        oEnvironment.insert("PLEXA_USER_ROOT", strWork + "/user");
        // Under the leak checker: the hosted .NET runtime lives until the process ends, and
        // the OpenGL driver, unloaded with the window's context, leaves blocks no suppression
        // can name. The window's own objects are leak-checked in this test program itself.
        oEnvironment.insert("LSAN_OPTIONS", oEnvironment.value("LSAN_OPTIONS") +
                                                ":detect_leaks=0:print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                                "/lsan-dotnet.supp");
        m_oProcess.setProcessEnvironment(oEnvironment);
        m_oProcess.setWorkingDirectory(strWork);
        m_oProcess.setProcessChannelMode(QProcess::MergedChannels);
        QStringList astr{"--screen", strScreen + "x24", "bash", "-c",
                         "echo \"$XAUTHORITY\" > authority; echo \"$DISPLAY\" > display; \"$0\" \"$@\"; "
                         "echo $? > exit-code",
                         strProgram};
        // In a process group of its own: the launcher, its X server and the program go
        // together when the run is ended early, and none of them outlives the test.
        m_oProcess.start("setsid", QStringList{PLEXA_VIRTUAL_DISPLAY} + astr + astrArguments);
        m_bStarted = m_oProcess.waitForStarted(10000) &&
                     QTest::qWaitFor([&] { return QFileInfo(strWork + "/display").size() > 0; }, 30000);
        if (m_bStarted)
        {
            m_strAuthority = QString::fromUtf8(TestSupport::abReadFile(strWork + "/authority")).trimmed();
            m_strDisplay = QString::fromUtf8(TestSupport::abReadFile(strWork + "/display")).trimmed();
        }
    }
    ~CWindowRun()
    {
        if (m_oProcess.state() == QProcess::NotRunning)
            return;
        // The launcher ends its X server and removes its authority file when asked to end;
        // the group is killed only when it does not.
        const pid_t iGroup = pid_t(m_oProcess.processId());
        ::kill(-iGroup, SIGTERM);
        if (!m_oProcess.waitForFinished(5000))
        {
            ::kill(-iGroup, SIGKILL);
            m_oProcess.waitForFinished(10000);
        }
    }
    bool bStarted() const { return m_bStarted; }

    // A tool on the run's screen; its output, empty when it failed.
    QString strTool(const QString& strProgram, const QStringList& astrArguments, int iTimeoutMs = 60000)
    {
        QProcess oTool;
        QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
        oEnvironment.insert("DISPLAY", m_strDisplay);
        oEnvironment.insert("XAUTHORITY", m_strAuthority);
        oTool.setProcessEnvironment(oEnvironment);
        oTool.start(strProgram, astrArguments);
        if (!oTool.waitForFinished(iTimeoutMs) || oTool.exitCode() != 0)
        {
            oTool.kill();
            oTool.waitForFinished(1000);
            return {};
        }
        const QString str = QString::fromUtf8(oTool.readAllStandardOutput()).trimmed();
        return str.isEmpty() ? QStringLiteral("ok") : str;
    }
    // The window of that exact title, waited for; empty when none came. One search ends
    // with an error when a window it reads goes away meanwhile, as windows do while a program
    // starts, so the search is repeated until the window is found or the time is up.
    QString strWaitForWindow(const QString& strTitle)
    {
        QString strWindow;
        if (!QTest::qWaitFor(
                [&]
                {
                    strWindow =
                        strTool("xdotool", {"search", "--name", "^" + strTitle + "$"}, 10000).section('\n', 0, 0);
                    return !strWindow.isEmpty();
                },
                60000))
            return {};
        return strWindow;
    }
    QImage oScreen(const QString& strName)
    {
        const QString strPath = m_strWork + '/' + strName + ".png";
        strTool("import", {"-window", "root", strPath});
        const QImage oImage(strPath);
        TestSupport::strSaveArtifact(oImage, QStringLiteral("ui"), strName);
        return oImage;
    }
    // The pointer moved to the point, then a left click there.
    bool bClick(const QPoint& o)
    {
        return !strTool("xdotool", {"mousemove", QString::number(o.x()), QString::number(o.y()), "sleep", "0.2", "click",
                                    "1"})
                    .isEmpty();
    }
    // Screenshots until the panel of that colour is drawn at its full width (the first frames
    // may come before the UI); its rect, a null rect when it did not come in time.
    QRect oWaitForPanel(const QString& strName, const QColor& clrPanel, int iWidth, QImage& oShot)
    {
        QRect oPanel;
        if (!QTest::qWaitFor(
                [&]
                {
                    oShot = oScreen(strName);
                    oPanel = TestSupport::oBoundingBox(oShot, clrPanel, 2);
                    return oPanel.width() == iWidth;
                },
                20000))
            return {};
        return oPanel;
    }
    // The program's exit code once it ended; -1 when it did not end in time.
    int iWaitForExit(int iTimeoutMs = 60000)
    {
        if (!m_oProcess.waitForFinished(iTimeoutMs))
            return -1;
        const QByteArray ab = TestSupport::abReadFile(m_strWork + "/exit-code").trimmed();
        return ab.isEmpty() ? -1 : ab.toInt();
    }
    QString strOutput() { return QString::fromUtf8(m_oProcess.readAll()); }

private:
    QString m_strWork;
    QProcess m_oProcess;
    bool m_bStarted = false;
    QString m_strAuthority;
    QString m_strDisplay;
};

// The log the run moved into the folder.
QString strLogIn(const QString& strFolder)
{
    const QFileInfoList aFiles = QDir(strFolder).entryInfoList({"*.log"}, QDir::Files, QDir::Time);
    return aFiles.isEmpty() ? QString() : QString::fromUtf8(TestSupport::abReadFile(aFiles.first().filePath()));
}

// The texts of the log's lines, in order, without time and category.
QStringList astrLogTexts(const QString& strLog)
{
    QStringList astr;
    for (const QString& strLine : strLog.split('\n'))
    {
        const int i = strLine.indexOf("] ");
        if (i >= 0)
            astr.append(strLine.mid(i + 2));
    }
    return astr;
}

// The "MainWindow" object of the settings a run saved in its user folder.
QJsonObject oSavedPlacement(const QString& strWork)
{
    for (QDirIterator it(strWork + "/user", {"Settings.json"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        return QJsonDocument::fromJson(TestSupport::abReadFile(it.next())).object().value("MainWindow").toObject();
    return {};
}

// Why the hello-ui app cannot run here (a tool missing, or the app not built); empty when it can.
std::string strWhyNoHelloRun()
{
    for (const char* sz : {"Xvfb", "xdotool", "import"})
        if (QStandardPaths::findExecutable(sz).isEmpty())
            return std::string(sz) + " is not installed";
    if (!QFileInfo::exists(PLEXA_HELLO_UI_APP "/bin/Main.dll"))
        return "the hello-ui app was not built (no .NET SDK?)";
    return {};
}

bool bCopyFolder(const QString& strFrom, const QString& strTo)
{
    QDir().mkpath(strTo);
    for (const QFileInfo& o : QDir(strFrom).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    {
        const QString strTarget = strTo + '/' + o.fileName();
        if (o.isDir() ? !bCopyFolder(o.filePath(), strTarget) : !QFile::copy(o.filePath(), strTarget))
            return false;
    }
    return true;
}

// The box of a binary STL file's vertices, read here byte by byte.
bool bStlBox(const QString& strPath, TY3Vector<float>& vecMin, TY3Vector<float>& vecMax)
{
    const QByteArray ab = TestSupport::abReadFile(strPath);
    if (ab.size() < 84)
        return false;
    uint32_t n = 0;
    std::memcpy(&n, ab.constData() + 80, 4);
    if (qint64(ab.size()) != 84 + qint64(n) * 50)
        return false;
    vecMin = {1e30f, 1e30f, 1e30f};
    vecMax = {-1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
        {
            float af[3];
            std::memcpy(af, ab.constData() + 84 + size_t(i) * 50 + 12 + size_t(k) * 12, 12);
            for (int a = 0; a < 3; ++a)
            {
                vecMin[a] = std::min(vecMin[a], af[a]);
                vecMax[a] = std::max(vecMax[a], af[a]);
            }
        }
    return true;
}

// The camera a saved project holds, read from its manifest as unzip gives it.
bool bSavedCamera(const QString& strProject, Kv::CCamera& oCamera)
{
    QProcess oUnzip;
    oUnzip.start("unzip", {"-p", strProject, "manifest.xml"});
    if (!oUnzip.waitForFinished(30000) || oUnzip.exitCode() != 0)
        return false;
    QXmlStreamReader oXml(oUnzip.readAllStandardOutput());
    while (oXml.readNextStartElement() || !oXml.atEnd())
        if (oXml.isStartElement() && oXml.name() == QLatin1String("Camera"))
            return oCamera.bReadXml(oXml);
        else if (!oXml.isStartElement() && oXml.tokenType() != QXmlStreamReader::EndElement)
            oXml.readNext();
    return false;
}

// The pixels of the rectangle that are not the background colour.
std::vector<bool> abObject(const QImage& oImage, const QRect& oRect, const QColor& clrBackground)
{
    std::vector<bool> ab(size_t(oRect.width()) * size_t(oRect.height()));
    for (int y = 0; y < oRect.height(); ++y)
        for (int x = 0; x < oRect.width(); ++x)
        {
            const QColor c = oImage.pixelColor(oRect.left() + x, oRect.top() + y);
            ab[size_t(y) * size_t(oRect.width()) + size_t(x)] =
                std::abs(c.red() - clrBackground.red()) + std::abs(c.green() - clrBackground.green()) +
                    std::abs(c.blue() - clrBackground.blue()) >
                24;
        }
    return ab;
}

// The folder's files zipped under their relative paths and signed as an app package.
bool bWritePackage(const QString& strFolder, const QString& strPackage, const QByteArray& abSecret)
{
    const QString strZip = strPackage + ".zip";
    {
        YZipWriter oZip;
        if (!oZip.bOpen(strZip))
            return false;
        for (QDirIterator it(strFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        {
            const QString strFile = it.next();
            const QByteArray ab = TestSupport::abReadFile(strFile);
            if (!oZip.bAddFile(QDir(strFolder).relativeFilePath(strFile), ab.constData(), std::uint64_t(ab.size())))
                return false;
        }
        if (!oZip.bClose())
            return false;
    }
    return TestSupport::bWriteFile(strPackage, AssetSigning::abWritePackage(TestSupport::abReadFile(strZip), abSecret));
}

// The program as installed beside a package key of its own: a copy of the executable (it finds
// its folder from its own path) with links to everything else of the build's program folder,
// and Resources/config/AssetKeys.json naming the key. The program's path, empty on failure.
QString strProgramWithPackageKey(const QString& strFolder, const QByteArray& abPackageKey)
{
    const QFileInfo oProgram(QStringLiteral(PLEXA_PROGRAM));
    const auto bLinkAllBut = [](const QString& strFrom, const QString& strTo, const QStringList& astrBut)
    {
        if (!QDir().mkpath(strTo))
            return false;
        for (const QFileInfo& o : QDir(strFrom).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (!astrBut.contains(o.fileName()) && !QFile::link(o.absoluteFilePath(), strTo + '/' + o.fileName()))
                return false;
        return true;
    };
    const QString strFrom = oProgram.absolutePath();
    const QString strProgram = strFolder + '/' + oProgram.fileName();
    if (!bLinkAllBut(strFrom, strFolder, {oProgram.fileName(), "Resources"}) ||
        !bLinkAllBut(strFrom + "/Resources", strFolder + "/Resources", {"config"}) ||
        !bLinkAllBut(strFrom + "/Resources/config", strFolder + "/Resources/config", {"AssetKeys.json"}) ||
        !TestSupport::bWriteFile(strFolder + "/Resources/config/AssetKeys.json",
                                 "{\"packageKey\": \"" + abPackageKey.toHex() + "\"}") ||
        !QFile::copy(oProgram.absoluteFilePath(), strProgram))
        return {};
    return strProgram;
}

} // namespace

TEST(ProgramWindow, HelloAppShowsItsUIRunsItsButtonsAndExits)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    QTemporaryDir oWork;
    CWindowRun oRun(oWork.path(), {PLEXA_HELLO_UI_APP, "-logpath", oWork.filePath("logs")});
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Hello UI \\(Developer Mode\\)").isEmpty()) << oRun.strOutput().toStdString();

    // The panel, the greeting's and the buttons' ink where UI.xml puts them.
    const QColor clrPanel(0x20, 0x50, 0xa0), clrButton(0xd0, 0x80, 0x20), clrInk(Qt::white);
    QImage oScreen;
    const QRect oPanel = oRun.oWaitForPanel("hello-ui", clrPanel, 420, oScreen);
    ASSERT_FALSE(oPanel.isNull());
    EXPECT_EQ(oPanel.size(), QSize(420, 260));
    const QRect oButtons = TestSupport::oBoundingBox(oScreen, clrButton, 2);
    EXPECT_EQ(oButtons, QRect(oPanel.left() + 20, oPanel.top() + 100, 380, 60));
    // Two buttons, the panel between them.
    EXPECT_EQ(TestSupport::nCountPixels(oScreen, QRect(oPanel.left() + 205, oPanel.top() + 100, 10, 60), clrPanel, 2), 600);
    EXPECT_GT(TestSupport::nCountPixels(oScreen, QRect(oPanel.left() + 20, oPanel.top() + 20, 380, 60), clrInk, 60), 200);
    const QRect oRunButton(oPanel.left() + 20, oPanel.top() + 100, 180, 60);
    const QRect oQuitButton(oPanel.left() + 220, oPanel.top() + 100, 180, 60);
    EXPECT_GT(TestSupport::nCountPixels(oScreen, oRunButton, clrInk, 60), 30);
    EXPECT_GT(TestSupport::nCountPixels(oScreen, oQuitButton, clrInk, 60), 30);

    // A click on "Run" reaches the app on its own thread.
    EXPECT_TRUE(oRun.bClick(oRunButton.center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return strLogIn(oWork.filePath("logs")).contains("Program.OnRun() worker"); },
                                20000))
        << strLogIn(oWork.filePath("logs")).toStdString();
    // "Quit" makes the app end the program.
    // (The tool may lose its screen as the program ends: the exit code tells.)
    oRun.bClick(oQuitButton.center());
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
    // No placement was saved before: the window (640 x 480 before it shows) is under 0.75 of
    // the desktop and opened normal, as it saved at the end.
    EXPECT_EQ(oSavedPlacement(oWork.path()).value("State").toString(), QStringLiteral("normal"));

    const QStringList astrLog = astrLogTexts(strLogIn(oWork.filePath("logs")));
    QStringList astrSeen;
    for (const QString& str : astrLog)
        for (const char* szStart : {"Interactive mode", "OpenGL vendor: ", "OpenGL renderer: ", "OpenGL version: ",
                                    "Maximum 3D texture size: ", "Checking for "})
            if (str.startsWith(QLatin1String(szStart)))
                astrSeen.append(str.startsWith("Checking for ") ? str.section(':', 0, 0) : QString::fromLatin1(szStart));
    EXPECT_EQ(astrSeen, QStringList({"Interactive mode", "OpenGL vendor: ", "OpenGL renderer: ", "OpenGL version: ",
                                     "Maximum 3D texture size: ", "Checking for GL_ARB_texture_rectangle",
                                     "Checking for GL_ARB_shader_texture_lod", "Checking for GL_EXT_gpu_shader4",
                                     "Checking for GL_ARB_vertex_array_object", "Checking for GL_NVX_gpu_memory_info"}))
        << astrLog.join('\n').toStdString();
}

// An app whose UI includes itself, two files that include each other and a file of 100,000
// nested panels: each is left out with a warning in the log, the rest of the UI shows and
// works, and the program ends normally.
TEST(ProgramWindow, HostileUIFilesAreLeftOutAndTheRestWorks)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    QTemporaryDir oWork;
    const QString strApp = oWork.filePath("hostile-app");
    ASSERT_TRUE(bCopyFolder(PLEXA_HELLO_UI_APP, strApp));
    QByteArray abUI = TestSupport::abReadFile(strApp + "/UI.xml");
    ASSERT_TRUE(abUI.contains("</UI>"));
    abUI.replace("</UI>",
                 "<Include file=\"UI.xml\"/><Include file=\"A.xml\"/><Include file=\"Deep.xml\"/></UI>");
    const QByteArray abDeep =
        "<UI>" + QByteArray("<Panel>").repeated(100000) + QByteArray("</Panel>").repeated(100000) + "</UI>";
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + "/UI.xml", abUI));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + "/A.xml", "<UI><Include file=\"B.xml\"/></UI>"));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + "/B.xml", "<UI><Include file=\"A.xml\"/></UI>"));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + "/Deep.xml", abDeep));

    CWindowRun oRun(oWork.path(), {strApp, "-logpath", oWork.filePath("logs")});
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Hello UI \\(Developer Mode\\)").isEmpty())
        << oRun.strOutput().toStdString();
    QImage oScreen;
    const QRect oPanel = oRun.oWaitForPanel("hostile-ui", QColor(0x20, 0x50, 0xa0), 420, oScreen);
    ASSERT_FALSE(oPanel.isNull()) << strLogIn(oWork.filePath("logs")).toStdString();
    oRun.bClick(QPoint(oPanel.left() + 310, oPanel.top() + 130));
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
    const QString strLog = strLogIn(oWork.filePath("logs"));
    // Each warning names its file (as the app's folder names it).
    for (const char* szWarning :
         {"UI: XML file includes itself, the include is left out: (\\S*/)?UI\\.xml\\n",
          "UI: XML file includes itself, the include is left out: (\\S*/)?A\\.xml\\n",
          "UI: XML elements nested deeper than 2000 levels at line 1, the file is left out: "
          "(\\S*/)?Deep\\.xml\\n"})
        EXPECT_TRUE(strLog.contains(QRegularExpression(QStringLiteral("\\[Warning     \\] ") + szWarning)))
            << szWarning << "\n"
            << strLog.toStdString();
}

// An app this build is too old for: the dialog, then exit 0 without the main window. An app
// folder without an assembly: exit 100 without a window; the log is in the -logpath folder
// before the app loads.
TEST(ProgramWindow, StartUpEndsWithoutAWindow)
{
    EXPECT_EQ(Kv::strUpdateNeededText("5.23.3", "6.0"),
              QStringLiteral("Plexa Core needs to be updated to start this app.\n\nCurrent version:  5.23.3\n"
                             "Required version: 6.0\n\nPlease download the latest version."));
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    QTemporaryDir oWork;
    const QString strApp = oWork.filePath("new-app");
    ASSERT_TRUE(bCopyFolder(PLEXA_HELLO_UI_APP, strApp));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + "/Configuration.xml",
                                        "<Configuration><AppName>New App</AppName><MinCoreVersion>99.0.0</MinCoreVersion>"
                                        "</Configuration>"));
    {
        CWindowRun oRun(oWork.path(), {strApp, "-logpath", oWork.filePath("logs-new")});
        ASSERT_TRUE(oRun.bStarted());
        const QString strDialog = oRun.strWaitForWindow("Update needed");
        ASSERT_FALSE(strDialog.isEmpty()) << oRun.strOutput().toStdString();
        oRun.oScreen("update-needed");
        oRun.strTool("xdotool", {"windowfocus", "--sync", strDialog, "key", "Return"});
        EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
        const QString strLog = strLogIn(oWork.filePath("logs-new"));
        EXPECT_TRUE(strLog.contains("Interactive mode")) << strLog.toStdString();
        EXPECT_FALSE(strLog.contains("OpenGL vendor")) << strLog.toStdString();
    }

    const QString strBare = oWork.filePath("bare-app");
    ASSERT_TRUE(QDir().mkpath(strBare));
    ASSERT_TRUE(TestSupport::bWriteFile(strBare + "/UI.xml", "<UI/>"));
    {
        CWindowRun oRun(oWork.path(), {strBare, "-logpath", oWork.filePath("logs-bare")});
        ASSERT_TRUE(oRun.bStarted());
        EXPECT_EQ(oRun.iWaitForExit(), 100) << oRun.strOutput().toStdString();
        const QStringList astrLog = astrLogTexts(strLogIn(oWork.filePath("logs-bare")));
        const int iMoved = int(astrLog.indexOf(QRegularExpression("^Log file moved to: .*")));
        const int iMissing = int(astrLog.indexOf("No C# assembly found."));
        EXPECT_GE(iMoved, 0) << astrLog.join('\n').toStdString();
        EXPECT_GT(iMissing, iMoved) << astrLog.join('\n').toStdString();
        EXPECT_FALSE(astrLog.join('\n').contains("OpenGL vendor"));
    }
}

// The project display as a person uses it: a click has the app voxelize the bunny; the
// object appears where the camera looks, in the mesh view and in the voxel view alike.
TEST(ProgramWindow, DisplayAppShowsTheVoxelizedBunny)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    if (!QFileInfo::exists(PLEXA_DISPLAY_APP "/bin/Main.dll"))
        GTEST_SKIP() << "the display app was not built (no .NET SDK?)";
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QTemporaryDir oWork;
    ASSERT_TRUE(QFile::copy(PLEXA_TEST_DATA_MESH "/bunny-closed.stl", oWork.filePath("bunny-closed.stl")));
    CWindowRun oRun(oWork.path(), {PLEXA_DISPLAY_APP, "-logpath", oWork.filePath("logs")});
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Display Test \\(Developer Mode\\)").isEmpty()) << oRun.strOutput().toStdString();

    // The display's rectangle by its background, the buttons beside it.
    const QColor clrBackground(0x20, 0x30, 0x40), clrPanel(0x30, 0x30, 0x30);
    QImage oScreen;
    QRect oView;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            oScreen = oRun.oScreen("display-app-empty");
            oView = TestSupport::oBoundingBox(oScreen, clrBackground, 2);
            return oView.size() == QSize(320, 240);
        },
        30000))
        << oView.width() << "x" << oView.height();
    const QRect oPanel = TestSupport::oBoundingBox(oScreen, clrPanel, 2);
    ASSERT_FALSE(oPanel.isNull());
    const auto Click = [&](int iTop) { EXPECT_TRUE(oRun.bClick(QPoint(oPanel.left() + 60, oPanel.top() + iTop + 20))); };
    const auto nObjectPixels = [&](const QImage& o)
    {
        const std::vector<bool> ab = abObject(o, oView, clrBackground);
        return std::count(ab.begin(), ab.end(), true);
    };
    EXPECT_EQ(nObjectPixels(oScreen), 0);

    // "Voxelize": the recipe runs on its thread; the view shows its result.
    Click(10);
    const QString strLogs = oWork.filePath("logs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return strLogIn(strLogs).contains(QRegularExpression("Recipe thread \\w+ after")); },
                                120000))
        << strLogIn(strLogs).toStdString();
    // The mesh shows while the recipe runs; its end moves the camera to the loaded objects,
    // so the mesh view counts once two frames in a row agree.
    QImage oMesh;
    std::vector<bool> abLastMesh;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            oMesh = oRun.oScreen("display-app-mesh-view");
            std::vector<bool> ab = abObject(oMesh, oView, clrBackground);
            const bool bSettled = nObjectPixels(oMesh) > 100 && ab == abLastMesh;
            abLastMesh = std::move(ab);
            return bSettled;
        },
        30000))
        << strLogIn(strLogs).toStdString();
    // The app names no palette colours: the mesh is drawn in the engine's light neutral grey,
    // far brighter than the background (luminance 46), not near black.
    {
        const std::vector<bool> ab = abObject(oMesh, oView, clrBackground);
        double dSum = 0;
        int n = 0;
        for (int v = 0; v < oView.height(); ++v)
            for (int u = 0; u < oView.width(); ++u)
                if (ab[size_t(v) * size_t(oView.width()) + size_t(u)])
                {
                    dSum += qGray(oMesh.pixel(oView.left() + u, oView.top() + v));
                    ++n;
                }
        ASSERT_GT(n, 100);
        EXPECT_GT(dSum / n, 120.0);
    }
    // "Voxels" switches to the voxel view: the variable tells, the silhouette agrees.
    Click(70);
    QImage oVoxel;
    const std::vector<bool> abMeshView = abObject(oMesh, oView, clrBackground);
    std::vector<bool> abLastVoxel;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            oVoxel = oRun.oScreen("display-app-voxel-view");
            std::vector<bool> ab = abObject(oVoxel, oView, clrBackground);
            const bool bSettled = ab != abMeshView && ab == abLastVoxel;
            abLastVoxel = std::move(ab);
            return bSettled;
        },
        30000))
        << strLogIn(strLogs).toStdString();
    // "Save": the project with the camera that drew these frames.
    Click(130);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(oWork.filePath("view.kvp")); }, 30000))
        << strLogIn(strLogs).toStdString();
    QTest::qWait(500);
    Kv::CCamera oCamera;
    ASSERT_TRUE(bSavedCamera(oWork.filePath("view.kvp"), oCamera));
    oCamera.SetViewport(unsigned(oView.width()), unsigned(oView.height()), 45, oCamera.m_fNearOffset,
                        oCamera.m_fFarOffset);

    // The bunny's box (metres to millimetres, a voxel of 2.5 mm around it) as the camera
    // projects it.
    TY3Vector<float> vecMin, vecMax;
    ASSERT_TRUE(bStlBox(oWork.filePath("bunny-closed.stl"), vecMin, vecMax));
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i = 0; i < 8; ++i)
    {
        const TY3Vector<float> p{(i & 1 ? vecMax.x : vecMin.x) * 1000 + (i & 1 ? 2.5f : -2.5f),
                                 (i & 2 ? vecMax.y : vecMin.y) * 1000 + (i & 2 ? 2.5f : -2.5f),
                                 (i & 4 ? vecMax.z : vecMin.z) * 1000 + (i & 4 ? 2.5f : -2.5f)};
        const TY3Vector<float> s = oCamera.vecWorldToScreen(p);
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    ASSERT_GT(x1 - x0, 10.0f);
    ASSERT_GT(y1 - y0, 10.0f);
    for (const auto& [oImage, szView] : {std::pair{oMesh, "mesh view"}, std::pair{oVoxel, "voxel view"}})
    {
        const std::vector<bool> ab = abObject(oImage, oView, clrBackground);
        int nOutside = 0, nInside = 0;
        int u0 = oView.width(), v0 = oView.height(), u1 = -1, v1 = -1;
        for (int v = 0; v < oView.height(); ++v)
            for (int u = 0; u < oView.width(); ++u)
                if (ab[size_t(v) * size_t(oView.width()) + size_t(u)])
                {
                    const bool bInside = u >= x0 - 1 && u <= x1 + 1 && v >= y0 - 1 && v <= y1 + 1;
                    (bInside ? nInside : nOutside)++;
                    u0 = std::min(u0, u);
                    v0 = std::min(v0, v);
                    u1 = std::max(u1, u);
                    v1 = std::max(v1, v);
                }
        EXPECT_EQ(nOutside, 0) << szView;
        EXPECT_GT(nInside, 100) << szView;
        // The silhouette spans at least half of the projected box both ways.
        EXPECT_GT(float(u1 - u0 + 1), 0.5f * (x1 - x0)) << szView << " " << u0 << ".." << u1 << " in " << x0 << ".." << x1;
        EXPECT_GT(float(v1 - v0 + 1), 0.5f * (y1 - y0)) << szView << " " << v0 << ".." << v1 << " in " << y0 << ".." << y1;
    }
    const std::vector<bool>& abMesh = abMeshView;
    const std::vector<bool> abVoxel = abObject(oVoxel, oView, clrBackground);
    int nUnion = 0, nIntersection = 0;
    for (size_t i = 0; i < abMesh.size(); ++i)
    {
        nUnion += abMesh[i] || abVoxel[i];
        nIntersection += abMesh[i] && abVoxel[i];
    }
    ASSERT_GT(nUnion, 0);
    EXPECT_GT(double(nIntersection) / nUnion, 0.9);
    const QString strLog = strLogIn(strLogs);
    EXPECT_TRUE(strLog.contains("Processing recipe with a voxel size of 0.40 voxels per unit")) << strLog.toStdString();
    EXPECT_FALSE(strLog.contains("ShaderError")) << strLog.toStdString();
}

// The same app as a package made here, opened by the program with its key configured: the
// title has no " (Developer Mode)", the UI comes from the package, and the app's code runs
// from it (its Quit button ends the program). On a small desktop the window opens maximised.
TEST(ProgramWindow, PackageAppOpensWithAPlainTitle)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    QTemporaryDir oWork;
    QByteArray abKey, abSecret;
    AssetSigning::MakeKeyPair(abKey, abSecret);
    const QString strPackage = oWork.filePath("hello-ui.kvapp");
    ASSERT_TRUE(bWritePackage(PLEXA_HELLO_UI_APP, strPackage, abSecret));
    const QString strProgram = strProgramWithPackageKey(oWork.filePath("program"), abKey);
    ASSERT_FALSE(strProgram.isEmpty());

    // The window (640 x 480 before it shows) takes more than 0.75 of a 720 x 560 desktop. (With
    // no window manager, a maximised window keeps Qt's first size, 2/3 of the screen's.)
    CWindowRun oRun(oWork.path(), {strPackage, "-logpath", oWork.filePath("logs")}, strProgram, "720x560");
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Hello UI").isEmpty())
        << oRun.strOutput().toStdString() << strLogIn(oWork.filePath("logs")).toStdString();
    const QColor clrPanel(0x20, 0x50, 0xa0), clrButton(0xd0, 0x80, 0x20);
    QImage oScreen;
    const QRect oPanel = oRun.oWaitForPanel("hello-ui-package", clrPanel, 420, oScreen);
    ASSERT_FALSE(oPanel.isNull());
    // The buttons' image from the package.
    EXPECT_EQ(TestSupport::oBoundingBox(oScreen, clrButton, 2), QRect(oPanel.left() + 20, oPanel.top() + 100, 380, 60));
    oRun.bClick(QRect(oPanel.left() + 220, oPanel.top() + 100, 180, 60).center());
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
    EXPECT_FALSE(strLogIn(oWork.filePath("logs")).contains("Error opening application"));
    // No placement was saved before: a window of at least 0.75 of the desktop opens maximised.
    EXPECT_EQ(oSavedPlacement(oWork.path()).value("State").toString(), QStringLiteral("maximized"));
}

// An app's author rebuilds it while it runs: the new bin/Main.dll is written over the running
// app's (in place, as a build or a copy does), the app still answers with its first build
// until "Reload", then with its second; "Quit" still ends the program.
TEST(ProgramWindow, AReloadedAppAnswersWithItsNewBuild)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    if (!QFileInfo::exists(PLEXA_RELOAD_APP "/bin/Main.dll") ||
        !QFileInfo::exists(PLEXA_RELOAD_APP_SECOND "/Main.dll"))
        GTEST_SKIP() << "the reload app was not built (no .NET SDK?)";
    QTemporaryDir oWork;
    const QString strApp = oWork.filePath("app");
    ASSERT_TRUE(bCopyFolder(PLEXA_RELOAD_APP, strApp));
    const QStringList astrAssemblies = QDir(strApp + "/bin").entryList(QDir::Files);
    ASSERT_TRUE(astrAssemblies.contains("Main.dll"));
    CWindowRun oRun(oWork.path(), {strApp, "-logpath", oWork.filePath("logs")});
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Reload Test \\(Developer Mode\\)").isEmpty())
        << oRun.strOutput().toStdString();
    QImage oScreen;
    const QRect oPanel = oRun.oWaitForPanel("reload-app", QColor(0x30, 0x40, 0x50), 120, oScreen);
    ASSERT_FALSE(oPanel.isNull());
    // Clicks at one place closer than the double-click time would make a double click.
    const auto Click = [&](int iTop)
    {
        QTest::qWait(600);
        EXPECT_TRUE(oRun.bClick(QPoint(oPanel.left() + 60, oPanel.top() + iTop + 20)));
    };
    const QString strLogs = oWork.filePath("logs");
    const auto nAnswers = [&](const char* szBuild)
    {
        return int(
            strLogIn(strLogs).count(QStringLiteral("Answered by the %1 build").arg(QLatin1String(szBuild))));
    };

    Click(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nAnswers("first") == 1; }, 20000))
        << strLogIn(strLogs).toStdString();
    // The new build over the old one's file: the same file, rewritten.
    {
        QFile oAssembly(strApp + "/bin/Main.dll");
        ASSERT_TRUE(oAssembly.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_GT(oAssembly.write(TestSupport::abReadFile(PLEXA_RELOAD_APP_SECOND "/Main.dll")), 0);
    }
    Click(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nAnswers("first") == 2; }, 20000))
        << strLogIn(strLogs).toStdString();
    // "Reload": the UI comes again and the new build answers.
    Click(70);
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            if (nAnswers("second") > 0)
                return true;
            oRun.oWaitForPanel("reload-app-reloaded", QColor(0x30, 0x40, 0x50), 120, oScreen);
            Click(10);
            QTest::qWait(500);
            return nAnswers("second") > 0;
        },
        30000))
        << strLogIn(strLogs).toStdString();
    // (The tool may lose its screen as the program ends: the exit code tells.)
    QTest::qWait(600);
    oRun.bClick(QPoint(oPanel.left() + 60, oPanel.top() + 150));
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
    const QString strLog = strLogIn(strLogs);
    EXPECT_FALSE(strLog.contains("Failed:")) << strLog.toStdString();
    EXPECT_FALSE(strLog.contains("failed with code")) << strLog.toStdString();
    // The author's files are the app's own: the engine left its folder as it was.
    EXPECT_EQ(QDir(strApp + "/bin").entryList(QDir::Files), astrAssemblies);
}

// The part designer example as a designer uses it, in a window of 1600 x 900: the build
// plate's grid where the saved camera projects its edges, the axes and their cube in the
// corner; "Run" makes the default part and shows it on the plate in the voxel view with the
// Run button enabled again; a node's settings show their combo box, sliders and labels. The
// two screenshots of the README come from here.
TEST(ProgramWindow, PartDesignerShowsTheDefaultPartOnThePlate)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    if (!QFileInfo::exists(PLEXA_PART_DESIGNER_APP "/bin/Main.dll"))
        GTEST_SKIP() << "the part designer app was not built (no .NET SDK?)";
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QTemporaryDir oWork;
    ASSERT_TRUE(QDir().mkpath(oWork.filePath("user/AppData/PlexaCore")));
    ASSERT_TRUE(
        TestSupport::bWriteFile(oWork.filePath("user/AppData/PlexaCore/Settings.json"),
                                R"({"MainWindow": {"State": "normal", "Position": "0,0,1600,900"}})"));
    CWindowRun oRun(oWork.path(), {PLEXA_PART_DESIGNER_APP, "-logpath", oWork.filePath("logs")},
                    PLEXA_PROGRAM, "1600x900");
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Part Designer \\(Developer Mode\\)").isEmpty())
        << oRun.strOutput().toStdString();
    const QString strLogs = oWork.filePath("logs");
    const QColor clrBackground(0x20, 0x30, 0x40), clrGrid(0x87, 0x96, 0xa8);
    QImage oScreen;
    const QRect oView = oRun.oWaitForPanel("part-designer-empty", clrBackground, 1120, oScreen);
    ASSERT_EQ(oView.size(), QSize(1120, 405));
    // The window's top left is the screen's: the buttons where UI.xml puts them.
    const auto Click = [&](const QPoint& o)
    {
        // Clicks at one place closer than the double-click time would make a double click.
        QTest::qWait(600);
        EXPECT_TRUE(oRun.bClick(o));
    };

    // "Save": the camera that drew the empty plate, and the printer's build volume.
    Click({53, 64});
    QString strSaved;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            const QRegularExpressionMatch o =
                QRegularExpression("Saved (.+); the build volume is (\\S+) x (\\S+) x (\\S+)")
                    .match(strLogIn(strLogs));
            strSaved = o.captured(0);
            return o.hasMatch() && QFileInfo::exists(o.captured(1));
        },
        30000))
        << strLogIn(strLogs).toStdString();
    const QRegularExpressionMatch oSaved =
        QRegularExpression("Saved (.+); the build volume is (\\S+) x (\\S+) x (\\S+)").match(strSaved);
    const TY3Vector<float> vecVolume{oSaved.captured(2).toFloat(), oSaved.captured(3).toFloat(),
                                     oSaved.captured(4).toFloat()};
    ASSERT_GT(vecVolume.x, 10.0f);
    QTest::qWait(500);
    Kv::CCamera oCamera;
    ASSERT_TRUE(bSavedCamera(oSaved.captured(1), oCamera));
    oCamera.SetViewport(unsigned(oView.width()), unsigned(oView.height()), 45, oCamera.m_fNearOffset,
                        oCamera.m_fFarOffset);
    oScreen = oRun.oScreen("part-designer-empty");

    // The plate's four edges in the grid colour where the camera projects them (the largest
    // channels around each point, as lines are antialiased), the view's background between
    // grid lines.
    const std::vector<TY3Vector<float>> avecLines =
        Kv::BuildVolume::avecGridLines(vecVolume, true, false, 10);
    int nEdgePoints = 0, nOnEdge = 0;
    for (size_t i = 16; i < 24; i += 2)
        for (const float t : {0.15f, 0.3f, 0.5f, 0.7f, 0.85f})
        {
            const TY3Vector<float> s =
                oCamera.vecWorldToScreen(avecLines[i] + (avecLines[i + 1] - avecLines[i]) * t);
            int r = 0, g = 0, b = 0;
            for (int y = int(std::lround(s.y)) - 1; y <= int(std::lround(s.y)) + 1; ++y)
                for (int x = int(std::lround(s.x)) - 1; x <= int(std::lround(s.x)) + 1; ++x)
                {
                    const QColor c = oScreen.pixelColor(oView.left() + x, oView.top() + y);
                    r = std::max(r, c.red());
                    g = std::max(g, c.green());
                    b = std::max(b, c.blue());
                }
            ++nEdgePoints;
            // (The background lies 265 away.)
            const bool bOnEdge =
                std::abs(r - clrGrid.red()) + std::abs(g - clrGrid.green()) + std::abs(b - clrGrid.blue()) <
                100;
            nOnEdge += bOnEdge;
            EXPECT_TRUE(bOnEdge) << "edge " << i << " at " << t << ": " << r << " " << g << " " << b;
        }
    EXPECT_EQ(nOnEdge, nEdgePoints);
    // Walls, grid and plate together: a few thousand grid-coloured pixels in the view.
    EXPECT_GT(TestSupport::nCountPixels(oScreen, oView, clrGrid, 20), 3000);
    // The axes overlay (90 x 90 at 210, 10): its cube about the middle, where the origin lies,
    // and the three axis lines around it, short of the letters at their ends.
    const QPoint oOrigin(210 + 45, 10 + 45);
    int nCube = 0, nLines = 0;
    for (int y = oOrigin.y() - 16; y <= oOrigin.y() + 16; ++y)
        for (int x = oOrigin.x() - 16; x <= oOrigin.x() + 16; ++x)
        {
            const QColor c = oScreen.pixelColor(x, y);
            const bool bDrawn = std::abs(c.red() - clrBackground.red()) +
                                    std::abs(c.green() - clrBackground.green()) +
                                    std::abs(c.blue() - clrBackground.blue()) >
                                40;
            const int r2 = (x - oOrigin.x()) * (x - oOrigin.x()) + (y - oOrigin.y()) * (y - oOrigin.y());
            (r2 <= 36 ? nCube : nLines) += bDrawn && r2 <= 16 * 16;
        }
    EXPECT_GT(nCube, 60);
    EXPECT_GT(nLines, 20) << nCube;

    // "Run": the part, on the plate in the voxel view. The part: light pixels neither background
    // nor grid, where the plate lies, far brighter than the background.
    const TY3Vector<float> sPlate = oCamera.vecWorldToScreen({0, 0, 0});
    int nPart = 0;
    double dLuminance = 0;
    // The Run button in its enabled colours (the pointer still over it: hovered).
    const auto bRunEnabled = [](const QImage& oImage)
    {
        const QColor clrRun = oImage.pixelColor(12, 12);
        return clrRun == QColor(0x3a, 0x66, 0xb0) || clrRun == QColor(0x4a, 0x76, 0xc0);
    };
    const auto CountPart = [&](const QImage& oImage)
    {
        nPart = 0;
        dLuminance = 0;
        for (int y = 0; y < oView.height(); ++y)
            for (int x = 0; x < oView.width(); ++x)
            {
                const QColor c = oImage.pixelColor(oView.left() + x, oView.top() + y);
                if (qGray(c.rgb()) > 150 && std::abs(x - sPlate.x) < 300 && std::abs(y - sPlate.y) < 300)
                {
                    ++nPart;
                    dLuminance += qGray(c.rgb());
                }
            }
    };
    Click({53, 24});
    ASSERT_TRUE(QTest::qWaitFor([&] { return strLogIn(strLogs).contains("The part is made"); }, 180000))
        << strLogIn(strLogs).toStdString();
    // The log says the part is made before the view has drawn it: on a busy machine two equal
    // frames may still show the plate alone, so the view has settled once it shows the part and
    // two frames in a row agree, with the Run button enabled again.
    QImage oPart;
    std::vector<bool> abLast;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            oPart = oRun.oScreen("part-designer-part");
            std::vector<bool> ab = abObject(oPart, oView, clrBackground);
            CountPart(oPart);
            const bool bSettled = ab == abLast && nPart > 3000 && bRunEnabled(oPart);
            abLast = std::move(ab);
            return bSettled;
        },
        60000))
        << nPart;
    TestSupport::strSaveArtifact(oPart.copy(oView), QStringLiteral("ui"),
                                 QStringLiteral("part-designer-plate"));
    EXPECT_GT(nPart, 3000);
    EXPECT_GT(dLuminance / std::max(1, nPart), 150.0);
    EXPECT_TRUE(strLogIn(strLogs).contains("Processing recipe with a voxel size of 1.00 voxels per unit"));
    // The Run button enabled again.
    EXPECT_TRUE(bRunEnabled(oPart)) << oPart.pixelColor(12, 12).name().toStdString();

    // A node selected by its title: its settings on the right, as the layout puts them: the
    // pattern's combo box under its label, then two sliders, each a label over a track with a
    // knob. PeriodicPattern stands at (-365, -30) from the canvas's centre.
    const QRect oCanvas(200, 405, 1120, 495);
    Click({oCanvas.center().x() - 365 + 60, oCanvas.center().y() - 30 + 16});
    const QRect oSettings(1320, 0, 280, 900);
    QImage oEditor;
    QRect oField;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            oEditor = oRun.oScreen("part-designer-node-editor");
            oField = TestSupport::oBoundingBox(oEditor.copy(oSettings), QColor(0x15, 0x17, 0x1a), 3);
            return oField.width() > 200;
        },
        20000));
    EXPECT_NEAR(oField.height(), 28, 2);
    // The knobs: two discs of the knob colour, one below the other, under the combo box.
    const QRect oKnobs = TestSupport::oBoundingBox(oEditor.copy(oSettings), QColor(0xf5, 0xf5, 0xf5), 3);
    EXPECT_GT(oKnobs.top(), oField.bottom());
    EXPECT_GT(oKnobs.height(), 40);
    // Labels: text in the label colour above the combo box and in the sliders' rows.
    EXPECT_GT(TestSupport::nCountPixels(oEditor,
                                        QRect(oSettings.left(), oField.top() - 30, oSettings.width(), 28),
                                        QColor(0xa8, 0xac, 0xb2), 40),
              20);
    EXPECT_GT(TestSupport::nCountPixels(oEditor,
                                        QRect(oSettings.left(), oKnobs.top() - 30, oSettings.width(), 30),
                                        QColor(0xa8, 0xac, 0xb2), 40),
              20);
    const QString strLog = strLogIn(strLogs);
    EXPECT_FALSE(strLog.contains("ShaderError")) << strLog.toStdString();
    EXPECT_FALSE(strLog.contains("Failed:")) << strLog.toStdString();

    // "Quit". (The tool may lose its screen as the program ends: the exit code tells.)
    QTest::qWait(600);
    oRun.bClick({147, 64});
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
}

// A button the app disables (and the window draws disabled) and enables again from its own
// thread: drawn enabled at the next frame, with nothing else asking for one.
TEST(ProgramWindow, AButtonTheAppEnablesIsDrawnEnabled)
{
    if (const std::string strWhy = strWhyNoHelloRun(); !strWhy.empty())
        GTEST_SKIP() << strWhy;
    if (!QFileInfo::exists(PLEXA_RELOAD_APP "/bin/Main.dll"))
        GTEST_SKIP() << "the reload app was not built (no .NET SDK?)";
    QTemporaryDir oWork;
    CWindowRun oRun(oWork.path(), {PLEXA_RELOAD_APP, "-logpath", oWork.filePath("logs")});
    ASSERT_TRUE(oRun.bStarted()) << oRun.strOutput().toStdString();
    ASSERT_FALSE(oRun.strWaitForWindow("Reload Test \\(Developer Mode\\)").isEmpty())
        << oRun.strOutput().toStdString();
    QImage oScreen;
    const QRect oPanel = oRun.oWaitForPanel("enable-app", QColor(0x30, 0x40, 0x50), 120, oScreen);
    ASSERT_FALSE(oPanel.isNull());
    const QPoint oPause(oPanel.left() + 60, oPanel.top() + 210);
    ASSERT_TRUE(oRun.bClick(oPause));
    const QString strLogs = oWork.filePath("logs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return strLogIn(strLogs).contains("Pause enabled again"); }, 20000))
        << strLogIn(strLogs).toStdString();
    // A few frames of the window's 20 ms timer.
    QTest::qWait(200);
    oScreen = oRun.oScreen("enable-app-enabled");
    // The button's face left of its middle, in its enabled colour (no image: the fill).
    EXPECT_EQ(oScreen.pixelColor(oPause.x() - 40, oPause.y()), QColor(0xd0, 0x80, 0x20));
    QTest::qWait(600);
    oRun.bClick(QPoint(oPanel.left() + 60, oPanel.top() + 150));
    EXPECT_EQ(oRun.iWaitForExit(), 0) << oRun.strOutput().toStdString();
}
