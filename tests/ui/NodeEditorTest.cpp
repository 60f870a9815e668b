// The node editor on the fixture's three elements with real input: the shaper selector and
// its filter, nodes added by clicks, their boxes at each zoom, the zoom buttons, deletion by
// key and button, hostile names and values, and lifetimes of queued deletions.

#include "NodeEditorHarness.h"

#include "AssetManager.h"
#include "Framework/Shaper.h"
#include "Framework/ShaperParameter.h"
#include "Widgets/Button.h"
#include "Widgets/Label.h"

#include <QTimer>

using namespace NodeTest;

namespace
{

class NodeEditor : public CNodeEditorTest
{
protected:
    const Kv::CNodeSystem::SShaperCategory* poCategory(const char* szTitle) const
    {
        for (const auto& o : m_poEditor->aCategories())
            if (o.m_strTitle == QLatin1String(szTitle))
                return &o;
        return nullptr;
    }
    YElement* poShaperButton(const QString& strName) const
    {
        for (const auto& o : m_poEditor->aCategories())
            for (const auto& [str, po] : o.m_aButtons)
                if (str == strName.toLower())
                    return po.get();
        return nullptr;
    }
};

} // namespace

TEST_F(NodeEditor, SelectorFilesShapersByKindAndFiltersByTrimmedLowerText)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    std::vector<QString> astrTitles;
    for (const auto& o : oEditor.aCategories())
        astrTitles.push_back(o.m_strTitle);
    EXPECT_EQ(astrTitles, (std::vector<QString>{"Filters", "Outputs", "Custom Shapers"}));
    auto fnNames = [this](const char* szTitle)
    {
        std::set<QString> o;
        if (const auto* po = poCategory(szTitle))
            for (const auto& oButton : po->m_aButtons)
                o.insert(oButton.first);
        return o;
    };
    const std::set<QString> oFilters = fnNames("Filters"), oOutputs = fnNames("Outputs"),
                            oCustom = fnNames("Custom Shapers");
    EXPECT_TRUE(oFilters.count(QStringLiteral("aaanodefilter")));
    EXPECT_TRUE(oOutputs.count(QStringLiteral("aaanodeexport")));
    // A custom output shaper is a custom shaper first, and so is a custom pattern.
    EXPECT_EQ(oCustom, (std::set<QString>{QStringLiteral("aaanodecustom"), QStringLiteral("aaanodecustompattern"),
                                          QString(NODE_EVIL).toLower()}));
    // Every registered filter and output shaper is listed once; patterns never.
    size_t nExpected = 0;
    for (const auto& [strName, poFactory] : Kv::IShaper::CFactory::oRegistry().mapByName())
    {
        const bool bListed = oFilters.count(strName) + oOutputs.count(strName) + oCustom.count(strName);
        if (poFactory->eType() == Kv::SHAPER_TYPE_PATTERN && !Kv::IShaper::CFactory::poCreateByName(strName)->bIsCustomShaper())
            EXPECT_FALSE(bListed) << strName.toStdString();
        else
            ++nExpected;
    }
    EXPECT_EQ(oFilters.size() + oOutputs.size() + oCustom.size(), nExpected);

    oEditor.FilterShapers(QStringLiteral(" BOO "));
    for (const auto& o : oEditor.aCategories())
    {
        bool bAny = false;
        for (const auto& [strName, po] : o.m_aButtons)
        {
            const bool bMatch = strName.contains(QLatin1String("boo"));
            EXPECT_EQ(po->fOpacity(), bMatch ? 1.0f : 0.0f) << strName.toStdString();
            EXPECT_EQ(po->bEnabled(), bMatch) << strName.toStdString();
            bAny = bAny || bMatch;
        }
        EXPECT_EQ(o.m_poHeader->fOpacity(), bAny ? 1.0f : 0.0f) << o.m_strTitle.toStdString();
    }
    EXPECT_EQ(poCategory("Custom Shapers")->m_poHeader->fOpacity(), 0.0f);
    oEditor.FilterShapers(QString());
    EXPECT_EQ(poShaperButton(QStringLiteral(NODE_CUSTOM))->fOpacity(), 1.0f);
}

