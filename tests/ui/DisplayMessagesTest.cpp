// What reaches the project display from the project and from its variables, on whichever
// thread they arrive: the callbacks of a recipe run in order, the display variables, the
// loaded objects, the active project's change; and the display painting while two threads set
// variables and run recipes.

#include "DisplayAppHarness.h"

#include "Framework/RecipeStep.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "VolumeTexture/3DTexture.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace DisplayAppTest;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

std::shared_ptr<YVariable> poVariable(const char* szName)
{
    return YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true);
}

// The threads that logged "Clearing 3D texture(s)".
std::mutex s_oClearMutex;
std::vector<std::thread::id> s_aClearThreads;
void RecordClear(const char* szLine)
{
    if (std::strstr(szLine, "Clearing 3D texture"))
    {
        std::lock_guard oGuard(s_oClearMutex);
        s_aClearThreads.push_back(std::this_thread::get_id());
    }
}

class DisplayMessages : public CDisplayAppTest
{
};

} // namespace

TEST_F(DisplayMessages, RecipeRunCallbacksInOrder)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    Show({poBox({0, 0, 0}, {1, 1, 1}), poBox({2, 0, 0}, {3, 1, 1})});
    poVariable("Project.LoadedObjectCount")->SetValue(QStringLiteral("-1"), false);
    QString strCountAtEnd;
    {
        std::lock_guard oGuard(oAppCalls().oMutex);
        oAppCalls().fnDuring = [&](const QString& strMethod)
        {
            if (strMethod == QLatin1String("EndBackgroundTask"))
                strCountAtEnd = poVariable("Project.LoadedObjectCount")->strValue();
        };
    }
    ClearCalls();
    CProject::oGlobal().StartRecipeThread();
    SettleRecipe();
    // The end is handled on the GUI thread: the count is published before the app hears of it.
    EXPECT_EQ(astrCalls(), (QStringList{"HidePrintingInformation()", "BeginBackgroundTask(Processing...)",
                                        "HidePrintingInformation()", "EndBackgroundTask()"}));
    EXPECT_EQ(strCountAtEnd, QStringLiteral("2"));
    // Every callback ran on the app's own thread.
    std::lock_guard oGuard(oAppCalls().oMutex);
    for (const std::thread::id& id : oAppCalls().aThreads)
        EXPECT_NE(id, std::this_thread::get_id());
    (void)o;
}

