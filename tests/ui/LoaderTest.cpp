// UI XML files into the element tree: the document element, includes with replacement
// lists, the root-level vocabulary in any letter case, styles, warnings with line numbers,
// and what a second load clears and keeps.

#include "TestBoxFactory.h"

#include "AssetManager.h"
#include "ColorSet.h"
#include "HotkeyList.h"
#include "UITimer.h"
#include "Widgets/Button.h"
#include "Widgets/Label.h"
#include "Widgets/Panel.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "support/LogCapture.h"

#include <QMenuBar>
#include <QTemporaryDir>

using namespace UITest;

namespace
{

QString strWarning()
{
    const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poFindVariable(QStringLiteral("Warning"));
    return po ? po->strValue(0) : QString();
}

void ClearWarning()
{
    YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->SetValue(QString(), false, 0);
}

// The names of the children, in order.
QStringList astrChildren(const YElement& o)
{
    QStringList astr;
    for (const std::shared_ptr<YElement>& po : o.apoChildren())
        astr << po->strName();
    return astr;
}

QString strAttribute(const QXmlStreamAttributes& o, const char* sz)
{
    return o.hasAttribute(QLatin1String(sz)) ? o.value(QLatin1String(sz)).toString()
                                             : QStringLiteral("<none>");
}

// The UI fixtures are the app's own assets, under tests/data/ui/loader.
class UILoader : public CRootTest
{
protected:
    void SetUp() override
    {
        YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
        ClearWarning();
    }
    void TearDown() override
    {
        if (m_pxRoot)
            m_pxRoot->LoadUIFile(QStringLiteral("ui/loader/Second.xml"), 0);
        YColorSet::oGlobalPalette().clear();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
        CRootTest::TearDown();
    }
    void Load(const char* szFile)
    {
        m_pxRoot->LoadUIFile(QStringLiteral("ui/loader/") + QLatin1String(szFile), 0);
    }
};

} // namespace

TEST_F(UILoader, ReplacementLists)
{
    struct SCase
    {
        const char* szList;
        std::map<QString, QString> map;
    };
    const SCase aCases[] = {
        {"Title=Hello,Color=red", {{"{Title}", "Hello"}, {"{Color}", "red"}}},
        {"a = b", {{"{a }", " b"}}},
        // Split at the first and second "=", a later item of a key wins, items without "="
        // define nothing, empty parts stay.
        {"k=v=w,k=x,plain,=e,z=", {{"{k}", "x"}, {"{}", "e"}, {"{z}", ""}}},
        {"", {}},
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(YRootElement::mapReplacements(QString::fromUtf8(o.szList)), o.map) << o.szList;
}

TEST_F(UILoader, DocumentElementAndIncludes)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    Load("DocUI.xml");
    EXPECT_EQ(astrChildren(oRoot), (QStringList{"A", "B"}));
    EXPECT_EQ(oRoot.strUIFolder(), QStringLiteral("ui/loader"));

    // A single panel as the document element, with the vocabulary read inside it too.
    Load("DocSingle.xml");
    ASSERT_EQ(astrChildren(oRoot), (QStringList{"P"}));
    const YElement& oPanel = *oRoot.apoChildren()[0];
    EXPECT_TRUE(dynamic_cast<const YPanel*>(&oPanel));
    ASSERT_EQ(astrChildren(oPanel), (QStringList{"C", "B"}));
    EXPECT_TRUE(dynamic_cast<const YLabel*>(oPanel.apoChildren()[0].get()));
    EXPECT_TRUE(dynamic_cast<const YButton*>(oPanel.apoChildren()[1].get()));
    EXPECT_EQ(oPanel.apoChildren()[1]->strTooltip(), QStringLiteral("styled"));
    EXPECT_TRUE(oRoot.poStyle(QStringLiteral("Inner")));

    // Replaced before parsing, in names and values alike; the case of a placeholder counts,
    // and an include inside an element loads into that element.
    Load("Include.xml");
    ASSERT_EQ(astrChildren(oRoot), (QStringList{"Hello", "Around"}));
    const auto& poHello = oRoot.apoChildren()[0];
    EXPECT_EQ(poHello->strTooltip(), QStringLiteral("{title}"));
    EXPECT_EQ(std::static_pointer_cast<CBox>(poHello)->m_clrFill, QColor(Qt::red));
    const auto& poAround = oRoot.apoChildren()[1];
    ASSERT_EQ(astrChildren(*poAround), (QStringList{" b"}));
    EXPECT_EQ(poAround->apoChildren()[0]->strTooltip(), QStringLiteral("{a}|{noequals}"));
    EXPECT_EQ(strWarning(), QString());
}

