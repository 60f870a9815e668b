// The map example: map shapers chained on an image, the map written as a PNG and read back
// with Python's PIL.

#include "ExampleRunner.h"

#include "support/ZipCheck.h"

#include <gtest/gtest.h>

TEST(MapsExample, ShapesAndExportsTheMap)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Maps", "map-shapers.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    // The 16 x 8 image at 10 pixels per mm is 1.6 mm wide: half of it is 8 pixels; 2 mm high
    // is 20 pixels. Stripes 4 pixels wide become 2 pixels wide, running the whole height.
    const QString strResult =
        TestSupport::strPythonOutput("import sys\n"
                                     "from PIL import Image\n"
                                     "im = Image.open(sys.argv[1])\n"
                                     "print(im.size, im.mode, [im.getpixel((x, 10)) for x in range(8)],\n"
                                     "      len(set(im.getpixel((1, y)) for y in range(20))))",
                                     {o.strOut("stripes-narrow.png")});
    EXPECT_EQ(strResult, "(8, 20) L [255, 255, 0, 0, 255, 255, 0, 0] 1") << strResult.toStdString();
}