TEST_F(DisplayMessages, DisplayVariables)
{
    CProjectDisplay& o = oDisplay(80, 60, QStringLiteral(R"(drawGrid="false")"));
    ASSERT_TRUE(o.m_pxLitBuffer) << "the deferred pipeline made its buffers";
    struct SCase
    {
        const char* szName;
        const char* szValue;
        std::function<bool(const CProjectDisplay&)> fnCheck;
        bool bInvalidates;
    };
    const SCase aCases[] = {
        {"ProjectDisplay.SplittingPlaneDirection", "Y-",
         [](auto& d) { return d.m_eSplittingPlaneDirection == 4; }, true},
        {"projectdisplay.splittingplanedirection", "X+",
         [](auto& d) { return d.m_eSplittingPlaneDirection == 0; }, true},
        {"ProjectDisplay.SplittingPlaneDirection", "sideways",
         [](auto& d) { return d.m_eSplittingPlaneDirection == 2; }, true},
        {"ProjectDisplay.SplittingPlanePosition", "0.75",
         [](auto& d) { return d.m_fSplittingPlanePosition == 0.75f; }, true},
        {"ProjectDisplay.EnableSplittingPlane", "TRUE", [](auto& d) { return d.m_bSplittingPlaneEnabled; },
         true},
        {"ProjectDisplay.EnableSplittingPlane", "no", [](auto& d) { return !d.m_bSplittingPlaneEnabled; },
         true},
        // Only the flag: the tick fades the plane in.
        {"ProjectDisplay.ShowSplittingPlane", "true", [](auto& d) { return d.m_bShowSplittingPlane; }, false},
        // A rendering switch: the lit frame is stale, the scene is not.
        {"PROJECTDISPLAY.FXAA", "false",
         [](auto& d) { return !d.m_pxLitBuffer->m_bValid && d.m_pxGBuffer->m_bValid; }, false},
    };
    for (const SCase& c : aCases)
    {
        m_pxRoot->grabFramebuffer();
        ASSERT_FALSE(o.m_bRepaintRequested);
        ASSERT_TRUE(o.m_pxGBuffer && o.m_pxGBuffer->m_bValid);
        poVariable(c.szName)->SetValue(QString::fromLatin1(c.szValue), true);
        EXPECT_TRUE(c.fnCheck(o)) << c.szName << "=" << c.szValue;
        EXPECT_EQ(!o.m_pxGBuffer->m_bValid, c.bInvalidates) << c.szName << "=" << c.szValue;
    }

    // From another thread the change waits for the GUI thread.
    std::thread(
        [] { poVariable("ProjectDisplay.SplittingPlaneDirection")->SetValue(QStringLiteral("Z-"), true); })
        .join();
    EXPECT_EQ(o.m_eSplittingPlaneDirection, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(o.m_eSplittingPlaneDirection, 5);
}

TEST_F(DisplayMessages, LoadedObjectsAndTheFocusObject)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    CProject& oProject = CProject::oGlobal();
    const auto po0 = poBox({-30, 0, 0}, {-20, 10, 10});
    const auto po1 = poBox({20, 20, 4}, {30, 30, 14});
    const auto po2 = poBox({0, 0, 20}, {10, 10, 40});
    Show({po0, po1, po2});
    const float d = std::sqrt(2.0f * 3 * 100 * 100);

    // The focus on the second object: counted up to it, the camera aimed at it.
    o.m_pxFocusInstance = po1;
    o.UpdateLoadedObjects();
    EXPECT_EQ(poVariable("Project.LoadedObjectCount")->strValue(), QStringLiteral("2"));
    EXPECT_EQ(oProject.oCamera().m_oGoal.target, po1->oPostBiasedBBox().vecCenter());
    EXPECT_FLOAT_EQ(oProject.oCamera().m_oGoal.distance, d);
    EXPECT_EQ(o.m_pxPreviousFocusInstance, po1);

    // Gone from the list: all counted, the focus cleared, the target on the axis at the
    // height of the objects' middle.
    Show({po0, po2});
    o.UpdateLoadedObjects();
    EXPECT_EQ(poVariable("Project.LoadedObjectCount")->strValue(), QStringLiteral("2"));
    EXPECT_FALSE(o.m_pxFocusInstance);
    EXPECT_EQ(oProject.oCamera().m_oGoal.target, TY3Vector<float>(0, 0, 20));
    EXPECT_FLOAT_EQ(oProject.oCamera().m_fFarOffset, d);

    // Nothing at all: half the print volume's height.
    Show({});
    o.UpdateLoadedObjects();
    EXPECT_EQ(poVariable("Project.LoadedObjectCount")->strValue(), QStringLiteral("0"));
    EXPECT_EQ(oProject.oCamera().m_oGoal.target, TY3Vector<float>(0, 0, 50));
}

TEST_F(DisplayMessages, ActiveProjectChangeFreesTexturesOnTheGUIThread)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    // No paint meanwhile: a hidden window does not paint, so only the change frees them.
    m_pxRoot->hide();
    const auto AddTextures = [&]
    {
        for (int i = 0; i < 2; ++i)
        {
            o.m_aVolumeTextures.push_back(std::make_unique<Kv::C3DTexture>());
            o.m_aVolumeTextures.back()->m_iLogLevel = 5;
        }
        o.m_nVolumeCount = 2;
    };
    AddTextures();
    {
        std::lock_guard oGuard(s_oClearMutex);
        s_aClearThreads.clear();
    }
    YLogFile::poGlobal()->SetCallback(&RecordClear);
    o.ProjectChanged(false);
    EXPECT_EQ(o.m_nVolumeCount, 2u);
    std::thread([&] { o.ProjectChanged(true); }).join();
    {
        std::lock_guard oGuard(s_oClearMutex);
        EXPECT_TRUE(s_aClearThreads.empty()) << "freed on the calling thread";
    }
    EXPECT_EQ(o.m_nVolumeCount, 2u);
    QCoreApplication::processEvents();
    YLogFile::poGlobal()->SetCallback(nullptr);
    EXPECT_EQ(o.m_nVolumeCount, 0u);
    EXPECT_TRUE(o.m_aVolumeTextures.empty());
    {
        std::lock_guard oGuard(s_oClearMutex);
        // Each texture is cleared, then destroyed (which clears again).
        EXPECT_GE(s_aClearThreads.size(), 2u);
        for (const std::thread::id& id : s_aClearThreads)
            EXPECT_EQ(id, std::this_thread::get_id());
    }
    SettleRecipe();
    const QStringList astr = astrCalls();
    EXPECT_EQ(astr.count(QStringLiteral("ProjectContentsChanged()")), 1);
    EXPECT_EQ(astr.count(QStringLiteral("ActiveProjectChanged()")), 1);
    EXPECT_LT(astr.indexOf(QStringLiteral("ProjectContentsChanged()")),
              astr.indexOf(QStringLiteral("ActiveProjectChanged()")));
}

