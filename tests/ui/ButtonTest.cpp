// Buttons and toggles with real pointer events: face colours by state, clicks inside and
// releases outside, the scripts of a toggle in their order and its variable, the native
// callback slots, class commands, and where icons and text are painted.

#include "AssetManager.h"
#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "UIHarness.h"
#include "Widgets/Button.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace UITest;

namespace
{

const QColor s_clrFaceNormal(40, 80, 160);
const QColor s_clrFaceHover(60, 140, 220);
const QColor s_clrFacePressed(20, 40, 90);
const QColor s_clrIcon(250, 200, 0);
const QColor s_clrOffIcon(200, 0, 200);

int s_nCallbackRuns = 0;
void CountCallback()
{
    ++s_nCallbackRuns;
}

class CButtonObserver : public IYElementObserver
{
public:
    void OnActivated(YElement*) override { ++m_nActivated; }
    int m_nActivated = 0;
};

// A root with a face image set ("Face": a colour per state), two icons ("Icon", 10 x 10, and
// "OffIcon") and the test font ("Body").
class Buttons : public CRootTest
{
protected:
    void SetUp() override { YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR)); }
    void TearDown() override
    {
        CRootTest::TearDown();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
        s_nCallbackRuns = 0;
    }

    QString strImage(const char* szName, const QColor& clr)
    {
        QImage o(10, 10, QImage::Format_ARGB32);
        o.fill(clr);
        const QString strPath = m_oDir.filePath(QLatin1String(szName));
        EXPECT_TRUE(o.save(strPath, "PNG"));
        return strPath;
    }

    void AddImageSet(YRootElement& oRoot, const QString& strXml)
    {
        QXmlStreamReader oReader(strXml);
        oReader.readNextStartElement();
        oRoot.RegisterImageSet(YImageSet::poFromXml(oReader, oRoot.mapColorSets()));
    }

    YRootElement& oMakeButtonRoot()
    {
        YRootElement& oRoot = oMakeRoot(400, 300);
        auto poFaceColors = std::make_shared<YColorSet>(QStringLiteral("FaceColors"), clrOf(s_clrFaceNormal));
        poFaceColors->SetColor(eStateHover, clrOf(s_clrFaceHover));
        poFaceColors->SetColor(eStatePressed, clrOf(s_clrFacePressed));
        oRoot.RegisterColorSet(poFaceColors, QStringLiteral("FaceColors"));
        AddImageSet(oRoot, QStringLiteral("<ImageSet name=\"Face\"><default file=\"%1\" fillMode=\"stretch\"/>"
                                          "<fill color=\"FaceColors\"/></ImageSet>")
                               .arg(strImage("face.png", Qt::white)));
        AddImageSet(oRoot, QStringLiteral("<ImageSet name=\"Icon\"><default file=\"%1\" fillMode=\"stretch\"/></ImageSet>")
                               .arg(strImage("icon.png", s_clrIcon)));
        AddImageSet(oRoot, QStringLiteral("<ImageSet name=\"OffIcon\"><default file=\"%1\" fillMode=\"stretch\"/></ImageSet>")
                               .arg(strImage("officon.png", s_clrOffIcon)));
        oRoot.RegisterFontSet(YFontSet::poFromXml(oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "16"}})),
                              QStringLiteral("Body"));
        return oRoot;
    }

    std::shared_ptr<YVariable> poFreshVariable(const char* szName)
    {
        auto po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true);
        po->SetValues(QString(), false);
        return po;
    }

    QTemporaryDir m_oDir;
};

void RunButtonCommand(YElement& o, const char* szCommand, const QStringList& astrArguments = {})
{
    o.ExecuteCommand(YCommand(QStringLiteral("$This"), QString::fromLatin1(szCommand), astrArguments), nullptr);
}

} // namespace

// The face shows the normal colour, the hover colour once a real move enters, the pressed
// colour while pressed and the hover colour again after the release.
TEST_F(Buttons, FaceColourFollowsHoverAndPress)
{
    YRootElement& oRoot = oMakeButtonRoot();
    auto poButton = poAdd<YButton>(
        oRoot, oAttributes({{"left", "50"}, {"top", "60"}, {"width", "120"}, {"height", "40"}, {"background", "Face"}}));
    const QRect oFace(50, 60, 120, 40);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("button-normal")), oFace, s_clrFaceNormal), 120 * 40);
    QTest::mouseMove(poWindow(), QPoint(100, 80));
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("button-hover")), oFace, s_clrFaceHover), 120 * 40);
    // A button shows the pointing hand while hovered.
    EXPECT_EQ(oRoot.cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
    EXPECT_TRUE(poButton->bPressed());
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("button-pressed")), oFace, s_clrFacePressed), 120 * 40);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
    EXPECT_FALSE(poButton->bPressed());
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("button-released")), oFace, s_clrFaceHover), 120 * 40);
    QTest::mouseMove(poWindow(), QPoint(300, 250));
    EXPECT_EQ(oRoot.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("button-left")), oFace, s_clrFaceNormal), 120 * 40);
    // Its natural size is the face's frame.
    EXPECT_EQ(poButton->iNaturalWidth(), 10);
}

