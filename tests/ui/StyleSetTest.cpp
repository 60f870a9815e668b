/*
 * Checks font sets and image sets twice over: as parsed data, through their fields, and as drawn
 * pixels, by painting them in a small element tree and measuring the captured frame. Image files
 * are made in a temporary directory and their paths are written into the XML that is parsed. The
 * rendering tests make a root, add an element, assign its set and then take the frame, because
 * Paint reads the set and records the content box compared with the pixels. Tests that need the
 * font point the process-wide asset manager at the test data and reset its folder at the end.
 */
#include "ColorSet.h"
#include "ElementState.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"
#include "UIHarness.h"

#include "AssetManager.h"
#include "support/Screenshot.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// Gives back the path even when saving failed: a function that returns a value cannot use ASSERT,
// so the failure is recorded and the caller runs on. The file goes when oDir does.
QString strSolidImage(const QTemporaryDir& oDir, const char* szName, int iWidth, int iHeight, QColor clr)
{
    QImage o(iWidth, iHeight, QImage::Format_ARGB32);
    o.fill(clr);
    const QString strPath = oDir.filePath(QLatin1String(szName));
    EXPECT_TRUE(o.save(strPath, "PNG"));
    return strPath;
}

// A square with corners of one colour (c texels), edges of another and a centre of a third.
QString strPatchImage(const QTemporaryDir& oDir, const char* szName, int iSize, int c)
{
    QImage o(iSize, iSize, QImage::Format_ARGB32);
    o.fill(Qt::cyan);
    QPainter oPainter(&o);
    // The two magenta bands cross and so cover the centre too, which is why cyan is painted there
    // again afterwards. With iSize 24 and c 4 the bands are 16 wide and the centre is 16 x 16.
    oPainter.fillRect(c, 0, iSize - 2 * c, iSize, Qt::magenta);
    oPainter.fillRect(0, c, iSize, iSize - 2 * c, Qt::magenta);
    oPainter.fillRect(c, c, iSize - 2 * c, iSize - 2 * c, Qt::cyan);
    for (int x : {0, iSize - c})
        for (int y : {0, iSize - c})
            oPainter.fillRect(x, y, c, c, Qt::yellow);
    // Painting is ended before the image is read for saving.
    oPainter.end();
    const QString strPath = oDir.filePath(QLatin1String(szName));
    EXPECT_TRUE(o.save(strPath, "PNG"));
    return strPath;
}

// poFromXml expects a reader already standing on the set's start tag, hence the one step before
// the call. The colour map goes in by reference and may grow, since a colour expression in the XML
// becomes a new entry. Callers assert the result, as a refused set comes back null.
std::shared_ptr<YImageSet> poImageSet(const QString& strXml, YImageSet::TColorSets& mapColorSets)
{
    QXmlStreamReader oReader(strXml);
    oReader.readNextStartElement();
    return YImageSet::poFromXml(oReader, mapColorSets);
}

// Draws one image set into its rect.
class CImageElement : public YElement
{
public:
    CImageElement(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes) {}
    void Paint(const TYElementRect& rect) override
    {
        // Reset on every paint, so a box left from an earlier frame cannot pass for this one's.
        // Without a set the reset value stays.
        m_rectContent = oYRect(0, 0, -1, -1);
        if (m_poSet)
            DrawImageSet(*m_poSet, rect, eStateNormal, 0, 0, &m_rectContent);
    }
    // Assigned after the element is added; while it is null nothing is drawn.
    std::shared_ptr<YImageSet> m_poSet;
    // Where the image landed, as reported by DrawImageSet, for comparison with the pixels found in
    // the frame.
    TYElementRect m_rectContent;
};

using StyleSets = UITest::CRootTest;

// Uses corner plus size, because QRect built from two corners counts the bottom right pixel as
// inside and would come out one larger.
QRect oQRect(const TYElementRect& r)
{
    return QRect(r.vecMin.x, r.vecMin.y, iYRectWidth(r), iYRectHeight(r));
}

} // namespace

