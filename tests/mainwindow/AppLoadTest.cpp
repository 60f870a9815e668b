// Loading a folder app into the window: its title, the developer shell's toolbar showing the
// change messages while the app's files are edited, and a switch to another app that fails.

#include "AssetManager.h"
#include "AssetSigning.h"
#include "Archive/ZipWriter.h"
#include "Element.h"
#include "MainWindow/MainWindow.h"
#include "RootElement.h"
#include "Runtime/AppConfiguration.h"
#include "Widgets/Label.h"

#include "WindowHarness.h"
#include "support/FileBytes.h"
#include "support/Screenshot.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace WindowTest;

namespace
{

bool bWrite(const QString& strPath, const QByteArray& ab)
{
    return TestSupport::bWriteFile(strPath, ab);
}

} // namespace

TEST(AppLoading, FolderAppIsWatchedAndAFailedSwitchKeepsIt)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    QTemporaryDir oApp;
    const QString strApp = oApp.path();
    ASSERT_TRUE(bWrite(strApp + "/UI.xml",
                       "<UI><Panel name=\"Body\" left=\"0\" top=\"0\" width=\"50\" height=\"50\" "
                       "background=\"#ff8000\"/></UI>"));
    ASSERT_TRUE(bWrite(strApp + "/Configuration.xml",
                       "<Configuration><AppName>Watch Test</AppName></Configuration>"));
    YAssetManager& oAssets = YAssetManager::oGetInstance();
    ASSERT_TRUE(oAssets.bSetAssetFolder(strApp, true));
    YAppConfiguration::oGetInstance().Load();
    // The files the app has loaded so far are the ones watched.
    for (const char* szName : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    {
        ASSERT_TRUE(bWrite(strApp + '/' + szName, "0"));
        ASSERT_EQ(oAssets.oLoadAsset(QString::fromLatin1(szName)), QByteArray("0"));
    }

    Kv::CMainWindow oWindow;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&oWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return oWindow.bAppLoaded(); }, 5000));
    EXPECT_EQ(oWindow.windowTitle(), QStringLiteral("Watch Test (Developer Mode)"));

    // The developer shell that wraps a folder app: its toolbar shows up with the first change.
    YElement* poToolbar = oWindow.poRoot()->poFindByPath(QStringLiteral("DevToolbar"));
    auto* poMessage = dynamic_cast<YLabel*>(oWindow.poRoot()->poFindByPath(QStringLiteral("DevToolbar.Message")));
    ASSERT_TRUE(poToolbar && poMessage);
    EXPECT_EQ(poToolbar->fOpacity(), 0.0f);

    const auto Change = [&](const char* szName, const QByteArray& abContent, bool bByRename)
    {
        poMessage->SetText(QString());
        const QString strPath = strApp + '/' + szName;
        if (bByRename)
        {
            // As editors save: a new file renamed over the old one.
            EXPECT_TRUE(bWrite(strPath + ".new", abContent));
            EXPECT_TRUE(QFile::remove(strPath));
            EXPECT_TRUE(QFile::rename(strPath + ".new", strPath));
        }
        else
            EXPECT_TRUE(bWrite(strPath, abContent));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !poMessage->strLabelText().isEmpty(); }, 5000)) << szName;
        // Editors may fire more than one signal per save: settle, then take the last.
        QTest::qWait(100);
        EXPECT_EQ(poToolbar->fOpacity(), 1.0f);
        return poMessage->strLabelText();
    };
    for (const char* szContent : {"1", "22", "333"})
        EXPECT_EQ(Change("a.txt", szContent, false), QStringLiteral("Change detected (a.txt)"));
    EXPECT_EQ(Change("b.txt", "1", false), QStringLiteral("Changes detected (a.txt, b.txt)"));
    EXPECT_EQ(Change("c.txt", "1", true), QStringLiteral("Changes detected (a.txt, b.txt, c.txt)"));
    // Still watched after the rename.
    EXPECT_EQ(Change("c.txt", "22", false), QStringLiteral("Changes detected (a.txt, b.txt, c.txt)"));
    EXPECT_EQ(Change("d.txt", "1", false), QStringLiteral("Changes detected (a.txt, b.txt, c.txt, and one other)"));
    EXPECT_EQ(Change("e.txt", "1", false), QStringLiteral("Changes detected (a.txt, b.txt, c.txt, and 2 others)"));

    // Switching to a folder without UI.xml that is no package either: the box says so, and
    // the running app's files still load.
    QTemporaryDir oNotAnApp;
    {
        CModalAnswerer oAnswer(QMessageBox::Ok);
        oWindow.ExecuteCommand(YCommand("Application", "ReloadApp", {oNotAnApp.path()}), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return oAnswer.bAnswered(); }, 5000));
        EXPECT_EQ(oAnswer.strTitle(), QStringLiteral("Error Opening App"));
        EXPECT_EQ(oAnswer.strText(), QStringLiteral("The application package or folder could not be opened"));
    }
    EXPECT_EQ(oAssets.strAssetFolder(), strApp);
    EXPECT_EQ(oAssets.oLoadAsset(QStringLiteral("b.txt")), QByteArray("1"));
    EXPECT_EQ(oWindow.windowTitle(), QStringLiteral("Watch Test (Developer Mode)"));
    EXPECT_EQ(oWindow.poRoot()->poFindByPath(QStringLiteral("DevToolbar")), poToolbar);
    EXPECT_GT(TestSupport::nCountPixels(oWindow.poRoot()->grabFramebuffer(), QColor(0xff, 0x80, 0x00)), 0);

    // A switch that works loads the other app's UI and takes its name.
    QTemporaryDir oOther;
    ASSERT_TRUE(bWrite(oOther.path() + "/UI.xml", "<UI/>"));
    ASSERT_TRUE(bWrite(oOther.path() + "/Configuration.xml", "<Configuration><AppName>Other</AppName></Configuration>"));
    oWindow.ExecuteCommand(YCommand("Application", "ReloadApp", {oOther.path()}), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return oWindow.windowTitle() == QStringLiteral("Other (Developer Mode)"); }, 5000))
        << oWindow.windowTitle().toStdString();
    EXPECT_EQ(oAssets.strAssetFolder(), oOther.path());
    EXPECT_TRUE(oWindow.strPendingAppPath().isEmpty());
    oAssets.SetAssetFolder(QString());
    YAppConfiguration::oGetInstance().Load();
}

