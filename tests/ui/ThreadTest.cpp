// The tree belongs to the GUI thread: repaint requests and variable changes from other
// threads arrive there.

#include "UIHarness.h"
#include "WidgetCallbacks.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Widgets/ComboBox.h"
#include "Widgets/EditBox.h"
#include "Widgets/Slider.h"

#include <QSignalSpy>

using namespace UITest;

namespace
{

class RootThreads : public CRootTest
{
};

// Counts the frames the widget paints and the threads they ran on.
class CFrameCounter : public CBox
{
public:
    using CBox::CBox;
    void Paint(const TYElementRect& rect) override
    {
        m_aidFrames.push_back(std::this_thread::get_id());
        CBox::Paint(rect);
    }
    std::vector<std::thread::id> m_aidFrames;
};

} // namespace

// Several requests from a worker give one frame, painted on the GUI thread.
TEST_F(RootThreads, RepaintFromAnotherThreadGivesOneFrame)
{
    oMakeRoot(200, 200);
    auto poCounter = poAdd<CFrameCounter>(*m_pxRoot, {});
    QTest::qWait(50);
    QApplication::processEvents();
    poCounter->m_aidFrames.clear();
    std::thread oWorker(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                m_pxRoot->RequestRepaint();
        });
    oWorker.join();
    EXPECT_TRUE(poCounter->m_aidFrames.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !poCounter->m_aidFrames.empty(); }, 2000));
    QTest::qWait(100);
    ASSERT_EQ(poCounter->m_aidFrames.size(), 1u);
    EXPECT_EQ(poCounter->m_aidFrames[0], std::this_thread::get_id());
}

// A variable set on a worker reaches the bound element only on the GUI thread, after the
// worker is done.
TEST_F(RootThreads, VariableFromAnotherThreadArrivesOnTheGuiThread)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"variable", "uiWorkerValue"}}));
    std::shared_ptr<YVariable> poVariable = poBox->poVariable();
    ASSERT_TRUE(poVariable);
    std::thread oWorker([&] { poVariable->SetValue(QStringLiteral("from the worker"), true, 0); });
    oWorker.join();
    EXPECT_TRUE(poBox->m_aidChanged.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !poBox->m_aidChanged.empty(); }, 2000));
    ASSERT_EQ(poBox->m_aidChanged.size(), 1u);
    EXPECT_EQ(poBox->m_aidChanged[0], std::this_thread::get_id());

    // An element gone before its queued change arrives is not called.
    std::thread oLate([&] { poVariable->SetValue(QStringLiteral("late"), true, 0); });
    oLate.join();
    m_pxRoot->RemoveChild(poBox);
    poBox.reset();
    QApplication::processEvents();
}

// Variables set on a worker reach an edit box, a combo box and a slider only on the GUI
// thread, after the worker is done; the edit box's change callback runs there too.
TEST_F(RootThreads, WidgetVariablesFromAnotherThread)
{
    oMakeRoot(300, 200);
    auto poEdit = poAdd<YEditBox>(*m_pxRoot, oAttributes({{"text", "before"}, {"variable", "uiThreadEdit"}}));
    auto poCombo = poAdd<YComboBox>(*m_pxRoot, oAttributes({{"items", "Alpha,Beta,Gamma"},
                                                            {"values", "a,b,c"},
                                                            {"text", "Alpha"},
                                                            {"variable", "uiThreadCombo"}}));
    auto poSlider = poAdd<YSlider>(
        *m_pxRoot, oAttributes({{"max", "10"}, {"default", "2"}, {"variable", "uiThreadSlider"}}));
    poEdit->SetOnChangeCallback(&RecordCallbackRun);
    aCallbackThreads().clear();
    const std::shared_ptr<YVariable> poEditVariable = poEdit->poVariable(),
                                     poComboVariable = poCombo->poVariable(),
                                     poSliderVariable = poSlider->poVariable();
    ASSERT_TRUE(poEditVariable && poComboVariable && poSliderVariable);
    std::thread oWorker(
        [&]
        {
            poEditVariable->SetValue(QStringLiteral("from the worker"), true, 0);
            poComboVariable->SetValue(QStringLiteral("c"), true, 0);
            poSliderVariable->SetValue(7.25, true, 0);
        });
    oWorker.join();
    EXPECT_EQ(poEdit->strText(), QStringLiteral("before"));
    EXPECT_EQ(poCombo->strText(), QStringLiteral("Alpha"));
    EXPECT_DOUBLE_EQ(poSlider->dValue(), 2.0);
    EXPECT_TRUE(aCallbackThreads().empty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            return poEdit->strText() == QStringLiteral("from the worker") &&
                   poCombo->strText() == QStringLiteral("Gamma") && poSlider->dValue() == 7.25;
        },
        2000));
    EXPECT_EQ(aCallbackThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(poEditVariable->vecTempValues().at(0).strText, QStringLiteral("from the worker"));
}

namespace
{

class CMessageReceiver : public IYReceiver
{
public:
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        m_aMessages.emplace_back(int(eMessage), poSender);
    }
    std::vector<std::pair<int, YBroadcaster*>> m_aMessages;
};

} // namespace

// Once its GL context is ready the root tells its receivers (the main window loads the UI
// then); the context it got can draw with the fixed-function pipeline.
TEST(RootStart, BroadcastsWhenTheContextIsReady)
{
    CMessageReceiver oReceiver;
    std::shared_ptr<YRootElement> pxRoot;
    pxRoot = std::make_shared<YRootElement>(&pxRoot, nullptr, nullptr);
    EXPECT_EQ(YRootElement::m_poRoot, pxRoot.get());
    EXPECT_EQ(YRootElement::m_ppxShared, &pxRoot);
    pxRoot->AddReceiver(&oReceiver);
    pxRoot->resize(100, 100);
    pxRoot->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pxRoot.get()));
    pxRoot->grabFramebuffer();
    ASSERT_EQ(oReceiver.m_aMessages.size(), 1u);
    EXPECT_EQ(oReceiver.m_aMessages[0].first, 5);
    EXPECT_EQ(oReceiver.m_aMessages[0].second, static_cast<YBroadcaster*>(pxRoot.get()));
    std::printf("[ ui gl    ] %s\n", qPrintable(pxRoot->strGLDescription()));
    EXPECT_EQ(pxRoot->strGLDescription().indexOf(QStringLiteral("(core)")), -1);
    pxRoot->RemoveReceiver(&oReceiver);
    pxRoot.reset();
    EXPECT_EQ(YRootElement::m_poRoot, nullptr);
    EXPECT_EQ(YRootElement::m_ppxShared, nullptr);
}