TEST_F(NodeEditor, ClicksOnAShaperAddNodesSteppingDownAndRight)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    YElement* poButton = poShaperButton(QStringLiteral(NODE_FILTER));
    ASSERT_TRUE(poButton);
    for (int n = 0; n < 9; ++n)
        Click(*poButton);
    Frame();
    const int aiExpected[] = {52, 80, 108, 136, 164, 192, 220, 24, 52};
    const auto apo = apoNodes();
    ASSERT_EQ(apo.size(), 9u);
    for (int n = 0; n < 9; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(apo[n]->m_ptPixel, TYElementPoint(aiExpected[n], aiExpected[n]));
        EXPECT_EQ(apo[n]->m_poNodeGrid->oRect().vecMin, TYElementPoint(aiExpected[n], aiExpected[n]));
        EXPECT_EQ(apo[n]->m_iNodeNumber, n);
        EXPECT_EQ(apo[n]->oCommand().strCommand(), QStringLiteral("aaanodefilter"));
    }
    EXPECT_EQ(oEditor.poSelectedNode(), nullptr);
    oFrame(QStringLiteral("node-editor-nine-nodes"));
}

TEST_F(NodeEditor, BoxesMeasureTheirTextsAndCollapseAtHalfZoom)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    // Loaded nodes know their values when they are measured.
    oEditor.LoadRecipe(QStringLiteral(NODE_FILTER "(,,2.5)[-250, -300];\n" NODE_LONG_TITLE "()[-250, -150];\n"
                                      NODE_EXPORT "()[0, -300];\n" NODE_LATTICE "()[0, -150];\n"
                                      NODE_MEASURE "()[200, -150];\n"));
    const auto apo = apoNodes();
    ASSERT_EQ(apo.size(), 5u);
    Kv::YNodeRecipeStep* poFilter = apo[0];
    Kv::YNodeRecipeStep* poLong = apo[1];
    Kv::YNodeRecipeStep* poExport = apo[2];
    Kv::YNodeRecipeStep* poLattice = apo[3];
    ASSERT_TRUE(poFilter && poLong && poExport && poLattice);
    Frame();
    // Title + 7 = 20 characters, labels "Radius" (6) and "2.5" (3): 8 * 20 + 16 = 176.
    EXPECT_EQ(poFilter->m_nWidth, 176u);
    EXPECT_EQ(poFilter->m_iLabelPercent, 62);
    // 40 characters of title: 8 * 47 + 16 = 392, limited to 340.
    EXPECT_EQ(poLong->m_nWidth, 340u);
    // Only operands: the label share stays 50.
    EXPECT_EQ(poExport->m_iLabelPercent, 50);
    // Header, separator, three inputs, separator, one output.
    EXPECT_EQ(poFilter->nHeight(), 32 + 1 + 3 * 24 + 1 + 24);
    EXPECT_EQ(iYRectHeight(poFilter->m_poNodeGrid->oRect()), 130);
    // No inputs, one output: no second separator.
    EXPECT_EQ(poLattice->nHeight(), 32 + 1 + 24);
    EXPECT_EQ(poLattice->m_aSeparators.size(), 1u);
    // Previewable outputs get a toggle; an output shaper without returns none.
    EXPECT_TRUE(poFilter->m_poDisplayToggle);
    EXPECT_FALSE(poExport->m_poDisplayToggle);
    // A node that returns only a number has nothing to show.
    EXPECT_FALSE(apo[4]->m_poDisplayToggle);
    EXPECT_FALSE(apo[4]->m_poHeader->poFindDescendant(QStringLiteral("DisplayToggle")));
    for (int n = 0; n < 5; ++n)
        oEditor.ZoomOut();
    EXPECT_EQ(oEditor.iZoomPercent(), 50);
    Frame();
    EXPECT_EQ(poFilter->nHeight(), 16);
    EXPECT_EQ(iYRectHeight(poFilter->m_poNodeGrid->oRect()), 16);
    for (const auto& po : poFilter->m_aInputs)
    {
        EXPECT_EQ(po->m_poRow->fOpacity(), 0.0f);
        EXPECT_FALSE(po->m_poRow->bEnabled());
    }
    EXPECT_EQ(poFilter->m_poDisplayToggle->fOpacity(), 0.0f);
    EXPECT_FALSE(poFilter->m_poHeader->poFindDescendant(QStringLiteral("NodeDelete"))->bEnabled());
    // Every connector on the middle of the header.
    EXPECT_EQ(poFilter->oInputConnector(2), TYElementPoint(0, 8));
    EXPECT_EQ(poFilter->oOutputConnector(0), TYElementPoint(88, 8));
    oEditor.ZoomIn();
    EXPECT_EQ(poFilter->m_poDisplayToggle->fOpacity(), 1.0f);
    // At 60 %: header 19, rows 14, connector offset R(0.6 * 14) = 8.
    EXPECT_EQ(poFilter->oInputConnector(1), TYElementPoint(0, 19 + 14 + 8));
    EXPECT_EQ(poFilter->oOutputConnector(0), TYElementPoint(106, 19 + 1 + 1 + 3 * 14 + 8));
}

