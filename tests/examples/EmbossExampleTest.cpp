// The emboss example: a logo embossed 1 mm onto the bunny's back; admesh reads both parts,
// and the embossed one holds the logo's area times the depth more.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <QImage>

#include <gtest/gtest.h>

namespace
{

// The enclosed volume of each binary STL (sums of signed tetrahedra), in full precision.
const char* const szEmbossVolumeReader = R"(
import sys, struct
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    n = struct.unpack('<I', data[80:84])[0]
    v = 0.0
    for i in range(n):
        a, b, c = (struct.unpack('<3f', data[84 + 50 * i + 12 + 12 * k:84 + 50 * i + 24 + 12 * k]) for k in range(3))
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
    print(repr(v), end=' ')
)";

} // namespace

TEST(EmbossExample, LogoAddsItsAreaTimesTheDepth)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "emboss-logo.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    // The logo's white share, read from the image the script opened; the map is 30 mm wide.
    const QImage oLogo(o.strPath("logo.png"));
    ASSERT_FALSE(oLogo.isNull());
    int nWhite = 0;
    for (int y = 0; y < oLogo.height(); ++y)
        for (int x = 0; x < oLogo.width(); ++x)
            nWhite += qGray(oLogo.pixel(x, y)) >= 128;
    const double dArea = 0.03 * 0.03 * nWhite / double(oLogo.width() * oLogo.height());

    const TestSupport::SAdmeshReport oBunny = TestSupport::oAdmesh(o.strOut("bunny.stl"));
    const TestSupport::SAdmeshReport oLogoPart = TestSupport::oAdmesh(o.strOut("bunny-logo.stl"));
    ASSERT_EQ(oLogoPart.iExit, 0) << oLogoPart.strOutput.toStdString();
    EXPECT_EQ(oLogoPart.nParts, 1);
    EXPECT_EQ(oLogoPart.nBackwardEdges, 0);
    EXPECT_EQ(oBunny.nParts, 1);
    const QStringList astrVolumes =
        TestSupport::strPythonOutput(szEmbossVolumeReader,
                                     {o.strOut("bunny.stl"), o.strOut("bunny-logo.stl")})
            .split(' ');
    ASSERT_EQ(astrVolumes.size(), 2) << astrVolumes.join(' ').toStdString();
    // admesh's volume agrees with the sums in its printed digits.
    EXPECT_NEAR(astrVolumes[0].toDouble(), oBunny.dVolume, 1e-6);
    EXPECT_NEAR(astrVolumes[1].toDouble() - astrVolumes[0].toDouble(), dArea * 0.001, 0.1 * dArea * 0.001)
        << astrVolumes.join(' ').toStdString();
}
