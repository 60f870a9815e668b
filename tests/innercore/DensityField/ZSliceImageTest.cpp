/*
 * Renders density slices to Qt images and reads images back into slices, checking pixel values,
 * placement and error texts. Slices are built with a constant fill or with values that encode
 * their position, then pass through one render helper that returns the image. Image rows run
 * downwards while slice rows run upwards, so the expected positions are flipped vertically
 * throughout. An 8-bit level is the high byte of a density, and it returns as level x 257, which
 * maps 255 to 65535. The last test takes the same path through PNG files and the entries of a zip
 * archive.
 */
#include "DensityField/ZSlice.h"

#include "Archive/ZipWriter.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <memory>

using Slice = Kv::CDensityField::CZSlice;

namespace
{

const Kv::CVoxelSize s_oVoxelSize(10.0f);

// Option values are combined by or and cast to the pixel format. Bit 0 inverts the tones, which is
// the whole difference between 448 and 449.
constexpr int iGray = 448, iGrayInverted = 449, iMono = 0;
constexpr int iPalette = (7 << 6) | (1 << 4);
constexpr int iRGBA = (31 << 6) | (1 << 4);
constexpr int iThreshold = 1 << 1, iDoubled = 2 << 1;

// The rectangle is half open: x1 and y1 are the first column and row outside the slice.
std::shared_ptr<Slice> poImageSlice(int x0, int y0, int x1, int y1, unsigned short tFill)
{
    auto po = std::make_shared<Slice>(TYIntegerRect<int>({x0, y0}, {x1, y1}), s_oVoxelSize);
    po->Fill(tFill);
    return po;
}

// A slice whose voxel (x, y) holds ((x - x0) + 16 (y - y0) + 1) << 8: every high byte tells
// its position.
std::shared_ptr<Slice> poNumbered(int x0, int y0, int w, int h)
{
    // ptRow takes the slice's own y coordinate but returns a pointer to the first column, so x
    // counts from 0 here. Numbers stay distinct while the width is at most 16 and x + 16 y + 1
    // stays below 256; 9 x 5 ends at 73.
    auto po = poImageSlice(x0, y0, x0 + w, y0 + h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            po->ptRow(y0 + y)[x] = static_cast<unsigned short>((x + 16 * y + 1) << 8);
    return po;
}

// Takes the option value first and leaves out the rest by default, so each test names just what it
// varies. The arguments are reordered for oAsImage, which has the clip ahead of the canvas.
QImage oRender(const Slice& o, int iOptions, const TY2IntVector<int>* pvecCanvas = nullptr,
               const TY2IntVector<int>* pvecTarget = nullptr, bool* pbEmpty = nullptr,
               const TYIntegerRect<int>* prcClip = nullptr)
{
    QImage oImage;
    o.oAsImage(oImage, prcClip, pvecCanvas, pvecTarget, Slice::EPixelFormat(iOptions), pbEmpty);
    return oImage;
}

// Reads through pixel(), which resolves palettes and formats, so the same check works whatever
// format the image has. For equal red, green and blue the result is that level.
int iPixel(const QImage& o, int x, int y)
{
    return qGray(o.pixel(x, y));
}

} // namespace

TEST(ZSliceImage, ToneAndFormatOptions)
{
    auto poHalf = poImageSlice(0, 0, 40, 3, 0x8000);
    auto poZero = poImageSlice(0, 0, 40, 3, 0);
    // Starts as true so that the false expected after the first render must have been written by
    // the call.
    bool bEmpty = true;
    const QImage oGray = oRender(*poHalf, iGray, nullptr, nullptr, &bEmpty);
    ASSERT_EQ(QImage::Format_Grayscale8, oGray.format());
    ASSERT_EQ(QSize(40, 3), oGray.size());
    EXPECT_EQ(128, oGray.constScanLine(2)[39]);
    EXPECT_FALSE(bEmpty);
    // Inversion acts on the 16-bit value: FFFFh - 8000h is 7FFFh, whose high byte is 127.
    EXPECT_EQ(127, oRender(*poHalf, iGrayInverted).constScanLine(0)[0]);

    const QImage oMono = oRender(*poHalf, iMono, nullptr, nullptr, &bEmpty);
    ASSERT_EQ(QImage::Format_MonoLSB, oMono.format());
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(1, oMono.pixelIndex(x, 1)) << x;
    EXPECT_FALSE(bEmpty);
    oRender(*poZero, iMono, nullptr, nullptr, &bEmpty);
    EXPECT_TRUE(bEmpty);
    oRender(*poZero, iGray, nullptr, nullptr, &bEmpty);
    EXPECT_TRUE(bEmpty);

    // In palette mode the tone sits in the colour table rather than in the pixels. Entry 1 has one
    // more step of blue than of red and green, and inversion subtracts each channel from 255,
    // giving 254, 254, 253.
    const QImage oPalette = oRender(*poHalf, iPalette);
    ASSERT_EQ(QImage::Format_Indexed8, oPalette.format());
    EXPECT_EQ(qRgb(1, 1, 2), oPalette.color(1));
    EXPECT_EQ(qRgb(200, 200, 200), oPalette.color(200));
    EXPECT_EQ(qRgb(254, 254, 253), oRender(*poHalf, iPalette | 1).color(1));
    // Threshold in the palette (no empty flag asked): the pixels keep their levels.
    const QImage oPaletteThreshold = oRender(*poHalf, iPalette | iThreshold | 1);
    EXPECT_EQ(128, oPaletteThreshold.pixelIndex(0, 0));
    // Threshold and inversion together: level 127 is below half, so it would be black and turns
    // white, and 128 does the opposite.
    EXPECT_EQ(qRgb(255, 255, 255), oPaletteThreshold.color(127));
    EXPECT_EQ(qRgb(0, 0, 0), oPaletteThreshold.color(128));

    // 7FFFh is the highest value below the threshold and 8000h the lowest that reaches it, so the
    // two columns pin the limit exactly.
    auto poMixed = poImageSlice(0, 0, 8, 1, 0x7FFF);
    poMixed->ptRow(0)[3] = 0x8000;
    poMixed->ptRow(0)[5] = 0x4000;
    const QImage oThreshold = oRender(*poMixed, iGray | iThreshold);
    EXPECT_EQ(0, oThreshold.constScanLine(0)[0]);
    EXPECT_EQ(255, oThreshold.constScanLine(0)[3]);
    const QImage oDoubled = oRender(*poMixed, iGray | iDoubled);
    EXPECT_EQ(255, oDoubled.constScanLine(0)[0]);  // 2 x 7FFFh + 1 = FFFFh
    EXPECT_EQ(0x80, oDoubled.constScanLine(0)[5]); // 8001h

    const QImage oRGBA = oRender(*poMixed, iRGBA | 1);
    ASSERT_EQ(QImage::Format_RGBA8888, oRGBA.format());
    // Four bytes per pixel, so p[12] is the red of column 3. Inversion turns 7FFFh into 8000h in
    // the colour channels but leaves alpha at 255.
    const uchar* p = oRGBA.constScanLine(0);
    EXPECT_EQ((std::vector<int>{0x80, 0x80, 0x80, 255}), (std::vector<int>{p[0], p[1], p[2], p[3]}));
    EXPECT_EQ(0x7F, p[12]); // 8000h inverted
}

TEST(ZSliceImage, CanvasCentresAndCropsTheSliceWithItsTopRowAtTheTop)
{
    auto po = poNumbered(-5, 10, 3, 3);
    const QImage oPlain = oRender(*po, iGray);
    EXPECT_EQ(1 + 32, iPixel(oPlain, 0, 0)); // top-left: first column, highest row
    EXPECT_EQ(3, iPixel(oPlain, 2, 2));

    const TY2IntVector<int> vecLarge{7, 7}, vecSmall{2, 2};
    const QImage oLarge = oRender(*po, iGray, &vecLarge);
    ASSERT_EQ(QSize(7, 7), oLarge.size());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
        {
            // The margin is (7 - 3) / 2 = 2 on each side. Canvas pixel (2, 2) shows the highest
            // slice row, 0 + 16 x 2 + 1 = 33, and (4, 4) shows the lowest, 3.
            const bool bData = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            ASSERT_EQ(bData ? (x - 2) + 16 * (4 - y) + 1 : 0, iPixel(oLarge, x, y)) << x << "," << y;
        }
    // Inverted padding is white.
    EXPECT_EQ(255, iPixel(oRender(*po, iGrayInverted, &vecLarge), 0, 0));

    const QImage oSmall = oRender(*po, iGray, &vecSmall);
    ASSERT_EQ(QSize(2, 2), oSmall.size());
    // One column and one row have to go, and the odd margin is not split: columns 0 and 1 and the
    // two lower rows remain. The top-left pixel is therefore 17, from slice row 1.
    EXPECT_EQ(1 + 16, iPixel(oSmall, 0, 0));
    EXPECT_EQ(2, iPixel(oSmall, 1, 1));

    // A clip that misses the slice leaves the image as it was.
    QImage oKept(4, 4, QImage::Format_Grayscale8);
    // Size and level differ from anything the slice would produce, so a reallocated or overwritten
    // image would show.
    oKept.fill(9);
    const TYIntegerRect<int> rcAway({100, 100}, {120, 120});
    po->oAsImage(oKept, &rcAway, nullptr, nullptr, Slice::EPixelFormat(iGray));
    EXPECT_EQ(QSize(4, 4), oKept.size());
    EXPECT_EQ(9, iPixel(oKept, 1, 1));
    const TYIntegerRect<int> rcRight({-4, 0}, {100, 100});
    // The slice covers x -5 to -2 and y 10 to 13. The clip cuts off its first column and reaches
    // beyond it elsewhere, leaving 2 x 3.
    EXPECT_EQ(QSize(2, 3), oRender(*po, iGray, nullptr, nullptr, nullptr, &rcRight).size());
}

TEST(ZSliceImage, TargetSizeScalesRowsAndColumns)
{
    // A half-density block in the middle of a 32 x 32 canvas, scaled to 80 x 48.
    auto po = poImageSlice(0, 0, 16, 16, 0x8000);
    const TY2IntVector<int> vecCanvas{32, 32}, vecTarget{80, 48};
    // The two axes scale independently, by 2.5 across and 1.5 down.
    const QImage o = oRender(*po, iGray, &vecCanvas, &vecTarget);
    ASSERT_EQ(QSize(80, 48), o.size());
    // Data columns 8..24 of 32 become 20..60 of 80; rows 8..24 of 32 become 12..36 of 48.
    EXPECT_EQ(128, iPixel(o, 40, 24));
    EXPECT_EQ(128, iPixel(o, 22, 14));
    EXPECT_EQ(128, iPixel(o, 57, 33));
    // Columns 19 and 60 are the nearest ones outside the scaled block, so the block is half open
    // here too and no blending spills over its sides.
    EXPECT_EQ(0, iPixel(o, 19, 24));
    EXPECT_EQ(0, iPixel(o, 60, 24));
    EXPECT_EQ(0, iPixel(o, 40, 5));
    EXPECT_EQ(0, iPixel(o, 40, 40));
    // Resampling must not overshoot: no pixel of the row may be brighter than the source level of
    // 128.
    for (int x = 0; x < 80; ++x)
        ASSERT_LE(iPixel(o, x, 24), 128) << x;

    // Only the height given: the width stays the canvas's.
    const TY2IntVector<int> vecTall{0, 64};
    EXPECT_EQ(QSize(32, 64), oRender(*po, iGray, &vecCanvas, &vecTall).size());
    // One bit per pixel: data columns widen to whole bytes.
    const QImage oMono = oRender(*po, iMono, &vecCanvas, &vecTarget);
    ASSERT_EQ(QSize(80, 48), oMono.size());
    EXPECT_EQ(1, oMono.pixelIndex(40, 24));
    // Data from column 20 on widens to the byte that starts at column 16, so column 5 stays clear.
    EXPECT_EQ(0, oMono.pixelIndex(5, 24));
}

TEST(ZSliceImage, ImagesBackToSlices)
{
    QImage oGray(5, 3, QImage::Format_Grayscale8);
    oGray.fill(255);
    oGray.scanLine(0)[0] = 128; // top row
    oGray.scanLine(2)[4] = 0;
    auto po = Slice::poFromQImage(oGray, s_oVoxelSize, 0, false, nullptr, nullptr, false, 7);
    ASSERT_TRUE(po);
    // Without an origin the image is centred by integer halves: 5 columns start at -2 and 3 rows
    // at -1.
    EXPECT_EQ(TYIntegerRect<int>({-2, -1}, {3, 2}), po->m_rc);
    EXPECT_EQ(32896, po->ptRow(1)[0]); // the top image row in slice row 1
    EXPECT_EQ(65535, po->ptRow(0)[0]);
    EXPECT_EQ(0, po->ptRow(-1)[4]);
    EXPECT_EQ(7, po->m_tBackground);
    // The seventh argument grows the rectangle to whole bricks around the centred image. The row
    // pointer then starts at x = -256, which is why 256 is added to each slice x below.
    auto poInverted = Slice::poFromQImage(oGray, s_oVoxelSize, 5, true, nullptr, nullptr, true, 0);
    ASSERT_TRUE(poInverted);
    EXPECT_EQ(TYIntegerRect<int>({-256, -256}, {256, 256}), poInverted->m_rc);
    EXPECT_EQ(65535, poInverted->ptRow(-1)[2 + 256]);
    // Level 128 inverts to 127, and 127 x 257 = 32639.
    EXPECT_EQ(32639, poInverted->ptRow(1)[-2 + 256]);
    EXPECT_EQ(0, poInverted->ptRow(100)[0]);

    // Channels of a colour image, and alpha asked of an image without it.
    QImage oColour(2, 1, QImage::Format_RGB32);
    oColour.setPixel(0, 0, qRgb(10, 20, 30));
    oColour.setPixel(1, 0, qRgb(40, 50, 60));
    const TY2IntVector<int> vecOrigin{0, 0};
    for (auto [iChannel, iLevel] : {std::pair{1, 40}, std::pair{2, 50}, std::pair{3, 60}})
        EXPECT_EQ(257 * iLevel,
                  Slice::poFromQImage(oColour, s_oVoxelSize, iChannel, false, &vecOrigin, nullptr, false, 0)
                      ->ptRow(0)[1]);
    // The warning is a variable of the global environment, so it is emptied first to show that the
    // text comes from this call.
    YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());
    auto poAlpha = Slice::poFromQImage(oColour, s_oVoxelSize, 4, false, &vecOrigin, nullptr, false, 0);
    // The request for alpha still yields a slice, filled from the luminance, so a caller learns of
    // the substitution through the warning and not through a null result.
    EXPECT_EQ(257 * qGray(40, 50, 60), poAlpha->ptRow(0)[1]);
    EXPECT_EQ("Image does not seem to have an Alpha channel, defaulting to luminance.",
              YEnvironment::oGlobal().strGetVariable("Warning", QString()));

