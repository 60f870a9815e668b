// Pointer and key input as a person gives it: real Qt events sent to the window, positions in
// UI units, capture, hover transitions, the tooltip, focus cycling and disabled subtrees.

#include "UIHarness.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace UITest;

namespace
{

class RootInput : public CRootTest
{
protected:
    void Move(int x, int y) { QTest::mouseMove(poWindow(), QPoint(x, y)); }
    void Press(int x, int y, Qt::MouseButton e = Qt::LeftButton)
    {
        QTest::mousePress(poWindow(), e, Qt::NoModifier, QPoint(x, y));
    }
    void Release(int x, int y, Qt::MouseButton e = Qt::LeftButton)
    {
        QTest::mouseRelease(poWindow(), e, Qt::NoModifier, QPoint(x, y));
    }
};

std::vector<int> aHoverCodes(const CBox& o)
{
    std::vector<int> ai;
    for (int i : o.aCodes())
        if (i >= ePointerHoverEnter)
            ai.push_back(i);
    return ai;
}

class CKeyObserver : public IYElementObserver
{
public:
    void OnKey(YElement*, bool bPressed, int iKey, Qt::KeyboardModifiers, const QString&) override
    {
        if (bPressed)
            m_aiKeys.push_back(iKey);
    }
    std::vector<int> m_aiKeys;
};

} // namespace

TEST_F(RootInput, PositionsAreInUIUnits)
{
    oMakeRoot(300, 300, "1.5");
    auto poBox = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    oFrame(QStringLiteral("input-scale"));
    Press(10, 10);
    Release(10, 10);
    std::vector<SPointerEvent> aButtons;
    for (const SPointerEvent& o : poBox->m_aEvents)
        if (o.iCode == ePointerLeftPress || o.iCode == ePointerLeftRelease)
            aButtons.push_back(o);
    EXPECT_EQ(aButtons, (std::vector<SPointerEvent>{{ePointerLeftPress, {7, 7}}, {ePointerLeftRelease, {7, 7}}}));
    // The wheel's position is truncated, then scaled.
    QWheelEvent oWheel(QPointF(31.9, 31.9), QPointF(31.9, 31.9), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_pxRoot.get(), &oWheel);
    EXPECT_EQ(poBox->m_aEvents.back(), (SPointerEvent{ePointerWheel, {21, 21}}));
}

// A captured element keeps receiving moves and the release outside it, while the element
// under the pointer is still tracked; the release hands the hover to that element.
TEST_F(RootInput, CaptureKeepsTheEvents)
{
    oMakeRoot(300, 200);
    auto poA = poAdd(*m_pxRoot, oBoxAt("10", "10", "50", "50"), Qt::red);
    auto poB = poAdd(*m_pxRoot, oBoxAt("100", "10", "50", "50"), Qt::blue);
    poA->m_bCaptures = true;
    oFrame(QStringLiteral("input-capture"));
    Move(20, 20);
    Press(20, 20);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poA.get());
    EXPECT_EQ(m_pxRoot->oInput().poPressed, poA.get());
    EXPECT_EQ(poA->eState(), eStatePressed);
    poA->m_aEvents.clear();
    Move(120, 20);
    EXPECT_EQ(m_pxRoot->oInput().poHovered, poB.get());
    Release(120, 20);
    EXPECT_EQ(poA->aCodes(), (std::vector<int>{ePointerMove, ePointerLeftRelease, ePointerHoverExit}));
    // In A's parent frame, less A's own origin.
    EXPECT_EQ(poA->m_aEvents[0].vecPoint, TYElementPoint(110, 10));
    EXPECT_EQ(poB->aCodes(), (std::vector<int>{ePointerHoverEnter}));
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poPressed, nullptr);
    EXPECT_EQ(poB->eState(), eStateHover);
}

