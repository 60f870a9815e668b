// Painting the tree: the order of shadows, children and popups, skipped invisible subtrees,
// the clip stack and its scissor at two UI scales (also for images and text, whose extent is
// not known beforehand), and fills under opacity.

#include "AssetManager.h"
#include "ElementState.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"
#include "UIHarness.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace UITest;

namespace
{

class ElementPaint : public CRootTest
{
};

} // namespace

// Every shadow lies below every sibling; a later sibling covers an earlier one; an open
// popup lies above siblings painted after its element.
TEST_F(ElementPaint, ShadowsChildrenAndPopupsInOrder)
{
    YRootElement& oRoot = oMakeRoot(300, 200);
    auto poFirst = poAdd(oRoot, oBoxAt("20", "20", "100", "100"), Qt::red);
    auto poSecond = poAdd(oRoot, oBoxAt("60", "60", "100", "100"), Qt::blue);
    // The first box's shadow would fall on the second, the second's on the first.
    poFirst->m_iShadow = 10;
    poSecond->m_iShadow = -10;
    poFirst->m_bPopup = true;

    const QImage o = oFrame(QStringLiteral("paint-order"));
    // The overlap of the boxes is the later one's.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(60, 60, 60, 60), Qt::blue), 60 * 60);
    // The second box's shadow reaches into the first box only below it: none shows there.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(20, 20, 100, 100), Qt::gray), 0);
    // The first box's shadow shows only where neither box is (its strip right of and below the
    // first box, outside the second).
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(120, 30, 10, 30), Qt::gray), 0);
    // The popup of the first box (40 high below it) lies above the second box.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(60, 120, 60, 40), Qt::yellow), 60 * 40);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(120, 120, 40, 40), Qt::blue), 40 * 40);
}

// An element that is nearly transparent is neither painted nor ticked, nor is its subtree
// painted; the animation step still reaches the children that are visible by themselves.
TEST_F(ElementPaint, InvisibleSubtreeIsSkippedButAnimated)
{
    YRootElement& oRoot = oMakeRoot(200, 200);
    auto poParent = poAdd(oRoot, oAttributes({{"opacity", "0.0005"}}), Qt::red);
    auto poChild = poAdd(*poParent, oBoxAt("10", "10", "50", "50"), Qt::green);
    const QImage o = oFrame(QStringLiteral("paint-invisible"));
    EXPECT_EQ(poParent->m_nPaints, 0);
    EXPECT_EQ(poChild->m_nPaints, 0);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::green), 0);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), 0);
    oRoot.UpdateAnimations(0.1f);
    EXPECT_EQ(poParent->m_nTicks, 0);
    EXPECT_EQ(poChild->m_nTicks, 1);
}

// The scissor box comes from the clip in device pixels: a child that fills far beyond its
// parent shows only inside the parent, at scale 1 and at 1.5.
TEST_F(ElementPaint, ClipKeepsChildrenInsideTheirParent)
{
    for (const char* szScale : {"1", "1.5"})
    {
        YRootElement& oRoot = oMakeRoot(300, 300, szScale);
        const double s = std::atof(szScale);
        ASSERT_FLOAT_EQ(oRoot.fUIScale(), float(s));
        auto poParent = poAdd(oRoot, oBoxAt("50", "40", "100", "80"), Qt::blue);
        poAdd(*poParent, oBoxAt("-30", "-30", "400", "400"), Qt::red);
        const QImage o = oFrame(QStringLiteral("paint-clip-") + QString::fromLatin1(szScale));
        const QRect oParent(int(50 * s), int(40 * s), int(100 * s), int(80 * s));
        EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), oParent) << "scale " << szScale;
        EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), oParent.width() * oParent.height()) << "scale " << szScale;
        EXPECT_EQ(TestSupport::nCountPixels(o, Qt::black), o.width() * o.height() - oParent.width() * oParent.height())
            << "scale " << szScale;
        TearDown();
    }
}

