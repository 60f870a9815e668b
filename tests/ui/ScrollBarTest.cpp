// Scroll bars: the knob's length and offset against the closed form, page clicks, the
// range rules, dragging and the wheel with real input, the horizontal form, and the
// floating copy that paints in the popup layer.

#include "UIHarness.h"

#include "Widgets/ScrollBar.h"

#include <QWheelEvent>

using namespace UITest;

namespace
{

class ScrollBars : public CRootTest
{
protected:
    std::shared_ptr<YScrollBar> poBar(YElement& oParent, const char* szWidth, const char* szHeight,
                                      bool bHorizontal = false)
    {
        QXmlStreamAttributes o = oBoxAt("10", "10", szWidth, szHeight);
        o.append(QStringLiteral("background"), QStringLiteral("#0000ff"));
        o.append(QStringLiteral("knobBackground"), QStringLiteral("#00ff00"));
        if (bHorizontal)
            o.append(QStringLiteral("horizontal"), QStringLiteral("TRUE"));
        return poAdd<YScrollBar>(oParent, o);
    }
    void SendWheel(int x, int y, int iDelta)
    {
        QWheelEvent oWheel(QPointF(x, y), QPointF(x, y), QPoint(), QPoint(0, iDelta), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_pxRoot.get(), &oWheel);
    }
};

} // namespace

// Knob length floor(track x page / total + 0.5), at least 8; offset position x free / (total
// - page); nothing drawn (and position 0) when the page covers the content, also for a
// content smaller than the page or a track of length 0.
TEST_F(ScrollBars, KnobGeometryAgainstClosedForm)
{
    struct SCase
    {
        int nTotal, nPage, nPosition, iTrack;
        bool bHorizontal;
        bool bDrawn;
        int nKnob, nOffset, nPositionAfter;
    };
    const SCase aCases[] = {
        {1000, 100, 900, 200, false, true, 20, 180, 900},
        {1000, 100, 450, 200, true, true, 20, 90, 450},
        {100000, 10, 0, 200, false, true, 8, 0, 0},
        {100000, 10, 99990, 200, false, true, 8, 192, 99990},
        {100, 100, 50, 200, false, false, 0, 0, 0},
        {50, 100, 30, 200, false, false, 0, 0, 0},
        {1000, 100, 5000, 200, false, true, 20, 180, 900},
    };
    YRootElement& oRoot = oMakeRoot(300, 260);
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.nTotal << "/" << c.nPage << " at " << c.nPosition << " track " << c.iTrack
                                        << (c.bHorizontal ? " horizontal" : ""));
        const std::string strTrack = std::to_string(c.iTrack);
        auto po = c.bHorizontal ? poBar(oRoot, strTrack.c_str(), "12", true) : poBar(oRoot, "12", strTrack.c_str());
        po->m_nTotal = c.nTotal;
        po->m_nPage = c.nPage;
        po->m_nPosition = c.nPosition;
        const QImage o = oFrame(QStringLiteral("scrollbar-knob"));
        EXPECT_EQ(po->m_nPosition, c.nPositionAfter);
        const QRect oKnob = TestSupport::oBoundingBox(o, Qt::green);
        if (!c.bDrawn)
        {
            EXPECT_TRUE(oKnob.isNull());
            EXPECT_EQ(TestSupport::nCountPixels(o, Qt::blue), 0);
        }
        else
        {
            EXPECT_EQ(po->m_nKnobLength, c.nKnob);
            EXPECT_EQ(po->m_nKnobOffset, c.nOffset);
            const QRect oExpected = c.bHorizontal ? QRect(10 + c.nOffset, 10, c.nKnob, 12)
                                                  : QRect(10, 10 + c.nOffset, 12, c.nKnob);
            EXPECT_EQ(oKnob, oExpected);
            EXPECT_EQ(TestSupport::nCountPixels(o, Qt::blue), 12 * c.iTrack - 12 * c.nKnob);
        }
        oRoot.RemoveChild(po);
    }
    // A track of length 0 shows no knob (and divides by nothing).
    auto poFlat = poBar(oRoot, "12", "200");
    poFlat->SetRange(1000, 100);
    poFlat->Paint(oYRect(10, 10, 22, 10));
    EXPECT_FALSE(bYRectValid(poFlat->m_rectKnob));
}

// The range rules of owners and of page clicks: the position stays in 0 .. total - page.
TEST_F(ScrollBars, RangeScrollAndPageClicks)
{
    YRootElement& oRoot = oMakeRoot(300, 260);
    auto po = poBar(oRoot, "12", "200");
    po->SetRange(1000, 100);
    po->m_nPosition = 850;
    po->SetRange(1000, 100);
    EXPECT_EQ(po->m_nPosition, 850);
    po->SetRange(50, 100);
    EXPECT_EQ(po->m_nPosition, 0);
    po->SetRange(1000, 100);
    po->ScrollBy(-120);
    EXPECT_EQ(po->m_nPosition, 120);
    po->ScrollBy(-5000);
    EXPECT_EQ(po->m_nPosition, 900);
    po->ScrollBy(5000);
    EXPECT_EQ(po->m_nPosition, 0);

    // Page clicks with real input: the knob of 850 lies at 153..173 of the 200 track.
    po->m_nPosition = 850;
    oFrame(QStringLiteral("scrollbar-page"));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 10 + 190));
    EXPECT_EQ(po->m_nPosition, 900);
    oFrame(QStringLiteral("scrollbar-page"));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 10 + 5));
    EXPECT_EQ(po->m_nPosition, 800);
    oFrame(QStringLiteral("scrollbar-page"));
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 10 + 1));
    EXPECT_EQ(po->m_nPosition, 0);
}