TEST(FontSets, AttributesAndTransforms)
{
    // Every value here needs tidying: the leading slashes are dropped from the file, the blanks
    // around the size are ignored, the transform matches in any case, and just the first character
    // of "#x" is used.
    const auto po = YFontSet::poFromXml(
        UITest::oAttributes({{"name", "Body"}, {"file", "//DejaVuSans.ttf"}, {"size", " 12 "}, {"transform", "OBSCURE"},
                             {"obscureChar", "#x"}}));
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_strFile, QStringLiteral("DejaVuSans.ttf"));
    EXPECT_FALSE(po->m_bPixelSize);
    EXPECT_EQ(po->strTransform(QStringLiteral("hello")), QStringLiteral("#####"));
    // The "px" suffix is what sets m_bPixelSize. With no obscureChar given, the asterisk is used.
    const auto poPixels = YFontSet::poFromXml(UITest::oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "12 px"}, {"transform", "obscure"}}));
    ASSERT_TRUE(poPixels);
    EXPECT_TRUE(poPixels->m_bPixelSize);
    EXPECT_EQ(poPixels->strTransform(QStringLiteral("hello")), QStringLiteral("*****"));
    const auto poUpper = YFontSet::poFromXml(UITest::oAttributes({{"file", "a.ttf"}, {"size", "3"}, {"transform", "Uppercase"}}));
    ASSERT_TRUE(poUpper);
    EXPECT_EQ(poUpper->strTransform(QStringLiteral("MiXed")), QStringLiteral("MIXED"));
    // Refused in turn: a negative size, a size that is no number, no size at all, and no file.
    for (const auto& o : {UITest::oAttributes({{"file", "a.ttf"}, {"size", "-1"}}),
                          UITest::oAttributes({{"file", "a.ttf"}, {"size", "big"}}),
                          UITest::oAttributes({{"file", "a.ttf"}}), UITest::oAttributes({{"size", "12"}})})
        EXPECT_FALSE(YFontSet::poFromXml(o));

    // Sizes follow the UI scale unless given in device pixels.
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
    ASSERT_TRUE(po->poFont(1.5f));
    // 12 at scale 1.5 is 18, while the "px" set stays at 12 for the same scale.
    EXPECT_EQ(po->poFont(1.5f)->m_fSize, 18.0f);
    EXPECT_EQ(poPixels->poFont(1.5f)->m_fSize, 12.0f);
    // This compares pointers: the scale does not alter a pixel size, so both calls must give the
    // same font object.
    EXPECT_EQ(poPixels->poFont(2.0f), poPixels->poFont(1.0f));
    // Obscured text measures as its obscure characters.
    EXPECT_EQ(po->oTextSize(QStringLiteral("abc"), 1), po->oTextSize(QStringLiteral("###"), 1));
    // The font cache and the asset folder are shared by the whole process, so both are put back
    // for the tests that follow.
    YFontSet::ClearFontCache();
    YAssetManager::oGetInstance().SetAssetFolder(QString());
}

TEST(ImageSets, ParsingAndColourChildren)
{
    QTemporaryDir oDir;
    const QString strStrip = strSolidImage(oDir, "strip.png", 64, 32, Qt::white);
    YImageSet::TColorSets mapColorSets;
    mapColorSets[QStringLiteral("HoverOnly")] = std::make_shared<YColorSet>();
    // Hover is the one state given a colour, so a fill with this set should touch that state and
    // leave the rest alone.
    mapColorSets[QStringLiteral("HoverOnly")]->SetColor(eStateHover, {1, 0, 0, 0.5f});

    std::shared_ptr<YVariable> poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    // A known starting text, so that finding it unchanged after parsing proves no warning was
    // given.
    poWarning->SetValue(QStringLiteral("none"), false, 0);
    // Neither the unknown Bogus child nor the Selected one without a file may stop the set from
    // parsing. The fill stands between image children, and the one after it, Disabled, must still
    // be read.
    const auto po = poImageSet(QStringLiteral("<ImageSet name='Strip'><Default file='%1' framesAcross='4' oversize='2'/>"
                                              "<Bogus/><Pressed file='%1' fillMode='stretch' framesAcross='2' border='6'/>"
                                              "<fill color='HoverOnly'/><Disabled file='%1' fillMode='border' border='6'/>"
                                              "<Selected/></ImageSet>")
                                   .arg(strStrip),
                               mapColorSets);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_strName, QStringLiteral("Strip"));
    // One frame is 64 / 4 = 16 wide, less the oversize of 2 on both sides gives 12; the height is
    // 32 - 2 * 2 = 28.
    EXPECT_EQ(po->m_iNaturalWidth, 12);
    EXPECT_EQ(po->m_iNaturalHeight, 28);
    EXPECT_EQ(poWarning->strValue(), QStringLiteral("none"));
    const auto mapTextures = po->oGetTextures();
    ASSERT_EQ(mapTextures.count(eStatePressed), 1u);
    EXPECT_EQ(mapTextures.at(eStatePressed)->m_aiBorder[0], 0); // border only with fillMode border
    EXPECT_EQ(mapTextures.at(eStateDisabled)->m_aiBorder[3], 6);
    EXPECT_EQ(mapTextures.at(eStateDefault)->m_aiOversize[1], 2);
    EXPECT_EQ(po->nFrames(eStatePressed), 2);
    // Focused has no image of its own, so it answers with the four frames of the default.
    EXPECT_EQ(po->nFrames(eStateFocused), 4);
    // The hover state got a filled copy of the default; the others are untouched.
    ASSERT_EQ(mapTextures.count(eStateHover), 1u);
    // White became red, and the colour's alpha of 0.5 became 128 on an opaque texel.
    EXPECT_EQ(mapTextures.at(eStateHover)->m_aVariants[0].oImage.pixel(0, 0), qRgba(255, 0, 0, 128));
    EXPECT_EQ(mapTextures.at(eStateDefault)->m_aVariants[0].oImage.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(mapTextures.at(eStateHover)->m_nFramesAcross, 4);
    EXPECT_EQ(mapTextures.count(eStateNormal), 0u);

    // Repeat with animation warns; an unknown colour does nothing; a colour expression is
    // registered as a set.
    const auto poRepeat = poImageSet(QStringLiteral("<ImageSet name='R'><normal file='%1' fillMode='REPEAT' framesAcross='4'/>"
                                                    "<tint color='no such colour'/><fill color='#00ff00'/></ImageSet>")
                                         .arg(strStrip),
                                     mapColorSets);
    ASSERT_TRUE(poRepeat);
    EXPECT_EQ(poWarning->strValue(), QStringLiteral("Repeat fill mode is not compatible with animation"));
    EXPECT_EQ(mapColorSets.count(QStringLiteral("no such colour")), 0u);
    // The key is the text of the expression itself.
    EXPECT_EQ(mapColorSets.count(QStringLiteral("#00ff00")), 1u);
    EXPECT_EQ(poRepeat->oGetTextures().at(eStateNormal)->m_aVariants[0].oImage.pixel(0, 0), qRgba(0, 255, 0, 255));
    // Neither a name nor an image made by this test: the result must be null.
    QXmlStreamReader oReader(QStringLiteral("<ImageSet><normal file='x'/></ImageSet>"));
    oReader.readNextStartElement();
    EXPECT_FALSE(YImageSet::poFromXml(oReader, mapColorSets));
}

