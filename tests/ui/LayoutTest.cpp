// Positions, anchors and the layout pass: the resolution table as numbers, and the same
// rectangles found again in screenshots of a real window.

#include "ElementPosition.h"
#include "UIHarness.h"

#include "Runtime/Environment.h"

#include "support/ZipCheck.h"

using namespace UITest;

namespace
{

struct SResolveCase
{
    std::vector<std::pair<const char*, const char*>> aRules;
    int iAvailableWidth;
    int iNaturalWidth;
    int iLeft;
    int iRight;
};

TYElementRect oResolved(const SResolveCase& o)
{
    QXmlStreamAttributes oAttributes;
    for (const auto& oRule : o.aRules)
        oAttributes.append(QString::fromLatin1(oRule.first), QString::fromLatin1(oRule.second));
    oAttributes.append(QStringLiteral("top"), QStringLiteral("0"));
    const std::shared_ptr<YElement::CPosition> po = YElement::CPosition::poFromXml(oAttributes);
    return po ? po->oResolve(oYRect(0, 0, o.iAvailableWidth, 100), o.iNaturalWidth, 0) : TYElementRect();
}

} // namespace

TEST(ElementPosition, ResolvesTheAnchorTable)
{
    const std::vector<SResolveCase> aCases = {
        // Thresholds: the largest that the extent reaches applies.
        {{{"left", "10, 800:20, 1200:5%"}, {"width", "50"}}, 1000, 0, 20, 70},
        {{{"left", "10, 800:20, 1200:5%"}, {"width", "50"}}, 1300, 0, 65, 115},
        {{{"left", "10, 800:20, 1200:5%"}, {"width", "50"}}, 700, 0, 10, 60},
        // "!" measures an edge from the opposite side.
        {{{"right", "10"}, {"width", "50"}}, 1000, 0, 940, 990},
        {{{"left", "!10"}, {"width", "50"}}, 1000, 0, 990, 1040},
        {{{"left", "300:!40"}, {"width", "20"}}, 300, 0, 260, 280},
        // Below its threshold the rule does not resolve: the width applies from the left.
        {{{"left", "300:!40"}, {"width", "20"}}, 299, 0, 0, 20},
        // Negative sizes and centres count back from the far end.
        {{{"left", "0"}, {"width", "-20"}}, 1000, 0, 0, 980},
        {{{"centerh", "-10"}, {"width", "20"}}, 1000, 0, 980, 1000},
        // An explicit width wins over the natural one; a centre takes the natural width.
        {{{"left", "100"}, {"width", "50"}}, 1000, 81, 100, 150},
        {{{"centerh", "50%"}}, 1000, 81, 460, 541},
        // A centre left of the left edge leaves the extent as it started.
        {{{"left", "500"}, {"centerh", "100"}}, 1000, 81, 0, 81},
        {{{"left", "500"}, {"centerh", "100"}}, 1000, 0, 0, 1000},
        // Left edge and centre give a symmetric span.
        {{{"left", "100"}, {"centerh", "150"}}, 1000, 0, 100, 200},
        // Only a width: from the available left.
        {{{"width", "30%"}}, 1000, 0, 0, 300},
        // An entry for every extent after a thresholded one is dropped.
        {{{"left", "800:30, 20"}, {"width", "10"}}, 700, 0, 0, 10},
        // Values beyond any screen stop at 2^24 px instead of overflowing.
        {{{"left", "1e30"}, {"width", "50"}}, 1000, 0, 16777216, 16777266},
        {{{"left", "-1e30%"}, {"width", "50"}}, 1000, 0, -16777216, -16777166},
    };
    for (const SResolveCase& o : aCases)
    {
        const TYElementRect r = oResolved(o);
        EXPECT_EQ(r.vecMin.x, o.iLeft) << o.aRules[0].first << "=" << o.aRules[0].second << " in " << o.iAvailableWidth;
        EXPECT_EQ(r.vecMax.x, o.iRight) << o.aRules[0].first << "=" << o.aRules[0].second << " in "
                                        << o.iAvailableWidth;
    }
}