TEST_F(NodeEditor, ZoomButtonsStepBetweenTheEndsAndNodesReturnToTheirPixels)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    for (const char* sz : {NODE_FILTER, NODE_EXPORT, NODE_LATTICE})
        oEditor.poAddNode(QString::fromLatin1(sz));
    auto apo = apoNodes();
    apo[1]->SetPosition(TYElementPoint(301, 17));
    apo[2]->SetPosition(TYElementPoint(-45, 399));
    std::vector<TYElementPoint> aptBefore;
    for (auto* po : apo)
        aptBefore.push_back(po->m_ptPixel);
    Frame();
    EXPECT_FALSE(oEditor.poZoomInButton()->bEnabled());
    for (int iExpected = 90; iExpected >= 40; iExpected -= 10)
    {
        Click(*oEditor.poZoomOutButton());
        EXPECT_EQ(oEditor.iZoomPercent(), iExpected);
        EXPECT_TRUE(oEditor.poZoomInButton()->bEnabled());
    }
    EXPECT_FALSE(oEditor.poZoomOutButton()->bEnabled());
    // The minus key does nothing at the end either.
    QTest::keyClick(poWindow(), Qt::Key_Minus);
    EXPECT_EQ(oEditor.iZoomPercent(), 40);
    oFrame(QStringLiteral("node-editor-zoom-40"));
    for (int iExpected = 50; iExpected <= 100; iExpected += 10)
    {
        Click(*oEditor.poZoomInButton());
        EXPECT_EQ(oEditor.iZoomPercent(), iExpected);
    }
    EXPECT_FALSE(oEditor.poZoomInButton()->bEnabled());
    QTest::keyClick(poWindow(), Qt::Key_Plus);
    EXPECT_EQ(oEditor.iZoomPercent(), 100);
    Frame();
    for (size_t n = 0; n < apo.size(); ++n)
    {
        EXPECT_EQ(apo[n]->m_ptPixel, aptBefore[n]) << n;
        EXPECT_EQ(apo[n]->m_poNodeGrid->oRect().vecMin, aptBefore[n]) << n;
    }
    // Arrow keys scroll: the nodes move against the key.
    QTest::keyClick(poWindow(), Qt::Key_Left);
    QTest::keyClick(poWindow(), Qt::Key_Down);
    EXPECT_EQ(apo[0]->m_ptPixel, aptBefore[0] + TYElementPoint(10, -10));
}

