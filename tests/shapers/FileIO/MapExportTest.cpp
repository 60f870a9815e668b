// The map export: the map rendered at the recipe's voxel size into an 8-bit grey PNG, read
// back with Python's PIL.
#include "FileIO/MapExport.h"

#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"
#include "support/ShaperRun.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

using namespace Kv;

TEST(ExportMapToPNGFile, WritesTheRenderedMap)
{
    QTemporaryDir oDir;
    // Grey levels 10 x column + 100 x row; row 0 is the image's top.
    QImage oImage(6, 3, QImage::Format_RGB32);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            oImage.setPixel(c, r, qRgb(10 * c + 100 * r, 10 * c + 100 * r, 10 * c + 100 * r));
    auto poMap = CUVMap::poFromImage(oImage, "luma", false, 0);
    CRecipe oRecipe(QString(), 10.0f);
    oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(poMap);
    const QString strFile = oDir.filePath("map.png");
    const TestSupport::SShaperRun o = TestSupport::RunFilter(
        "ExportMapToPNGFile", {{"mapInput", "map"}, {"strFileName", strFile}}, 10.0f, nullptr, &oRecipe);
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    // Unfitted: the native size at the recipe's voxel size, prepared in place.
    EXPECT_EQ(poMap->vecFittedSize(), TY2Vector<float>(0.6f, 0.3f));
    EXPECT_TRUE(poMap->oSlice());
    const QString strPixels = TestSupport::strPythonOutput("import sys\n"
                                                           "from PIL import Image\n"
                                                           "im = Image.open(sys.argv[1])\n"
                                                           "print(im.size, im.mode, list(im.getdata()))",
                                                           {strFile});
    EXPECT_EQ(strPixels, "(6, 3) L [0, 10, 20, 30, 40, 50, 100, 110, 120, 130, 140, 150, 200, 210, 220, 230, "
                         "240, 250]");

    // A map of another size (2 units at 10 voxels per unit).
    poMap->SetSize({2, 0}, false, false);
    ASSERT_TRUE(TestSupport::RunFilter("ExportMapToPNGFile", {{"mapInput", "map"}, {"strFileName", strFile}},
                                       10.0f, nullptr, &oRecipe)
                    .bResult);
    EXPECT_EQ(QImage(strFile).size(), QSize(20, 10));

    // Refusals: no map, a folder that does not exist, a map that renders to nothing.
    EXPECT_FALSE(TestSupport::RunFilter("ExportMapToPNGFile",
                                        {{"mapInput", "none"}, {"strFileName", strFile}}, 10.0f, nullptr,
                                        &oRecipe)
                     .bResult);
    EXPECT_FALSE(TestSupport::RunFilter("ExportMapToPNGFile",
                                        {{"mapInput", "map"}, {"strFileName", oDir.filePath("no/map.png")}},
                                        10.0f, nullptr, &oRecipe)
                     .bResult);
    poMap->SetSize({0, 0}, false, false);
    YClearThreadError();
    EXPECT_FALSE(TestSupport::RunFilter("ExportMapToPNGFile", {{"mapInput", "map"}, {"strFileName", strFile}},
                                        10.0f, nullptr, &oRecipe)
                     .bResult);
    EXPECT_EQ(strYLastError(true), "UVMap: Internal error");
    // The file of the last good export is still there.
    EXPECT_EQ(QImage(strFile).size(), QSize(20, 10));
}
