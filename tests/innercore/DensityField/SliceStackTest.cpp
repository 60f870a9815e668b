// Image stacks and SVX archives, read back with Python's zipfile and Qt's image readers.
#include "ShapeFields.h"

#include "Archive/ZipReader.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "support/ZipCheck.h"
#include "support/AbortAfter.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>

using Slice = Kv::CDensityField::CZSlice;

namespace
{

// A field whose voxel (x, y, z) of the box (0,0,0)-(100,50,20) has the high byte
// 1 + (x + 2y + 3z) % 250, and nothing outside.
unsigned short tValue(int x, int y, int z)
{
    // The high byte stays within 1 to 250, so no voxel of the block turns black in an 8-bit image.
    // Voxel (42, 17, 7) has 42 + 34 + 21 = 97, hence high byte 98 and value 0x627F.
    return static_cast<unsigned short>((1 + (x + 2 * y + 3 * z) % 250) << 8 | 0x7F);
}

std::shared_ptr<Kv::CDensityField> poBlock()
{
    // The window is a full brick, much larger than the block, so the exported size of 100 x 50 x
    // 20 shows that an export follows the content and not the window.
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::Paint(*po, {{0, 0, 0}, {100, 50, 20}},
                       [](int x, int y, int z, unsigned short) { return tValue(x, y, z); });
    po->Simplify(nullptr, false);
    return po;
}

// Entry names in archive order, with Python's zipfile checking every CRC.
QStringList astrEntries(const QString& strArchive)
{
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
    const TestSupport::SRun oRun = TestSupport::PythonZipList(strArchive);
    EXPECT_EQ(0, oRun.iExit) << oRun.strOutput.toStdString();
    // The name is the text before the first space of a line, so entry names must not contain
    // spaces. Empty lines are skipped, which lets an archive without entries give an empty list.
    QStringList astr;
    for (const QString& strLine : oRun.strOutput.split('\n', Qt::SkipEmptyParts))
        astr << strLine.section(' ', 0, 0);
    return astr;
}

// Gives a null image if the archive, the entry or the decoding fails; callers notice by the size
// or format they compare.
QImage oEntryImage(const QString& strArchive, const QString& strEntry)
{
    YZipReader oReader;
    QByteArray ab;
    if (!oReader.bOpen(strArchive) || !oReader.bReadFile(strEntry, ab))
        return {};
    return QImage::fromData(ab);
}

} // namespace

TEST(SliceStack, SVXArchiveHoldsEveryVoxelLayerAndItsManifest)
{
    QTemporaryDir oDir;
    auto po = poBlock();
    const QString strSvx = oDir.filePath("block.svx");
    ASSERT_TRUE(po->bSaveToSVXFile(strSvx, nullptr));

    QStringList astrExpected;
    for (int i = 0; i < 20; ++i)
        astrExpected << QString::asprintf("density/slice%04d.png", i);
    QStringList astr = astrEntries(strSvx);
    // The manifest has to be the last entry, and takeLast also removes it from the list. The
    // layers may come in any order: they are sorted before the comparison, and the padded numbers
    // make text order equal layer order.
    ASSERT_EQ("manifest.xml", astr.takeLast());
    astr.sort();
    EXPECT_EQ(astrExpected, astr);

    YZipReader oReader;
    QByteArray abManifest;
    ASSERT_TRUE(oReader.bOpen(strSvx) && oReader.bReadFile("manifest.xml", abManifest));
    const QString strDate = QDate::currentDate().toString("yyyy/MM/dd");
    // At 10 voxels per unit a voxel is 0.1 units wide, and the manifest states a thousandth of
    // that, 0.0001.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n\n<grid version=\"1.0\" gridSizeX=\"100\" gridSizeY=\"50\" "
        "gridSizeZ=\"20\" "
        "voxelSize=\"0.0001\" originX=\"0\" originY=\"0\" originZ=\"0\" subvoxelBits=\"8\" "
        "slicesOrientation=\"Y\" >\n  <channels>\n    <channel type=\"DENSITY\" bits=\"8\" "
        "slices=\"density/slice%04d.png\" />\n  </channels>\n  <materials>\n    <material id=\"1\" "
        "urn=\"urn:shapeways:materials/1\" />\n  </materials>\n  <metadata>\n    <entry key=\"creationDate\" "
        "value=\"" +
            strDate.toStdString() + "\" />\n  </metadata>\n</grid>\n",
        abManifest.toStdString());

    // Layer 7: 100 x 50 grey pixels, the high bytes, the highest row at the top; and the same
    // layer read back as a slice.
    const QImage oImage = oEntryImage(strSvx, "density/slice0007.png");
    ASSERT_EQ(QSize(100, 50), oImage.size());
    EXPECT_TRUE(oImage.isGrayscale());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(tValue(x, y, 7) >> 8, qGray(oImage.pixel(x, 49 - y))) << x << "," << y;
    const TY2IntVector<int> vecOrigin{0, 0};
    auto poSlice =
        Slice::poFromImageFile(strSvx, ShapeFields::oVoxelSize(), 7, 5, false, &vecOrigin, nullptr, false, 0);
    ASSERT_TRUE(poSlice);
    // Only the high byte survives the 8-bit image. Reading back repeats it in both halves of the
    // value: 98 * 257 = 0x6262, where the field holds 0x627F.
    EXPECT_EQ((tValue(42, 17, 7) >> 8) * 257, poSlice->ptRow(17)[42]);
}

