// Panels and containers: background and border painting, scrolling with a vertical bar,
// SetDimensions, the panel's own rectangle from its content, movable containers dragged with
// real pointer events, and which panels let the pointer through.

#include "ElementPosition.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "UIHarness.h"
#include "Widgets/Panel.h"
#include "Widgets/ScrollBar.h"

using namespace UITest;

namespace
{

class Panels : public CRootTest
{
};

// Records what a container tells its observers.
class CPanelObserver : public IYElementObserver
{
public:
    void OnActivated(YElement*) override { ++m_nActivated; }
    void OnSecondaryActivated(YElement*) override { ++m_nSecondary; }
    void OnMoved(YElement*, const TYElementPoint& vec) override { m_avecMoved.push_back(vec); }
    int m_nActivated = 0;
    int m_nSecondary = 0;
    std::vector<TYElementPoint> m_avecMoved;
};

QString strWarningText()
{
    const std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), false);
    return po ? po->strValue(0) : QString();
}

} // namespace

// The background fills the rect, the border its bands; a second panel's fill under opacity 0.5
// carries the colour's alpha times the opacity twice (0.25 over black).
TEST_F(Panels, BackgroundBorderAndOpacity)
{
    YRootElement& oRoot = oMakeRoot(300, 200);
    auto poPanel = poAdd<YPanel>(oRoot, oAttributes({{"left", "20"},
                                                     {"top", "30"},
                                                     {"width", "100"},
                                                     {"height", "80"},
                                                     {"background", "#3366cc"},
                                                     {"borderColor", "#ffffff"},
                                                     {"borderWidth", "2,3,4,5"}}));
    auto poFaint = poAdd<YPanel>(
        oRoot, oAttributes({{"left", "160"}, {"top", "30"}, {"width", "40"}, {"height", "40"}, {"background", "#ffffff"},
                            {"opacity", "0.5"}, {"borderWidth", "0"}}));
    const QImage o = oFrame(QStringLiteral("panel-background-border"));
    // Inside the border bands: the background; the bands: the border colour.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(22, 33, 100 - 2 - 4, 80 - 3 - 5), QColor(0x33, 0x66, 0xcc)),
              94 * 72);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::white), 100 * 80 - 94 * 72);
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::white), QRect(20, 30, 100, 80));
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(160, 30, 40, 40), QColor(64, 64, 64)), 40 * 40);
    EXPECT_EQ(poPanel->aiBorderWidths()[3], 5);
    EXPECT_EQ(poFaint->strClassName(), QStringLiteral("Panel"));
}

// A vertical bar found by path: page 200, total 500, position clamped to 0..300, fading in;
// at position 120 unanchored children move up by 120, a bottom-anchored one stays; content
// smaller than the page clamps the position to 0 and fades the bar out; content exactly the
// page keeps the bar's visibility.
TEST_F(Panels, VerticalScrollBarScrollsUnanchoredChildren)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poPanel = poAdd<YPanel>(
        oRoot, oAttributes({{"left", "10"}, {"top", "10"}, {"width", "200"}, {"height", "200"}, {"scrollBarV", "bar"}}));
    auto poBar = poAdd<YScrollBar>(
        *poPanel, oAttributes({{"name", "bar"}, {"right", "0"}, {"top", "0"}, {"bottom", "0"}, {"width", "8"},
                               {"visible", "false"}}));
    auto poTall = poAdd(*poPanel, oBoxAt("0", "0", "50", "500"));
    auto poFooter = poAdd(*poPanel, oAttributes({{"left", "60"}, {"bottom", "0"}, {"width", "20"}, {"height", "10"}}));
    poPanel->OnCreated();
    ASSERT_EQ(poPanel->poScrollBarV(), poBar.get());
    EXPECT_EQ(poPanel->poScrollBarH(), nullptr);

    oFrame(QStringLiteral("panel-scroll-0"));
    EXPECT_EQ(poPanel->nContentHeight(), 500);
    EXPECT_EQ(poBar->m_nPage, 200);
    EXPECT_EQ(poBar->m_nTotal, 500);
    EXPECT_GT(poBar->fFadeSpeed(), 0.0f);

    poBar->m_nPosition = 1000;
    poPanel->Layout(poPanel->oLayoutRect());
    EXPECT_EQ(poBar->m_nPosition, 300);
    poBar->m_nPosition = 120;
    poPanel->Layout(poPanel->oLayoutRect());
    EXPECT_EQ(poTall->oRect(), oYRect(0, -120, 50, 380));
    EXPECT_EQ(poFooter->oRect(), oYRect(60, 190, 80, 200));

    // The content shrinks below the page: back to 0, the bar fades out.
    poBar->SetOpacity(1.0f);
    poTall->SetLayoutAttribute(QStringLiteral("height"), QStringLiteral("150"));
    poPanel->Layout(poPanel->oLayoutRect());
    EXPECT_EQ(poBar->m_nPosition, 0);
    EXPECT_EQ(poTall->oRect(), oYRect(0, 0, 50, 150));
    EXPECT_LT(poBar->fFadeSpeed(), 0.0f);

    // Exactly as large as the panel: the visibility stays as it is.
    poBar->StartFade(false, 0.0001f);
    poBar->UpdateAnimations(1.0f);
    poTall->SetLayoutAttribute(QStringLiteral("height"), QStringLiteral("200"));
    poPanel->Layout(poPanel->oLayoutRect());
    EXPECT_FLOAT_EQ(poBar->fFadeSpeed(), 0.0f);
    EXPECT_GT(poBar->fOpacity(), 0.001f);
}