// While the display writes its own selection variables on the GUI thread, another thread
// reports the end of a recipe run: the end still reaches the app.
TEST_F(DisplayMessages, OwnVariableWritesMuteNoMessageFromAnotherThread)
{
    CProjectDisplay& o = oDisplay(64, 48, QString());
    Show({poBox({0, 0, 0}, {10, 10, 10})});
    SettleRecipe();
    ClearCalls();
    struct CListener : IYReceiver
    {
        ~CListener() override { DisconnectAll(); }
        void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
        {
            if (eMessage != YBroadcaster::eValueChanged || bReported)
                return;
            bReported = true;
            std::thread([] { CProject::oGlobal().Broadcast(CProject::eRecipeThreadFinished); }).join();
        }
        bool bReported = false;
    } oListener;
    const std::shared_ptr<YVariable> pxName = poVariable("Selection.Name");
    pxName->SetValue(QString(), false);
    pxName->AddReceiver(&oListener);
    o.UpdateSelectionSummary();
    pxName->RemoveReceiver(&oListener);
    ASSERT_TRUE(oListener.bReported) << "the display wrote its selection name";
    SettleRecipe();
    EXPECT_EQ(astrCalls().count(QStringLiteral("EndBackgroundTask()")), 1);
}

// Run under ThreadSanitizer: the display paints while one thread sets display and selection
// variables and another adds previews, runs recipes and switches the project.
TEST_F(DisplayMessages, ThreadsSetVariablesAndRunRecipesWhileTheDisplayPaints)
{
    CProjectDisplay& o = oDisplay(96, 72, QString());
    Show({poBox({0, 0, 0}, {10, 10, 10})});
    // A recipe run started by the set-up ends on the GUI thread later: let it end before
    // counting, so that every counted end has its counted start.
    SettleRecipe();
    ClearCalls();
    std::atomic<int> nRunning{2};
    std::thread oVariables(
        [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                poVariable("Selection.Position.X")->SetValue(double(i), true);
                poVariable("Selection.Rotation.Z")->SetValue(double(10 * i), true);
                poVariable("Selection.Scale")->SetTempValue(1.0 + 0.01 * i, true);
                poVariable("ProjectDisplay.SplittingPlanePosition")->SetValue(0.01 * i, true);
                poVariable("ProjectDisplay.SplittingPlaneDirection")
                    ->SetValue(i % 2 ? QStringLiteral("X+") : QStringLiteral("Z-"), true);
                poVariable("ProjectDisplay.SSAO")
                    ->SetValue(i % 2 ? QStringLiteral("true") : QStringLiteral("false"), true);
            }
            --nRunning;
        });
    std::thread oRecipes(
        [&]
        {
            CProject& oProject = CProject::oGlobal();
            for (int i = 0; i < 6; ++i)
            {
                oProject.AddPreviewGeometry(poBox({float(i), 0, 0}, {float(i) + 1, 1, 1}));
                oProject.RestartRecipeThread();
                oProject.WaitForRecipeThread();
                if (i % 3 == 2)
                    o.ProjectChanged(true);
            }
            --nRunning;
        });
    while (nRunning > 0)
    {
        o.Invalidate();
        m_pxRoot->grabFramebuffer();
        QCoreApplication::processEvents();
    }
    oVariables.join();
    oRecipes.join();
    SettleRecipe();
    // The last run's end reaches the GUI thread after the wait for the thread returned: the
    // count is taken once every start has had the time to meet its end.
    (void)QTest::qWaitFor(
        [&]
        {
            const QStringList a = astrCalls();
            return a.count(QStringLiteral("BeginBackgroundTask(Processing...)")) ==
                   a.count(QStringLiteral("EndBackgroundTask()"));
        },
        10000);
    m_pxRoot->grabFramebuffer();
    const QStringList astr = astrCalls();
    EXPECT_EQ(astr.count(QStringLiteral("BeginBackgroundTask(Processing...)")),
              astr.count(QStringLiteral("EndBackgroundTask()")));
    EXPECT_GE(astr.count(QStringLiteral("EndBackgroundTask()")), 6);
    EXPECT_EQ(o.m_eSplittingPlaneDirection, 0);
    std::lock_guard oGuard(oAppCalls().oMutex);
    for (const std::thread::id& id : oAppCalls().aThreads)
        EXPECT_NE(id, std::this_thread::get_id());
}
