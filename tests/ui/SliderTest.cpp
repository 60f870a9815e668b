// Sliders from a UI XML file under real pointer events: drags snapping to allowed values, the
// knob where the value says, the info popup, the double-click reset; and the attribute and
// command rules of the slider.

#include "Widgets/Slider.h"
#include "WidgetCallbacks.h"
#include "WidgetFileTest.h"

#include <cmath>

using namespace UITest;

namespace
{

const QColor s_clrSliderKnob(255, 0, 0);
const QColor s_clrSliderPopup(0, 0, 255);

class Sliders : public TWidgetFileTest<YSlider>
{
protected:
    Sliders() : TWidgetFileTest("ui/widgets/Slider.xml", {"SliderSnap", "SliderFine", "SliderTable"}) {}
    // Left edge of the knob's colour in the row, -1 when it is nowhere in it.
    static int iKnobLeft(const QImage& o, int y)
    {
        for (int x = 0; x < o.width(); ++x)
            if (TestSupport::nCountPixels(o, QRect(x, y, 1, 1), s_clrSliderKnob) == 1)
                return x;
        return -1;
    }
    void Drag(const QPoint& oFrom, int iDx)
    {
        QTest::mouseMove(poWindow(), oFrom);
        QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, oFrom);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(poWindow(), oFrom + QPoint(iDx * i / 4, 0));
        QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, oFrom + QPoint(iDx, 0));
    }
};

} // namespace

// The track is 200 pixels for 0 .. 10 (20 pixels a unit) with allowed values 0, 5 and 10:
// drags from the knob to 7.4, 7.5 and 7.6 give the nearest allowed value, the earlier one on
// the tie; the variable gets it at the release, the scripts run start, change, end; the knob
// is drawn at the value's pixel.
TEST_F(Sliders, DragsSnapToAllowedValues)
{
    YRootElement& oRoot = oLoadFile();
    YSlider& o = oNamed(oRoot, "Snap");
    oFrame(QStringLiteral("slider-start"));
    EXPECT_EQ(o.iKnobPos(), 0);
    const struct
    {
        int iDx;
        double dExpected;
    } aCases[] = {{148, 5.0}, {150, 5.0}, {152, 10.0}};
    for (const auto& c : aCases)
    {
        RunWidgetCommand(o, "SetValue", {QStringLiteral("0")});
        oFrame(QStringLiteral("slider-reset"));
        m_oExecutor.m_astrCommands.clear();
        // The knob (8 x 8) sits at the bottom of the 30 pixels high slider at y 20.
        Drag(QPoint(24, 46), c.iDx);
        SCOPED_TRACE(c.iDx);
        EXPECT_DOUBLE_EQ(o.dValue(), c.dExpected);
        EXPECT_DOUBLE_EQ(dGlobal("SliderSnap"), c.dExpected);
        // Start, a change at every knob pixel the value moved to, end.
        ASSERT_GE(m_oExecutor.m_astrCommands.size(), 3u);
        EXPECT_EQ(m_oExecutor.m_astrCommands.front(), QStringLiteral("Application.Start"));
        EXPECT_EQ(m_oExecutor.m_astrCommands[1], QStringLiteral("Application.Change"));
        EXPECT_EQ(m_oExecutor.m_astrCommands.back(), QStringLiteral("Application.End"));
        const QImage oImage = oFrame(QStringLiteral("slider-snap-%1").arg(c.iDx));
        EXPECT_EQ(iKnobLeft(oImage, 46), 20 + int(c.dExpected * 20));
    }
    // A drag past the end stops at the maximum; a press beside the knob makes it jump there.
    RunWidgetCommand(o, "SetValue", {QStringLiteral("0")});
    oFrame(QStringLiteral("slider-reset"));
    Drag(QPoint(24, 46), 366);
    EXPECT_DOUBLE_EQ(o.dValue(), 10.0);
    RunWidgetCommand(o, "SetValue", {QStringLiteral("0")});
    oFrame(QStringLiteral("slider-reset"));
    QTest::mouseMove(poWindow(), QPoint(124, 46));
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(124, 46));
    EXPECT_DOUBLE_EQ(o.dValue(), 5.0);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(124, 46));
    EXPECT_DOUBLE_EQ(o.dValue(), 5.0);
    const QImage oJump = oFrame(QStringLiteral("slider-jump"));
    EXPECT_EQ(iKnobLeft(oJump, 46), 120);
    // The track is full left of the knob's centre and empty right of it.
    EXPECT_EQ(TestSupport::nCountPixels(oJump, QRect(20, 42, 104, 8), QColor(255, 255, 0)), 100 * 8);
    EXPECT_EQ(TestSupport::nCountPixels(oJump, QRect(124, 42, 104, 8), QColor(128, 128, 128)), 100 * 8);
}