TEST(AppLoading, ChangeMessagesNameThreeFilesAtMost)
{
    EXPECT_EQ(Kv::CMainWindow::strChangeMessage({"x"}), QStringLiteral("Change detected (x)"));
    EXPECT_EQ(Kv::CMainWindow::strChangeMessage({"x", "y", "z"}), QStringLiteral("Changes detected (x, y, z)"));
    EXPECT_EQ(Kv::CMainWindow::strChangeMessage({"a", "b", "c", "d", "e", "f", "g"}),
              QStringLiteral("Changes detected (a, b, c, and 4 others)"));
}

// The same kind of app as a signed package: the normal UI mode, a plain title, nothing watched.
TEST(AppLoading, PackageAppHasAPlainTitle)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    QByteArray abKey, abSecret;
    AssetSigning::MakeKeyPair(abKey, abSecret);
    YAssetManager& oAssets = YAssetManager::oGetInstance();
    oAssets.SetKeys(abKey, {});
    QTemporaryDir oDir;
    const QString strZip = oDir.filePath("app.zip");
    {
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(strZip));
        const QByteArray abConfiguration = "<Configuration><AppName>Packed</AppName></Configuration>";
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("UI.xml"), "<UI/>", 5));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("Configuration.xml"), abConfiguration.constData(),
                                  abConfiguration.size()));
        ASSERT_TRUE(oZip.bClose());
    }
    const QString strPackage = oDir.filePath("app.kvapp");
    ASSERT_TRUE(TestSupport::bWriteFile(strPackage, AssetSigning::abWritePackage(TestSupport::abReadFile(strZip), abSecret)));
    ASSERT_TRUE(oAssets.bOpenAssetArchive(strPackage));
    YAppConfiguration::oGetInstance().Load();
    {
        Kv::CMainWindow oWindow;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&oWindow));
        ASSERT_TRUE(QTest::qWaitFor([&] { return oWindow.bAppLoaded(); }, 5000));
        EXPECT_EQ(oWindow.windowTitle(), QStringLiteral("Packed"));
    }
    oAssets.SetAssetFolder(QString());
    oAssets.SetKeys({}, {});
    YAppConfiguration::oGetInstance().Load();
}

// The loaded app's element named "ProjectDisplay" is told that the window works on the global
// project now: it reports the switch to the app once per load. A display under another name
// is not looked up.
TEST(AppLoading, ProjectDisplayIsAttachedToTheProjectAtLoad)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    struct SCase
    {
        const char* szName;
        size_t nReports;
    };
    for (const SCase& o : {SCase{"ProjectDisplay", 1}, SCase{"View", 0}})
    {
        SCOPED_TRACE(o.szName);
        QTemporaryDir oApp;
        ASSERT_TRUE(bWrite(oApp.path() + "/UI.xml",
                           QByteArray("<UI><ProjectDisplay name=\"") + o.szName +
                               "\" left=\"0\" top=\"0\" width=\"80\" height=\"60\"/></UI>"));
        ASSERT_TRUE(bWrite(oApp.path() + "/Configuration.xml",
                           "<Configuration><AppName>Attach Test</AppName></Configuration>"));
        YAssetManager& oAssets = YAssetManager::oGetInstance();
        ASSERT_TRUE(oAssets.bSetAssetFolder(oApp.path(), true));
        YAppConfiguration::oGetInstance().Load();
        CRecordingApp oRecorder;
        const auto nReports = [&]
        {
            const std::vector<std::string> a = oRecorder.aCalls();
            return size_t(std::count(a.begin(), a.end(), std::string("CallbacksInternal.ActiveProjectChanged()")));
        };
        {
            Kv::CMainWindow oWindow;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&oWindow));
            ASSERT_TRUE(QTest::qWaitFor([&] { return oWindow.bAppLoaded(); }, 5000));
            ASSERT_TRUE(oWindow.poRoot()->poFindByPath(QString::fromLatin1(o.szName)));
            if (o.nReports > 0)
            {
                EXPECT_TRUE(QTest::qWaitFor([&] { return nReports() >= o.nReports; }, 5000));
            }
            // Anything more would arrive meanwhile.
            QTest::qWait(300);
            EXPECT_EQ(nReports(), o.nReports);
        }
        oAssets.SetAssetFolder(QString());
        YAppConfiguration::oGetInstance().Load();
    }
}
