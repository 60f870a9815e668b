// The shell lattice example: a lattice of cubic cells wrapped around the bunny's side wall
// and the band of the same unwrapping, both voxelized and written as STL, read back by admesh
// and by a small Python reader against the bunny's own file.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

// Boxes of binary STL files, the first given in metres: "minx miny minz maxx maxy maxz" each.
const char* const szShellBoxes = R"(
import sys
import numpy as np
def box(path, scale):
    data = open(path, 'rb').read()
    n = int(np.frombuffer(data, '<u4', 1, 80)[0])
    rec = np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')])
    p = np.frombuffer(data, rec, n, 84)['v'].astype(np.float64).reshape(-1, 3) * scale
    return list(p.min(axis=0)) + list(p.max(axis=0))
print(' '.join('%.4f' % x for x in box(sys.argv[1], 1000.0) + box(sys.argv[2], 1.0) + box(sys.argv[3], 1.0)))
)";

} // namespace

TEST(ShellLatticeExample, WrapsTheBunnysWall)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "shell-lattice.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    // Both closed: no edge needed fixing and every facet faces the way of its neighbours.
    for (const char* sz : {"shell-lattice.stl", "shell-band.stl"})
    {
        const TestSupport::SAdmeshReport oReport = TestSupport::oAdmesh(o.strOut(QLatin1String(sz)));
        EXPECT_EQ(oReport.nBackwardEdges, 0) << sz;
        EXPECT_EQ(oReport.nEdgesFixed, 0) << sz;
        EXPECT_GT(oReport.dVolume, 0) << sz;
    }

    const QStringList astr = TestSupport::strPythonOutput(szShellBoxes, {o.strPath("bunny-closed.stl"),
                                                                         o.strOut("shell-lattice.stl"),
                                                                         o.strOut("shell-band.stl")})
                                 .split(' ');
    ASSERT_EQ(astr.size(), 18) << astr.join(' ').toStdString();
    // The lattice reaches inward from the surface: its box lies within the bunny's grown by
    // the beam radius (1 mm) and the voxel (0.5 mm); the band lies within the bunny's.
    const double dRadius = 1.0, dVoxel = 0.5;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_GE(astr[6 + k].toDouble(), astr[k].toDouble() - dRadius - dVoxel) << k;
        EXPECT_LE(astr[9 + k].toDouble(), astr[3 + k].toDouble() + dRadius + dVoxel) << k;
        EXPECT_GE(astr[12 + k].toDouble(), astr[k].toDouble() - dVoxel) << k;
        EXPECT_LE(astr[15 + k].toDouble(), astr[3 + k].toDouble() + dVoxel) << k;
    }
    // Around the wall: the lattice spans most of the bunny's width on both horizontal axes.
    for (int k : {0, 2})
        EXPECT_GT(astr[9 + k].toDouble() - astr[6 + k].toDouble(),
                  0.8 * (astr[3 + k].toDouble() - astr[k].toDouble()))
            << k;
}
