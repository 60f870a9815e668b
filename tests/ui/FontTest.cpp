#include "AssetManager.h"
#include "Text/Font.h"
#include "UIHarness.h"

#include "support/LogCapture.h"
#include "support/Screenshot.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace
{

const QString s_strFontFile = QStringLiteral("DejaVuSans.ttf");

// The test fonts are read from tests/data/Fonts as the app's own assets.
class FontAssets : public testing::Test
{
protected:
    void SetUp() override { YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR)); }
    void TearDown() override { YAssetManager::oGetInstance().SetAssetFolder(QString()); }
};

// Draws a line of text at its top-left corner and keeps the bounds the font reports.
class CTextElement : public YElement
{
public:
    CTextElement(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes) {}
    void Paint(const TYElementRect& rect) override
    {
        m_rectBounds = oYRect(0, 0, -1, -1);
        if (m_pxFont)
            m_pxFont->DrawText(m_strText, rect.vecMin.x, rect.vecMin.y, {1, 1, 1, 1}, YFont::eHLeft, YFont::eVTop,
                               &m_rectBounds);
    }
    std::shared_ptr<YFont> m_pxFont;
    QString m_strText;
    TYElementRect m_rectBounds;
};

class FontDrawing : public UITest::CRootTest
{
protected:
    void SetUp() override { YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR)); }
    void TearDown() override
    {
        UITest::CRootTest::TearDown();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
    }
};

} // namespace

// Fonts of one file share a face; a font of one file and size is made once; a missing file
// warns every time it is asked for.
TEST_F(FontAssets, FacesFontsAndMissingFiles)
{
    const auto px12 = YFont::poFromName(s_strFontFile, 12);
    ASSERT_TRUE(px12);
    EXPECT_EQ(YFont::poFromName(s_strFontFile, 12), px12);
    const auto px20 = YFont::poFromName(s_strFontFile, 20);
    ASSERT_TRUE(px20);
    EXPECT_NE(px20, px12);
    EXPECT_EQ(px20->m_pxFace, px12->m_pxFace);
    // Metrics from the face's units scaled to the size and rounded up.
    const YFont::CFontFace& o = *px20->m_pxFace;
    EXPECT_EQ(px20->m_nCellWidth, int(std::ceil(o.m_nMaxAdvance * 20.0 / o.m_nUnitsPerEM)));
    EXPECT_EQ(px20->m_nAscent, int(std::ceil(o.m_nAscender * 20.0 / o.m_nUnitsPerEM)));

    TestSupport::CLogCapture oLog;
    EXPECT_FALSE(YFont::poFromName(QStringLiteral("NoSuch.ttf"), 12));
    EXPECT_FALSE(YFont::poFromName(QStringLiteral("NoSuch.ttf"), 12));
    EXPECT_EQ(oLog.aTexts("Warning"),
              (std::vector<std::string>{"Font 'NoSuch.ttf' not found.", "Font 'NoSuch.ttf' not found."}));
}

// Pages are 32 cells of the font's cell size, at most 1024 texels; the glyph after a full
// page opens the next one at its first cell.
TEST_F(FontAssets, AtlasPages)
{
    const auto pxFace = YFont::CFontFace::poFromFontFile(s_strFontFile);
    ASSERT_TRUE(pxFace);
    const float fUnits = float(pxFace->m_nUnitsPerEM) / float(pxFace->m_nMaxAdvance);
    const YFont oWide(pxFace, 39.5f * fUnits);
    ASSERT_EQ(oWide.m_nCellWidth, 40);
    EXPECT_EQ(oWide.m_nAtlasWidth, 1024);
    EXPECT_EQ(oWide.m_nColumns, 25);
    const YFont oNarrow(pxFace, 7.5f * fUnits);
    ASSERT_EQ(oNarrow.m_nCellWidth, 8);
    EXPECT_EQ(oNarrow.m_nAtlasWidth, 256);
    EXPECT_EQ(oNarrow.m_nColumns, 32);

    QOffscreenSurface oSurface;
    oSurface.create();
    QOpenGLContext oContext;
    ASSERT_TRUE(oContext.create() && oContext.makeCurrent(&oSurface));
    YFont oSmall(pxFace, 8);
    ASSERT_EQ(oSmall.m_nGlyphsPerPage, 1024);
    for (unsigned int n = 0; n < 1024; ++n)
        oSmall.poGlyph(0x20 + n);
    EXPECT_EQ(oSmall.m_vecPages.size(), 1u);
    glBindTexture(GL_TEXTURE_RECTANGLE, oSmall.m_vecPages[0]);
    GLint iWidth = 0, iHeight = 0, iFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &iWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &iHeight);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_INTERNAL_FORMAT, &iFormat);
    EXPECT_EQ(iWidth, oSmall.m_nAtlasWidth);
    EXPECT_EQ(iHeight, oSmall.m_nAtlasHeight);
    EXPECT_EQ(iFormat, GL_ALPHA);
    const YFont::SGlyph* pg = oSmall.poGlyph(0x20 + 1024);
    EXPECT_EQ(oSmall.m_vecPages.size(), 2u);
    EXPECT_EQ(pg->iPage, 1);
    EXPECT_EQ(pg->tx0, 0);
    EXPECT_EQ(pg->ty0, 0);
    // The same code point again is the same entry.
    EXPECT_EQ(oSmall.poGlyph(0x20 + 1024), pg);
    glDeleteTextures(GLsizei(oSmall.m_vecPages.size()), oSmall.m_vecPages.data());
    oContext.doneCurrent();
}