// A click inside runs "onClick" and tells the observers; a press inside and a release outside
// runs nothing but still tells them; an installed callback runs instead of the script.
TEST_F(Buttons, ClickReleaseOutsideAndCallback)
{
    YRootElement& oRoot = oMakeButtonRoot();
    auto poButton = poAdd<YButton>(oRoot, oAttributes({{"left", "50"},
                                                       {"top", "60"},
                                                       {"width", "120"},
                                                       {"height", "40"},
                                                       {"background", "Face"},
                                                       {"onClick", "Application.Clicked()"}}));
    CButtonObserver oObserver;
    poButton->AddObserver(&oObserver);
    oFrame(QStringLiteral("button-click"));

    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(m_oExecutor.m_astrCommands, std::vector<QString>{QStringLiteral("Application.Clicked")});
    EXPECT_EQ(oObserver.m_nActivated, 1);

    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    QTest::mouseMove(poWindow(), QPoint(300, 250));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    EXPECT_EQ(m_oExecutor.m_astrCommands.size(), 1u);
    EXPECT_EQ(oObserver.m_nActivated, 2);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);

    poButton->SetOnClickCallback(&CountCallback);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(s_nCallbackRuns, 1);
    EXPECT_EQ(m_oExecutor.m_astrCommands.size(), 1u);
    poButton->SetOnClickCallback(nullptr);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(m_oExecutor.m_astrCommands.size(), 2u);
}

// A click flips the toggle and runs the click, turn-off or turn-on, and toggle scripts in that
// order, then writes "false" or "true" into its variable; a release outside changes nothing
// and tells nobody; the callback slots replace their scripts.
TEST_F(Buttons, ToggleClicksRunScriptsInOrder)
{
    YRootElement& oRoot = oMakeButtonRoot();
    const auto poVariable = poFreshVariable("uiToggleState");
    auto poToggle = poAdd<YToggle>(oRoot, oAttributes({{"left", "50"},
                                                       {"top", "60"},
                                                       {"width", "120"},
                                                       {"height", "40"},
                                                       {"background", "Face"},
                                                       {"variable", "uiToggleState"},
                                                       {"onClick", "Application.Click()"},
                                                       {"onTurnOn", "Application.TurnedOn()"},
                                                       {"onTurnOff", "Application.TurnedOff()"},
                                                       {"onToggle", "Application.Toggled()"}}));
    CButtonObserver oObserver;
    poToggle->AddObserver(&oObserver);
    // Seeded with 1, also as the initial value.
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("1"));
    ASSERT_FALSE(poVariable->vecInitialValues().empty());
    EXPECT_EQ(poVariable->vecInitialValues()[0].strText, QStringLiteral("1"));
    EXPECT_TRUE(poVariable->vecInitialValues()[0].bNumeric);
    oFrame(QStringLiteral("toggle-on"));

    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_FALSE(poToggle->bOn());
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"Application.Click", "Application.TurnedOff", "Application.Toggled"}));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("false"));
    EXPECT_EQ(oObserver.m_nActivated, 1);

    m_oExecutor.m_astrCommands.clear();
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_TRUE(poToggle->bOn());
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"Application.Click", "Application.TurnedOn", "Application.Toggled"}));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("true"));

    m_oExecutor.m_astrCommands.clear();
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    QTest::mouseMove(poWindow(), QPoint(300, 250));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    EXPECT_TRUE(poToggle->bOn());
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());
    EXPECT_EQ(oObserver.m_nActivated, 2);

    poToggle->SetOnToggleCallback(&CountCallback);
    poToggle->SetOnTurnOffCallback(&CountCallback);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(s_nCallbackRuns, 2);
    EXPECT_EQ(m_oExecutor.m_astrCommands, std::vector<QString>{"Application.Click"});

    // The variable drives the value back.
    poVariable->SetValue(QStringLiteral("TRUE"));
    EXPECT_TRUE(poToggle->bOn());
}

