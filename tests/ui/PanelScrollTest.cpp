// A panel whose content is larger than its page, scrolled with real input: its bars fade in
// while the pointer is over it and out when it leaves, the wheel scrolls the children (a
// bottom-anchored child stays), dragging the knob and clicking the track scroll, a horizontal
// bar scrolls sideways, and content that shrinks below the page fades the bars out. Nested
// panels: the bars stay while their own bar is hovered, and a wheel turn an inner panel
// cannot use scrolls the outer one.

#include "UIHarness.h"
#include "WidgetFileTest.h"
#include "Widgets/Panel.h"
#include "Widgets/ScrollBar.h"

#include <QWheelEvent>

using namespace UITest;

namespace
{

class PanelScrolling : public CWidgetFileTest
{
protected:
    PanelScrolling() : CWidgetFileTest({}) {}
    void SendPanelWheel(int x, int y, int iDelta)
    {
        QWheelEvent oWheel(QPointF(x, y), QPointF(x, y), QPoint(), QPoint(0, iDelta), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_pxRoot.get(), &oWheel);
    }
    // Where the tall child lies on screen (its yellow).
    QRect oTallOnScreen(const QString& strName) { return TestSupport::oBoundingBox(oFrame(strName), Qt::yellow); }
};

} // namespace

TEST_F(PanelScrolling, BarsWithRealInput)
{
    YRootElement& oRoot = oLoadWidgetFile("ui/panel/ScrollPanel.xml");
    auto* poPanel = dynamic_cast<YPanel*>(oRoot.poFindByPath(QStringLiteral("View")));
    auto* poTall = oRoot.poFindByPath(QStringLiteral("View.Tall"));
    auto* poFooter = oRoot.poFindByPath(QStringLiteral("View.Footer"));
    auto* poV = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("View.VBar")));
    auto* poH = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("View.HBar")));
    ASSERT_TRUE(poPanel && poTall && poFooter && poV && poH);
    ASSERT_FALSE(poH->m_bHorizontal == poV->m_bHorizontal);
    ASSERT_EQ(poPanel->poScrollBarV(), poV);
    ASSERT_EQ(poPanel->poScrollBarH(), poH);
    oFrame(QStringLiteral("panel-scroll-start"));
    EXPECT_EQ(poV->m_nTotal, 500);
    EXPECT_EQ(poH->m_nTotal, 300);
    EXPECT_EQ(poV->m_nPage, 200);

    // The pointer leaves: both bars fade out; it comes back: they fade in over 0.3 s.
    QTest::mouseMove(poWindow(), QPoint(100, 100));
    oRoot.UpdateAnimations(0.5f);
    EXPECT_FLOAT_EQ(poV->fOpacity(), 1.0f);
    QTest::mouseMove(poWindow(), QPoint(390, 290));
    EXPECT_LT(poV->fFadeSpeed(), 0.0f);
    oRoot.UpdateAnimations(0.5f);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("panel-scroll-out")), Qt::green), 0);
    QTest::mouseMove(poWindow(), QPoint(100, 100));
    EXPECT_GT(poV->fFadeSpeed(), 0.0f);
    EXPECT_GT(poH->fFadeSpeed(), 0.0f);
    oRoot.UpdateAnimations(0.15f);
    EXPECT_NEAR(poV->fOpacity(), 0.5f, 0.01f);
    oRoot.UpdateAnimations(0.2f);
    EXPECT_FLOAT_EQ(poV->fOpacity(), 1.0f);
    QImage o = oFrame(QStringLiteral("panel-scroll-in"));
    // The vertical knob: track 192, 200 of 500 shown: 77 long, at the top.
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(202, 10, 8, 77));
    // The horizontal knob: 200 of 300 of a 192 track: 128 long, at the left.
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), QRect(10, 202, 128, 8));

    // A wheel turn towards the user scrolls by its amount; the bottom-anchored child stays.
    SendPanelWheel(100, 100, -120);
    EXPECT_EQ(poV->m_nPosition, 120);
    EXPECT_EQ(oTallOnScreen(QStringLiteral("panel-scroll-wheel")).top(), 10);
    EXPECT_EQ(poTall->oRect(), oYRect(0, -120, 300, 380));
    EXPECT_EQ(poFooter->oRect(), oYRect(60, 190, 80, 200));

    // Dragging the knob 23 pixels down: offset 46 to 69 of a free length of 115.
    EXPECT_EQ(poV->m_nKnobOffset, 46);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 10 + 46 + 5));
    QTest::mouseMove(poWindow(), QPoint(205, 10 + 69 + 5));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 10 + 69 + 5));
    EXPECT_EQ(poV->m_nPosition, 69 * 300 / 115);
    oFrame(QStringLiteral("panel-scroll-drag"));
    EXPECT_EQ(poTall->oRect().vecMin.y, -(69 * 300 / 115));

    // A click on the track below the knob jumps one page (to the end here); above it, back one.
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 195));
    EXPECT_EQ(poV->m_nPosition, 300);
    oFrame(QStringLiteral("panel-scroll-page"));
    EXPECT_EQ(poTall->oRect().vecMin.y, -300);
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 15));
    EXPECT_EQ(poV->m_nPosition, 100);

    // The horizontal bar: a click right of its knob scrolls sideways by a page (to its end, 100).
    oFrame(QStringLiteral("panel-scroll-h"));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(190, 205));
    EXPECT_EQ(poH->m_nPosition, 100);
    o = oFrame(QStringLiteral("panel-scroll-h"));
    EXPECT_EQ(poTall->oRect(), oYRect(-100, -100, 200, 400));
    EXPECT_EQ(poFooter->oRect(), oYRect(-40, 190, -20, 200));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), QRect(10 + 64, 202, 128, 8));

    // The content shrinks below the page: positions back to 0, the bars fade out.
    poTall->SetLayoutAttribute(QStringLiteral("height"), QStringLiteral("150"));
    poTall->SetLayoutAttribute(QStringLiteral("width"), QStringLiteral("150"));
    oFrame(QStringLiteral("panel-scroll-shrunk"));
    EXPECT_EQ(poV->m_nPosition, 0);
    EXPECT_EQ(poH->m_nPosition, 0);
    EXPECT_LT(poV->fFadeSpeed(), 0.0f);
    EXPECT_LT(poH->fFadeSpeed(), 0.0f);
    oRoot.UpdateAnimations(0.5f);
    o = oFrame(QStringLiteral("panel-scroll-shrunk"));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::green), 0);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), 0);
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::yellow), QRect(10, 10, 150, 150));
}