// The wheel over a panel scrolls its vertical bar (a positive delta towards the start) and the
// next layout moves the children.
TEST_F(Panels, WheelScrollsTheVerticalBar)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poPanel = poAdd<YPanel>(
        oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "200"}, {"height", "200"}, {"scrollBarV", "bar"}}));
    auto poBar = poAdd<YScrollBar>(*poPanel,
                                   oAttributes({{"name", "bar"}, {"right", "0"}, {"top", "0"}, {"bottom", "0"}, {"width", "8"}}));
    auto poTall = poAdd(*poPanel, oBoxAt("0", "0", "50", "500"));
    poPanel->OnCreated();
    oFrame(QStringLiteral("panel-wheel-before"));
    QTest::mouseMove(poWindow(), QPoint(100, 100));
    QWheelEvent oWheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_pxRoot.get(), &oWheel);
    EXPECT_EQ(poBar->m_nPosition, 120);
    oFrame(QStringLiteral("panel-wheel-after"));
    EXPECT_EQ(poTall->oRect().vecMin.y, -120);
}

// The new size keeps the anchors' first values (percentages stay percentages); negative sizes
// warn and change nothing; named positions stay.
TEST_F(Panels, SetDimensionsKeepsAnchors)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poPanel = poAdd<YPanel>(oRoot, oAttributes({{"left", "10%"}, {"top", "5"}, {"width", "20"}, {"height", "30"}}));
    oFrame(QStringLiteral("panel-dimensions-before"));
    poPanel->SetDimensions(100, 300);
    poPanel->RequestLayout();
    oFrame(QStringLiteral("panel-dimensions-after"));
    EXPECT_EQ(poPanel->oRect(), oYRect(40, 5, 340, 105));

    struct SCase
    {
        int iHeight, iWidth;
        const char* szWarning;
    };
    for (const SCase& o : {SCase{-1, 50, "SetDimensions - height cannot be negative"},
                           SCase{-1, -1, "SetDimensions - height cannot be negative"},
                           SCase{50, -2, "SetDimensions - width cannot be negative"}})
    {
        const auto poBefore = poPanel->poCurrentPosition();
        poPanel->SetDimensions(o.iHeight, o.iWidth);
        EXPECT_EQ(strWarningText(), QString::fromLatin1(o.szWarning));
        EXPECT_EQ(poPanel->poCurrentPosition(), poBefore);
    }
}

