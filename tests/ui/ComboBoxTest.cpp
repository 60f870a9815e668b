// Combo boxes from a UI XML file under real pointer, wheel and key events: the dropdown above
// the elements below it, choosing a row with its value or index, scrolling a long list, the
// keys, and the attribute, command and variable rules.

#include "Widgets/ComboBox.h"
#include "WidgetCallbacks.h"
#include "WidgetFileTest.h"
#include "Widgets/ScrollBar.h"

using namespace UITest;

namespace
{

const QColor s_clrComboDrop(0x20, 0x40, 0xff);
const QColor s_clrComboUnder(0xc0, 0, 0);

class ComboBoxes : public TWidgetFileTest<YComboBox>
{
protected:
    ComboBoxes() : TWidgetFileTest("ui/widgets/ComboBox.xml", {"ComboPick", "ComboLong", "ComboTable"}) {}
    YRootElement& oLoadCombos()
    {
        YRootElement& oRoot = oLoadFile();
        oFrame(QStringLiteral("combobox-start"));
        return oRoot;
    }
    void ClickAt(const QPoint& o)
    {
        QTest::mouseMove(poWindow(), o);
        QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, o);
    }
    void Key(Qt::Key eKey) { QTest::keyClick(m_pxRoot.get(), eKey); }
};

} // namespace

// A click opens the dropdown over the panel below (three rows of 24 plus margins of 4); a
// click on the third row shows it and writes its value; a press outside closes without a choice.
TEST_F(ComboBoxes, ClickOpensAndChooses)
{
    YRootElement& oRoot = oLoadCombos();
    YComboBox& o = oNamed(oRoot, "Pick");
    ClickAt(QPoint(60, 35));
    EXPECT_TRUE(o.bOpen());
    const QImage oOpen = oFrame(QStringLiteral("combobox-open"));
    // Dropdown from y 52 to 52 + 4 + 72 + 4 = 132, over the red panel from y 60.
    EXPECT_GT(TestSupport::nCountPixels(oOpen, QRect(20, 60, 160, 72), s_clrComboDrop), 160 * 60);
    EXPECT_EQ(TestSupport::nCountPixels(oOpen, QRect(20, 60, 160, 72), s_clrComboUnder), 0);
    EXPECT_GT(TestSupport::nCountPixels(oOpen, QRect(20, 140, 160, 30), s_clrComboUnder), 160 * 29);
    // Row 3 spans y 56 + 48 .. 56 + 72.
    ClickAt(QPoint(60, 52 + 4 + 48 + 12));
    EXPECT_FALSE(o.bOpen());
    EXPECT_EQ(o.strText(), QStringLiteral("Gamma"));
    EXPECT_EQ(strGlobal("ComboPick"), QStringLiteral("c"));
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{"Application.Changed"}));
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("combobox-closed")), s_clrComboDrop), 0);

    ClickAt(QPoint(60, 35));
    ClickAt(QPoint(300, 250));
    EXPECT_FALSE(o.bOpen());
    EXPECT_EQ(o.strText(), QStringLiteral("Gamma"));
}

// Ten rows of 20 show three and a half; the wheel moves them and the floating bar; a values
// list shorter than the items was dropped, so a choice writes the index.
TEST_F(ComboBoxes, LongListScrolls)
{
    YRootElement& oRoot = oLoadCombos();
    YComboBox& o = oNamed(oRoot, "Long");
    EXPECT_TRUE(o.astrValues().isEmpty());
    ASSERT_NE(o.poScrollBar(), nullptr);
    ClickAt(QPoint(260, 35));
    oFrame(QStringLiteral("combobox-long-open"));
    EXPECT_GT(o.poScrollBar()->fOpacity(), 0.5f);
    EXPECT_EQ(o.poScrollBar()->m_nTotal, 200);
    EXPECT_EQ(o.poScrollBar()->m_nPage, 70);
    QTest::mouseMove(poWindow(), QPoint(260, 60));
    QWheelEvent oWheel(QPointF(260, 60), QPointF(260, 60), QPoint(), QPoint(0, -40), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_pxRoot.get(), &oWheel);
    EXPECT_EQ(o.iScrollOffset(), -40);
    EXPECT_EQ(o.poScrollBar()->m_nPosition, 40);
    oFrame(QStringLiteral("combobox-long-scrolled"));
    // 50 + 10 + 40 is row 5's middle.
    ClickAt(QPoint(260, 50 + 10 + 40));
    EXPECT_EQ(o.strText(), QStringLiteral("I4"));
    EXPECT_EQ(strGlobal("ComboLong"), QStringLiteral("4"));
    EXPECT_LT(o.poScrollBar()->fOpacity(), 0.001f);
}