// Hover codes: 13 and 12 between siblings, with 15 and 14 for the ancestors below the common
// one when the pointer crosses branches.
TEST_F(RootInput, HoverTransitionsAcrossBranches)
{
    oMakeRoot(300, 200);
    auto poP1 = poAdd(*m_pxRoot, oBoxAt("0", "0", "100", "100"), Qt::darkRed);
    auto poA = poAdd(*poP1, oBoxAt("10", "10", "30", "30"), Qt::red);
    auto poA2 = poAdd(*poP1, oBoxAt("50", "10", "30", "30"), Qt::magenta);
    auto poP2 = poAdd(*m_pxRoot, oBoxAt("150", "0", "100", "100"), Qt::darkBlue);
    auto poB = poAdd(*poP2, oBoxAt("10", "10", "30", "30"), Qt::blue);
    oFrame(QStringLiteral("input-hover"));
    auto fnClear = [&] {
        for (CBox* po : {poP1.get(), poA.get(), poA2.get(), poP2.get(), poB.get()})
            po->m_aEvents.clear();
    };
    struct SStep
    {
        QPoint oAt;
        std::vector<std::pair<CBox*, std::vector<int>>> aExpected;
    };
    const std::vector<SStep> aSteps = {
        {{20, 20}, {{poA.get(), {12}}, {poP1.get(), {14}}, {poA2.get(), {}}, {poB.get(), {}}, {poP2.get(), {}}}},
        {{60, 20}, {{poA.get(), {13}}, {poA2.get(), {12}}, {poP1.get(), {}}, {poP2.get(), {}}}},
        {{170, 20}, {{poA2.get(), {13}}, {poP1.get(), {15}}, {poB.get(), {12}}, {poP2.get(), {14}}}},
        {{170, 80}, {{poB.get(), {13}}, {poP2.get(), {12}}, {poP1.get(), {}}}},
    };
    for (const SStep& oStep : aSteps)
    {
        fnClear();
        Move(oStep.oAt.x(), oStep.oAt.y());
        for (const auto& oExpected : oStep.aExpected)
            EXPECT_EQ(aHoverCodes(*oExpected.first), oExpected.second)
                << "moving to " << oStep.oAt.x() << "," << oStep.oAt.y();
    }
}

// The tooltip shows once the pointer has rested 500 ms on an element with a tooltip text;
// presses hide it, and a press of a button the tree does not know reaches no element.
TEST_F(RootInput, TooltipAfterRestAndHiddenByPresses)
{
    oMakeRoot(300, 200);
    auto poTip = poAdd(*m_pxRoot, oAttributes({{"left", "10"}, {"top", "10"}, {"width", "50"}, {"height", "50"},
                                               {"tooltip", "Hint"}}));
    oFrame(QStringLiteral("input-tooltip"));
    QElapsedTimer oRest;
    oRest.start();
    Move(20, 20);
    EXPECT_EQ(m_pxRoot->poTooltipCandidate(), poTip.get());
    QTest::qWait(250);
    // Not before the pointer has rested 500 ms (a loaded machine may have let more pass).
    if (oRest.elapsed() < 450)
    {
        EXPECT_FALSE(m_pxRoot->bTooltipShown());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pxRoot->bTooltipShown(); }, 2000));
    EXPECT_EQ(m_pxRoot->strTooltipText(), QStringLiteral("Hint"));

    poTip->m_aEvents.clear();
    Press(20, 20, Qt::BackButton);
    Release(20, 20, Qt::BackButton);
    EXPECT_TRUE(poTip->m_aEvents.empty());
    EXPECT_FALSE(m_pxRoot->bTooltipShown());

    Move(21, 21);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pxRoot->bTooltipShown(); }, 2000));
    Press(21, 21);
    EXPECT_FALSE(m_pxRoot->bTooltipShown());
    Release(21, 21);
    // Off the element the candidate goes.
    Move(200, 150);
    EXPECT_EQ(m_pxRoot->poTooltipCandidate(), nullptr);
}

