// Image maps from image and SVG files.

#include "FileIO/OpenImageFile.h"

#include "UVMap/UVMap.h"
#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ShaperRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace
{

using namespace Kv;
using TestSupport::RunFilter;

// Builds the shaper's four named arguments. The invert flag travels as the number 1.0 or 0.0, not
// as a bool.
std::vector<std::pair<QString, QVariant>> aImageArguments(const QString& strPath, const char* szChannel,
                                                          bool bInvert, double dBackground)
{
    return {{"strFileName", strPath},
            {"strChannel", szChannel},
            {"bInvert", bInvert ? 1.0 : 0.0},
            {"fBackgroundValue", dBackground}};
}

TEST(OpenImageFile, ImagesAndSvgBecomeMaps)
{
    QTemporaryDir oDir;
    QImage oImage(8, 4, QImage::Format_RGB32);
    oImage.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(oImage.save(oDir.filePath("map.png"), "PNG"));
    // Luma, inversion and a background of 0.5 are set together so that the map's fields below can
    // be told from plain defaults.
    auto o = RunFilter("OpenImageFile", aImageArguments(oDir.filePath("map.png"), "luma", true, 0.5));
    ASSERT_TRUE(o.bResult);
    auto po = std::dynamic_pointer_cast<CUVMap>(o.poItem);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bFromFile);
    EXPECT_EQ(po->m_eSourceChannel, CUVMap::CHANNEL_LUMA);
    EXPECT_TRUE(po->m_bInvert);
    // The background fraction is stored as a 16-bit level: 0.5 becomes 32768, half of the range.
    EXPECT_EQ(po->m_usBackground, 32768);
    EXPECT_EQ(po->m_oImage.size(), QSize(8, 4));

    // The upper-case suffix must still select the SVG branch.
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("map.SVG"),
                                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                        "height=\"10\"><rect width=\"5\" height=\"5\"/></svg>"));
    o = RunFilter("OpenImageFile", aImageArguments(oDir.filePath("map.SVG"), "auto", false, 0.0));
    ASSERT_TRUE(o.bResult);
    po = std::dynamic_pointer_cast<CUVMap>(o.poItem);
    ASSERT_TRUE(po);
    // An SVG map keeps its source data and holds no raster image, the reverse of the PNG case
    // above.
    EXPECT_TRUE(po->m_oImage.isNull());
    EXPECT_FALSE(po->m_baSvgData.isEmpty());
}

TEST(OpenImageFile, RefusedFilesAndArguments)
{
    QTemporaryDir oDir;
    QImage oImage(2, 2, QImage::Format_RGB32);
    oImage.fill(Qt::white);
    ASSERT_TRUE(oImage.save(oDir.filePath("ok.png"), "PNG"));
    // An AVIF file header under a .png name, so it has to be recognised by content. The length 12
    // is given because the leading zero bytes would otherwise end the string, and the literal is
    // split because the f of "ftypavif" would be read as a further hex digit of \x20.
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("pic.png"), QByteArray("\0\0\0\x20"
                                                                             "ftypavif",
                                                                             12) +
                                                                      QByteArray(64, 'x')));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("bad.jpg"), "not an image"));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("bad.svg"), "<svg"));
    struct SCase
    {
        QString strPath;
        const char* szChannel;
        double dBackground;
        // Left empty where the test checks just the "OpenImageFile" prefix, as for the background
        // of 1.5.
        QString strMessage;
    };
    // The first three cases fail on the file's content; the last two use a readable image, so the
    // refusal must come from the channel name or the background value.
    for (const SCase& c :
         {SCase{oDir.filePath("pic.png"), "auto", 0.0,
                "OpenImageFile: AVIF format is not supported. Please convert the image to PNG or JPEG: " +
                    oDir.filePath("pic.png")},
          SCase{oDir.filePath("bad.jpg"), "auto", 0.0,
                "OpenImageFile: Error reading or decoding image file: " + oDir.filePath("bad.jpg")},
          SCase{oDir.filePath("bad.svg"), "auto", 0.0,
                "OpenImageFile: Error reading or parsing SVG file: " + oDir.filePath("bad.svg")},
          SCase{oDir.filePath("ok.png"), "purple", 0.0, "OpenImageFile: Unknown source channel: purple"},
          SCase{oDir.filePath("ok.png"), "auto", 1.5, ""}})
    {
        // Created anew for each case, so an error from an earlier file cannot satisfy the checks.
        TestSupport::CErrorRecorder oErrors;
        const auto o =
            RunFilter("OpenImageFile", aImageArguments(c.strPath, c.szChannel, false, c.dBackground));
        EXPECT_FALSE(o.bResult) << c.strPath.toStdString();
        EXPECT_FALSE(o.poItem);
        ASSERT_FALSE(oErrors.astrErrors.isEmpty());
        if (!c.strMessage.isEmpty())
        {
            // The shaper's own message must come last; messages reported before it are tolerated.
            EXPECT_EQ(oErrors.astrErrors.back(), c.strMessage);
        }
        else
        {
            EXPECT_TRUE(oErrors.astrErrors.back().startsWith("OpenImageFile"))
                << oErrors.astrErrors.back().toStdString();
        }
    }
}

} // namespace