// Extents of rectangles that were never laid out, or span more than an int, neither wrap
// nor turn negative: callers size viewports and buffers from them.
TEST(ElementRect, ExtentsOfInvalidAndHugeRectangles)
{
    constexpr int iMax = std::numeric_limits<int>::max(), iMin = std::numeric_limits<int>::min();
    const std::vector<std::pair<TYElementRect, std::pair<int, int>>> aCases = {
        {oYRect(10, 20, 50, 25), {40, 5}},
        {oYRect(10, 20, 10, 20), {0, 0}},
        {TYElementRect(), {0, 0}},
        {oYRect(5, 5, -1, -1), {0, 0}},
        {oYRect(iMin, iMin, iMax, 0), {iMax, iMax}},
    };
    for (const auto& [r, oExpected] : aCases)
    {
        EXPECT_EQ(iYRectWidth(r), oExpected.first) << r.vecMin.x << ".." << r.vecMax.x;
        EXPECT_EQ(iYRectHeight(r), oExpected.second) << r.vecMin.y << ".." << r.vecMax.y;
    }
}

TEST(ElementPosition, NeedsBothAxes)
{
    EXPECT_FALSE(YElement::CPosition::poFromXml(oAttributes({{"left", "1"}, {"right", "2"}})));
    EXPECT_TRUE(YElement::CPosition::poFromXml(oAttributes({{"left", "1"}, {"bottom", "2"}})));
    EXPECT_TRUE(YElement::CPosition::poFromXml(oAttributes({{"width", "1"}, {"height", "2"}}))->bFixedSize());
    EXPECT_FALSE(YElement::CPosition::poFromXml(oAttributes({{"left", "1"}, {"height", "2"}}))->bFixedSize());
    EXPECT_TRUE(
        YElement::CPosition::poFromXml(oAttributes({{"left", "1"}, {"centerh", "9"}, {"height", "2"}}))->bFixedSize());
}

class ElementLayout : public CRootTest
{
};

TEST_F(ElementLayout, MarginsLieOutsideAndPaddingInside)
{
    YRootElement& oRoot = oMakeRoot(100, 100);
    auto poBox = poAdd(oRoot, oAttributes({{"margins", "5"}, {"padding", "3"}}));
    auto poChild = poAdd(*poBox, {});
    oRoot.Layout(oRoot.oLayoutRect());
    EXPECT_EQ(poBox->oRect(), oYRect(5, 5, 95, 95));
    EXPECT_EQ(poChild->oLayoutRect(), oYRect(3, 3, 87, 87));
    EXPECT_EQ(poChild->oRect(), oYRect(3, 3, 87, 87));
    EXPECT_EQ(poChild->LocalToAbsoluteRect(oYRect(0, 0, 1, 1)), oYRect(8, 8, 9, 9));
}

// The table's rectangles as a person sees them: each box where its anchors put it, and after
// the window shrinks, where the smaller width puts it, before the next frame shows.
TEST_F(ElementLayout, ScreenshotShowsEachBoxWhereItsAnchorsPutIt)
{
    YRootElement& oRoot = oMakeRoot(1000, 200);
    poAdd(oRoot, oAttributes({{"left", "10, 800:20, 1200:5%"}, {"top", "10"}, {"width", "50"}, {"height", "20"}}),
          Qt::red);
    poAdd(oRoot, oAttributes({{"left", "!40"}, {"top", "40"}, {"width", "30"}, {"height", "20"}}), Qt::green);
    poAdd(oRoot, oAttributes({{"left", "0"}, {"top", "70"}, {"width", "-20"}, {"height", "20"}}), Qt::blue);
    auto poCentred = poAdd(oRoot, oAttributes({{"centerh", "50%"}, {"top", "100"}, {"height", "20"}}), Qt::yellow);
    poCentred->m_iNaturalWidth = 81;
    auto poFramed = poAdd(oRoot, oAttributes({{"left", "100"}, {"top", "130"}, {"width", "40"}, {"height", "40"}}),
                          Qt::magenta);
    poFramed->m_iFrame = 3;

    QImage o = oFrame(QStringLiteral("layout-1000"));
    EXPECT_EQ(poCentred->oRect(), oYRect(460, 100, 541, 120));
    // The kept screenshot read back by PIL: the centred box's pixel columns and rows.
    const QString strPath = TestSupport::strSaveArtifact(o, QStringLiteral("ui"), QStringLiteral("layout-1000"));
    ASSERT_FALSE(strPath.isEmpty());
    EXPECT_EQ(TestSupport::strPythonOutput(
                  QStringLiteral("import sys\n"
                                 "from PIL import Image\n"
                                 "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                 "mask = im.point(lambda v: 255 if v > 250 else 0).split()\n"
                                 "yellow = Image.eval(mask[2], lambda v: 255 - v)\n"
                                 "from PIL import ImageChops\n"
                                 "box = ImageChops.multiply(ImageChops.multiply(mask[0], mask[1]), yellow).getbbox()\n"
                                 "print(box)\n"),
                  {strPath}),
              QStringLiteral("(460, 100, 541, 120)"));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), QRect(QPoint(20, 10), QPoint(69, 29)));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(QPoint(960, 40), QPoint(989, 59)));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::blue), QRect(QPoint(0, 70), QPoint(979, 89)));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::yellow), QRect(QPoint(460, 100), QPoint(540, 119)));
    // The frame's bands lie inside the rect: 40 × 40 less the 34 × 34 middle.
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::white), QRect(QPoint(100, 130), QPoint(139, 169)));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::white), 40 * 40 - 34 * 34);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::magenta), 34 * 34);

    // The resize reaches the tree with the next frame, which lays it out before painting.
    m_pxRoot->resize(700, 200);
    o = oFrame(QStringLiteral("layout-700"));
    EXPECT_FALSE(oRoot.bLayoutRequested());
    EXPECT_EQ(oRoot.oRect(), oYRect(0, 0, 700, 200));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), QRect(QPoint(10, 10), QPoint(59, 29)));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green), QRect(QPoint(660, 40), QPoint(689, 59)));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::yellow), QRect(QPoint(310, 100), QPoint(390, 119)));
}

