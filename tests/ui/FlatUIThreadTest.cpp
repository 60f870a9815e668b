// The user-interface families of the flat interface called as apps call them: from a thread of
// their own while the user clicks and drags the same widgets. Every body runs on the GUI
// thread, so the worker's calls and the user's input never touch a widget at the same time
// (the thread sanitizer build runs this case); callbacks run on the GUI thread from the input.

#include "FlatInterface/Button.h"
#include "FlatInterface/ComboBox.h"
#include "FlatInterface/EditBox.h"
#include "FlatInterface/ImageSet.h"
#include "FlatInterface/Label.h"
#include "FlatInterface/ProgressBar.h"
#include "FlatInterface/Slider.h"
#include "FlatInterface/Toggle.h"
#include "FlatInterface/UIElement.h"
#include "Runtime/Error.h"
#include "Utilities/Handle.h"
#include "WidgetFileTest.h"
#include "Widgets/Button.h"
#include "Widgets/Slider.h"

#include <QScreen>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" void UIElement__Dispose(void* pHandle);
extern "C" bool UIElement__bIsObject(void* pHandle);

using namespace UITest;

namespace
{

std::atomic<int> s_nClicks{0};
std::atomic<int> s_nToggles{0};
std::atomic<int> s_nSliderChanges{0};
std::atomic<int> s_nOffThread{0};
std::thread::id s_idGui;

void Record(std::atomic<int>& n)
{
    ++n;
    if (std::this_thread::get_id() != s_idGui)
        ++s_nOffThread;
}
void OnClick()
{
    Record(s_nClicks);
}
void OnToggle()
{
    Record(s_nToggles);
}
void OnSliderChange()
{
    Record(s_nSliderChanges);
}

// A text the export returned, freed as the app's runtime frees it.
std::string strTaken(char* sz)
{
    std::string str = sz ? sz : "";
    std::free(sz);
    return str;
}

class FlatUIThreads : public CWidgetFileTest
{
protected:
    FlatUIThreads() : CWidgetFileTest({}) {}
    void TearDown() override
    {
        for (void* p : m_apHandles)
            UIElement__Dispose(p);
        // Last shares go back to the GUI thread.
        QTest::qWait(20);
        CWidgetFileTest::TearDown();
    }
    void* pKeep(void* p)
    {
        m_apHandles.push_back(p);
        return p;
    }
    std::vector<void*> m_apHandles;
};

} // namespace

