// The widgets as UI XML makes them: a fixture file with a panel, a label, a button and a
// toggle loaded into a root in a window and driven with real pointer events, and the factory
// procedure itself (exact tags, child order by zOrder, names, commands, named positions).

#include "ElementFactory.h"
#include "ElementPosition.h"
#include "WidgetFileTest.h"
#include "Widgets/Button.h"
#include "Widgets/Label.h"
#include "Widgets/Panel.h"

using namespace UITest;

namespace
{

const QColor s_clrFixturePanel(0x20, 0x50, 0xa0);
const QColor s_clrFixtureFace(0x28, 0x64, 0x28);
const QColor s_clrFixtureHover(0x3c, 0xa0, 0x3c);
const QColor s_clrFixturePressed(0x14, 0x32, 0x14);

class CFixtureObserver : public IYElementObserver
{
public:
    void OnActivated(YElement*) override { ++m_nActivated; }
    int m_nActivated = 0;
};

QString strFixtureVariable(const char* szName)
{
    const auto po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), false);
    return po ? po->strValue(0) : QString();
}

class WidgetFixture : public CWidgetFileTest
{
protected:
    WidgetFixture() : CWidgetFileTest({"WidgetFixtureClicks", "WidgetFixtureSwitch"}) {}
    YRootElement& oLoadFixture() { return oLoadWidgetFile("ui/widgets/Widgets.xml"); }
    // Share of the rect's pixels that have the colour.
    static double dShare(const QImage& o, const QRect& r, const QColor& clr)
    {
        return double(TestSupport::nCountPixels(o, r, clr)) / double(r.width() * r.height());
    }
};

} // namespace

// The tree as the file says, the panel's colour from the palette over its rectangle, the
// label's ink in two lines inside the panel, the button's face by state under real moves and
// presses.
TEST_F(WidgetFixture, ShowsWhereTheAnchorsSay)
{
    YRootElement& oRoot = oLoadFixture();
    ASSERT_EQ(oRoot.apoChildren().size(), 1u);
    auto poPanel = std::dynamic_pointer_cast<YPanel>(oRoot.apoChildren()[0]);
    ASSERT_TRUE(poPanel);
    auto* poLabel = dynamic_cast<YLabel*>(poPanel->poFindByPath(QStringLiteral("Title")));
    auto* poButton = dynamic_cast<YButton*>(poPanel->poFindByPath(QStringLiteral("Go")));
    auto* poToggle = dynamic_cast<YToggle*>(poPanel->poFindByPath(QStringLiteral("Switch")));
    ASSERT_TRUE(poLabel && poButton && poToggle);
    EXPECT_EQ(poPanel->strClassName(), QStringLiteral("Panel"));
    EXPECT_EQ(poToggle->strClassName(), QStringLiteral("Toggle"));
    // Stored attributes are the file's, without the style's.
    EXPECT_FALSE(poButton->oStoredAttributes().hasAttribute(QStringLiteral("font")));

    const QImage oNormal = oFrame(QStringLiteral("fixture-normal"));
    EXPECT_EQ(poPanel->oRect(), oYRect(20, 20, 380, 260));
    // Right of the widgets the panel shows only its own colour.
    EXPECT_EQ(dShare(oNormal, QRect(200, 20, 180, 240), s_clrFixturePanel), 1.0);
    EXPECT_EQ(TestSupport::nCountPixels(oNormal, QRect(0, 0, 400, 20), s_clrFixturePanel), 0);
    // The label's ink (two lines) lies below and right of its point, inside the panel.
    const QRect oInk = TestSupport::oBoundingBox(oNormal.copy(0, 0, 400, 85), Qt::white, 80);
    ASSERT_FALSE(oInk.isNull());
    EXPECT_GE(oInk.left(), 30);
    EXPECT_GE(oInk.top(), 30);
    EXPECT_GT(oInk.height(), 30);
    EXPECT_EQ(poLabel->strLabelText(), QStringLiteral("Widgets\nfixture"));

    // The button's face, in root coordinates (30, 90)-(150, 130); the text covers part of it.
    const QRect oFace(30, 90, 120, 40);
    EXPECT_GT(dShare(oNormal, oFace, s_clrFixtureFace), 0.8);
    QTest::mouseMove(poWindow(), QPoint(40, 100));
    const QImage oHover = oFrame(QStringLiteral("fixture-button-hover"));
    EXPECT_GT(dShare(oHover, oFace, s_clrFixtureHover), 0.8);
    EXPECT_EQ(TestSupport::nCountPixels(oHover, oFace, s_clrFixtureFace), 0);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 100));
    const QImage oPressed = oFrame(QStringLiteral("fixture-button-pressed"));
    EXPECT_GT(dShare(oPressed, oFace, s_clrFixturePressed), 0.8);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 100));
    EXPECT_GT(dShare(oFrame(QStringLiteral("fixture-button-released")), oFace, s_clrFixtureHover), 0.8);
}