// A clip that does not overlap the current one is refused and not pushed: the caller must not
// pop it. An element that does not clip its own painting is still painted outside its parent.
TEST_F(ElementPaint, DisjointClipIsRefused)
{
    YRootElement& oRoot = oMakeRoot(200, 200);
    oRoot.makeCurrent();
    EXPECT_FALSE(oRoot.bPushClip(oYRect(300, 300, 400, 400), true));
    EXPECT_EQ(oRoot.nClipDepth(), 0u);
    ASSERT_TRUE(oRoot.bPushClip(oYRect(0, 0, 50, 50), true));
    EXPECT_FALSE(oRoot.bPushClip(oYRect(60, 0, 100, 50), true));
    EXPECT_EQ(oRoot.nClipDepth(), 1u);
    // Without intersecting, only the window bounds it.
    EXPECT_TRUE(oRoot.bPushClip(oYRect(60, 0, 100, 50), false));
    EXPECT_EQ(oRoot.oCurrentClip(), oYRect(60, 0, 100, 50));
    oRoot.PopClip();
    oRoot.PopClip();
    oRoot.PopClip();
    EXPECT_EQ(oRoot.nClipDepth(), 0u);
    EXPECT_EQ(oRoot.oCurrentClip(), oRoot.oLayoutRect());
    oRoot.doneCurrent();

    // Painted or not; the parent's scissor still keeps the pixels inside the parent.
    auto poParent = poAdd(oRoot, oBoxAt("20", "20", "40", "40"), Qt::blue);
    auto poOutside = poAdd(*poParent, oBoxAt("100", "100", "30", "30"), Qt::red);
    oFrame(QStringLiteral("paint-outside-clipped"));
    EXPECT_EQ(poOutside->m_nPaints, 0);
    poOutside->m_bClips = false;
    const QImage o = oFrame(QStringLiteral("paint-outside-unclipped"));
    EXPECT_EQ(poOutside->m_nPaints, 1);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), 0);
}

// Fills multiply their alpha by the element's opacity.
TEST_F(ElementPaint, FillsTakeTheOpacity)
{
    YRootElement& oRoot = oMakeRoot(100, 100);
    poAdd(oRoot, oAttributes({{"opacity", "0.5"}}), Qt::white);
    const QImage o = oFrame(QStringLiteral("paint-opacity")).convertToFormat(QImage::Format_RGB32);
    const QRgb rgb = o.pixel(50, 50);
    EXPECT_NEAR(qRed(rgb), 128, 2);
    EXPECT_NEAR(qGreen(rgb), 128, 2);
}

namespace
{

class CArcBox : public CBox
{
public:
    using CBox::CBox;
    void Paint(const TYElementRect& rect) override
    {
        DrawProgressArc(rect, clrOf(Qt::white), clrOf(Qt::red), 6, 0.25);
    }
};

} // namespace

// A quarter of progress is the arc from 12 to 3 o'clock over the full ring; the tree paints
// on with its own pipeline after the painter.
TEST_F(ElementPaint, ProgressArcFromTwelveClockwise)
{
    YRootElement& oRoot = oMakeRoot(200, 200);
    poAdd<CArcBox>(oRoot, oBoxAt("50", "50", "100", "100"));
    poAdd(oRoot, oBoxAt("160", "160", "20", "20"), Qt::blue);
    const QImage o = oFrame(QStringLiteral("paint-arc"));
    const int nRed = TestSupport::nCountPixels(o, Qt::red, 40);
    EXPECT_GT(nRed, 50);
    // Centre (100, 100): the progress lies right of it and above it, with the round caps'
    // few pixels past the ends.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(96, 106, 60, 50), Qt::red, 40) +
                  TestSupport::nCountPixels(o, QRect(40, 40, 56, 116), Qt::red, 40),
              0);
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(40, 100, 60, 60), Qt::white, 40), 50);
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::blue), 20 * 20);
    // Nothing of the ring outside the box.
    EXPECT_EQ(TestSupport::oBoundingBoxNot(o, Qt::black, 40).united(QRect(50, 50, 100, 100)),
              QRect(50, 50, 130, 130));
}