// Up and Down move the highlight (from none to the first, not past the ends), Return chooses,
// keypad Enter does nothing, Escape closes without a choice.
TEST_F(ComboBoxes, Keys)
{
    YRootElement& oRoot = oLoadCombos();
    YComboBox& o = oNamed(oRoot, "Pick");
    ClickAt(QPoint(60, 35));
    oFrame(QStringLiteral("combobox-keys"));
    const struct
    {
        Qt::Key eKey;
        int iHighlighted;
    } aCases[] = {{Qt::Key_Up, 0},   {Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
                  {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Enter, 1}};
    for (const auto& c : aCases)
    {
        Key(c.eKey);
        EXPECT_EQ(o.iHighlighted(), c.iHighlighted);
        EXPECT_TRUE(o.bOpen());
    }
    Key(Qt::Key_Return);
    EXPECT_FALSE(o.bOpen());
    EXPECT_EQ(o.strText(), QStringLiteral("Beta"));
    EXPECT_EQ(strGlobal("ComboPick"), QStringLiteral("b"));
    ClickAt(QPoint(60, 35));
    Key(Qt::Key_Down);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(o.bOpen());
    EXPECT_EQ(o.strText(), QStringLiteral("Beta"));
}

// Items and values from the attributes, the commands, and the text from the variable.
TEST_F(ComboBoxes, AttributesCommandsVariable)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    auto po = poAdd<YComboBox>(oRoot, oAttributes({{"values", "p,q"}}));
    EXPECT_EQ(po->astrItems(), (QStringList{"p", "q"}));
    po = poAdd<YComboBox>(oRoot,
                          oAttributes({{"items", "A,,B"}, {"values", "1,2,3"}, {"variable", "ComboTable"}}));
    EXPECT_EQ(po->astrItems(), (QStringList{"A", "", "B"}));
    const struct
    {
        const char* szVariable;
        const char* szText;
    } aCases[] = {{"3", "B"}, {"2", ""}, {"0", "A"}, {"7", "7"}, {"other", "other"}};
    auto poVariable = YEnvironment::oGlobal().poVariable(QStringLiteral("ComboTable"), true);
    for (const auto& c : aCases)
    {
        poVariable->SetValue(QString::fromLatin1(c.szVariable), true, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(po->strText(), QString::fromLatin1(c.szText)) << c.szVariable;
    }
    RunWidgetCommand(*po, "SetItems", {QStringLiteral("A,,B"), QStringLiteral("C")});
    EXPECT_EQ(po->astrItems(), (QStringList{"A", "B", "C"}));
    RunWidgetCommand(*po, "setvalues", {QStringLiteral("x,y")});
    EXPECT_EQ(po->astrValues(), (QStringList{"x", "y"}));
    RunWidgetCommand(*po, "SetText", {QStringLiteral("Free")});
    EXPECT_EQ(po->strText(), QStringLiteral("Free"));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("other"));
    po->SetText(QStringLiteral("c"));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("2"));
}

// The change callback stands in for "onChange", on the GUI thread, for a row chosen with the
// pointer, one chosen with the keys and the app's SetText; the variable is written all the same.
TEST_F(ComboBoxes, CallbackSlotReplacesScript)
{
    YRootElement& oRoot = oLoadCombos();
    YComboBox& o = oNamed(oRoot, "Pick");
    auto fnChoose = [&]
    {
        // Row 2 spans y 56 + 24 .. 56 + 48.
        ClickAt(QPoint(60, 35));
        ClickAt(QPoint(60, 52 + 4 + 24 + 12));
        EXPECT_EQ(strGlobal("ComboPick"), QStringLiteral("b"));
        ClickAt(QPoint(60, 35));
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        EXPECT_EQ(strGlobal("ComboPick"), QStringLiteral("a"));
        o.SetText(QStringLiteral("gamma"));
        EXPECT_EQ(strGlobal("ComboPick"), QStringLiteral("c"));
    };
    ExpectCallbackInPlaceOfScript([&](FYWidgetCallback pfn) { o.SetOnChangeCallback(pfn); }, fnChoose,
                                  m_oExecutor.m_astrCommands, QStringLiteral("Application.Changed"));
}