// Centred, stretched and fitted images where the fill modes put them.
TEST_F(StyleSets, ImageFillModesOnScreen)
{
    QTemporaryDir oDir;
    YImageSet::TColorSets mapColorSets;
    const auto poCentre = poImageSet(
        QStringLiteral("<ImageSet name='c'><normal file='%1'/></ImageSet>").arg(strSolidImage(oDir, "r.png", 20, 10, Qt::red)),
        mapColorSets);
    const auto poStretch = poImageSet(QStringLiteral("<ImageSet name='s'><normal file='%1' fillMode='stretch'/></ImageSet>")
                                          .arg(strSolidImage(oDir, "g.png", 20, 10, Qt::green)),
                                      mapColorSets);
    const auto poFit = poImageSet(QStringLiteral("<ImageSet name='f'><normal file='%1' fillMode='fit'/></ImageSet>")
                                      .arg(strSolidImage(oDir, "b.png", 100, 50, Qt::blue)),
                                  mapColorSets);
    ASSERT_TRUE(poCentre && poStretch && poFit);
    YRootElement& oRoot = oMakeRoot(420, 320);
    oRoot.RegisterImageSet(poFit);
    // The lookup by name must return the very object registered, not an equal one.
    EXPECT_EQ(oRoot.poImageSet(QStringLiteral("f"), true), poFit);
    const auto Add = [&](const std::shared_ptr<YImageSet>& po, const char* szLeft, const char* szTop, const char* szWidth,
                         const char* szHeight)
    {
        // The set is assigned after construction, which is early enough because nothing paints
        // before oFrame is called.
        auto poElement = UITest::poAdd<CImageElement>(oRoot, UITest::oBoxAt(szLeft, szTop, szWidth, szHeight));
        poElement->m_poSet = po;
        return poElement;
    };
    const auto poC = Add(poCentre, "10", "10", "60", "40");
    const auto poS = Add(poStretch, "100", "10", "60", "40");
    const auto poF = Add(poFit, "210", "10", "200", "200");
    const QImage oImage = oFrame(QStringLiteral("image-fill-modes"));
    // Centred at natural size: x is 10 + (60 - 20) / 2 = 30 and y is 10 + (40 - 10) / 2 = 25.
    EXPECT_EQ(TestSupport::oBoundingBox(oImage, Qt::red, 8), QRect(30, 25, 20, 10));
    EXPECT_EQ(TestSupport::oBoundingBox(oImage, Qt::green, 8), QRect(100, 10, 60, 40));
    // Fit keeps the proportions: 100 x 50 grows by 2 to 200 x 100, and the spare height is halved,
    // so the top is 10 + (200 - 100) / 2 = 60.
    EXPECT_EQ(TestSupport::oBoundingBox(oImage, Qt::blue, 8), QRect(210, 60, 200, 100));
    EXPECT_EQ(oQRect(poC->m_rectContent), QRect(30, 25, 20, 10));
    EXPECT_EQ(oQRect(poF->m_rectContent), QRect(210, 60, 200, 100));
}