TEST_F(UILoader, VocabularyAndStyles)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    const auto poExisting =
        std::make_shared<YVariable>(QStringLiteral("LoaderTest.Existing"), QStringLiteral("old"));
    YEnvironment::oGlobal().AddVariable(poExisting);
    Load("Vocabulary.xml");
    // Nothing here warns: a Font without "name" is dropped silently.
    EXPECT_EQ(strWarning(), QString());

    EXPECT_EQ(poExisting->strValue(0), QStringLiteral("old"));
    ASSERT_TRUE(YEnvironment::oGlobal().poFindVariable(QStringLiteral("LoaderTest.Fresh")));
    EXPECT_EQ(YEnvironment::oGlobal().poFindVariable(QStringLiteral("LoaderTest.Fresh"))->strValue(0),
              QStringLiteral("7"));
    EXPECT_FALSE(YEnvironment::oGlobal().poFindVariable(QStringLiteral("LoaderTest.NoValue")));

    EXPECT_TRUE(oRoot.poFontSet(QStringLiteral("Body")));
    ASSERT_EQ(oRoot.mapColorSets().count(QStringLiteral("Face")), 1u);
    const TYColor<float> clrFace = oRoot.mapColorSets()[QStringLiteral("Face")]->clrGet(0);
    EXPECT_NEAR(clrFace.r, 0x10 / 255.0f, 1e-6f);
    EXPECT_NEAR(clrFace.g, 0x20 / 255.0f, 1e-6f);
    EXPECT_NEAR(clrFace.b, 0x30 / 255.0f, 1e-6f);
    ASSERT_TRUE(oRoot.poTimer(QStringLiteral("Tick")));
    EXPECT_FALSE(oRoot.poTimer(QStringLiteral("Tick"))->isActive());
    EXPECT_FALSE(oRoot.oHotkeys().bIsEmpty());
    ASSERT_TRUE(oRoot.poMenuBar());

    // Nested styles carry what the enclosing ones set, except their names.
    ASSERT_TRUE(oRoot.poStyle(QStringLiteral("B")));
    const QXmlStreamAttributes& oB = *oRoot.poStyle(QStringLiteral("B"));
    EXPECT_EQ(strAttribute(oB, "name"), QStringLiteral("B"));
    EXPECT_EQ(strAttribute(oB, "tooltip"), QStringLiteral("fromA"));
    EXPECT_EQ(strAttribute(oB, "zOrder"), QStringLiteral("4"));
    EXPECT_EQ(strAttribute(oB, "opacity"), QStringLiteral("0.5"));
    const std::map<QString, QString> mapTooltips = {
        {"Own", "own"}, {"Inherits", "fromA"}, {"LaterWins", "fromC"}, {"EarlierLoses", "fromA"}};
    for (const auto& oEntry : mapTooltips)
    {
        YElement* po = oRoot.poFindByPath(oEntry.first);
        ASSERT_TRUE(po) << oEntry.first.toStdString();
        EXPECT_EQ(po->strTooltip(), oEntry.second) << oEntry.first.toStdString();
        // What the file says, without the styles.
        EXPECT_FALSE(po->oStoredAttributes().hasAttribute(QStringLiteral("zOrder")));
    }
    EXPECT_EQ(oRoot.poFindByPath(QStringLiteral("Own"))->iZOrder(), 4);
}