TEST_F(FlatUIThreads, ExportsFromAnotherThreadWhileTheUserClicksAndDrags)
{
    s_idGui = std::this_thread::get_id();
    YRootElement& oRoot = oMakeRoot(400, 300);
    // The widgets come through the exports themselves: an image set and one panel of widgets.
    pKeep(ImageSet_RegisterImageSet("<ImageSet name='FlatFace'><default file='ui/widgets/Face.png' "
                                    "fillMode='stretch'/><fill color='#286428'/></ImageSet>"));
    void* pRoot = pKeep(UIElement_GetRootElement());
    void* pPanel = pKeep(UIElement_AddChildren(
        pRoot, "<Panel name='Main' left='0' top='0' width='400' height='300'>"
               "<Button name='Go' left='10' top='10' width='100' height='30' background='FlatFace'/>"
               "<Toggle name='Switch' left='10' top='60' width='100' height='30' background='FlatFace' "
               "offBackground='FlatFace'/>"
               "<Slider name='Level' left='10' top='110' width='208' height='30' min='0' max='10' "
               "knobForeground='FlatFace'/>"
               "<EditBox name='Field' left='10' top='160' width='200' height='30' background='FlatFace'/>"
               "<ComboBox name='Choice' left='10' top='210' width='200' height='30' background='FlatFace'/>"
               "<ProgressBar name='Progress' left='250' top='10' width='100' height='20'/>"
               "<Label name='Status' left='250' top='60' text='idle'/></Panel>"));
    ASSERT_TRUE(UIElement__bIsObject(pPanel));
    void* pButton = pKeep(Button_Button("Main.Go"));
    void* pToggle = pKeep(Toggle_Toggle("Main.Switch"));
    void* pSlider = pKeep(Slider_Slider("Main.Level"));
    void* pEdit = pKeep(EditBox_EditBox("Main.Field"));
    void* pCombo = pKeep(ComboBox_ComboBox("Main.Choice"));
    void* pProgress = pKeep(ProgressBar_ProgressBar("Main.Progress"));
    void* pLabel = pKeep(Label_Label("Main.Status"));
    for (void* p : {pButton, pToggle, pSlider, pEdit, pCombo, pProgress, pLabel})
        ASSERT_TRUE(UIElement__bIsObject(p));
    Button_SetOnClickCallback(pButton, &OnClick);
    Toggle_SetOnToggleCallback(pToggle, &OnToggle);
    Slider_SetOnChangeCallback(pSlider, &OnSliderChange);
    oRoot.RequestLayout();
    QTest::qWait(50);
    auto* poButton = dynamic_cast<YButton*>(oRoot.poFindByPath(QStringLiteral("Main.Go")));
    ASSERT_NE(poButton, nullptr);

    // The app's thread: setters and getters of every family in a loop; what it read back
    // after its last writes.
    std::atomic<bool> bDone{false};
    std::string strLastText, strLastItem, strLastEdit;
    double dLastProgress = -1;
    std::thread oApp(
        [&]
        {
            for (int i = 0; i < 60; ++i)
            {
                const std::string str = std::to_string(i);
                Button_SetText(pButton, str.c_str());
                strLastText = strTaken(Button_strText(pButton));
                Toggle_SetOn(pToggle, i % 2 == 0);
                (void)Toggle_bIsOn(pToggle);
                Slider_SetRange(pSlider, 0, 10);
                (void)Slider_dValue(pSlider);
                ProgressBar_SetProgress(pProgress, (i % 11) / 10.0);
                dLastProgress = ProgressBar_dProgress(pProgress);
                ComboBox_SetItems(pCombo, ("a,," + str + ",").c_str());
                strLastItem = strTaken(ComboBox_strItemAt(pCombo, 1));
                EditBox_SetText(pEdit, str.c_str(), 1);
                strLastEdit = strTaken(EditBox_strText(pEdit));
                Label_SetText(pLabel, str.c_str());
                (void)UIElement_bVisible(pLabel);
                strTaken(UIElement_strPath(pSlider));
            }
            bDone = true;
        });
    // The user: clicks on the button and the toggle, drags of the slider's knob, until the
    // app is done.
    QWindow* poWindow = m_pxRoot->windowHandle();
    int nUserClicks = 0;
    while (!bDone)
    {
        QTest::mouseClick(poWindow, Qt::LeftButton, Qt::NoModifier, QPoint(60, 25));
        QTest::mouseClick(poWindow, Qt::LeftButton, Qt::NoModifier, QPoint(60, 75));
        ++nUserClicks;
        // The knob (8 x 8) at the bottom of the slider, its left edge at the value's offset.
        const int iKnob = dynamic_cast<YSlider&>(*oRoot.poFindByPath(QStringLiteral("Main.Level"))).iKnobPos();
        const QPoint oFrom(10 + 4 + iKnob, 110 + 26);
        QTest::mouseMove(poWindow, oFrom);
        QTest::mousePress(poWindow, Qt::LeftButton, Qt::NoModifier, oFrom);
        QTest::mouseMove(poWindow, oFrom + QPoint(nUserClicks % 2 ? 40 : -40, 0));
        QTest::mouseRelease(poWindow, Qt::LeftButton, Qt::NoModifier, oFrom + QPoint(nUserClicks % 2 ? 40 : -40, 0));
        QTest::qWait(2);
    }
    oApp.join();

    EXPECT_EQ(strLastText, "59");
    EXPECT_EQ(strLastItem, "59");
    EXPECT_EQ(strLastEdit, "59");
    EXPECT_DOUBLE_EQ(dLastProgress, (59 % 11) / 10.0);
    EXPECT_EQ(poButton->strButtonText(), QStringLiteral("59"));
    // Every click reached its callback, on the GUI thread only.
    EXPECT_EQ(s_nClicks.load(), nUserClicks);
    EXPECT_EQ(s_nToggles.load(), nUserClicks);
    EXPECT_GT(s_nSliderChanges.load(), 0);
    EXPECT_EQ(s_nOffThread.load(), 0);
}

// An app's thread enables a button that was drawn disabled: the window shows it enabled at the
// next frame, without anything else asking for one.
TEST_F(FlatUIThreads, EnabledFromTheAppsThreadIsDrawnAtTheNextFrame)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    auto poColors =
        std::make_shared<YColorSet>(QStringLiteral("EnableColors"), TYColor<float>(0, 0.75f, 0, 1));
    poColors->SetColor(eStateDisabled, TYColor<float>(0.4f, 0.4f, 0.4f, 1));
    oRoot.RegisterColorSet(poColors, QStringLiteral("EnableColors"));
    pKeep(ImageSet_RegisterImageSet("<ImageSet name='EnableFace'><default file='ui/widgets/Face.png' "
                                    "fillMode='stretch'/><fill color='EnableColors'/></ImageSet>"));
    void* pRoot = pKeep(UIElement_GetRootElement());
    pKeep(UIElement_AddChildren(pRoot, "<Button name='Go' left='20' top='20' width='100' height='40' "
                                       "background='EnableFace' enabled='false'/>"));
    void* pButton = pKeep(Button_Button("Go"));
    ASSERT_TRUE(UIElement__bIsObject(pButton));
    // What the window shows, read back from the display.
    const auto fnShown = [&](const char* szName)
    {
        const QImage oImage = oRoot.screen()->grabWindow(oRoot.winId()).toImage();
        TestSupport::strSaveArtifact(oImage, QStringLiteral("ui"), QString::fromLatin1(szName));
        return QColor(oImage.pixel(70, 40));
    };
    oRoot.RequestLayout();
    QTest::qWait(100);
    EXPECT_EQ(fnShown("enable-before").green(), 102);

    std::atomic<bool> bDone{false};
    std::thread oApp(
        [&]
        {
            UIElement_Enable(pButton, true);
            bDone = true;
        });
    while (!bDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    oApp.join();
    // One frame of the program's animation timer (20 ms), and a margin.
    QTest::qWait(60);
    const QColor clr = fnShown("enable-after");
    EXPECT_EQ(clr.red(), 0);
    EXPECT_EQ(clr.green(), 191);
}