// A panel sized by its content: only "left" grows it to the children plus the paddings (which
// count again on top of the children's edges); "left" and "right" keep the width; a child
// anchored right does not widen it; a horizontal scroll bar keeps the width from content;
// "autoExpand" from a style does nothing, from the panel itself it grows a fixed panel.
TEST_F(Panels, RectangleFromContent)
{
    YRootElement& oRoot = oMakeRoot(500, 400);
    struct SCase
    {
        const char* szName;
        QXmlStreamAttributes oPanel;
        bool bRightChild;
        int iWidth, iHeight;
    };
    const SCase aCases[] = {
        {"left only", oAttributes({{"left", "0"}, {"top", "0"}, {"padding", "5"}}), false, 85, 75},
        {"left and right", oAttributes({{"left", "0"}, {"right", "100"}, {"top", "0"}, {"padding", "5"}}), false, 400, 75},
        {"right-anchored child", oAttributes({{"left", "0"}, {"top", "0"}, {"padding", "5"}}), true, 85, 75},
        {"fixed, autoExpand", oAttributes({{"left", "0"}, {"top", "0"}, {"width", "10"}, {"height", "10"},
                                           {"padding", "5"}, {"autoExpand", "TRUE"}}), false, 85, 75},
    };
    for (const SCase& o : aCases)
    {
        auto poPanel = poAdd<YPanel>(oRoot, o.oPanel);
        // Right edge 65 and bottom edge 55 in the panel (padding 5 included).
        poAdd(*poPanel, oBoxAt("10", "10", "50", "40"));
        if (o.bRightChild)
            poAdd(*poPanel, oAttributes({{"right", "0"}, {"top", "0"}, {"width", "300"}, {"height", "10"}}));
        oFrame(QStringLiteral("panel-rect"));
        EXPECT_EQ(iYRectWidth(poPanel->oRect()), o.iWidth) << o.szName;
        EXPECT_EQ(iYRectHeight(poPanel->oRect()), o.iHeight) << o.szName;
        oRoot.RemoveChild(poPanel);
    }

    // A style's autoExpand is not the panel's own.
    QXmlStreamAttributes oStyled = oAttributes({{"left", "0"}, {"top", "0"}, {"width", "10"}, {"height", "10"}});
    auto poStyled = std::make_shared<YPanel>(&oRoot, oStyled);
    poStyled->SetStoredAttributes(oStyled);
    oStyled.append(QStringLiteral("autoExpand"), QStringLiteral("true"));
    poStyled->ParseCommonAttributes(oStyled);
    EXPECT_FALSE(poStyled->bAutoExpand());

    // With a horizontal bar the width never follows the content.
    auto poScrolled = poAdd<YPanel>(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"scrollBarH", "hbar"}}));
    poAdd<YScrollBar>(*poScrolled, oAttributes({{"name", "hbar"}, {"left", "0"}, {"bottom", "0"}, {"height", "8"},
                                                {"width", "20"}}));
    poAdd(*poScrolled, oBoxAt("10", "10", "50", "40"));
    poScrolled->OnCreated();
    const TYElementRect rectPlain = poScrolled->YElement::oComputeRect(oRoot.oLayoutRect());
    oFrame(QStringLiteral("panel-rect-hbar"));
    EXPECT_EQ(iYRectWidth(poScrolled->oRect()), iYRectWidth(rectPlain));
    EXPECT_EQ(iYRectHeight(poScrolled->oRect()), 50);
}

// "movable" in any case registers the mover; a real drag moves the panel by the pointer's
// movement and its observers hear the moves and, at the release, the click; "false" later
// takes the mover out again.
TEST_F(Panels, MovablePanelFollowsItsDrag)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poPanel = poAdd<YPanel>(oRoot, oAttributes({{"left", "50"},
                                                     {"top", "40"},
                                                     {"width", "100"},
                                                     {"height", "80"},
                                                     {"background", "#00ff00"},
                                                     {"movable", "TRUE"}}));
    EXPECT_TRUE(poPanel->bMovable());
    ASSERT_EQ(poPanel->apoObservers().size(), 1u);
    CPanelObserver oObserver;
    poPanel->AddObserver(&oObserver);
    oFrame(QStringLiteral("panel-move-before"));

    QTest::mouseMove(poWindow(), QPoint(60, 50));
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    QTest::mouseMove(poWindow(), QPoint(75, 60));
    QTest::mouseMove(poWindow(), QPoint(90, 70));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(90, 70));
    const QImage o = oFrame(QStringLiteral("panel-move-after"));
    EXPECT_EQ(poPanel->oRect(), oYRect(80, 60, 180, 140));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(80, 60, 100, 80));
    EXPECT_EQ(oObserver.m_avecMoved, (std::vector<TYElementPoint>{{65, 50}, {80, 60}}));
    EXPECT_EQ(oObserver.m_nActivated, 1);

    poPanel->SetLayoutAttribute(QStringLiteral("movable"), QStringLiteral("false"));
    EXPECT_FALSE(poPanel->bMovable());
    EXPECT_EQ(poPanel->apoObservers(), std::vector<IYElementObserver*>{&oObserver});
}

// A panel without background lets a click through to what lies beneath; one with a
// background takes it.
TEST_F(Panels, TransparentPanelLetsClicksThrough)
{
    YRootElement& oRoot = oMakeRoot(300, 200);
    auto poBeneath = poAdd(oRoot, oBoxAt("0", "0", "300", "200"), Qt::blue);
    poBeneath->m_bHandles = true;
    auto poClear = poAdd<YPanel>(oRoot, oBoxAt("10", "10", "100", "100"));
    auto poSolid = poAdd<YPanel>(
        oRoot, oAttributes({{"left", "150"}, {"top", "10"}, {"width", "100"}, {"height", "100"}, {"background", "#ff0000"}}));
    oFrame(QStringLiteral("panel-pass-through"));
    EXPECT_FALSE(poClear->bOpaqueToPointer());
    EXPECT_TRUE(poSolid->bOpaqueToPointer());

    auto fnClicks = [&poBeneath]
    {
        std::vector<int> ai;
        for (int i : poBeneath->aCodes())
            if (i == ePointerLeftPress || i == ePointerLeftRelease)
                ai.push_back(i);
        poBeneath->m_aEvents.clear();
        return ai;
    };
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(fnClicks(), (std::vector<int>{ePointerLeftPress, ePointerLeftRelease}));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
    EXPECT_TRUE(fnClicks().empty());
}

