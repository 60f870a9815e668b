// Button bars from a UI XML file under real pointer events (hover, selection by press, the
// close icon of the selected item), their layout of text and icon items, and the class
// commands and variable binding.

#include "Widgets/ButtonBar.h"
#include "WidgetFileTest.h"

using namespace UITest;

namespace
{

const QColor s_clrBarClose(255, 0, 0);
const QColor s_clrBarSelected(0x20, 0x60, 0xc0);

class ButtonBars : public CWidgetFileTest
{
protected:
    ButtonBars() : CWidgetFileTest({"BarTab"}) {}
    YRootElement& oLoadBars() { return oLoadWidgetFile("ui/widgets/ButtonBar.xml"); }
    YButtonBar& oBar(YRootElement& oRoot, const char* szName) { return oWidget<YButtonBar>(oRoot, szName); }
    // The centre of an item in window coordinates (the bar's top-left added).
    static QPoint oItemCentre(const YButtonBar& o, int i)
    {
        const TYElementRect& r = o.aItemRects().at(size_t(i));
        return QPoint(o.oRect().vecMin.x + (r.vecMin.x + r.vecMax.x) / 2,
                      o.oRect().vecMin.y + (r.vecMin.y + r.vecMax.y) / 2);
    }
    static double dBarVariable() { return dGlobal("BarTab"); }
};

} // namespace

// Hover, press (also on the selected item, which selects it again), the close icon only while
// the pointer is over the selected item, and a release over it that closes even when the press
// began elsewhere.
TEST_F(ButtonBars, PointerSelectsAndCloses)
{
    YRootElement& oRoot = oLoadBars();
    YButtonBar& o = oBar(oRoot, "Tabs");
    oFrame(QStringLiteral("buttonbar-start"));
    ASSERT_EQ(o.aItemRects().size(), 3u);
    const int iUnselectedWidth = iYRectWidth(o.aItemRects()[1]);
    const QPoint oTwo = oItemCentre(o, 1);
    QTest::mouseMove(poWindow(), oTwo);
    EXPECT_EQ(o.iHovered(), 1);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, oTwo);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, oTwo);
    EXPECT_EQ(o.iSelected(), 1);
    EXPECT_DOUBLE_EQ(dBarVariable(), 1.0);
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{"Application.Changed"}));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, oTwo);
    EXPECT_EQ(m_oExecutor.m_astrCommands.size(), 2u);

    // Selected and hovered: wider by two spacings and two icon widths, the icon showing.
    const QImage oHovered = oFrame(QStringLiteral("buttonbar-selected-hovered"));
    EXPECT_EQ(iYRectWidth(o.aItemRects()[1]), iUnselectedWidth + 2 * 2 + 2 * 8);
    EXPECT_EQ(TestSupport::nCountPixels(oHovered, s_clrBarClose), 8 * 8);
    EXPECT_GT(TestSupport::nCountPixels(oHovered, s_clrBarSelected), 100);
    // Over another item the icon goes.
    QTest::mouseMove(poWindow(), oItemCentre(o, 0));
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("buttonbar-other-hovered")), s_clrBarClose), 0);
    EXPECT_FALSE(bYRectValid(o.oCloseIconRect()));

    // Back over the selected item, pressed on its text and released on the close icon.
    QTest::mouseMove(poWindow(), oTwo);
    oFrame(QStringLiteral("buttonbar-close-shown"));
    const TYElementRect& rc = o.oCloseIconRect();
    ASSERT_TRUE(bYRectValid(rc));
    const QPoint oClose(o.oRect().vecMin.x + (rc.vecMin.x + rc.vecMax.x) / 2,
                        o.oRect().vecMin.y + (rc.vecMin.y + rc.vecMax.y) / 2);
    m_oExecutor.m_astrCommands.clear();
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, oTwo);
    QTest::mouseMove(poWindow(), oClose);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, oClose);
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"Application.Changed", "Application.Closed"}));
    // Leaving the bar clears the hover.
    QTest::mouseMove(poWindow(), QPoint(390, 290));
    EXPECT_EQ(o.iHovered(), -1);
}