// Tab and Shift+Tab walk the focused element's siblings that accept the focus, wrapping;
// Ctrl+Tab is a key like any other; Tab without another focusable sibling is used up.
TEST_F(RootInput, TabCyclesTheFocus)
{
    oMakeRoot(300, 200);
    auto poGroup = poAdd(*m_pxRoot, {});
    auto poF1 = poAdd(*poGroup, oBoxAt("0", "0", "10", "10"));
    auto poN = poAdd(*poGroup, oBoxAt("20", "0", "10", "10"));
    auto poF2 = poAdd(*poGroup, oBoxAt("40", "0", "10", "10"));
    auto poF3 = poAdd(*poGroup, oBoxAt("60", "0", "10", "10"));
    for (CBox* po : {poF1.get(), poF2.get(), poF3.get()})
        po->m_bFocusable = true;
    struct SCase
    {
        CBox* poFrom;
        int iKey;
        Qt::KeyboardModifiers eModifiers;
        CBox* poTo;
        bool bKeyReachesFocused;
    };
    const std::vector<SCase> aCases = {
        {poF1.get(), Qt::Key_Tab, Qt::NoModifier, poF2.get(), false},
        {poF3.get(), Qt::Key_Tab, Qt::NoModifier, poF1.get(), false},
        {poF1.get(), Qt::Key_Tab, Qt::ShiftModifier, poF3.get(), false},
        {poF1.get(), Qt::Key_Backtab, Qt::ShiftModifier, poF3.get(), false},
        {poF2.get(), Qt::Key_Tab, Qt::ControlModifier, poF2.get(), true},
    };
    for (const SCase& o : aCases)
    {
        m_pxRoot->oInput().poFocused = o.poFrom;
        o.poFrom->m_aiKeys.clear();
        QTest::keyClick(m_pxRoot.get(), Qt::Key(o.iKey), o.eModifiers);
        EXPECT_EQ(m_pxRoot->oInput().poFocused, o.poTo)
            << "key " << o.iKey << " modifiers " << int(o.eModifiers);
        // The modifier's own key press reaches the focused element; the Tab key only when
        // it does not move the focus.
        const bool bReached = std::count(o.poFrom->m_aiKeys.begin(), o.poFrom->m_aiKeys.end(), o.iKey) > 0;
        EXPECT_EQ(bReached, o.bKeyReachesFocused) << "key " << o.iKey;
    }

    auto poAlone = poAdd(*m_pxRoot, oBoxAt("0", "50", "10", "10"));
    poAlone->m_bFocusable = true;
    m_pxRoot->oInput().poFocused = poAlone.get();
    QTest::keyClick(m_pxRoot.get(), Qt::Key_Tab);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, poAlone.get());
    EXPECT_TRUE(poAlone->m_aiKeys.empty());
    m_pxRoot->oInput().poFocused = nullptr;
}