TEST(SliceStack, ImageStacksInZipArchivesAndFolders)
{
    QTemporaryDir oDir;
    auto po = poBlock();
    // A build area of 12 x 6 units (120 x 60 voxels) at 10 voxels per unit, 240 x 120 pixels;
    // layers of 0.05 units: every half voxel, 40 of them.
    const TY3Vector<float> vecVolume{12, 6, 10};
    const TY2IntVector<int> vecPixels{240, 120};
    const QString strBmpZip = oDir.filePath("stack_bmp.zip");
    // The block is 20 voxels or 2 units high, so layers of 0.05 units give 40 images and the 0.1
    // used further down gives 20. The two flags choose BMP or PNG, then archive or folder.
    ASSERT_TRUE(po->bSaveToImageStack(strBmpZip, vecVolume, vecPixels, 0.05, false, true, 448, nullptr));
    const QStringList astrBmp = astrEntries(strBmpZip);
    ASSERT_EQ(40, astrBmp.size());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(QString::asprintf("slice%04d.bmp", i), astrBmp[i]); // in layer order
    const QImage oLayer = oEntryImage(strBmpZip, "slice0010.bmp");
    ASSERT_EQ(QSize(240, 120), oLayer.size());
    // The 100 x 50 block at its place on the 120 x 60 canvas about the model origin: its
    // corner at the canvas's centre, what lies beyond the canvas cut off (pixels doubled).
    EXPECT_EQ(0, qGray(oLayer.pixel(10, 60)));
    // Pixel (124, 56) is canvas voxel 62 from the left and row 28 from the top, so block voxel (2,
    // 1), just right of and above the centre (120, 60). The zeros at (116, 56) and (124, 64) lie
    // just left of and below the block's corner.
    EXPECT_NE(0, qGray(oLayer.pixel(124, 56)));
    EXPECT_NE(0, qGray(oLayer.pixel(236, 4)));
    EXPECT_EQ(0, qGray(oLayer.pixel(116, 56)));
    EXPECT_EQ(0, qGray(oLayer.pixel(124, 64)));

    const QString strPngZip = oDir.filePath("stack_png.zip");
    ASSERT_TRUE(po->bSaveToImageStack(strPngZip, vecVolume, vecPixels, 0.1, true, true, 0, nullptr));
    EXPECT_EQ(20, astrEntries(strPngZip).size());
    // A null image stays null when converted and has no valid format, so this shows that the entry
    // was found and decodes.
    EXPECT_EQ(QImage::Format_Mono,
              oEntryImage(strPngZip, "slice0003.png").convertToFormat(QImage::Format_Mono).format());

    const QString strFolder = oDir.filePath("layers");
    // A pixel size of {0, 0} gives one pixel per voxel, here 120 x 60.
    ASSERT_TRUE(po->bSaveToImageStack(strFolder, vecVolume, {0, 0}, 0.1, true, false, 448, nullptr));
    const QStringList astrFiles = QDir(strFolder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(20, astrFiles.size());
    EXPECT_EQ("slice0000.png", astrFiles.first());
    EXPECT_EQ("slice0019.png", astrFiles.last());
    EXPECT_EQ(QSize(120, 60), QImage(strFolder + "/slice0005.png").size());

    // No iso content: an archive without entries, and success.
    auto poEmpty = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    poEmpty->Simplify(nullptr, false);
    const QString strEmpty = oDir.filePath("empty.zip");
    ASSERT_TRUE(poEmpty->bSaveToImageStack(strEmpty, vecVolume, vecPixels, 0.1, true, true, 448, nullptr));
    EXPECT_TRUE(astrEntries(strEmpty).isEmpty());
}

TEST(SliceStack, AbortedOrFailedExportsLeaveNothingThatLooksComplete)
{
    QTemporaryDir oDir;
    auto po = poBlock();
    const QString strSvx = oDir.filePath("kept.svx");
    QFile oOld(strSvx);
    ASSERT_TRUE(oOld.open(QIODevice::WriteOnly));
    oOld.write("previous export");
    oOld.close();

    YClearThreadError();
    for (int nAfter : {0, 3})
    {
        TestSupport::CAbortAfter oAbort(nAfter);
        EXPECT_FALSE(po->bSaveToSVXFile(strSvx, &oAbort));
        // An abort returns false but sets no error text, which tells it apart from a real failure
        // such as the one at the end of this test.
        EXPECT_TRUE(strYLastError(true).isEmpty());
        ASSERT_TRUE(oOld.open(QIODevice::ReadOnly));
        EXPECT_EQ("previous export", oOld.readAll());
        oOld.close();
    }
    TestSupport::CAbortAfter oAbortBmp(2);
    EXPECT_FALSE(po->bSaveToImageStack(oDir.filePath("bmp.zip"), {12, 6, 10}, {0, 0}, 0.1, false, true, 448,
                                       &oAbortBmp));
    EXPECT_FALSE(QFile::exists(oDir.filePath("bmp.zip")));
    TestSupport::CAbortAfter oAbortFolder(4);
    const QString strFolder = oDir.filePath("aborted");
    EXPECT_FALSE(po->bSaveToImageStack(strFolder, {12, 6, 10}, {0, 0}, 0.1, true, false, 448, &oAbortFolder));
    // The listing is also empty if the folder does not exist, so both removing the folder and
    // emptying it pass.
    EXPECT_TRUE(QDir(strFolder).entryList(QDir::Files).isEmpty());

    const QString strNowhere = oDir.filePath("missing/folder/stack.zip");
    EXPECT_FALSE(po->bSaveToSVXFile(strNowhere, nullptr));
    EXPECT_EQ("Error creating output file: " + strNowhere, strYLastError(true));
}
