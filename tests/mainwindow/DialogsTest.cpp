// Asking the user from any thread: file dialogs start in the remembered folder and move it,
// questions without a window answer yes, and callers on other threads wait for the answer.

#include "MainWindow/MainWindow.h"
#include "MainWindow/MyRootElement.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/SettingsFile.h"
#include "UserInteractable.h"

#include "WindowHarness.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace WindowTest;
using EDialog = Kv::CMyRootElement::EDialog;

namespace
{

struct SDialogCall
{
    EDialog eDialog;
    QString strStart;
    std::thread::id idThread;
};

// Answers every dialog with the next of the answers and records how it was asked.
class CDialogScript
{
public:
    explicit CDialogScript(std::vector<QStringList> aAnswers) : m_aAnswers(std::move(aAnswers))
    {
        Kv::CMyRootElement::SetDialogStandIn(
            [this](EDialog eDialog, const QString&, const QString& strStart, const QString&)
            {
                m_aCalls.push_back({eDialog, strStart, std::this_thread::get_id()});
                const QStringList astr = m_aAnswers.empty() ? QStringList() : m_aAnswers.front();
                if (!m_aAnswers.empty())
                    m_aAnswers.erase(m_aAnswers.begin());
                return astr;
            });
    }
    ~CDialogScript() { Kv::CMyRootElement::SetDialogStandIn(nullptr); }
    std::vector<QStringList> m_aAnswers;
    std::vector<SDialogCall> m_aCalls;
};

QString strStoredDefault()
{
    return YAppEnvironment::oSettings()
        .oValue(QStringLiteral("Environment"))
        .toObject()
        .value(QStringLiteral("DefaultPath"))
        .toString();
}

} // namespace

TEST(Dialogs, FileDialogsStartInTheRememberedFolder)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    CSettingsKeeper oKeepEnvironment(QStringLiteral("Environment"));
    QTemporaryDir oDir;
    const QString strA = oDir.filePath("a"), strB = oDir.filePath("b");
    ASSERT_TRUE(QDir().mkpath(strA) && QDir().mkpath(strB));
    YAppEnvironment::oSettings().SetValue(QStringLiteral("Environment"),
                                          QJsonObject{{"DefaultPath", strA}, {"Other", 1}});
    Kv::CMainWindow oWindow;
    IYUserInteractable* poAsk = IYUserInteractable::poGetInstance();
    ASSERT_NE(poAsk, nullptr);

    CDialogScript oScript({{},
                           {strB + "/one.stl", strB + "/two.stl"},
                           {strA + "/out.kvz"},
                           {strB}});
    // Cancelled: nothing chosen, the folder stays.
    EXPECT_EQ(poAsk->strOpenFileDialog("Open", "Meshes (*.stl)", false), QString());
    EXPECT_EQ(strStoredDefault(), strA);
    // Two files of one folder: joined by ',' and that folder remembered.
    EXPECT_EQ(poAsk->strOpenFileDialog("Open", "Meshes (*.stl)", true), strB + "/one.stl," + strB + "/two.stl");
    EXPECT_EQ(strStoredDefault(), strB);
    EXPECT_EQ(poAsk->strSaveFileDialog("Save", "Projects (*.kvz)"), strA + "/out.kvz");
    // The folder dialog starts where it is told and leaves the remembered folder alone.
    EXPECT_EQ(poAsk->strOpenFolderDialog("Folder", oDir.path()), strB);
    EXPECT_EQ(strStoredDefault(), strA);
    EXPECT_EQ(YAppEnvironment::oSettings().oValue("Environment").toObject().value("Other").toInt(), 1);

    ASSERT_EQ(oScript.m_aCalls.size(), 4u);
    EXPECT_EQ(oScript.m_aCalls[0].eDialog, EDialog::eOpenFile);
    EXPECT_EQ(oScript.m_aCalls[0].strStart, strA);
    EXPECT_EQ(oScript.m_aCalls[1].eDialog, EDialog::eOpenFiles);
    EXPECT_EQ(oScript.m_aCalls[2].eDialog, EDialog::eSaveFile);
    EXPECT_EQ(oScript.m_aCalls[2].strStart, strB);
    EXPECT_EQ(oScript.m_aCalls[3].eDialog, EDialog::eOpenFolder);
    EXPECT_EQ(oScript.m_aCalls[3].strStart, oDir.path());

    // The remembered folder survives a restart: it is in the settings file.
    const QString strSettingsCopy = oDir.filePath("Settings.json");
    {
        YSettingsFile oCopy(strSettingsCopy);
        oCopy.SetValue(QStringLiteral("Environment"), YAppEnvironment::oSettings().oValue("Environment"));
        ASSERT_TRUE(oCopy.bSave());
    }
    EXPECT_EQ(YSettingsFile(strSettingsCopy).oValue("Environment").toObject().value("DefaultPath").toString(), strA);

    // A remembered folder that was deleted: the dialogs start in the documents folder.
    ASSERT_TRUE(QDir(strA).removeRecursively());
    EXPECT_EQ(Kv::CMainWindow::strDefaultPath(), YAppEnvironment::oGlobal().strCoreDocumentsFolder());
}

// A worker thread's dialog runs on the GUI thread, and the worker waits for its answer.
TEST(Dialogs, AWorkerWaitsForTheGUIThread)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    CSettingsKeeper oKeepEnvironment(QStringLiteral("Environment"));
    Kv::CMainWindow oWindow;
    CDialogScript oScript({{QDir::tempPath() + "/x.stl"}});
    std::atomic<bool> bDone{false};
    QString strAnswer;
    std::thread oWorker(
        [&]
        {
            strAnswer = IYUserInteractable::poGetInstance()->strOpenFileDialog("Open", "*", false);
            bDone = true;
        });
    // Nothing can answer while the GUI thread does not run its events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(bDone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bDone.load(); }, 5000));
    oWorker.join();
    EXPECT_EQ(strAnswer, QDir::tempPath() + "/x.stl");
    ASSERT_EQ(oScript.m_aCalls.size(), 1u);
    EXPECT_EQ(oScript.m_aCalls[0].idThread, std::this_thread::get_id());
}

TEST(Dialogs, QuestionsWithoutAWindowAnswerYes)
{
    ASSERT_EQ(Kv::CMainWindow::poGetInstance(), nullptr);
    std::shared_ptr<YRootElement> pxRoot;
    pxRoot = std::make_shared<Kv::CMyRootElement>(&pxRoot, nullptr, nullptr);
    EXPECT_TRUE(IYUserInteractable::poGetInstance()->bAskQuestion("Continue?", "Really"));
    pxRoot.reset();

    // With the window, the user's answer counts.
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    Kv::CMainWindow oWindow;
    for (const auto eButton : {QMessageBox::No, QMessageBox::Yes})
    {
        CModalAnswerer oAnswer(eButton);
        EXPECT_EQ(IYUserInteractable::poGetInstance()->bAskQuestion("Continue?", "Really"), eButton == QMessageBox::Yes);
        EXPECT_EQ(oAnswer.strText(), QStringLiteral("Continue?"));
    }
}