TEST_F(UILoader, StyleMerging)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    Load("Vocabulary.xml");
    struct SCase
    {
        const char* szStyle;
        const char* szWarning; // "" for none
        const char* szTooltip;
        const char* szOpacity;
    };
    const SCase aCases[] = {
        {"B,C", "", "fromC", "0.5"},
        {"C,B", "", "fromA", "0.5"},
        // A missing style warns; the others still apply.
        {"Missing,C", "UI: Style not found: Missing", "fromC", "<none>"},
        // Names are not trimmed, and empty parts are names too.
        {"C, B", "UI: Style not found:  B", "fromC", "<none>"},
        {"C,", "UI: Style not found: ", "fromC", "<none>"},
    };
    for (const SCase& o : aCases)
    {
        ClearWarning();
        QXmlStreamAttributes oList = oAttributes({{"style", o.szStyle}});
        oRoot.ApplyStyles(oList);
        EXPECT_EQ(strWarning(), QString::fromUtf8(o.szWarning)) << o.szStyle;
        EXPECT_EQ(strAttribute(oList, "tooltip"), QString::fromUtf8(o.szTooltip)) << o.szStyle;
        EXPECT_EQ(strAttribute(oList, "opacity"), QString::fromUtf8(o.szOpacity)) << o.szStyle;
        // A style's own name, in any case, never reaches the element.
        EXPECT_FALSE(oList.hasAttribute(QStringLiteral("name"))) << o.szStyle;
        EXPECT_FALSE(oList.hasAttribute(QStringLiteral("NAME"))) << o.szStyle;
    }
}

TEST_F(UILoader, FailuresWarnAndReadingGoesOn)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    Load("Unknown.xml");
    EXPECT_EQ(astrChildren(oRoot), (QStringList{"Before", "After"}));
    EXPECT_EQ(strWarning(), QStringLiteral("UI: XML element parsing error at line 4"));

    ClearWarning();
    Load("Broken.xml");
    EXPECT_TRUE(oRoot.poFindByPath(QStringLiteral("Built")));
    EXPECT_FALSE(oRoot.poFindElement(QStringLiteral("Never")));
    EXPECT_EQ(strWarning(), QString());

    Load("Missing.xml");
    EXPECT_TRUE(oRoot.apoChildren().empty());
    EXPECT_EQ(strWarning(),
              QStringLiteral("UI: XML file not found or could not be loaded: ui/loader/Missing.xml"));

    // The parse errors of the vocabulary name the element's line.
    struct SCase
    {
        const char* szXml;
        const char* szWarning;
    };
    const SCase aCases[] = {
        {"<UI>\n\n<Timer name=\"T\"/></UI>", "UI: Timer parsing error at line 3"},
        {"<UI>\n<Timer name=\"T\" interval=\"-5\"/></UI>", "UI: Timer parsing error at line 2"},
        {"<UI><ColorSet default=\"red\"/></UI>", "UI: ColorSet parsing error at line 1"},
    };
    for (const SCase& o : aCases)
    {
        ClearWarning();
        QXmlStreamReader oReader(QString::fromUtf8(o.szXml));
        ASSERT_TRUE(oReader.readNextStartElement());
        while (oReader.readNextStartElement())
            EXPECT_TRUE(oRoot.bHandleSpecialElement(oReader, &oRoot)) << o.szXml;
        EXPECT_EQ(strWarning(), QString::fromUtf8(o.szWarning)) << o.szXml;
    }
    EXPECT_FALSE(oRoot.poTimer(QStringLiteral("T")));
}