// The pointer moving from the panel's background onto its own bar keeps the bars shown; they
// fade out only when it leaves both.
TEST_F(PanelScrolling, BarsStayWhileTheirBarIsHovered)
{
    YRootElement& oRoot = oLoadWidgetFile("ui/panel/NestedPanels.xml");
    auto* poBar = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("Outer.Bar")));
    ASSERT_TRUE(poBar);
    oFrame(QStringLiteral("panel-hover-start"));
    // The outer background (right of the inner panels), then the bar.
    QTest::mouseMove(poWindow(), QPoint(195, 100));
    oRoot.UpdateAnimations(0.5f);
    ASSERT_FLOAT_EQ(poBar->fOpacity(), 1.0f);
    QTest::mouseMove(poWindow(), QPoint(206, 100));
    EXPECT_GE(poBar->fFadeSpeed(), 0.0f);
    oRoot.UpdateAnimations(0.5f);
    EXPECT_FLOAT_EQ(poBar->fOpacity(), 1.0f);
    EXPECT_GT(TestSupport::nCountPixels(oFrame(QStringLiteral("panel-hover-bar")), Qt::green), 0);
    // Out of the panel: the bar goes.
    QTest::mouseMove(poWindow(), QPoint(390, 290));
    EXPECT_LT(poBar->fFadeSpeed(), 0.0f);
    oRoot.UpdateAnimations(0.5f);
    EXPECT_EQ(TestSupport::nCountPixels(oFrame(QStringLiteral("panel-hover-out")), Qt::green), 0);
}

// A wheel turn over a panel that cannot scroll it (none to scroll, or its list at the end in
// that direction) scrolls the panel around it.
TEST_F(PanelScrolling, WheelGoesOnToTheParentWhenTheChildCannotScroll)
{
    YRootElement& oRoot = oLoadWidgetFile("ui/panel/NestedPanels.xml");
    auto* poBar = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("Outer.Bar")));
    auto* poListBar = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("Outer.List.ListBar")));
    ASSERT_TRUE(poBar && poListBar);
    oFrame(QStringLiteral("panel-wheel-start"));
    struct SStep
    {
        QPoint oAt;
        int iDelta;
        int nOuter, nList;
        const char* szWhat;
    };
    const SStep aSteps[] = {
        {{50, 50}, -120, 120, 0, "over the fixed panel: the outer one scrolls"},
        {{50, 50}, 120, 0, 0, "over the list at its top, upwards: the outer one scrolls back"},
        {{50, 150}, -120, 0, 120, "over the list, downwards: the list scrolls to its end"},
        {{50, 150}, -120, 120, 120, "over the list at its end: the outer one scrolls"},
    };
    for (const SStep& o : aSteps)
    {
        SendPanelWheel(o.oAt.x(), o.oAt.y(), o.iDelta);
        oFrame(QStringLiteral("panel-wheel"));
        EXPECT_EQ(poBar->m_nPosition, o.nOuter) << o.szWhat;
        EXPECT_EQ(poListBar->m_nPosition, o.nList) << o.szWhat;
    }
}