// Icon items by "[n]" below the icon count (an unknown icon name leaves no gap), text items
// otherwise; the content size counts only icons when there are any; a vertical bar stacks.
TEST_F(ButtonBars, IconAndTextItems)
{
    YRootElement& oRoot = oLoadBars();
    YButtonBar& oIcons = oBar(oRoot, "Icons");
    const QImage oImage = oFrame(QStringLiteral("buttonbar-icons"));
    EXPECT_EQ(oIcons.nIcons(), 1);
    EXPECT_EQ(oIcons.iIconOf(QStringLiteral(" [ 0 ] ")), 0);
    EXPECT_EQ(oIcons.iIconOf(QStringLiteral("[5]")), -1);
    ASSERT_EQ(oIcons.aItemRects().size(), 3u);
    EXPECT_EQ(iYRectWidth(oIcons.aItemRects()[0]), 8);
    EXPECT_GT(iYRectWidth(oIcons.aItemRects()[2]), 8);
    // The icon fills its item, which spans the bar's height, and nothing else.
    const int nIcon = TestSupport::nCountPixels(oImage, QRect(20, 80, 8, 30), QColor(0, 255, 0));
    EXPECT_GT(nIcon, 8 * 20);
    EXPECT_EQ(TestSupport::nCountPixels(oImage, QColor(0, 255, 0)), nIcon);
    EXPECT_EQ(oIcons.iNaturalWidth(), 8);
    EXPECT_EQ(oIcons.iNaturalHeight(TYElementRect()), 8);

    YButtonBar& oColumn = oBar(oRoot, "Column");
    EXPECT_TRUE(oColumn.bVertical());
    EXPECT_EQ(oColumn.iSelected(), 0);
    ASSERT_EQ(oColumn.aItemRects().size(), 2u);
    const TYElementRect a = oColumn.aItemRects()[0], b = oColumn.aItemRects()[1];
    EXPECT_EQ(b.vecMin.y, a.vecMax.y + 10);
    EXPECT_EQ(oColumn.iNaturalHeight(TYElementRect()), iYRectHeight(a) + 10 + iYRectHeight(b));
}

// "SelectItem", "DeselectItem" and "SetItems", and the selection from the variable.
TEST_F(ButtonBars, CommandsAndVariable)
{
    YRootElement& oRoot = oLoadBars();
    YButtonBar& o = oBar(oRoot, "Tabs");
    EXPECT_EQ(o.astrLabels(), (QStringList{"One", "Two", "Three"}));
    const struct
    {
        QStringList astrArguments;
        int iSelected;
        size_t nScripts;
    } aCases[] = {
        {{"1"}, 1, 1},      // selects
        {{"1"}, 1, 0},      // the same index writes and runs nothing
        {{"x"}, 1, 0},      // no number
        {{"-1"}, 1, 0},     // no unsigned number
        {{"0", "2"}, 1, 0}, // two arguments
        {{"3"}, 3, 1},      // the count selects no item
        {{"9"}, 3, 0},      // limited to the count, which is selected already
        {{"2"}, 2, 1},
    };
    for (const auto& c : aCases)
    {
        m_oExecutor.m_astrCommands.clear();
        RunWidgetCommand(o, "SelectItem", c.astrArguments);
        SCOPED_TRACE(c.astrArguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(o.iSelected(), c.iSelected);
        EXPECT_EQ(m_oExecutor.m_astrCommands.size(), c.nScripts);
        EXPECT_DOUBLE_EQ(dBarVariable(), double(c.iSelected));
    }
    RunWidgetCommand(o, "deselectitem", {});
    EXPECT_EQ(o.iSelected(), -1);
    EXPECT_DOUBLE_EQ(dBarVariable(), -1.0);
    RunWidgetCommand(o, "SetItems", {QStringLiteral("a,b"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(o.astrLabels(), (QStringList{"a,b", "c", "d"}));
    oFrame(QStringLiteral("buttonbar-set-items"));
    EXPECT_EQ(o.aItemRects().size(), 3u);

    // The variable selects without a script; a text that is no index keeps the selection.
    auto poVariable = YEnvironment::oGlobal().poVariable(QStringLiteral("BarTab"), true);
    m_oExecutor.m_astrCommands.clear();
    poVariable->SetValue(QStringLiteral("2"), true, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(o.iSelected(), 2);
    poVariable->SetValue(QStringLiteral("abc"), true, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(o.iSelected(), 2);
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());
}