// A press on an unmovable container inside a movable panel drags the panel; the inner
// container's own observers hear nothing of it.
TEST_F(Panels, InnerContainerDragsItsMovableAncestor)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poOuter = poAdd<YPanel>(oRoot, oAttributes({{"left", "40"},
                                                     {"top", "30"},
                                                     {"width", "200"},
                                                     {"height", "150"},
                                                     {"background", "#0000ff"},
                                                     {"movable", "true"}}));
    auto poInner = poAdd<YContainer>(*poOuter, oBoxAt("10", "10", "100", "100"));
    EXPECT_EQ(poInner->poMovableAncestor(), poOuter.get());
    EXPECT_EQ(poOuter->poMovableAncestor(), poOuter.get());
    CPanelObserver oInnerObserver;
    poInner->AddObserver(&oInnerObserver);
    oFrame(QStringLiteral("panel-inner-drag-before"));

    QTest::mouseMove(poWindow(), QPoint(70, 60));
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    QTest::mouseMove(poWindow(), QPoint(80, 100));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 100));
    oFrame(QStringLiteral("panel-inner-drag-after"));
    EXPECT_EQ(poOuter->oRect(), oYRect(50, 70, 250, 220));
    EXPECT_TRUE(oInnerObserver.m_avecMoved.empty());
    EXPECT_EQ(oInnerObserver.m_nActivated, 0);
}

// Right-button drags of a drag-reporting container: under 3 pixels on both axes no drag, and
// the release reports a secondary click; a longer drag reports its deltas and no click.
TEST_F(Panels, ReportedRightDrags)
{
    class CDragObserver : public IYElementObserver
    {
    public:
        void OnDragged(YElement*, const TYElementPoint& vec) override { m_avecDeltas.push_back(vec); }
        void OnSecondaryActivated(YElement*) override { ++m_nSecondary; }
        std::vector<TYElementPoint> m_avecDeltas;
        int m_nSecondary = 0;
    };
    YRootElement& oRoot = oMakeRoot(300, 200);
    auto poCanvas = poAdd<YContainer>(oRoot, oBoxAt("0", "0", "300", "200"));
    poCanvas->SetDragReporting(true);
    CDragObserver oObserver;
    poCanvas->AddObserver(&oObserver);
    oFrame(QStringLiteral("container-right-drag"));

    QTest::mouseMove(poWindow(), QPoint(100, 100));
    QTest::mousePress(poWindow(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(poWindow(), QPoint(102, 98));
    QTest::mouseRelease(poWindow(), Qt::RightButton, Qt::NoModifier, QPoint(102, 98));
    EXPECT_TRUE(oObserver.m_avecDeltas.empty());
    EXPECT_EQ(oObserver.m_nSecondary, 1);

    QTest::mousePress(poWindow(), Qt::RightButton, Qt::NoModifier, QPoint(102, 98));
    QTest::mouseMove(poWindow(), QPoint(110, 98));
    QTest::mouseMove(poWindow(), QPoint(115, 90));
    QTest::mouseRelease(poWindow(), Qt::RightButton, Qt::NoModifier, QPoint(115, 90));
    EXPECT_EQ(oObserver.m_avecDeltas, (std::vector<TYElementPoint>{{8, 0}, {5, -8}}));
    EXPECT_EQ(oObserver.m_nSecondary, 1);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
}

// Hovering a panel brings its bar up to date and fades it in when there is more to see;
// leaving fades it out.
TEST_F(Panels, ScrollBarFadesWithHover)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    auto poPanel = poAdd<YPanel>(
        oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "200"}, {"height", "200"}, {"scrollBarV", "bar"}}));
    auto poBar = poAdd<YScrollBar>(*poPanel, oAttributes({{"name", "bar"}, {"right", "0"}, {"top", "0"}, {"bottom", "0"},
                                                          {"width", "8"}, {"visible", "false"}}));
    poAdd(*poPanel, oBoxAt("0", "0", "50", "500"));
    poPanel->OnCreated();
    oFrame(QStringLiteral("panel-hover-fade"));
    poBar->StartFade(true, 0.3f);
    poBar->UpdateAnimations(1.0f);
    ASSERT_LE(poBar->fOpacity(), 0.001f);
    poBar->m_nPosition = 900;

    QTest::mouseMove(poWindow(), QPoint(100, 100));
    EXPECT_GT(poBar->fFadeSpeed(), 0.0f);
    EXPECT_EQ(poBar->m_nPosition, 300);
    poBar->UpdateAnimations(0.1f);
    ASSERT_GT(poBar->fOpacity(), 0.001f);
    QTest::mouseMove(poWindow(), QPoint(300, 250));
    EXPECT_LT(poBar->fFadeSpeed(), 0.0f);
}
