// Popups beside an anchor (placement inside the root, word wrapping at an exact width), the
// info tooltip opened and closed by real clicks, the point reader, and arrows on pixels:
// straight, elbowed at 50 % in both directions, default black, end circles.

#include "UIHarness.h"

#include "AssetManager.h"
#include "Style/FontSet.h"
#include "TooltipPanel.h"
#include "Widgets/Arrow.h"
#include "Widgets/InfoTooltip.h"
#include "Widgets/ParsePoint.h"

using namespace UITest;

namespace
{

class Popups : public CRootTest
{
protected:
    void SetUp() override { YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR)); }
    void TearDown() override
    {
        CRootTest::TearDown();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
    }
    std::shared_ptr<YFontSet> poPopupFont()
    {
        auto po = YFontSet::poFromXml(oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "16"}}));
        EXPECT_TRUE(po);
        m_pxRoot->RegisterFontSet(po, QStringLiteral("popupFont"));
        return po;
    }
};

} // namespace

// Accepted: two decimal numbers with blanks around them. Rejected: one or three numbers
// (the point unchanged), a negative number, a trailing comma, text (coordinates read before
// the failing part stay set).
TEST(PointAttribute, AcceptAndRejectTable)
{
    const struct
    {
        const char* szText;
        bool bOk;
        unsigned x, y;
    } aCases[] = {{"10,20", true, 10, 20},  {" 10 , 20 ", true, 10, 20}, {"0,0", true, 0, 0},
                  {"5", false, 1, 2},       {"1,2,3", false, 1, 2},      {"", false, 1, 2},
                  {"-1,2", false, 1, 2},    {"3,-1", false, 3, 2},       {"7,", false, 7, 2},
                  {"a,2", false, 1, 2},     {"4,b", false, 4, 2},        {"+4,5", false, 1, 2},
                  {"0x10,1", false, 1, 2},  {"1.5,2", false, 1, 2}};
    for (const auto& c : aCases)
    {
        unsigned x = 1, y = 2;
        EXPECT_EQ(bYParsePoint(QString::fromUtf8(c.szText), x, y), c.bOk) << c.szText;
        EXPECT_EQ(x, c.x) << c.szText;
        EXPECT_EQ(y, c.y) << c.szText;
    }
}

// The popup opens right of its anchor, on the left when the root has no room on the right,
// at the root's right edge (never left of its left edge) when neither side has room; it moves
// up to the root's bottom but not above its top; an empty text is one line high.
TEST_F(Popups, PlacementInsideTheRoot)
{
    YRootElement& oRoot = oMakeRoot(400, 300);
    YTooltipPanel oPopup(&oRoot);
    oPopup.m_strText = QStringLiteral("Some text");
    const struct
    {
        const char* szName;
        TYElementRect rectAnchor;
        int iWidth;
        TYElementRect rectPopup;
    } aCases[] = {
        {"right of the anchor", oYRect(10, 10, 30, 30), 240, oYRect(38, 10, 278, 42)},
        {"left near the right edge", oYRect(300, 10, 320, 30), 240, oYRect(52, 10, 292, 42)},
        {"no room either side: at the right edge", oYRect(150, 10, 390, 30), 240, oYRect(160, 10, 400, 42)},
        {"wider than the root: at its left edge", oYRect(150, 10, 390, 30), 500, oYRect(0, 10, 500, 42)},
        {"up from the bottom", oYRect(10, 290, 30, 300), 240, oYRect(38, 268, 278, 300)},
    };
    for (const auto& c : aCases)
    {
        oPopup.m_iWidth = c.iWidth;
        EXPECT_EQ(oPopup.oPopupRect(c.rectAnchor), c.rectPopup) << c.szName;
    }
    // Sizes from UI XML at the ends of the integer range stay inside it.
    oPopup.ApplyAttributes(oAttributes({{"popupWidth", "2147483647"}, {"popupSpacing", "2147483647"}}));
    const TYElementRect rectHuge = oPopup.oPopupRect(oYRect(10, 10, 30, 30));
    EXPECT_EQ(rectHuge.vecMin.x, 0);
    EXPECT_EQ(rectHuge.vecMax.x, 2147483647);
    oPopup.m_iSpacing = 8;
    oPopup.m_iWidth = 240;
    oPopup.m_strText.clear();
    EXPECT_EQ(iYRectHeight(oPopup.oPopupRect(oYRect(10, 10, 30, 30))), 16 + 8 + 8);

    // With a font: the line height is that of "Aj"; a text taller than the root stops at its top.
    const auto poFont = poPopupFont();
    oPopup.ApplyAttributes(oAttributes({{"popupFont", "popupFont"}, {"popupPadding", "4"}, {"popupWidth", "100"}}));
    const int iLine = poFont->oTextSize(QStringLiteral("Aj"), 1.0f).height();
    ASSERT_GT(iLine, 10);
    EXPECT_EQ(iYRectHeight(oPopup.oPopupRect(oYRect(10, 10, 30, 30))), iLine + 8);
    oPopup.m_strText = QString(40, QLatin1Char('\n'));
    const TYElementRect rectTall = oPopup.oPopupRect(oYRect(10, 100, 30, 130));
    EXPECT_EQ(iYRectHeight(rectTall), 41 * iLine + 8);
    EXPECT_EQ(rectTall.vecMin.y, 0);
}

