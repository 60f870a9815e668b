// The voxel import: numbered image stacks, SVX archives written by Python's zipfile and PIL,
// and KZD archives of our own fields.

#include "FileIO/OpenVoxelFile.h"

#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ShaperRun.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

namespace
{

using namespace Kv;
using TestSupport::RunFilter;

// A grey image of the size, every pixel at the level; optionally one column at 255.
bool bWriteSliceImage(const QString& strPath, int iWidth, int iHeight, int iLevel, int iWhiteColumn = -1)
{
    // One byte per pixel, so iLevel is stored as it is and must lie within 0 to 255.
    QImage o(iWidth, iHeight, QImage::Format_Grayscale8);
    o.fill(iLevel);
    if (iWhiteColumn >= 0)
        for (int y = 0; y < iHeight; ++y)
            o.setPixel(iWhiteColumn, y, qRgb(255, 255, 255));
    return o.save(strPath, "PNG");
}

// Null for a failed run as well as for an item that is not a density instance, so callers need to
// check only the pointer.
std::shared_ptr<CDensityField> poFieldOf(const TestSupport::SShaperRun& o)
{
    auto po = std::dynamic_pointer_cast<CDensityInstance>(o.poItem);
    return po ? po->poField() : nullptr;
}

std::shared_ptr<CDensityField> poOpenVoxels(const QString& strPath)
{
    const auto o = RunFilter("OpenVoxelFile", {{"strFileName", strPath}});
    EXPECT_EQ(o.bResult, bool(o.poItem));
    if (o.poItem)
    {
        EXPECT_TRUE(o.poItem->bFromFile);
    }
    return poFieldOf(o);
}

TEST(OpenVoxelFile, NumberedStacksFindTheirFirstAndLastSlice)
{
    QTemporaryDir oDir;
    // slice0003 ... slice0010, slice0002 missing, slice0001 present: layer 0 is slice0003.
    for (int k : {1, 3, 4, 5, 6, 7, 8, 9, 10})
        ASSERT_TRUE(
            bWriteSliceImage(oDir.filePath(QString("slice%1.png").arg(k, 4, 10, QChar('0'))), 4, 4, 20 * k));
    // Opening a slice from the middle makes the import search both ways: back over 4 to 3, where
    // the missing 2 ends the search, and forward to 10.
    auto po = poOpenVoxels(oDir.filePath("slice0005.png"));
    ASSERT_TRUE(po);
    // Slices 3 to 10 make 8 layers; slice 1 beyond the gap must not count.
    EXPECT_EQ(po->oBoundingBox().vecMax.z - po->oBoundingBox().vecMin.z, 8);
    // Each slice's grey level is 20 times its number, so a layer's value tells which file it came
    // from: 60 is slice 3, 200 is slice 10. The factor 257 takes 8 bits to 16, as 255 * 257 =
    // 65535.
    EXPECT_EQ(po->tGetValue({0, 0, 0}), 257 * 60);
    EXPECT_EQ(po->tGetValue({0, 0, 7}), 257 * 200);
    EXPECT_FLOAT_EQ(po->oVoxelSize().m_fVoxelsPerUnit, 10.0f);

    // Plain numbers.
    QTemporaryDir oPlain;
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(bWriteSliceImage(oPlain.filePath(QString("s%1.png").arg(k)), 4, 4, 100));
    po = poOpenVoxels(oPlain.filePath("s5.png"));
    ASSERT_TRUE(po);
    // The back search from 5 must accept 0 as a slice number, or the stack would have 9 layers.
    EXPECT_EQ(po->oBoundingBox().vecMax.z, 10);

    // The back search takes either name form: 4 is found as m4.png beside m05.png; from
    // there the stack is plain.
    QTemporaryDir oMixed;
    ASSERT_TRUE(bWriteSliceImage(oMixed.filePath("m4.png"), 4, 4, 100));
    ASSERT_TRUE(bWriteSliceImage(oMixed.filePath("m05.png"), 4, 4, 100));
    ASSERT_TRUE(bWriteSliceImage(oMixed.filePath("m5.png"), 4, 4, 100));
    ASSERT_TRUE(bWriteSliceImage(oMixed.filePath("m6.png"), 4, 4, 100));
    po = poOpenVoxels(oMixed.filePath("m05.png"));
    ASSERT_TRUE(po);
    // The layers are m4, m5 and m6. The opened m05.png only starts the search and adds no layer of
    // its own.
    EXPECT_EQ(po->oBoundingBox().vecMax.z, 3);

    // No trailing number: img0.png is looked for, and missing.
    ASSERT_TRUE(bWriteSliceImage(oMixed.filePath("img.png"), 4, 4, 100));
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(poOpenVoxels(oMixed.filePath("img.png")));
    // The message names the path that was asked for, not the numbered name that was tried.
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenVoxelFile: Error reading VoxelFile " + oMixed.filePath("img.png"));
    // A double suffix is kept whole and names no images here.
    EXPECT_FALSE(poOpenVoxels(oMixed.filePath("volume.nii.gz")));
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenVoxelFile: Error reading VoxelFile " + oMixed.filePath("volume.nii.gz"));
}

TEST(OpenVoxelFile, ManySlicesAndOddWidths)
{
    QTemporaryDir oDir;
    for (int k = 0; k < 300; ++k)
        ASSERT_TRUE(bWriteSliceImage(oDir.filePath(QString("l%1.png").arg(k, 3, 10, QChar('0'))), 2, 2, 255));
    auto po = poOpenVoxels(oDir.filePath("l000.png"));
    ASSERT_TRUE(po);
    EXPECT_EQ(po->oBoundingBox().vecMin.z, 0);
    EXPECT_EQ(po->oBoundingBox().vecMax.z, 300);
    // The data window grows in steps of 256, so 300 slices need 512, while the bounding box stays
    // at 300. Voxel 300 is thus inside the window but past the stack, and has to read as empty.
    EXPECT_EQ(po->oDataWindow().vecMax.z, 512);
    EXPECT_EQ(po->tGetValue({0, 0, 299}), 65535);
    EXPECT_EQ(po->tGetValue({0, 0, 300}), 0);

    // The last column of images 5, 1 and 513 pixels wide is in the field.
    for (const int iWidth : {5, 1, 513})
    {
        QTemporaryDir oWidth;
        // Only the last column is white, so an import that drops or shifts it leaves nothing at
        // the expected place.
        ASSERT_TRUE(bWriteSliceImage(oWidth.filePath("w0.png"), iWidth, 3, 0, iWidth - 1));
        ASSERT_TRUE(bWriteSliceImage(oWidth.filePath("w1.png"), iWidth, 3, 0, iWidth - 1));
        po = poOpenVoxels(oWidth.filePath("w0.png"));
        ASSERT_TRUE(po) << iWidth;
        // Images are centred on x = 0 and start at -(iWidth / 2) with integer division. The last
        // column is at 2 for width 5, at 0 for width 1 and at 256 for width 513.
        const int xLast = iWidth - iWidth / 2 - 1;
        EXPECT_EQ(po->tGetValue({xLast, 0, 1}), 65535) << iWidth;
        EXPECT_EQ(po->oBoundingBox().vecMax.x, xLast + 1) << iWidth;
        // The bounding box encloses the filled voxels and not the whole image: it is one voxel
        // wide here, from xLast to the exclusive xLast + 1.
        EXPECT_EQ(po->oBoundingBox().vecMin.x, xLast) << iWidth;
        // With a width of 1 the first column is also the white one, so it cannot be expected
        // empty.
        if (iWidth > 1)
        {
            EXPECT_EQ(po->tGetValue({-(iWidth / 2), 0, 1}), 0) << iWidth;
        }
    }
}

// An SVX archive written by Python's zipfile and PIL: the manifest's attributes as given
// (an attribute of None is left out), slices of 4 x 3 pixels at level 255.
bool bWriteSVX(const QString& strPath, const QString& strManifest, int nSlices)
{
    // The manifest is stored exactly as passed and nothing compares it with the slices, which lets
    // the cases below pair broken or false manifests with sound images.
    const QString strScript =
        QStringLiteral("import sys, io, zipfile\n"
                       "from PIL import Image\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    z.writestr('manifest.xml', sys.argv[2])\n"
                       "    for i in range(int(sys.argv[3])):\n"
                       "        b = io.BytesIO()\n"
                       "        Image.new('L', (4, 3), 255).save(b, 'PNG')\n"
                       "        z.writestr('density/slice%04d.png' % i, b.getvalue())\n");
    return TestSupport::RunPython(strScript, {strPath, strManifest, QString::number(nSlices)}).iExit == 0;
}

TEST(OpenVoxelFile, SVXArchives)
{
    QTemporaryDir oDir;
    // The upper-case suffix checks that the file type is recognised regardless of case; ball.KZD
    // does the same below.
    const QString strGood = oDir.filePath("good.SVX");
    ASSERT_TRUE(bWriteSVX(strGood,
                          "<?xml version=\"1.0\"?><grid gridSizeX=\"4\" gridSizeY=\"3\" gridSizeZ=\"5\" "
                          "voxelSize=\"0.0001\" subvoxelBits=\"8\"><channels/></grid>",
                          5));
    auto po = poOpenVoxels(strGood);
    ASSERT_TRUE(po);
    // SVX gives the voxel size in metres: 0.0001 m is 0.1 mm, which makes 10 voxels per
    // millimetre.
    EXPECT_FLOAT_EQ(po->oVoxelSize().m_fVoxelsPerUnit, 10.0f);
    EXPECT_EQ(po->oBoundingBox().vecMax.z, 5);
    // The 4 columns are centred in x, from -2 to the exclusive 2, whereas z counts up from 0.
    EXPECT_EQ(po->oBoundingBox().vecMin.x, -2);
    EXPECT_EQ(po->oBoundingBox().vecMax.x, 2);
    EXPECT_EQ(po->lnAboveHalfDensityVoxels(), 4u * 3u * 5u);

    // The expected error is the message, then the archive's path, then "/manifest.xml" if
    // bManifestPath is set. A missing or zero attribute can be reported against the manifest,
    // while unreadable XML, a foreign root element or an empty grid gives the general message.
    struct SBad
    {
        const char* szName;
        const char* szManifest;
        const char* szMessage;
        bool bManifestPath;
    };
    for (const SBad& c :
         {SBad{"noz.svx", "<grid gridSizeX=\"4\" gridSizeY=\"3\" voxelSize=\"0.0001\"/>",
               "OpenVoxelFiel: Error decoding SVX manifest file: ", true},
          SBad{"zerosize.svx", "<grid gridSizeX=\"4\" gridSizeY=\"3\" gridSizeZ=\"2\" voxelSize=\"0\"/>",
               "OpenVoxelFiel: Error decoding SVX manifest file: ", true},
          SBad{"huge.svx",
               "<grid gridSizeX=\"1000000\" gridSizeY=\"1000000\" gridSizeZ=\"100000\" voxelSize=\"0.001\"/>",
               "OpenVoxelFile: The grid of 1000000 x 1000000 x 100000 voxels is too large: ", false},
          SBad{"badxml.svx", "<grid gridSizeX=", "OpenVoxelFile: Error reading VoxelFile ", false},
          SBad{"other.svx", "<voxels/>", "OpenVoxelFile: Error reading VoxelFile ", false},
          SBad{"empty.svx", "<grid gridSizeX=\"0\" gridSizeY=\"3\" gridSizeZ=\"2\" voxelSize=\"0.001\"/>",
               "OpenVoxelFile: Error reading VoxelFile ", false}})
    {
        const QString strPath = oDir.filePath(c.szName);
        // Each archive holds two valid slices of 4 x 3 pixels, so the refusal must come from the
        // manifest. The huge grid is refused for its declared 1e17 voxels, although the archive
        // itself is small.
        ASSERT_TRUE(bWriteSVX(strPath, c.szManifest, 2));
        TestSupport::CErrorRecorder oErrors;
        EXPECT_FALSE(poOpenVoxels(strPath)) << c.szName;
        ASSERT_FALSE(oErrors.astrErrors.isEmpty()) << c.szName;
        EXPECT_EQ(oErrors.astrErrors.back(),
                  c.szMessage + strPath + (c.bManifestPath ? "/manifest.xml" : ""));
    }
    TestSupport::CErrorRecorder oErrors;
    // An archive that cannot be opened has its own message, different from one with unusable
    // content.
    EXPECT_FALSE(poOpenVoxels(oDir.filePath("missing.svx")));
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenVoxelFile: Error reading SVX file: " + oDir.filePath("missing.svx"));
}

TEST(OpenVoxelFile, KZDRoundTrip)
{
    // The 5 voxels per unit differ from the 10 that the other imports here yield, so the size
    // check below shows that the value was read from the archive.
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({-20, -20, -20}, {20, 20, 20}), CVoxelSize(5.0f));
    poField->Clear(0);
    // The centre is off the origin in x, so a field that comes back mirrored or shifted along x
    // would fail the comparisons.
    poField->Sphere(TY3Vector<float>(0.5f, 0.0f, 0.0f), 2.5f, true, false);
    poField->Simplify(nullptr, false);
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("ball.KZD");
    {
        // The writer has its own scope and is closed before the import, which needs the finished
        // archive on disk.
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        // The id is random and is not handed to the import, which has to find the field in the
        // archive without it.
        ASSERT_TRUE(poField->bSaveToProjectFile(oWriter, QUuid::createUuid()));
        ASSERT_TRUE(oWriter.bClose());
    }
    auto po = poOpenVoxels(strPath);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->oVoxelSize(), poField->oVoxelSize());
    EXPECT_EQ(po->oBoundingBox().vecMin.x, poField->oBoundingBox().vecMin.x);
    EXPECT_EQ(po->lnAboveHalfDensityVoxels(), poField->lnAboveHalfDensityVoxels());
    // Equal counts alone could hide misplaced voxels, so a row of 11 samples off the axis is
    // compared value by value.
    for (int x = -15; x <= 15; x += 3)
        EXPECT_EQ(po->tGetValue({x, 1, 2}), poField->tGetValue({x, 1, 2})) << x;

    TestSupport::CErrorRecorder oErrors;
    // The suffix selects the KZD reader, so the failure comes from the content and must be
    // reported with the KZD message.
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("text.kzd"), "not an archive"));
    EXPECT_FALSE(poOpenVoxels(oDir.filePath("text.kzd")));
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenVoxelFile: Error reading KZD file: " + oDir.filePath("text.kzd"));
}

} // namespace