// Keys go to the focused element only; without one, to the tree in child order and, when
// no element takes them, to the root's observers.
TEST_F(RootInput, KeysReachTheFocusedElementOrTheTree)
{
    oMakeRoot(300, 200);
    CKeyObserver oObserver;
    m_pxRoot->AddObserver(&oObserver);
    auto poFirst = poAdd(*m_pxRoot, {});
    auto poSecond = poAdd(*m_pxRoot, {});
    QTest::keyClick(m_pxRoot.get(), Qt::Key_A);
    EXPECT_EQ(poFirst->m_aiKeys, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(poSecond->m_aiKeys, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(oObserver.m_aiKeys, std::vector<int>{Qt::Key_A});

    poFirst->m_bTakesKeys = true;
    QTest::keyClick(m_pxRoot.get(), Qt::Key_B);
    EXPECT_EQ(poSecond->m_aiKeys, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(oObserver.m_aiKeys, std::vector<int>{Qt::Key_A});

    m_pxRoot->oInput().poFocused = poSecond.get();
    QTest::keyClick(m_pxRoot.get(), Qt::Key_C);
    EXPECT_EQ(poFirst->m_aiKeys, (std::vector<int>{Qt::Key_A, Qt::Key_B}));
    // Asked once, although it did not take the key.
    EXPECT_EQ(poSecond->m_aiKeys, (std::vector<int>{Qt::Key_A, Qt::Key_C}));
    m_pxRoot->oInput().poFocused = nullptr;
}

// A press elsewhere takes the focus when the focused element lets it go.
TEST_F(RootInput, PressElsewhereTakesTheFocus)
{
    oMakeRoot(300, 200);
    auto poFocused = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    poAdd(*m_pxRoot, oBoxAt("100", "0", "50", "50"));
    oFrame(QStringLiteral("input-focus"));
    m_pxRoot->oInput().poFocused = poFocused.get();
    Move(10, 10);
    Press(10, 10);
    Release(10, 10);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, poFocused.get());
    Move(110, 10);
    Press(110, 10);
    Release(110, 10);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
}

// A disabled parent shields its subtree from pointer dispatch; hover transitions still reach
// an enabled child directly, whose state is nevertheless disabled.
TEST_F(RootInput, DisabledParentShieldsItsChildren)
{
    oMakeRoot(300, 200);
    auto poParent = poAdd(*m_pxRoot, oAttributes({{"left", "10"}, {"top", "10"}, {"width", "100"},
                                                  {"height", "100"}, {"enabled", "false"}}));
    auto poChild = poAdd(*poParent, oBoxAt("0", "0", "50", "50"));
    oFrame(QStringLiteral("input-disabled"));
    Move(20, 20);
    Press(20, 20);
    Release(20, 20);
    EXPECT_TRUE(poChild->m_aEvents.empty());
    EXPECT_TRUE(poParent->m_aEvents.empty());
    EXPECT_EQ(m_pxRoot->oInput().poHovered, m_pxRoot.get());

    YElement::CapturePointer(poChild.get());
    EXPECT_EQ(aHoverCodes(*poChild), std::vector<int>{ePointerHoverEnter});
    EXPECT_TRUE(poParent->m_aEvents.empty());
    EXPECT_EQ(poChild->eState(), eStateDisabled);
    m_pxRoot->ReleasePointer();
}

// Overlapping siblings: the later one is asked first, the earlier one when the later does not
// take the event. A point in the rect but outside a smaller active area hits nothing of the
// element, unless its active area is "full".
TEST_F(RootInput, HitAreasAndOverlappingSiblings)
{
    oMakeRoot(300, 200);
    auto poBelow = poAdd(*m_pxRoot, oBoxAt("10", "10", "100", "100"), Qt::red);
    auto poAbove = poAdd(*m_pxRoot, oBoxAt("10", "10", "100", "100"), Qt::blue);
    oFrame(QStringLiteral("input-overlap"));
    auto fnPresses = [](const CBox& o)
    {
        const std::vector<int> aiCodes = o.aCodes();
        return std::count(aiCodes.begin(), aiCodes.end(), int(ePointerLeftPress));
    };
    Press(20, 20);
    Release(20, 20);
    EXPECT_EQ(fnPresses(*poAbove), 1);
    EXPECT_EQ(fnPresses(*poBelow), 1);
    poAbove->m_bHandles = true;
    Press(21, 21);
    Release(21, 21);
    EXPECT_EQ(fnPresses(*poAbove), 2);
    EXPECT_EQ(fnPresses(*poBelow), 1);

    // The upper box answers only in its active area, 10 wide at its left edge.
    poAbove->oActiveArea() = oYRect(10, 10, 20, 110);
    Press(50, 50);
    Release(50, 50);
    EXPECT_EQ(fnPresses(*poAbove), 2);
    EXPECT_EQ(fnPresses(*poBelow), 2);
    Press(15, 50);
    Release(15, 50);
    EXPECT_EQ(fnPresses(*poAbove), 3);
    poAbove->SetLayoutAttribute(QStringLiteral("activeArea"), QStringLiteral("full"));
    Press(50, 50);
    Release(50, 50);
    EXPECT_EQ(fnPresses(*poAbove), 4);
    EXPECT_EQ(fnPresses(*poBelow), 2);
}

// Two windows in one process, each with a tree of its own (a dialog beside the main window,
// say): a capture in one and the focus in the other stay theirs. The other window's pointer
// and keys reach its own elements while the first holds the pointer, and an element leaving
// one tree clears nothing in the other.
TEST_F(RootInput, TwoTreesKeepTheirOwnCaptureAndFocus)
{
    oMakeRoot(300, 200);
    auto poA = poAdd(*m_pxRoot, oBoxAt("10", "10", "50", "50"), Qt::red);
    poA->m_bCaptures = true;
    auto poFocusA = poAdd(*m_pxRoot, oBoxAt("100", "10", "50", "50"));
    std::shared_ptr<YRootElement> pxOther;
    pxOther = std::make_shared<YRootElement>(&pxOther, nullptr, &m_oExecutor);
    pxOther->resize(200, 200);
    pxOther->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pxOther.get()));
    pxOther->grabFramebuffer();
    auto poB = poAdd(*pxOther, oBoxAt("10", "10", "50", "50"), Qt::blue);
    auto poC = poAdd(*pxOther, oBoxAt("100", "10", "50", "50"), Qt::green);
    // Straight to the other window: Qt itself would send the moves of a button held in the
    // first window there.
    const auto Other = [&](QEvent::Type e, QPoint pt, Qt::MouseButtons eButtons)
    {
        QMouseEvent oEvent(e, pt, pxOther->mapToGlobal(pt),
                           e == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, eButtons, Qt::NoModifier);
        QApplication::sendEvent(pxOther.get(), &oEvent);
    };
    Other(QEvent::MouseMove, QPoint(199, 199), Qt::NoButton);

    Move(20, 20);
    Press(20, 20);
    ASSERT_EQ(m_pxRoot->oInput().poCaptured, poA.get());
    EXPECT_EQ(pxOther->oInput().poCaptured, nullptr);
    poA->m_aEvents.clear();
    // The other window's moves go to its own elements, not to the first tree's capture.
    Other(QEvent::MouseMove, QPoint(120, 20), Qt::NoButton);
    EXPECT_EQ(pxOther->oInput().poHovered, poC.get());
    EXPECT_EQ(aHoverCodes(*poC), std::vector<int>{ePointerHoverEnter});
    EXPECT_TRUE(poA->m_aEvents.empty());
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poA.get());
    // A press there is the other tree's: it captures nothing in the first.
    poB->m_bCaptures = true;
    Other(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton);
    Other(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    EXPECT_EQ(pxOther->oInput().poCaptured, poB.get());
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poA.get());
    Other(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    EXPECT_EQ(pxOther->oInput().poCaptured, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poA.get());
    Release(20, 20);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);

    // Each tree's focus takes its own window's keys.
    m_pxRoot->oInput().poFocused = poFocusA.get();
    pxOther->oInput().poFocused = poC.get();
    QTest::keyClick(pxOther.get(), Qt::Key_B);
    QTest::keyClick(m_pxRoot.get(), Qt::Key_A);
    EXPECT_EQ(poC->m_aiKeys, std::vector<int>{Qt::Key_B});
    EXPECT_EQ(poFocusA->m_aiKeys, std::vector<int>{Qt::Key_A});
    EXPECT_TRUE(poB->m_aiKeys.empty());
    // The focused element leaves the other tree: the first keeps its focus.
    pxOther->RemoveChild(poC);
    EXPECT_EQ(pxOther->oInput().poFocused, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, poFocusA.get());
    m_pxRoot->oInput().poFocused = nullptr;
}