// Wrapping breaks between words at the exact width, keeps empty lines, leaves an overlong
// word whole, and without a font or width gives the text as one line.
TEST_F(Popups, WrapAtExactWidth)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    YTooltipPanel oPopup(&oRoot);
    EXPECT_EQ(oPopup.WrapText(QStringLiteral("a b"), 100), QStringList{QStringLiteral("a b")});
    EXPECT_TRUE(oPopup.WrapText(QString(), 100).isEmpty());
    const auto poFont = poPopupFont();
    oPopup.ApplyAttributes(oAttributes({{"popupFont", "popupFont"}}));
    const int iTwo = poFont->oTextSize(QStringLiteral("ab ab"), 1.0f).width();
    const QString strText = QStringLiteral("ab ab ab");
    EXPECT_EQ(oPopup.WrapText(strText, iTwo), (QStringList{QStringLiteral("ab ab"), QStringLiteral("ab")}));
    EXPECT_EQ(oPopup.WrapText(strText, iTwo - 1),
              (QStringList{QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("ab")}));
    EXPECT_EQ(oPopup.WrapText(QStringLiteral("  one   two  \n\nextraordinarily"), 20),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QString(), QStringLiteral("extraordinarily")}));
    EXPECT_EQ(oPopup.WrapText(QStringLiteral("a\n \nb"), 100),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(oPopup.WrapText(strText, 0), QStringList{strText});
    EXPECT_TRUE(oPopup.WrapText(QString(), 0).isEmpty());
}

// A click on the info tooltip opens its popup (border and wrapped text on screen, inside the
// root at the right edge), the next press anywhere closes it; the hover tooltip panel of the
// root places itself the same way.
TEST_F(Popups, InfoTooltipOpensAndCloses)
{
    YRootElement& oRoot = oMakeRoot(400, 200);
    poPopupFont();
    auto poTip = poAdd<YInfoTooltip>(
        oRoot, oAttributes({{"left", "340"}, {"top", "20"}, {"width", "20"}, {"height", "20"},
                            {"text", "Popup text that wraps over lines"}, {"popupFont", "popupFont"},
                            {"popupTextColor", "#ffffff"}, {"popupBorder", "#00ff00"}, {"popupBorderWidth", "2"},
                            {"popupWidth", "150"}}));
    QImage o = oFrame(QStringLiteral("info-tooltip-closed"));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::green), 0);

    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 30));
    EXPECT_TRUE(poTip->bHasOpenPopup());
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poTip.get());
    o = oFrame(QStringLiteral("info-tooltip-open"));
    // No room right of the icon: the popup lies left of it.
    const TYElementRect P = poTip->m_oPopup.oPopupRect(oYRect(340, 20, 360, 40));
    EXPECT_EQ(P.vecMin.x, 340 - 8 - 150);
    EXPECT_EQ(P.vecMin.y, 20);
    const int nLines = int(poTip->m_oPopup.WrapText(poTip->m_oPopup.m_strText, 150 - 24).size());
    EXPECT_GE(nLines, 2);
    const QRect oP(P.vecMin.x, P.vecMin.y, iYRectWidth(P), iYRectHeight(P));
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(oP.x(), oP.y(), oP.width(), 2), Qt::green), oP.width() * 2);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(oP.right() - 1, oP.y(), 2, oP.height()), Qt::green),
              oP.height() * 2);
    const QRect oInk = TestSupport::oBoundingBox(o, Qt::white, 120);
    ASSERT_FALSE(oInk.isNull());
    EXPECT_TRUE(oP.adjusted(12, 8, -12, -8).contains(oInk));
    EXPECT_GT(oInk.height(), iYRectHeight(P) / 2);

    // Moves and the release while open stay with the tooltip; the next press closes it.
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 150));
    EXPECT_FALSE(poTip->bHasOpenPopup());
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    o = oFrame(QStringLiteral("info-tooltip-closed-again"));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::green), 0);
    // A press outside the closed tooltip does not open it.
    EXPECT_FALSE(poTip->bOnPointerEvent(ePointerLeftPress, TYElementPoint(-5, 5), 0, Qt::NoModifier));
    EXPECT_FALSE(poTip->bHasOpenPopup());
    poTip->SetText(QStringLiteral("Other"));
    EXPECT_EQ(poTip->m_oPopup.m_strText, QStringLiteral("Other"));
}