    // Auto: alpha that varies over a flat luminance is the shape.
    QImage oCutOut(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x)
        oCutOut.setPixel(x, 0, qRgba(200, 200, 200, x < 2 ? 255 : 0));
    // Had luminance been used, both halves would read 200 x 257 = 51400 instead of 65535 and 0.
    auto poCut = Slice::poFromQImage(oCutOut, s_oVoxelSize, 0, false, &vecOrigin, nullptr, false, 0);
    EXPECT_EQ(65535, poCut->ptRow(0)[0]);
    EXPECT_EQ(0, poCut->ptRow(0)[3]);

    // A size rescales first.
    const TY2IntVector<int> vecSize{10, 6};
    EXPECT_EQ(10, Slice::poFromQImage(oGray, s_oVoxelSize, 5, false, nullptr, &vecSize, false, 0)->iWidth());
    // A null image gives a null slice and an error text, not an empty slice.
    EXPECT_FALSE(Slice::poFromQImage(QImage(), s_oVoxelSize, 0, false, nullptr, nullptr, false, 0));
    EXPECT_EQ("poFromQImage: Source image is invalid", strYLastError(true));
}

TEST(ZSliceImage, FilesAndSVXEntriesRoundTrip)
{
    // The directory and all files in it are removed when this object goes out of scope.
    QTemporaryDir oDir;
    auto po = poNumbered(0, 0, 9, 5);
    const QString strPng = oDir.filePath("slice.png");
    ASSERT_TRUE(po->bWriteToImageFile(strPng, "PNG", nullptr, nullptr, nullptr, Slice::EPixelFormat(iGray)));
    // Read by Qt's PNG reader (libpng) and back into a slice.
    QImageReader oReader(strPng);
    EXPECT_EQ("png", oReader.format());
    const TY2IntVector<int> vecOrigin{0, 0};
    auto poBack = Slice::poFromImageFile(strPng, s_oVoxelSize, Slice::nPlainImageFile, 5, false, &vecOrigin,
                                         nullptr, false, 0);
    ASSERT_TRUE(poBack);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(po->ptRow(y)[x] / 256 * 257, poBack->ptRow(y)[x]) << x << "," << y;
    EXPECT_FALSE(Slice::poFromImageFile(oDir.filePath("none.png"), s_oVoxelSize, Slice::nPlainImageFile, 0,
                                        false, nullptr, nullptr, false, 0));
    EXPECT_EQ("poFromImageFile: Error reading image file: " + oDir.filePath("none.png"), strYLastError(true));

    QByteArray abPng;
    ASSERT_TRUE(po->bSaveToImageData(abPng, "PNG", nullptr, nullptr, nullptr, Slice::EPixelFormat(iGray)));
    const QString strSvx = oDir.filePath("field.svx");
    {
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(strSvx));
        ASSERT_TRUE(oZip.bAddFile("density/slice0007.png", abPng.constData(), uint64_t(abPng.size())));
        ASSERT_TRUE(oZip.bAddFile("density/slice12345.png", abPng.constData(), uint64_t(abPng.size())));
        // An entry that exists but holds no image separates a decoding failure from a missing
        // entry.
        ASSERT_TRUE(oZip.bAddFile("density/slice0008.png", "not an image", 12));
        ASSERT_TRUE(oZip.bClose());
    }
    // Entry names pad the slice number to at least four digits, and longer numbers are written in
    // full, so one number of each kind is read.
    for (uint32_t n : {7u, 12345u})
    {
        auto poSvx =
            Slice::poFromImageFile(strSvx, s_oVoxelSize, n, 0, false, &vecOrigin, nullptr, false, 99);
        ASSERT_TRUE(poSvx) << n;
        // The background passed in is 99, yet a slice from an archive has 0, unlike one made from
        // an image, which takes the argument.
        EXPECT_EQ(0, poSvx->m_tBackground);
        EXPECT_EQ(poBack->ptRow(4)[8], poSvx->ptRow(4)[8]);
    }
    // Slice 9 has no entry, so the error names the archive, while slice 8 is found and fails
    // later, in decoding.
    EXPECT_FALSE(Slice::poFromImageFile(strSvx, s_oVoxelSize, 9, 0, false, nullptr, nullptr, false, 0));
    EXPECT_EQ("poFromImageFile: Error reading SVX file: " + strSvx, strYLastError(true));
    EXPECT_FALSE(Slice::poFromImageFile(strSvx, s_oVoxelSize, 8, 0, false, nullptr, nullptr, false, 0));
    EXPECT_EQ("poFromImageData: Error decoding image data", strYLastError(true));
}