TEST_F(UILoader, IncludeCyclesAndDeepNestingAreLeftOutWithAWarning)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    // A file nested deeper than the limit, included between two boxes of the main file, and
    // one just within the limit: a panel in a panel, down to a box.
    QTemporaryDir oDir;
    auto fnNested = [&oDir](const char* szName, int nDepth)
    {
        const QByteArray ab = "<UI>\n" + QByteArray("<Panel>\n").repeated(nDepth) +
                              "<TestBox name=\"Deepest\"/>\n" + QByteArray("</Panel>\n").repeated(nDepth) +
                              "</UI>\n";
        QFile oFile(oDir.filePath(QLatin1String(szName)));
        EXPECT_TRUE(oFile.open(QIODevice::WriteOnly) && oFile.write(ab) == ab.size());
    };
    fnNested("Deep.xml", 100000);
    fnNested("Within.xml", YRootElement::nMaxXmlDepth - 20);
    for (const char* szMain : {"DeepMain.xml", "WithinMain.xml"})
    {
        QFile oMain(oDir.filePath(QLatin1String(szMain)));
        ASSERT_TRUE(oMain.open(QIODevice::WriteOnly));
        oMain.write(QByteArray("<UI><TestBox name=\"Before\"/><Include file=\"") +
                    QByteArray(szMain).replace("Main", "") + "\"/><TestBox name=\"After\"/></UI>");
    }
    struct SCase
    {
        QString strFile;
        QStringList astrChildren;
        QString strWarning;
    };
    const SCase aCases[] = {
        {"ui/loader/SelfInclude.xml",
         {"Before", "After"},
         "UI: XML file includes itself, the include is left out: ui/loader/SelfInclude.xml"},
        {"ui/loader/CycleA.xml",
         {"A", "B"},
         "UI: XML file includes itself, the include is left out: ui/loader/CycleA.xml"},
        {oDir.filePath("DeepMain.xml"),
         {"Before", "After"},
         QStringLiteral("UI: XML elements nested deeper than %1 levels at line %2, the file is left out: %3")
             .arg(YRootElement::nMaxXmlDepth)
             .arg(YRootElement::nMaxXmlDepth)
             .arg(oDir.filePath("Deep.xml"))},
        {oDir.filePath("WithinMain.xml"), {"Before", "", "After"}, QString()},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.strFile.toStdString());
        ClearWarning();
        oRoot.LoadUIFile(o.strFile, 0);
        EXPECT_EQ(astrChildren(oRoot), o.astrChildren);
        EXPECT_EQ(strWarning(), o.strWarning);
        // The tree as deep as it may be lays out, paints and goes.
        oFrame(QStringLiteral("loader-nesting"));
    }
    EXPECT_TRUE(oRoot.poFindElement(QStringLiteral("Deepest")));
    // The cycle's second file is read inside the first file's element.
    oRoot.LoadUIFile(QStringLiteral("ui/loader/CycleB.xml"), 0);
    ASSERT_EQ(astrChildren(oRoot), QStringList{"B"});
    EXPECT_EQ(astrChildren(*oRoot.apoChildren()[0]), QStringList{"A"});
    EXPECT_EQ(strWarning(),
              QStringLiteral("UI: XML file includes itself, the include is left out: ui/loader/CycleB.xml"));
}

TEST_F(UILoader, SecondLoadClearsAllButMenusAndTexts)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    Load("Vocabulary.xml");
    QMenuBar* poBar = oRoot.poMenuBar();
    const std::weak_ptr<YUITimer> poTimer = oRoot.poTimer(QStringLiteral("Tick"));
    oRoot.poTimer(QStringLiteral("Tick"))->start();
    YElement* poOwn = oRoot.poFindByPath(QStringLiteral("Own"));
    m_pxRoot->oInput().poCaptured = poOwn;
    m_pxRoot->oInput().poPressed = poOwn;
    m_pxRoot->oInput().poFocused = poOwn;
    m_pxRoot->oInput().poHovered = poOwn;

    Load("Second.xml");
    EXPECT_EQ(astrChildren(oRoot), (QStringList{"Second"}));
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poPressed, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poHovered, &oRoot);
    EXPECT_FALSE(oRoot.poStyle(QStringLiteral("A")));
    EXPECT_TRUE(oRoot.mapColorSets().empty());
    EXPECT_FALSE(oRoot.poFontSet(QStringLiteral("Body")));
    EXPECT_EQ(oRoot.nTimers(), 0u);
    EXPECT_TRUE(poTimer.expired());
    EXPECT_TRUE(oRoot.oHotkeys().bIsEmpty());
    EXPECT_TRUE(YColorSet::oGlobalPalette().empty());
    // The menus stay registered: renaming reaches them and logs nothing.
    EXPECT_EQ(oRoot.poMenuBar(), poBar);
    TestSupport::CLogCapture oLog;
    oRoot.RenameMenuAction(QStringLiteral("SaveItem"), QStringLiteral("Store"));
    EXPECT_TRUE(oLog.aLines().empty());
    ASSERT_EQ(poBar->actions().size(), 1);
    EXPECT_EQ(poBar->actions()[0]->menu()->actions()[0]->text(), QStringLiteral("Store"));
}

