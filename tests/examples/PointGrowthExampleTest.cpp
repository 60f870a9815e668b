// The support example: points on the bunny's underside grown into branches through a box,
// voxelized and written as STL; admesh reads the mesh back, a small Python reader its box.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

// "minx miny minz maxx maxy maxz" of a binary STL.
const char* const szSupportBox = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = struct.unpack_from('<I', data, 80)[0]
lo = [1e30] * 3
hi = [-1e30] * 3
for i in range(n):
    v = struct.unpack_from('<9f', data, 84 + 50 * i + 12)
    for k in range(9):
        lo[k % 3] = min(lo[k % 3], v[k])
        hi[k % 3] = max(hi[k % 3], v[k])
print(' '.join('%.4f' % x for x in lo + hi))
)";

} // namespace

TEST(PointGrowthExample, SupportsGrowUnderTheBunnyWithinTheBox)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "grow-supports.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    const TestSupport::SAdmeshReport oSupports = TestSupport::oAdmesh(o.strOut("supports.stl"));
    EXPECT_EQ(oSupports.nBackwardEdges, 0);
    EXPECT_EQ(oSupports.nEdgesFixed, 0);
    EXPECT_GT(oSupports.dVolume, 100);

    const QStringList astr =
        TestSupport::strPythonOutput(szSupportBox, {o.strOut("supports.stl")}).split(' ');
    ASSERT_EQ(astr.size(), 6) << astr.join(' ').toStdString();
    // The box of support-volume.stl. A branch's last step may leave it by one step (three
    // voxel diagonals, 2.6 mm) plus its radius and a voxel of surface.
    const double adLow[3] = {-100, 28, 0}, adHigh[3] = {66, 192, 60};
    const double dSlack = 3 * 1.7321 / 2 + 1 + 0.5;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_GE(astr[k].toDouble(), adLow[k] - dSlack) << k;
        EXPECT_LE(astr[3 + k].toDouble(), adHigh[k] + dSlack) << k;
    }
}