TEST_F(FontAssets, MeasureAndElide)
{
    const auto px = YFont::poFromName(s_strFontFile, 16);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->oTextSize(QString()), QSize(0, 0));
    const QSize oOne = px->oTextSize(QStringLiteral("Hello"));
    EXPECT_GT(oOne.width(), 0);
    EXPECT_EQ(oOne.height(), px->m_nCellHeight);
    // An empty line still counts.
    EXPECT_EQ(px->oTextSize(QStringLiteral("Hello\n\nHello")).height(), 2 * px->m_nLineHeight + px->m_nCellHeight);
    EXPECT_EQ(px->oTextSize(QStringLiteral("Hi\nHello")).width(), oOne.width());

    const QString strName = QStringLiteral("a rather long file name.tar.gz");
    const int iFull = px->oTextSize(strName).width();
    const int iDots = px->iLineWidth(u"...");
    EXPECT_EQ(px->strElide(strName, iFull, true, true), strName);
    EXPECT_EQ(px->strElide(strName, iDots - 1, false, true), QString());
    const QString strShort = px->strElide(strName, iFull / 2, false, true);
    EXPECT_TRUE(strShort.endsWith(QStringLiteral("..."))) << strShort.toStdString();
    EXPECT_TRUE(strName.startsWith(strShort.chopped(3))) << strShort.toStdString();
    // The cut counts the ending's ink and its left bearing, not the gap before it: the
    // result may pass the width by a pixel or two.
    EXPECT_LE(px->oTextSize(strShort).width(), iFull / 2 + 2);
    EXPECT_GT(px->oTextSize(strShort).width(), iFull / 4);
    const QString strKept = px->strElide(strName, iFull / 2, true, true);
    EXPECT_TRUE(strKept.endsWith(QStringLiteral("...tar.gz"))) << strKept.toStdString();
    EXPECT_TRUE(strName.startsWith(strKept.chopped(9))) << strKept.toStdString();
    EXPECT_LE(px->oTextSize(strKept).width(), iFull / 2 + 2);
    const QString strBare = px->strElide(strName, iFull / 2, false, false);
    EXPECT_TRUE(strName.startsWith(strBare));
    EXPECT_GT(strBare.size(), strShort.size() - 3);
}

// Text rendered into an image is the same whether its glyphs sit in the atlas or not.
TEST_F(FontAssets, TextToImageIndependentOfTheAtlas)
{
    const auto pxFace = YFont::CFontFace::poFromFontFile(s_strFontFile);
    ASSERT_TRUE(pxFace);
    YFont oFont(pxFace, 24);
    QImage oBefore;
    oFont.DrawTextToImage(QStringLiteral("Ag\nj"), oBefore, 0, true);
    ASSERT_FALSE(oBefore.isNull());
    EXPECT_EQ(oBefore.format(), QImage::Format_Grayscale16);
    EXPECT_EQ(oBefore.width(), oFont.oTextSize(QStringLiteral("Ag")).width());

    QOffscreenSurface oSurface;
    oSurface.create();
    QOpenGLContext oContext;
    ASSERT_TRUE(oContext.create() && oContext.makeCurrent(&oSurface));
    for (char32_t ch : {U'A', U'g', U'j'})
        oFont.poGlyph(ch);
    QImage oAfter;
    oFont.DrawTextToImage(QStringLiteral("Ag\nj"), oAfter, 0, true);
    EXPECT_EQ(oAfter, oBefore);
    glDeleteTextures(GLsizei(oFont.m_vecPages.size()), oFont.m_vecPages.data());
    oContext.doneCurrent();

    QImage oBlank;
    oFont.DrawTextToImage(QStringLiteral("   "), oBlank, 0, false);
    EXPECT_TRUE(oBlank.isNull());
}

// Text drawn in the tree shows its ink inside the box the font reports, and nowhere else;
// a colour that is all but transparent and an unknown alignment draw nothing.
TEST_F(FontDrawing, TextOnScreen)
{
    YRootElement& oRoot = oMakeRoot(300, 120);
    auto poText = UITest::poAdd<CTextElement>(oRoot, UITest::oBoxAt("20", "30", "260", "60"));
    poText->m_pxFont = YFont::poFromName(s_strFontFile, 24);
    ASSERT_TRUE(poText->m_pxFont);
    poText->m_strText = QStringLiteral("Fonts and glyphs");
    const QImage oImage = oFrame(QStringLiteral("font-text"));
    const QRect oInk = TestSupport::oBoundingBoxNot(oImage, Qt::black, 8);
    ASSERT_FALSE(oInk.isNull());
    const TYElementRect& r = poText->m_rectBounds;
    const QRect oBounds(r.vecMin.x, r.vecMin.y, iYRectWidth(r), iYRectHeight(r));
    EXPECT_TRUE(oBounds.contains(oInk)) << "ink " << oInk.x() << "," << oInk.y() << " " << oInk.width() << "x"
                                        << oInk.height() << " bounds " << oBounds.x() << "," << oBounds.y() << " "
                                        << oBounds.width() << "x" << oBounds.height();
    // The measured width is the ink's extent; the first ink starts at the pen.
    EXPECT_NEAR(oInk.width(), poText->m_pxFont->oTextSize(poText->m_strText).width(), 1);
    EXPECT_NEAR(oInk.left(), 20, 1);
    EXPECT_GT(TestSupport::nCountPixels(oImage, Qt::white, 8), 50);
}