// Arrows on pixels: the elbow at 50 % lies halfway between the ends whichever way the arrow
// points; "0" draws one straight line; without a colour the lines are opaque black; end
// circles in their colour.
TEST_F(Popups, ArrowsOnPixels)
{
    YRootElement& oRoot = oMakeRoot(240, 120);
    poAdd(oRoot, oBoxAt("0", "0", "240", "120"), Qt::white);
    const struct
    {
        const char* szName;
        const char* szStart;
        const char* szEnd;
        const char* szDivide;
        int iElbowX;
    } aCases[] = {{"left to right", "10,10", "110,60", "50%", 60},
                  {"right to left", "110,10", "10,60", "50%", 60},
                  {"in pixels, right to left", "110,10", "10,60", "30", 80},
                  {"straight", "10,10", "110,60", "0", -1}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        auto poArrow = poAdd<YArrow>(oRoot, oAttributes({{"left", "20"}, {"top", "20"}, {"width", "200"},
                                                        {"height", "90"}, {"start", c.szStart}, {"end", c.szEnd},
                                                        {"divideAt", c.szDivide}}));
        const QImage o = oFrame(QStringLiteral("arrow-") + QString::fromLatin1(c.szName).replace(' ', '-'));
        const int sx = 20 + QString::fromLatin1(c.szStart).split(',')[0].toInt();
        const int ex = 20 + QString::fromLatin1(c.szEnd).split(',')[0].toInt();
        const int iLow = std::min(sx, ex), iHigh = std::max(sx, ex);
        if (c.iElbowX < 0)
        {
            EXPECT_EQ(poArrow->m_iDivideOffset, 0);
            // One diagonal: black on the line's middle, the row of the start nearly free.
            EXPECT_LT(qGray(o.pixel(80, 55)), 128);
            EXPECT_LT(TestSupport::nCountPixels(o, QRect(iLow, 30, iHigh - iLow, 1), Qt::black, 60), 5);
        }
        else
        {
            const int X = 20 + c.iElbowX;
            // Across at the start's row to the elbow, down the elbow's column, across at the end's
            // row; a pixel at either end of a line may stay unlit (the rasteriser's rule for line ends).
            const int sy = 30, ey = 80;
            auto fnRun = [&](const QRect& oRun, int iLength)
            {
                const int n = TestSupport::nCountPixels(o, oRun, Qt::black);
                EXPECT_GE(n, iLength - 2) << oRun.x() << "," << oRun.y() << " " << oRun.width() << "x" << oRun.height();
                EXPECT_LE(n, iLength);
            };
            fnRun(QRect(std::min(sx, X), sy, std::abs(X - sx) + 1, 1), std::abs(X - sx) + 1);
            fnRun(QRect(X, sy, 1, ey - sy + 1), ey - sy + 1);
            fnRun(QRect(std::min(ex, X), ey, std::abs(X - ex) + 1, 1), std::abs(X - ex) + 1);
            // Where the elbow would lie were it measured away from the end: nothing.
            const int XWrong = sx + (sx - X);
            if (XWrong != X && XWrong > 0 && XWrong < 240)
            {
                EXPECT_EQ(TestSupport::nCountPixels(o, QRect(XWrong, sy + 5, 1, ey - sy - 10), Qt::black, 60), 0);
            }
            // Nothing beyond the arrow's span.
            EXPECT_EQ(TestSupport::nCountPixels(o, QRect(iHigh + 2, 20, 240 - iHigh - 2, 90), Qt::black, 60), 0);
            EXPECT_EQ(TestSupport::nCountPixels(o, QRect(0, 20, iLow - 1, 90), Qt::black, 60), 0);
        }
        oRoot.RemoveChild(poArrow);
    }

    // Colours and circles at the ends; the divide offset follows the points.
    auto poArrow = poAdd<YArrow>(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "240"}, {"height", "120"},
                                                    {"start", "20,20"}, {"end", "200,100"}, {"color", "#ff0000"},
                                                    {"thickness", "3"}, {"divideAt", "25%"}, {"endShape", "Circle"},
                                                    {"endShapeThickness", "12"}, {"endShapeColor", "#0000ff"}}));
    EXPECT_EQ(poArrow->m_iDivideOffset, 45);
    poArrow->SetEnd(TYElementPoint(120, 100));
    EXPECT_EQ(poArrow->m_iDivideOffset, 25);
    const QImage o = oFrame(QStringLiteral("arrow-colours"));
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(20, 18, 20, 5), Qt::red, 40), 40);
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(110, 90, 20, 20), Qt::blue, 60), 20);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::black, 60), 0);
}