// A nine-patch at scale 2 maps 8-texel corners of the 2x image to 4 logical pixels.
TEST_F(StyleSets, NinePatchAtScale2)
{
    QTemporaryDir oDir;
    // The XML names just the plain file; this one has to be found beside it through its suffix.
    // Its corners are 8 texels where the plain image has 4, matching the border of 4 given in
    // logical units.
    strPatchImage(oDir, "patch@2X.png", 48, 8);
    const QString strOne = strPatchImage(oDir, "patch.png", 24, 4);
    YImageSet::TColorSets mapColorSets;
    const auto poSet =
        poImageSet(QStringLiteral("<ImageSet name='p'><normal file='%1' fillMode='border' border='4'/></ImageSet>").arg(strOne),
                   mapColorSets);
    ASSERT_TRUE(poSet);
    YRootElement& oRoot = oMakeRoot(300, 200, "2");
    auto poElement = UITest::poAdd<CImageElement>(oRoot, UITest::oBoxAt("10", "10", "50", "40"));
    poElement->m_poSet = poSet;
    const QImage oImage = oFrame(QStringLiteral("image-nine-patch"));
    // Device pixels: the element spans (20, 20)..(120, 100).
    for (const QPoint& oCorner : {QPoint(20, 20), QPoint(112, 20), QPoint(20, 92), QPoint(112, 92)})
        EXPECT_EQ(TestSupport::nCountPixels(oImage, QRect(oCorner, QSize(8, 8)), Qt::yellow, 8), 64)
            << oCorner.x() << "," << oCorner.y();
    // Four corners of 64 pixels make 256, so no yellow may turn up anywhere else, as it would if a
    // corner were stretched or repeated.
    EXPECT_EQ(TestSupport::nCountPixels(oImage, Qt::yellow, 8), 256);
    // The stretched centre blends with the edges over its outermost pixel.
    const QRect oCentre = TestSupport::oBoundingBox(oImage, Qt::cyan, 8);
    // Without blending the centre would be 100 - 16 = 84 by 80 - 16 = 64 at (28, 28). It may lose
    // up to 2 pixels on a side but never spill over the edges.
    EXPECT_TRUE(QRect(28, 28, 84, 64).contains(oCentre));
    EXPECT_TRUE(oCentre.contains(QRect(30, 30, 80, 60)));
    EXPECT_EQ(TestSupport::oBoundingBoxNot(oImage, Qt::black, 8), QRect(20, 20, 100, 80));
}

// Text through a font set and the element's helper, at scale 1.5.
TEST_F(StyleSets, FontSetText)
{
    YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
    const auto poSet = YFontSet::poFromXml(UITest::oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "16"}}));
    ASSERT_TRUE(poSet);
    // Inherits the constructors so that poAdd can build it like any other element.
    struct CTextBox : YElement
    {
        using YElement::YElement;
        void Paint(const TYElementRect& rect) override
        {
            m_rectContent = oYRect(0, 0, -1, -1);
            DrawText(*m_poSet, QStringLiteral("Scaled text"), rect.vecMin, {1, 1, 1, 1}, 0, 1, &m_rectContent);
        }
        std::shared_ptr<YFontSet> m_poSet;
        TYElementRect m_rectContent;
    };
    YRootElement& oRoot = oMakeRoot(300, 120, "1.5");
    auto poText = UITest::poAdd<CTextBox>(oRoot, UITest::oBoxAt("10", "10", "180", "60"));
    poText->m_poSet = poSet;
    const QImage oImage = oFrame(QStringLiteral("font-set-text"));
    const QRect oInk = TestSupport::oBoundingBoxNot(oImage, Qt::black, 8);
    ASSERT_FALSE(oInk.isNull());
    // Drawn at 24 device pixels from (15, 15); the content box is logical.
    EXPECT_NEAR(oInk.left(), 15, 1);
    // The font is taken at scale 1.5, so its measured width is in device pixels like the ink.
    EXPECT_NEAR(oInk.width(), poSet->poFont(1.5f)->oTextSize(QStringLiteral("Scaled text")).width(), 1);
    const QRect oContent = oQRect(poText->m_rectContent);
    // Converts the logical box to device pixels. The integer division rounds down, 11 * 3 / 2
    // giving 16 for 16.5, so the box is widened by a pixel at the left and top and about two at
    // the right and bottom.
    EXPECT_TRUE(QRect(oContent.x() * 3 / 2 - 1, oContent.y() * 3 / 2 - 1, oContent.width() * 3 / 2 + 3,
                      oContent.height() * 3 / 2 + 3)
                    .contains(oInk));
    YAssetManager::oGetInstance().SetAssetFolder(QString());
}