namespace
{

class CLineBox : public CBox
{
public:
    using CBox::CBox;
    void Paint(const TYElementRect& rect) override
    {
        DrawLine(this, {rect.vecMin.x, rect.vecMin.y + 10}, {rect.vecMin.x + 50, rect.vecMin.y + 10},
                 clrOf(Qt::green), 1.0f);
        DrawLine(this, {rect.vecMin.x + 70, rect.vecMin.y}, {rect.vecMin.x + 70, rect.vecMin.y + 40},
                 clrOf(Qt::red), 1.0f);
        FrameRect(oYRect(rect.vecMin.x + 100, rect.vecMin.y, rect.vecMin.x + 120, rect.vecMin.y + 20),
                  clrOf(Qt::blue), 1, 2, 0, 3);
    }
};

} // namespace

// A one-pixel line covers one row or column; frame bands of width 0 are not drawn.
TEST_F(ElementPaint, LinesAndFrameBands)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    poAdd<CLineBox>(oRoot, oBoxAt("10", "10", "150", "60"));
    const QImage o = oFrame(QStringLiteral("paint-lines"));
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green, 40).height(), 1);
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::green, 40).top(), 20);
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red, 40).width(), 1);
    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red, 40).left(), 80);
    // 20 × 20 less the inner 19 × 15 (left 1, top 2, right 0, bottom 3).
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::blue), 20 * 20 - 19 * 15);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(110, 10, 20, 20), Qt::blue), 20 * 20 - 19 * 15);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(129, 12, 1, 15), Qt::blue), 0);
}

namespace
{

// An image set drawn 30 pixels beyond the rect on every side, or a text that runs past the
// rect's right edge.
class CInkBox : public CBox
{
public:
    using CBox::CBox;
    void Paint(const TYElementRect& rect) override
    {
        if (m_poImage)
            DrawImageSet(*m_poImage, rect, eStateNormal);
        if (m_poFont)
            DrawText(*m_poFont, QStringLiteral("WWWWWWWWWW"), {rect.vecMin.x + 5, rect.vecMin.y + 5}, clrOf(Qt::white),
                     YFont::eHLeft, YFont::eVTop);
    }
    std::shared_ptr<YImageSet> m_poImage;
    std::shared_ptr<YFontSet> m_poFont;
};

} // namespace

// Image sets and text are cut at the clip the element pushed for its own painting, like fills.
TEST_F(ElementPaint, ImagesAndTextStayInsideTheClip)
{
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
    QTemporaryDir oDir;
    QImage oRed(4, 4, QImage::Format_RGB32);
    oRed.fill(Qt::red);
    const QString strRed = oDir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(oRed.save(strRed, "PNG"));
    QXmlStreamReader oReader(
        QStringLiteral("<ImageSet name='Red'><Default file='%1' fillMode='stretch' oversize='30'/></ImageSet>").arg(strRed));
    oReader.readNextStartElement();
    YImageSet::TColorSets mapColorSets;

    YRootElement& oRoot = oMakeRoot(300, 300);
    auto poImage = poAdd<CInkBox>(oRoot, oBoxAt("60", "60", "80", "80"));
    poImage->m_poImage = YImageSet::poFromXml(oReader, mapColorSets);
    ASSERT_TRUE(poImage->m_poImage);
    auto poText = poAdd<CInkBox>(oRoot, oBoxAt("60", "200", "60", "40"));
    poText->m_poFont = YFontSet::poFromXml(oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "20"}}));
    const QImage o = oFrame(QStringLiteral("paint-clip-ink"));
    YAssetManager::oGetInstance().SetAssetFolder(QString());

    EXPECT_EQ(TestSupport::oBoundingBox(o, Qt::red), QRect(60, 60, 80, 80));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), 80 * 80);
    // The text's ink reaches the box's right edge and stops there.
    const QRect oInk = TestSupport::oBoundingBoxNot(o.copy(0, 160, 300, 140), Qt::black, 60).translated(0, 160);
    EXPECT_FALSE(oInk.isEmpty());
    EXPECT_EQ(oInk.right(), 60 + 60 - 1);
    EXPECT_TRUE(QRect(60, 200, 60, 40).contains(oInk)) << oInk.x() << "," << oInk.y() << " " << oInk.width() << "x"
                                                       << oInk.height();
}
