// The main window: where it opens, how it closes with the app's consent, dropped files, and
// the recipe's start once the project has been left alone.

#include "MainWindow/MainWindow.h"
#include "RootElement.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/SettingsFile.h"

#include "WindowHarness.h"

#include <QDropEvent>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace WindowTest;

namespace
{

struct SPlacementCase
{
    const char* szName;
    QJsonObject oSettings;
    bool bMaximized;
    QRect oGeometry; // checked when not null
};

} // namespace

TEST(MainWindow, OpensWhereTheSettingsSay)
{
    CSettingsKeeper oKeep(QStringLiteral("MainWindow"));
    const SPlacementCase aCases[] = {
        {"no settings: a small window opens as it is", QJsonObject(), false, QRect()},
        {"Maximized in any case", QJsonObject{{"State", "Maximized"}}, true, QRect()},
        {"missing State counts as maximized", QJsonObject{{"Position", "100,50,1280,800"}}, true, QRect()},
        {"normal at the saved place",
         QJsonObject{{"State", "normal"}, {"Position", "100,50,1280,800"}},
         false,
         QRect(100, 50, 1280, 800)},
        {"an unreadable place falls back to the area rule",
         QJsonObject{{"State", "normal"}, {"Position", "100,50,wide"}},
         false,
         QRect()},
    };
    for (const SPlacementCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szName);
        if (oCase.oSettings.isEmpty())
            YAppEnvironment::oSettings().SetValue(QStringLiteral("MainWindow"), QJsonValue());
        else
            YAppEnvironment::oSettings().SetValue(QStringLiteral("MainWindow"), oCase.oSettings);
        Kv::CMainWindow oWindow;
        EXPECT_TRUE(oWindow.isVisible());
        EXPECT_EQ(oWindow.isMaximized(), oCase.bMaximized);
        if (!oCase.oGeometry.isNull())
        {
            EXPECT_EQ(oWindow.geometry(), oCase.oGeometry);
        }
    }

    // The window says where it was when it goes; other keys of the object stay.
    YAppEnvironment::oSettings().SetValue(
        QStringLiteral("MainWindow"),
        QJsonObject{{"State", "normal"}, {"Position", "10,20,700,500"}, {"Other", "kept"}});
    {
        Kv::CMainWindow oWindow;
        oWindow.setGeometry(30, 40, 640, 480);
    }
    const QJsonObject oSaved = YAppEnvironment::oSettings().oValue(QStringLiteral("MainWindow")).toObject();
    EXPECT_EQ(oSaved.value("State").toString(), QStringLiteral("normal"));
    EXPECT_EQ(oSaved.value("Position").toString(), QStringLiteral("30,40,640,480"));
    EXPECT_EQ(oSaved.value("Other").toString(), QStringLiteral("kept"));
}

// The app decides whether the program ends; an app that cannot answer does not keep the
// window open for good.
TEST(MainWindow, ClosesOnlyWhenTheAppSaysSo)
{
    CSettingsKeeper oKeep(QStringLiteral("MainWindow"));
    {
        CRecordingApp oApp;
        Kv::CMainWindow oWindow;
        oWindow.close();
        oWindow.close();
        EXPECT_TRUE(oWindow.isVisible());
        EXPECT_EQ(oApp.aCalls(),
                  (std::vector<std::string>{"CallbacksInternal.CloseApp()", "CallbacksInternal.CloseApp()"}));

        // The app answers with "Application.Exit": the close that follows is taken.
        oApp.OnCall("CloseApp", [&] { oWindow.ExecuteCommand(YCommand("application", "exit"), nullptr); });
        oWindow.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !oWindow.isVisible(); }, 5000));
        EXPECT_TRUE(oWindow.bExitRequested());
        EXPECT_EQ(oApp.aCalls().size(), 3u);
    }
    for (const int iAnswer : {-1, 1})
    {
        SCOPED_TRACE(iAnswer < 0 ? "no app bound" : "the app's handler failed");
        std::unique_ptr<CRecordingApp> poApp;
        if (iAnswer > 0)
            poApp = std::make_unique<CRecordingApp>(iAnswer);
        Kv::CMainWindow oWindow;
        oWindow.close();
        EXPECT_FALSE(oWindow.isVisible());
    }
}

namespace
{

// Qt delivers drops only from a drag it runs itself: the test hands the events over.
class CDropWindow : public Kv::CMainWindow
{
public:
    using Kv::CMainWindow::dragEnterEvent;
    using Kv::CMainWindow::dropEvent;
};

} // namespace

TEST(MainWindow, DroppedFilesGoToTheAppAsOneList)
{
    CSettingsKeeper oKeep(QStringLiteral("MainWindow"));
    CRecordingApp oApp;
    CDropWindow oWindow;
    const auto SendDrop = [&]
    {
        QMimeData oData;
        oData.setUrls({QUrl::fromLocalFile("/data/part one.stl"), QUrl::fromLocalFile("/data/b.kvz")});
        QDragEnterEvent oEnter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &oData, Qt::LeftButton,
                               Qt::NoModifier);
        oEnter.ignore();
        oWindow.dragEnterEvent(&oEnter);
        QDropEvent oEvent(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &oData, Qt::LeftButton, Qt::NoModifier);
        oEvent.ignore();
        oWindow.dropEvent(&oEvent);
        EXPECT_EQ(oEnter.isAccepted(), oEvent.isAccepted());
        return oEvent.isAccepted() && oEvent.dropAction() == Qt::CopyAction;
    };
    EXPECT_FALSE(SendDrop());
    EXPECT_TRUE(oApp.aCalls().empty());

    oWindow.SetAllowDragAndDrop(true);
    EXPECT_TRUE(SendDrop());
    EXPECT_EQ(oApp.aCalls(),
              std::vector<std::string>{"CallbacksInternal.LoadFiles(/data/part one.stl|/data/b.kvz)"});
}

namespace
{

// A window whose project idle time follows a script, one value per animation tick, and
// which counts the recipe starts instead of starting the recipe.
class CIdleScriptWindow : public Kv::CMainWindow
{
public:
    std::deque<float> m_afIdle;
    int m_nStarts = 0;
    std::vector<size_t> m_anStartTicks;
    size_t m_nTicks = 0;

protected:
    float fProjectIdleSeconds() override
    {
        ++m_nTicks;
        if (m_afIdle.empty())
            return 0.0f;
        const float f = m_afIdle.front();
        m_afIdle.pop_front();
        return f;
    }
    void StartRecipeIfNeverComputed() override
    {
        ++m_nStarts;
        m_anStartTicks.push_back(m_nTicks);
    }
};

} // namespace

TEST(MainWindow, RecipeStartsOncePerIdlePeriodAboveThreeSeconds)
{
    CSettingsKeeper oKeep(QStringLiteral("MainWindow"));
    CIdleScriptWindow oWindow;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&oWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return oWindow.bAppLoaded(); }, 5000));
    // Ticks run every 20 ms from the first load on; the script starts at the next tick.
    const size_t nFirst = oWindow.m_nTicks + 1;
    oWindow.m_afIdle = {1.0f, 3.0f, 3.01f, 4.0f, 50.0f, 3.0f, 0.0f, 3.5f, 3.6f};
    ASSERT_TRUE(QTest::qWaitFor([&] { return oWindow.m_afIdle.empty(); }, 5000));
    EXPECT_EQ(oWindow.m_nStarts, 2);
    const std::vector<size_t> anExpected{nFirst + 2, nFirst + 7};
    EXPECT_EQ(oWindow.m_anStartTicks, anExpected);
}
