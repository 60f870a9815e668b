// The lattice example: the bunny filled with a conformal lattice of cubic cells, voxelized
// and written as STL, read back by admesh and by a small Python reader.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

// Area and box of a binary STL: "area minx miny minz maxx maxy maxz".
const char* const szStlMeasure = R"(
import sys
import numpy as np
def measure(path):
    data = open(path, 'rb').read()
    n = int(np.frombuffer(data, '<u4', 1, 80)[0])
    rec = np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')])
    v = np.frombuffer(data, rec, n, 84)['v'].astype(np.float64)
    area = 0.5 * np.linalg.norm(np.cross(v[:, 1] - v[:, 0], v[:, 2] - v[:, 0]), axis=1).sum()
    p = v.reshape(-1, 3)
    return [area] + list(p.min(axis=0)) + list(p.max(axis=0))
print(' '.join('%.4f' % x for x in measure(sys.argv[1]) + measure(sys.argv[2])))
)";

} // namespace

TEST(LatticeExample, ConformalFillOfTheBunny)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "lattice-fill.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    const TestSupport::SAdmeshReport oBunny = TestSupport::oAdmesh(o.strOut("bunny.stl"));
    const TestSupport::SAdmeshReport oLattice = TestSupport::oAdmesh(o.strOut("lattice.stl"));
    // Closed: no edge needed fixing and every facet faces the same way as its neighbours.
    EXPECT_EQ(oLattice.nBackwardEdges, 0);
    EXPECT_EQ(oLattice.nEdgesFixed, 0);
    ASSERT_GT(oBunny.dVolume, 0);

    const QStringList astr =
        TestSupport::strPythonOutput(szStlMeasure, {o.strOut("bunny.stl"), o.strOut("lattice.stl")})
            .split(' ');
    ASSERT_EQ(astr.size(), 14) << astr.join(' ').toStdString();
    const double dBunnyArea = astr[0].toDouble();
    // Above zero and below the bunny grown by the beam radius (1.5 mm).
    const double dRadius = 1.5, dCell = 8.0;
    EXPECT_GT(oLattice.dVolume, 0);
    EXPECT_LT(oLattice.dVolume, oBunny.dVolume + dBunnyArea * dRadius);
    // A lattice, not a solid: well below the bunny's own volume.
    EXPECT_LT(oLattice.dVolume, 0.5 * oBunny.dVolume);
    // Its box lies within the bunny's grown by one cell.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_GE(astr[8 + k].toDouble(), astr[1 + k].toDouble() - dCell) << k;
        EXPECT_LE(astr[11 + k].toDouble(), astr[4 + k].toDouble() + dCell) << k;
    }
}