// A click runs the button's "onClick" (it sets a variable); a press inside and a release
// outside runs nothing but tells the observers; clicks on the toggle flip its variable and run
// its scripts in order: click, turn-off or turn-on, toggle.
TEST_F(WidgetFixture, ClicksRunTheirScripts)
{
    YRootElement& oRoot = oLoadFixture();
    auto* poButton = dynamic_cast<YButton*>(oRoot.poFindByPath(QStringLiteral("Main.Go")));
    auto* poToggle = dynamic_cast<YToggle*>(oRoot.poFindByPath(QStringLiteral("Main.Switch")));
    ASSERT_TRUE(poButton && poToggle);
    CFixtureObserver oObserver;
    poButton->AddObserver(&oObserver);
    oFrame(QStringLiteral("fixture-clicks"));
    EXPECT_EQ(strFixtureVariable("WidgetFixtureSwitch"), QStringLiteral("1"));

    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 100));
    QTest::mouseMove(poWindow(), QPoint(250, 280));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 280));
    EXPECT_EQ(strFixtureVariable("WidgetFixtureClicks"), QString());
    EXPECT_EQ(oObserver.m_nActivated, 1);

    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 100));
    EXPECT_EQ(strFixtureVariable("WidgetFixtureClicks"), QStringLiteral("1"));
    EXPECT_EQ(oObserver.m_nActivated, 2);

    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 160));
    EXPECT_EQ(strFixtureVariable("WidgetFixtureSwitch"), QStringLiteral("false"));
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"Application.Click", "Application.TurnedOff", "Application.Toggled"}));
    m_oExecutor.m_astrCommands.clear();
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 160));
    EXPECT_EQ(strFixtureVariable("WidgetFixtureSwitch"), QStringLiteral("true"));
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"Application.Click", "Application.TurnedOn", "Application.Toggled"}));

    // The panel's named command and named position came from its children in the file.
    poToggle->ExecuteCommand(YCommand(QStringLiteral("$This"), QStringLiteral("TurnOff")), nullptr);
    oRoot.poFindByPath(QStringLiteral("Main"))->ExecuteCommand(YCommand(QStringLiteral("$This"), QStringLiteral("Reset")),
                                                               nullptr);
    EXPECT_TRUE(poToggle->bOn());
}

// The factory procedure: tags exactly as written, children ordered by zOrder with reading
// order among equals, the later of two same-named children in the name index, the later of
// two same-named commands, and an initial position named before its definition.
TEST_F(WidgetFixture, FactoryProcedure)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    EXPECT_FALSE(YElement::CFactory::poCreateFromXml(QStringLiteral("<panel/>"), &oRoot));
    EXPECT_FALSE(YElement::CFactory::poCreateFromXml(QStringLiteral("<TEXTBOX/>"), &oRoot));
    const auto poButton = YElement::CFactory::poCreateFromXml(QStringLiteral("<Button name=\"B\" text=\"Hi\"/>"), &oRoot);
    ASSERT_TRUE(std::dynamic_pointer_cast<YButton>(poButton));
    EXPECT_EQ(poButton->poParent(), &oRoot);
    EXPECT_TRUE(oRoot.apoChildren().empty());
    EXPECT_EQ(std::dynamic_pointer_cast<YButton>(poButton)->strButtonText(), QStringLiteral("Hi"));

    const auto po = YElement::CFactory::poCreateFromXml(
        QStringLiteral("<Panel name=\"P\" position=\"Later\" left=\"0\" top=\"0\" width=\"10\" height=\"10\">"
                       "  <Label name=\"a\" zOrder=\"2\" text=\"first\"/>"
                       "  <Label name=\"a\" zOrder=\"2\" text=\"second\"/>"
                       "  <TextBox name=\"c\" zOrder=\"1\"/>"
                       "  <label name=\"lower\"><Label name=\"inner\"/></label>"
                       "  <Toggle name=\"t\"><Label name=\"nested\"/></Toggle>"
                       "  <COMMAND name=\"Go\" script=\"Application.Go()\"/>"
                       "  <Command name=\"Go\" script=\"Application.Again()\"/>"
                       "  <Command name=\"NoScript\"/>"
                       "  <Position name=\"Later\" left=\"5\" top=\"6\" width=\"20\" height=\"30\"/>"
                       "  <position left=\"1\" top=\"1\"/>"
                       "</Panel>"),
        &oRoot);
    ASSERT_TRUE(std::dynamic_pointer_cast<YPanel>(po));
    QStringList astrOrder;
    for (const auto& poChild : po->apoChildren())
        astrOrder << poChild->strName() + QLatin1Char('/') + poChild->strClassName();
    EXPECT_EQ(astrOrder, (QStringList{"t/Toggle", "c/TextBox", "a/Label", "a/Label"}));
    EXPECT_EQ(static_cast<YLabel*>(po->poFindByPath(QStringLiteral("a")))->strLabelText(), QStringLiteral("second"));
    EXPECT_TRUE(po->poFindByPath(QStringLiteral("t.nested")));
    EXPECT_FALSE(po->poFindDescendant(QStringLiteral("inner")));

    ASSERT_TRUE(po->poCurrentPosition());
    EXPECT_EQ(po->poCurrentPosition()->strName(), QStringLiteral("Later"));
    oRoot.AddChild(po);
    oFrame(QStringLiteral("fixture-factory"));
    EXPECT_EQ(po->oRect(), oYRect(5, 6, 25, 36));

    po->ExecuteCommand(YCommand(QStringLiteral("$This"), QStringLiteral("Go")), nullptr);
    po->ExecuteCommand(YCommand(QStringLiteral("$This"), QStringLiteral("NoScript")), nullptr);
    EXPECT_EQ(m_oExecutor.m_astrCommands, std::vector<QString>{"Application.Again"});
}