// Dragging the knob moves the position by the knob's travel; the knob stops at the track's
// ends; the wheel scrolls by its delta; the horizontal bar works along x.
TEST_F(ScrollBars, DragAndWheelWithRealInput)
{
    YRootElement& oRoot = oMakeRoot(300, 260);
    auto poV = poBar(oRoot, "12", "200");
    poV->SetRange(1000, 100);
    oFrame(QStringLiteral("scrollbar-drag"));
    // Knob 20 long at offset 0; free length 180.
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    EXPECT_TRUE(poV->m_bDragging);
    QTest::mouseMove(poWindow(), QPoint(15, 15 + 45));
    EXPECT_EQ(poV->m_nKnobOffset, 45);
    EXPECT_EQ(poV->m_nPosition, 45 * 900 / 180);
    QTest::mouseMove(poWindow(), QPoint(15, 255));
    EXPECT_EQ(poV->m_nKnobOffset, 180);
    EXPECT_EQ(poV->m_nPosition, 900);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 255));
    EXPECT_FALSE(poV->m_bDragging);
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    const QImage o = oFrame(QStringLiteral("scrollbar-drag"));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(10, 10 + 180, 12, 20));

    SendWheel(15, 100, 120);
    EXPECT_EQ(poV->m_nPosition, 780);
    SendWheel(15, 100, -240);
    EXPECT_EQ(poV->m_nPosition, 900);
    oRoot.RemoveChild(poV);

    auto poH = poBar(oRoot, "200", "12", true);
    EXPECT_EQ(poH->iNaturalWidth(), 0);
    EXPECT_EQ(poH->iNaturalHeight(oRoot.oRect()), 1);
    poH->SetRange(1000, 100);
    oFrame(QStringLiteral("scrollbar-drag-h"));
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    QTest::mouseMove(poWindow(), QPoint(15 + 90, 15));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15 + 90, 15));
    EXPECT_EQ(poH->m_nPosition, 450);
    const QImage oH = oFrame(QStringLiteral("scrollbar-drag-h"));
    EXPECT_EQ(TestSupport::oBoundingBox(oH, Qt::green), QRect(10 + 90, 10, 20, 12));
}

// The floating copy: sized by its page along the axis at its shift, drawn only in the popup
// layer while visible, shown hovered under the pointer, and on giving up the pointer it hands
// it to its owner.
TEST_F(ScrollBars, FloatingCopy)
{
    YRootElement& oRoot = oMakeRoot(300, 260);
    auto poOwner = poAdd(oRoot, oBoxAt("0", "0", "300", "260"), Qt::black);
    QXmlStreamAttributes oSourceAttributes =
        oAttributes({{"left", "10"}, {"top", "0"}, {"bottom", "0"}, {"width", "12"}, {"knobBackground", "#00ff00"}});
    auto poSource = poAdd<YScrollBar>(*poOwner, oSourceAttributes);
    poSource->SetRange(1000, 100);
    poSource->m_nPosition = 450;
    auto poFloat = std::make_shared<YFloatingScrollBar>(poOwner.get(), *poSource);
    poOwner->RemoveChild(poSource);
    poOwner->AddChild(poFloat);
    EXPECT_EQ(poFloat->m_nPosition, 450);
    EXPECT_EQ(poFloat->strClassName(), QStringLiteral("ScrollBar"));
    poFloat->m_nShift = 30;
    poFloat->m_nPage = 100;
    poFloat->m_nTotal = 400;
    poFloat->m_nPosition = 0;
    QImage o = oFrame(QStringLiteral("scrollbar-floating"));
    // The page's length along the axis, from the shift on.
    EXPECT_EQ(poFloat->oRect(), oYRect(10, 30, 22, 130));
    // Knob 25 long at offset 0.
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(10, 30, 12, 25));
    EXPECT_TRUE(poFloat->bHasOpenPopup());

    QTest::mouseMove(poWindow(), QPoint(15, 100));
    EXPECT_EQ(poFloat->eState(), eStateHover);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 35));
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poFloat.get());
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 35));
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poOwner.get());
    m_pxRoot->ReleasePointer();

    poFloat->SetOpacity(0.0f);
    EXPECT_FALSE(poFloat->bHasOpenPopup());
    o = oFrame(QStringLiteral("scrollbar-floating-hidden"));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::green), 0);
}