TEST_F(NodeEditor, DeletingTheSelectedNodeClearsItsSettingsArrowsAndFedTitles)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "(,,1)[-200, -200];\n"
                                      "b = " NODE_FILTER "(a,,2)[0, -200];\n"
                                      NODE_EXPORT "(a)[0, 0];\n"));
    auto apo = apoNodes();
    ASSERT_EQ(apo.size(), 3u);
    Frame();
    EXPECT_TRUE(apo[1]->m_aInputs[0]->m_poArrow);
    EXPECT_TRUE(apo[2]->m_aInputs[0]->m_poArrow);
    // A click on the box selects it and shows its settings.
    Click(*apo[0]->m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")));
    EXPECT_EQ(oEditor.poSelectedNode(), apo[0]);
    ASSERT_EQ(oEditor.poSettingsParent()->apoChildren().size(), 1u);
    EXPECT_EQ(oEditor.poSettingsParent()->apoChildren()[0], apo[0]->m_poSettingsPanel);
    const size_t nCanvasChildren = oEditor.poCanvas()->apoChildren().size();
    EXPECT_EQ(nTomatoTitlePixels(*apo[1]), 0);
    EXPECT_EQ(nTomatoTitlePixels(*apo[2]), 0);
    QTest::keyClick(poWindow(), Qt::Key_Delete);
    EXPECT_EQ(oEditor.lstNodes().size(), 2u);
    EXPECT_EQ(oEditor.poSelectedNode(), nullptr);
    EXPECT_TRUE(oEditor.poSettingsParent()->apoChildren().empty());
    EXPECT_EQ(oEditor.poShownSettings(), nullptr);
    // The box and both arrows left the canvas.
    EXPECT_EQ(oEditor.poCanvas()->apoChildren().size(), nCanvasChildren - 3);
    for (auto* po : {apo[1], apo[2]})
    {
        EXPECT_FALSE(po->m_aInputs[0]->m_poSource);
        EXPECT_FALSE(po->m_aInputs[0]->m_poArrow);
        // The required input is missing again: the title turns TOMATO.
        EXPECT_GT(nTomatoTitlePixels(*po), 20);
    }
    oFrame(QStringLiteral("node-editor-deleted"));
    EXPECT_NE(oEditor.strRecipeForExecution().indexOf(QLatin1String(NODE_EXPORT "()")), -1);
    EXPECT_NE(oEditor.strConsumeError().indexOf(QStringLiteral("• " NODE_EXPORT " needs an input connected to 'densInput' (density)")), -1);
}

TEST_F(NodeEditor, TheDeleteButtonDeletesAfterTheEventAndOnlyOnce)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    Kv::YNodeRecipeStep* poNode = oEditor.poAddNode(QStringLiteral(NODE_FILTER));
    oEditor.poAddNode(QStringLiteral(NODE_FILTER));
    Frame();
    YElement* poDelete = poNode->m_poHeader->poFindDescendant(QStringLiteral("NodeDelete"));
    ASSERT_TRUE(poDelete);
    const QPoint ptDelete = ptCentre(*poDelete);
    // Two deletions queued for one node, the second finds it gone.
    oEditor.DeleteNodeLater(poNode);
    QTest::mouseClick(poWindow(), Qt::LeftButton, {}, ptDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(oEditor.lstNodes().size(), 1u);
    // A deletion queued by an editor destroyed before it runs touches nothing.
    oEditor.DeleteNodeLater(oEditor.lstNodes().front());
    m_poEditor.reset();
    QCoreApplication::processEvents();
    // The root and the canvas outlive the editor without calling it.
    QTest::keyClick(poWindow(), Qt::Key_Delete);
    Frame();
}