TEST_F(UILoader, DeveloperShellIncludesTheMainFile)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    // A main file without a folder: its includes are looked up as they are named.
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/ui/loader"));
    oRoot.LoadUIFile(QStringLiteral("DocUI.xml"), 2);
    EXPECT_EQ(YEnvironment::oGlobal().poFindVariable(QStringLiteral("DevShell.MainFile"))->strValue(0),
              QStringLiteral("DocUI.xml"));
    ASSERT_EQ(astrChildren(oRoot), (QStringList{"Shell"}));
    EXPECT_EQ(astrChildren(*oRoot.apoChildren()[0]), (QStringList{"A", "B"}));
    EXPECT_EQ(strWarning(), QString());
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
}

// The engine's defaults stand beneath every UI: what an app names itself is the app's, the
// rest is the engine's, and a later UI without the app's names falls back to the defaults.
TEST_F(UILoader, AppNamesWinOverTheEngineDefaults)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    const auto fnColour = [](const char* szName)
    {
        return YColorSet::clrParse(YColorSet::oGlobalPalette(), QString::fromLatin1(szName),
                                   TYColor<float>(0, 0, 0, 1));
    };
    Load("Overrides.xml");
    EXPECT_EQ(strWarning(), QString());
    EXPECT_EQ(fnColour("Albedo.Selected"), TYColor<float>(1, 0, 0, 1));
    ASSERT_TRUE(oRoot.poStyle(QStringLiteral("RightPanelText")));
    EXPECT_EQ(strAttribute(*oRoot.poStyle(QStringLiteral("RightPanelText")), "fromApp"),
              QStringLiteral("yes"));
    EXPECT_EQ(strAttribute(*oRoot.poStyle(QStringLiteral("RightPanelText")), "font"),
              QStringLiteral("<none>"));
    ASSERT_TRUE(oRoot.poColorSet(QStringLiteral("MapNameColor")));
    EXPECT_EQ(oRoot.poColorSet(QStringLiteral("MapNameColor"))->clrGet(eStateNormal),
              TYColor<float>(0, 1, 0, 1));
    ASSERT_TRUE(oRoot.poFontSet(QStringLiteral("DefaultText")));
    EXPECT_EQ(oRoot.poFontSet(QStringLiteral("DefaultText"))->m_fSize, 20.0f);
    // Names the app leaves alone come from the defaults.
    const TYColor<float> clrDeselected = fnColour("Albedo.Deselected");
    EXPECT_GT(clrDeselected.r, 0.5f);
    EXPECT_EQ(clrDeselected.a, 1.0f);
    for (const char* sz : {"LabelEditBox", "SmallComboButton", "SmallPrimaryButton", "Toggle", "Slider",
                           "IconButton", "InfoTooltip", "RightPanelTitle"})
        EXPECT_TRUE(oRoot.poStyle(QString::fromLatin1(sz))) << sz;
    EXPECT_TRUE(oRoot.poImageSet(QStringLiteral("IconDelete"), false));

    // The next UI names none of them: every name is the engine's again.
    Load("Second.xml");
    EXPECT_NE(fnColour("Albedo.Selected"), TYColor<float>(1, 0, 0, 1));
    EXPECT_GT(fnColour("Albedo.Selected").a, 0.0f);
    EXPECT_EQ(strAttribute(*oRoot.poStyle(QStringLiteral("RightPanelText")), "fromApp"),
              QStringLiteral("<none>"));
    EXPECT_NE(oRoot.poColorSet(QStringLiteral("MapNameColor"))->clrGet(eStateNormal),
              TYColor<float>(0, 1, 0, 1));
    EXPECT_EQ(oRoot.poFontSet(QStringLiteral("DefaultText"))->m_fSize, 12.0f);
    EXPECT_TRUE(oRoot.mapColorSets().empty());
    EXPECT_TRUE(YColorSet::oGlobalPalette().empty());
}