// Without allowed values the value follows every pixel at the resolution (one decimal); the
// title's info icon opens the popup over the tree and the next press closes it without
// changing the value; a double click returns to the default and the knob goes with it.
TEST_F(Sliders, InfoPopupAndDoubleClickReset)
{
    YRootElement& oRoot = oLoadFile();
    YSlider& o = oNamed(oRoot, "Fine");
    oFrame(QStringLiteral("slider-fine"));
    EXPECT_DOUBLE_EQ(o.dValue(), 3.0);
    const int yKnob = 80 + 40 - 4;
    EXPECT_EQ(iKnobLeft(oFrame(QStringLiteral("slider-fine")), yKnob), 20 + 60);
    Drag(QPoint(84, yKnob), 31);
    EXPECT_DOUBLE_EQ(o.dValue(), 4.6);
    EXPECT_DOUBLE_EQ(dGlobal("SliderFine"), 4.6);
    EXPECT_EQ(o.strValueText(), QStringLiteral("4.6 dB"));

    const TYElementRect r = o.oInfoIconRect();
    ASSERT_TRUE(bYRectValid(r));
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("slider-info-closed")), s_clrSliderPopup), 0);
    const QPoint oIcon(20 + (r.vecMin.x + r.vecMax.x) / 2, 80 + (r.vecMin.y + r.vecMax.y) / 2);
    QTest::mouseMove(poWindow(), oIcon);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, oIcon);
    EXPECT_TRUE(o.bInfoOpen());
    EXPECT_GT(TestSupport::nCountPixels(oFrame(QStringLiteral("slider-info-open")), s_clrSliderPopup), 1000);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(150, yKnob));
    EXPECT_FALSE(o.bInfoOpen());
    EXPECT_DOUBLE_EQ(o.dValue(), 4.6);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("slider-info-closed-again")), s_clrSliderPopup),
              0);

    m_oExecutor.m_astrCommands.clear();
    const QPoint oKnob(20 + o.iKnobPos() + 4, yKnob);
    QTest::mouseMove(poWindow(), oKnob);
    QTest::mouseDClick(poWindow(), Qt::LeftButton, Qt::NoModifier, oKnob);
    EXPECT_DOUBLE_EQ(o.dValue(), 3.0);
    EXPECT_DOUBLE_EQ(dGlobal("SliderFine"), 3.0);
    EXPECT_EQ(o.iKnobPos(), 60);
    EXPECT_EQ(iKnobLeft(oFrame(QStringLiteral("slider-reset-knob")), yKnob), 80);
    // A drag whose snapped value leaves the knob on its pixel still takes the value: 3.04 sits
    // at pixel 60, one pixel back snaps 2.95 to 3.0, which is pixel 60 as well.
    RunWidgetCommand(o, "SetValue", {QStringLiteral("3.04")});
    oFrame(QStringLiteral("slider-off-grid"));
    EXPECT_EQ(o.iKnobPos(), 60);
    Drag(QPoint(84, yKnob), -1);
    EXPECT_DOUBLE_EQ(o.dValue(), 3.0);
    EXPECT_DOUBLE_EQ(dGlobal("SliderFine"), 3.0);
    // At the default a double click raises nothing.
    m_oExecutor.m_astrCommands.clear();
    QTest::mouseDClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(84, yKnob));
    EXPECT_DOUBLE_EQ(o.dValue(), 3.0);
}