TEST_F(NodeEditor, HostileNamesAndValuesStayLiteralText)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    YElement* poButton = poShaperButton(QStringLiteral(NODE_EVIL));
    ASSERT_TRUE(poButton);
    auto* poAsButton = dynamic_cast<YButton*>(poButton);
    ASSERT_TRUE(poAsButton);
    EXPECT_EQ(poAsButton->strButtonText(), QString(NODE_EVIL).toLower());
    EXPECT_EQ(poButton->strName(), QString(NODE_EVIL).toLower());
    // The button holds its tooltip and nothing else.
    ASSERT_EQ(poButton->apoChildren().size(), 1u);
    // Searched for and clicked: a node, and no script run.
    oEditor.FilterShapers(QStringLiteral(" X' "));
    Click(*poButton);
    ASSERT_EQ(oEditor.lstNodes().size(), 1u);
    EXPECT_EQ(oEditor.lstNodes().front()->strTitle(), QString(NODE_EVIL).toLower());
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());
    // A value that is markup, loaded from recipe text.
    oEditor.LoadRecipe(QStringLiteral(NODE_FILTER "(,,<Panel/>)[0, 0];"));
    Kv::YNodeRecipeStep* poFilter = apoNodes().at(0);
    Kv::YNodeRecipeStep* poEvil = oEditor.poAddNode(QStringLiteral(NODE_EVIL));
    ASSERT_TRUE(poEvil);
    Frame();
    auto* poTitle = dynamic_cast<YLabel*>(poEvil->m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")));
    ASSERT_TRUE(poTitle);
    EXPECT_EQ(poTitle->strLabelText(), QStringLiteral(NODE_EVIL));
    auto* poNote = dynamic_cast<YLabel*>(poEvil->m_aInputs[0]->m_poRow->poFindDescendant(QStringLiteral("ParamLabel")));
    ASSERT_TRUE(poNote);
    EXPECT_EQ(poNote->strLabelText(), QStringLiteral("Note \" <b>"));
    auto* poValue = dynamic_cast<YLabel*>(poFilter->m_aInputs[2]->m_poRow->poFindDescendant(QStringLiteral("ParamValue")));
    ASSERT_TRUE(poValue);
    EXPECT_EQ(poValue->strLabelText(), QStringLiteral("<Panel/>"));
    EXPECT_TRUE(poValue->apoChildren().empty());
    // The row holds its label and value, no element made from the value.
    EXPECT_EQ(poFilter->m_aInputs[2]->m_poRow->apoChildren().size(), 2u);
    EXPECT_EQ(poFilter->m_aInputs[2]->m_poParameter->strValue(), QStringLiteral("<Panel/>"));
    // Selecting the hostile node shows its settings; nothing runs a script.
    Click(*poTitle);
    EXPECT_EQ(oEditor.poSelectedNode(), poEvil);
    Click(*poValue);
    for (const QString& str : m_oExecutor.m_astrCommands)
        EXPECT_FALSE(str.contains(QLatin1String("Evil"), Qt::CaseInsensitive)) << str.toStdString();
    EXPECT_TRUE(oEditor.strRecipeFromNodes().startsWith(
        QStringLiteral("density%1 = " NODE_FILTER "(,,<Panel/>)[0, 0];\n").arg(poFilter->m_iNodeNumber)));
    oFrame(QStringLiteral("node-editor-hostile"));
}

TEST_F(NodeEditor, TheExampleAppsStylesGiveAWorkingEditor)
{
    // An app that includes the styles shipped beside the example app, as a new user would
    // (the app's build puts its font beside it; the source folder has none, so the
    // screenshot shows no text).
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../examples/apps/hello-ui"));
    YRootElement& oRoot = oMakeRoot(1000, 640);
    oRoot.LoadUIFile(QStringLiteral("NodeEditorStyles.xml"), 0);
    for (const char* sz : {"<Panel name='ShaperPanel' left='0' top='0' width='240' height='640' background='NodePanel'/>",
                           "<Panel name='Canvas' left='240' top='0' width='520' height='640' background='NodeCanvas'/>",
                           "<Panel name='SettingsParent' left='760' top='0' width='240' height='640' "
                           "background='NodePanel'/>"})
        oRoot.AddChild(YElement::CFactory::poCreateFromXml(QString::fromLatin1(sz), &oRoot));
    oRoot.OnCreated();
    YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->SetValues(QString(), false);
    Kv::CNodeSystem& oEditor = oMakeEditorOn(oRoot);
    // Buttons take real clicks: a node of each kind, one selected, zoomed out and in.
    for (const char* sz : {NODE_FILTER, NODE_EXPORT, NODE_EVIL})
    {
        oEditor.FilterShapers(QString::fromLatin1(sz));
        Click(*poShaperButton(QString::fromLatin1(sz)));
    }
    ASSERT_EQ(oEditor.lstNodes().size(), 3u);
    Click(*oEditor.lstNodes().front()->m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")));
    EXPECT_EQ(oEditor.poSelectedNode(), oEditor.lstNodes().front());
    Click(*oEditor.poZoomOutButton());
    EXPECT_EQ(oEditor.iZoomPercent(), 90);
    Click(*oEditor.poZoomInButton());
    EXPECT_EQ(oEditor.iZoomPercent(), 100);
    // Every style, colour and image the editor names was found.
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("Warning"), QString()), QString());
    oFrame(QStringLiteral("node-editor-example-styles"));
}