// The on value at construction, and the class commands: they write the variable and run no
// script; "SetIcon" with two arguments removes the icon, SetIcon with its name shows it again.
TEST_F(Buttons, ToggleValuesAndCommands)
{
    YRootElement& oRoot = oMakeButtonRoot();
    struct SCase
    {
        const char* szOn;
        bool bOn;
    };
    for (const SCase& o : {SCase{nullptr, true}, SCase{"TRUE", true}, SCase{"yes", false}, SCase{"1", false}})
    {
        QXmlStreamAttributes oList = oAttributes({{"left", "0"}, {"top", "0"}});
        if (o.szOn)
            oList.append(QStringLiteral("on"), QString::fromLatin1(o.szOn));
        EXPECT_EQ(poAdd<YToggle>(oRoot, oList)->bOn(), o.bOn) << (o.szOn ? o.szOn : "absent");
    }

    const auto poVariable = poFreshVariable("uiToggleCommands");
    auto poToggle = poAdd<YToggle>(oRoot, oAttributes({{"left", "0"},
                                                       {"top", "0"},
                                                       {"on", "false"},
                                                       {"variable", "uiToggleCommands"},
                                                       {"icon", "Icon"},
                                                       {"onToggle", "Application.Toggled()"}}));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("0"));
    RunButtonCommand(*poToggle, "toggle");
    EXPECT_TRUE(poToggle->bOn());
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("true"));
    RunButtonCommand(*poToggle, "Toggle");
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("false"));
    RunButtonCommand(*poToggle, "TurnOn");
    EXPECT_TRUE(poToggle->bOn());
    RunButtonCommand(*poToggle, "TURNOFF");
    EXPECT_FALSE(poToggle->bOn());
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());
    poToggle->PushInitialValue();
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("0"));

    EXPECT_EQ(poToggle->strIconName(), QStringLiteral("Icon"));
    RunButtonCommand(*poToggle, "SetIcon", {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(poToggle->strIconName().isEmpty());
    poToggle->SetIcon(QStringLiteral("Icon"));
    EXPECT_EQ(poToggle->strIconName(), QStringLiteral("Icon"));
    RunButtonCommand(*poToggle, "SetText", {QStringLiteral("New")});
    EXPECT_EQ(poToggle->strButtonText(), QStringLiteral("New"));
    RunButtonCommand(*poToggle, "SetOffIcon", {QStringLiteral("OffIcon")});
    EXPECT_EQ(poToggle->strOffIconName(), QStringLiteral("OffIcon"));
}

// An icon above the text sits centred at the top of the content box; without a font the icon
// covers the whole rect; an off toggle shows its off icon over the rect and no text, or
// without an off icon the text in the off text colour.
TEST_F(Buttons, IconAndTextPlacement)
{
    YRootElement& oRoot = oMakeButtonRoot();
    auto poAbove = poAdd<YButton>(oRoot, oAttributes({{"left", "20"},
                                                      {"top", "20"},
                                                      {"width", "100"},
                                                      {"height", "60"},
                                                      {"padding", "4"},
                                                      {"icon", "Icon"},
                                                      {"text", "Go"},
                                                      {"font", "Body"},
                                                      {"textColor", "#ffffff"}}));
    poAbove->SetIconPosition(YButton::eIconAbove);
    poAdd<YButton>(oRoot, oAttributes({{"left", "150"}, {"top", "20"}, {"width", "50"}, {"height", "30"},
                                       {"icon", "Icon"}, {"text", "Go"}}));
    poAdd<YToggle>(oRoot, oAttributes({{"left", "20"}, {"top", "150"}, {"width", "60"}, {"height", "30"},
                                       {"on", "false"}, {"offIcon", "OffIcon"}, {"text", "Off"}, {"font", "Body"},
                                       {"textColor", "#ffffff"}}));
    poAdd<YToggle>(oRoot, oAttributes({{"left", "150"}, {"top", "150"}, {"width", "100"}, {"height", "40"},
                                       {"on", "false"}, {"icon", "Icon"}, {"text", "Off"}, {"font", "Body"},
                                       {"textColor", "#ffffff"}, {"offTextColor", "#00ff00"}}));
    const QImage o = oFrame(QStringLiteral("button-icons"));
    // Content box (24, 24)-(116, 76): the 10 x 10 icon at x = (24 - 10 + 116) / 2 = 65, top 24.
    EXPECT_EQ(TestSupport::oBoundingBox(o.copy(0, 0, 140, 140), s_clrIcon), QRect(65, 24, 10, 10));
    const QRect oText = TestSupport::oBoundingBoxNot(o.copy(0, 0, 140, 140), Qt::black, 60);
    EXPECT_GE(oText.top(), 24);
    // Without a font: the icon over the whole rect.
    EXPECT_EQ(TestSupport::oBoundingBox(o.copy(140, 0, 260, 140), s_clrIcon), QRect(10, 20, 50, 30));
    // Off with an off icon: the icon over the rect, no text.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(20, 150, 60, 30), s_clrOffIcon), 60 * 30);
    // Off without one: the text in the off colour, the on icon nowhere.
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(150, 150, 100, 40), Qt::green, 60), 10);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(150, 150, 100, 40), s_clrIcon), 0);
}