TEST_F(ElementLayout, NamedPositionsMoveAndJump)
{
    YRootElement& oRoot = oMakeRoot(400, 200);
    auto poBox = poAdd(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "100"}, {"height", "10"}}));
    auto poAway = YElement::CPosition::poFromXml(
        oAttributes({{"name", "Away"}, {"left", "200"}, {"top", "100"}, {"width", "100"}, {"height", "10"}}));
    poBox->AddNamedPosition(poAway);
    oRoot.Layout(oRoot.oLayoutRect());

    // Linear over one second: half-way after half a second.
    poBox->MoveToPosition(QStringLiteral("Away"), 1.0f, 0);
    poBox->UpdateAnimations(0.5f);
    oRoot.Layout(oRoot.oLayoutRect());
    EXPECT_EQ(poBox->oRect(), oYRect(100, 50, 200, 60));
    poBox->UpdateAnimations(0.75f);
    oRoot.Layout(oRoot.oLayoutRect());
    EXPECT_EQ(poBox->oRect(), oYRect(200, 100, 300, 110));
    EXPECT_FLOAT_EQ(poBox->fMoveProgress(), 1.0f);

    // No time: a jump, laid out at the next frame.
    poBox->MoveToPosition(QString(), 0.0f, 0);
    EXPECT_TRUE(oRoot.bLayoutRequested());
    oFrame(QStringLiteral("layout-jump"));
    EXPECT_EQ(poBox->oRect(), oYRect(0, 0, 100, 10));

    // A name the element does not hold: it stays, the user is told.
    poBox->MoveToPosition(QStringLiteral("away"), 0.0f, 0);
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("Warning"), QString()),
              QStringLiteral("UI: Named position not found: away"));
    oFrame(QStringLiteral("layout-missing"));
    EXPECT_EQ(poBox->oRect(), oYRect(0, 0, 100, 10));
}

// A scrolling parent shifts its children after their layout; a child that was never laid
// out keeps its unset rect instead of wrapping into a valid one at the far edge.
TEST_F(ElementLayout, ShiftingLeavesARectNeverLaidOutUnset)
{
    const std::shared_ptr<YElement> po =
        YElement::CFactory::poCreateFromXml(QStringLiteral(R"(<Panel name="Loose"/>)"), nullptr);
    ASSERT_TRUE(po);
    ASSERT_FALSE(bYRectValid(po->oRect()));
    po->ShiftRect(-10, -120);
    EXPECT_FALSE(bYRectValid(po->oRect()));
    EXPECT_EQ(po->oRect(), TYElementRect());
}

TEST(ElementAttributes, ParseAlignment)
{
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> aAttributes;
        int iH;
        int iV;
    };
    const std::vector<SCase> aCases = {
        {{{"alignH", " Right "}, {"alignV", "BASELINE"}}, 3, 2},
        {{{"alignH", ""}, {"alignh", "center"}, {"alignv", "bottom"}}, 2, 4},
        {{{"alignH", "middle"}, {"alignV", "center"}}, -1, 3},
        {{}, -1, -1},
    };
    for (const SCase& o : aCases)
    {
        QXmlStreamAttributes oAttributes;
        for (const auto& oPair : o.aAttributes)
            oAttributes.append(QString::fromLatin1(oPair.first), QString::fromLatin1(oPair.second));
        int iH = -1, iV = -1;
        YElement::ParseAlignment(oAttributes, iH, iV);
        EXPECT_EQ(iH, o.iH);
        EXPECT_EQ(iV, o.iV);
    }
}