// Attribute parsing and class commands, each row a slider of its own.
TEST_F(Sliders, AttributesAndCommands)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    auto fnSlider = [&oRoot](std::initializer_list<std::pair<const char*, const char*>> aAttributes)
    {
        auto po = poAdd<YSlider>(oRoot, oAttributes(aAttributes));
        po->ParseClassAttributes(oAttributes(aAttributes));
        return po;
    };
    // Reversed bounds: the default is limited to the larger bound's side.
    auto po = fnSlider({{"min", "10"}, {"max", "0"}, {"default", "20"}});
    EXPECT_DOUBLE_EQ(po->dValue(), 10.0);
    EXPECT_DOUBLE_EQ(po->dDefault(), 10.0);

    // Numbers keep their written order until "SetValues" sorts them and takes the range.
    po = fnSlider({{"values", "9,,5,1"}, {"value", "0.7"}});
    EXPECT_EQ(po->adAllowed(), (std::vector<double>{9, 5, 1}));
    RunWidgetCommand(*po, "SetValues", {QStringLiteral("9,5,1")});
    EXPECT_EQ(po->adAllowed(), (std::vector<double>{1, 5, 9}));
    EXPECT_DOUBLE_EQ(po->dMin(), 1.0);
    EXPECT_DOUBLE_EQ(po->dMax(), 9.0);
    EXPECT_DOUBLE_EQ(po->dValue(), 1.0);

    // One part that is no number makes all parts texts, picked by floor(value + 0.5).
    po = fnSlider({{"values", "low,2,high"}, {"max", "5"}, {"value", "2"}});
    EXPECT_TRUE(po->adAllowed().empty());
    EXPECT_EQ(po->strValueText(), QStringLiteral("high"));
    RunWidgetCommand(*po, "SetValue", {QStringLiteral("2.4")});
    EXPECT_EQ(po->strValueText(), QStringLiteral("high"));
    RunWidgetCommand(*po, "SetValue", {QStringLiteral("3")});
    EXPECT_EQ(po->strValueText(), QStringLiteral("3.00"));

    // Precision 0: whole numbers, halves away from zero, no "-0".
    po = fnSlider({{"min", "-1"}, {"value", "-0.2"}, {"precision", "0"}, {"unit", "%"}});
    EXPECT_DOUBLE_EQ(po->SnapValue(2.5), 3.0);
    EXPECT_DOUBLE_EQ(po->SnapValue(-2.5), -3.0);
    EXPECT_EQ(po->strValueText(), QStringLiteral("0%"));
    po = fnSlider({{"precision", "-3"}, {"showValue", "TRUE"}});
    EXPECT_EQ(po->iPrecision(), 0);
    EXPECT_TRUE(po->bShowValue());
    EXPECT_FALSE(fnSlider({{"showValue", "yes"}})->bShowValue());

    // "SetValue" limits but does not snap; wrong argument lists change nothing.
    po = fnSlider({{"max", "10"}, {"values", "0,5,10"}});
    for (const QStringList& astr :
         {QStringList{QStringLiteral("x")}, QStringList{QStringLiteral("1"), QStringLiteral("2")}})
    {
        RunWidgetCommand(*po, "SetValue", astr);
        EXPECT_DOUBLE_EQ(po->dValue(), 0.0);
    }
    RunWidgetCommand(*po, "SetValue", {QStringLiteral("12")});
    EXPECT_DOUBLE_EQ(po->dValue(), 10.0);
    RunWidgetCommand(*po, "setvalue", {QStringLiteral("7")});
    EXPECT_DOUBLE_EQ(po->dValue(), 7.0);
    RunWidgetCommand(*po, "SetDefault", {QStringLiteral("-4")});
    EXPECT_DOUBLE_EQ(po->dDefault(), 0.0);
    RunWidgetCommand(*po, "SetRange", {QStringLiteral("a"), QStringLiteral("4")});
    EXPECT_DOUBLE_EQ(po->dMin(), 0.0);
    EXPECT_DOUBLE_EQ(po->dMax(), 4.0);
    EXPECT_DOUBLE_EQ(po->dValue(), 7.0);
    RunWidgetCommand(*po, "SetText", {QStringLiteral("Level")});
    EXPECT_EQ(po->strTitle(), QStringLiteral("Level"));

    // A bound slider writes its value at once and records the default as the initial value;
    // a value from the variable is taken as it is, beyond the range too.
    po = fnSlider({{"max", "10"}, {"default", "4"}, {"variable", "SliderTable"}});
    auto poVariable = YEnvironment::oGlobal().poVariable(QStringLiteral("SliderTable"), true);
    EXPECT_DOUBLE_EQ(poVariable->oValue(0).dNumber, 4.0);
    EXPECT_DOUBLE_EQ(poVariable->vecInitialValues().at(0).dNumber, 4.0);
    poVariable->SetValue(50.0, true, 0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(po->dValue(), 50.0);
    poVariable->SetValue(QStringLiteral("abc"), true, 0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(po->dValue(), 50.0);

    // An empty range keeps the knob at the start and a press there changes nothing.
    po = fnSlider({{"min", "5"}, {"max", "5"}, {"default", "5"}});
    EXPECT_EQ(po->iPositionOf(7.0), 0);
    po->bOnPointerEvent(ePointerLeftPress, TYElementPoint(30, 5), 0, Qt::NoModifier);
    po->bOnPointerEvent(ePointerMove, TYElementPoint(60, 5), 0, Qt::NoModifier);
    po->bOnPointerEvent(ePointerLeftRelease, TYElementPoint(60, 5), 0, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(po->dValue(), 5.0);
}

// Each event's callback slot stands in for its script, on the GUI thread: "SetValue" (change),
// a drag from the knob (start, changes, end) and a double click back to the default (change,
// end).
TEST_F(Sliders, CallbackSlotsReplaceScripts)
{
    YRootElement& oRoot = oLoadFile();
    YSlider& o = oNamed(oRoot, "Snap");
    auto fnUse = [&]
    {
        RunWidgetCommand(o, "SetValue", {QStringLiteral("2")});
        oFrame(QStringLiteral("slider-callbacks"));
        Drag(QPoint(20 + 40 + 4, 46), 60);
        EXPECT_DOUBLE_EQ(dGlobal("SliderSnap"), 5.0);
        oFrame(QStringLiteral("slider-callbacks"));
        QTest::mouseMove(poWindow(), QPoint(20 + 100 + 4, 46));
        QTest::mouseDClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20 + 100 + 4, 46));
        EXPECT_DOUBLE_EQ(dGlobal("SliderSnap"), 0.0);
    };
    const struct
    {
        void (YSlider::*pfnSet)(FYWidgetCallback);
        const char* szScript;
    } aSlots[] = {
        {&YSlider::SetOnStartChangingCallback, "Application.Start"},
        {&YSlider::SetOnChangeCallback, "Application.Change"},
        {&YSlider::SetOnEndChangingCallback, "Application.End"},
    };
    for (const auto& c : aSlots)
        ExpectCallbackInPlaceOfScript([&](FYWidgetCallback pfn) { (o.*c.pfnSet)(pfn); }, fnUse,
                                      m_oExecutor.m_astrCommands, QString::fromLatin1(c.szScript));
}
