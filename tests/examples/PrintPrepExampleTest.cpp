// The print preparation example: the stray speck removed, the underside ended in a flat face,
// the part mirrored on X; the files read back by admesh and by a plain STL reader in Python.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

// The area of the triangles lying flat within 0.05 mm of the lowest plane of a binary or
// text STL.
const char* const szFlatBaseReader = R"(
import sys, struct
def triangles(path):
    data = open(path, 'rb').read()
    if data[:5] == b'solid' and b'facet' in data[:400]:
        v = [tuple(map(float, l.split()[1:4])) for l in data.decode().splitlines() if l.strip().startswith('vertex')]
        return [v[i:i + 3] for i in range(0, len(v), 3)]
    n = struct.unpack('<I', data[80:84])[0]
    return [[struct.unpack('<3f', data[84 + 50 * i + 12 + 12 * k:84 + 50 * i + 24 + 12 * k]) for k in range(3)] for i in range(n)]
for path in sys.argv[1:]:
    t = triangles(path)
    zmin = min(p[2] for tri in t for p in tri)
    area = 0.0
    for a, b, c in t:
        if max(abs(a[2] - zmin), abs(b[2] - zmin), abs(c[2] - zmin)) < 0.05:
            area += abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
    print('%.1f' % area, end=' ')
)";

TEST(PrintPrepExample, StraySpeckGoneBaseFlatMirrored)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "print-prep.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    // The speck was there, and is gone: one closed part remains.
    EXPECT_GE(TestSupport::oAdmesh(o.strOut("with-stray.stl")).nParts, 2);
    const TestSupport::SAdmeshReport oReady = TestSupport::oAdmesh(o.strOut("print-ready.stl"));
    EXPECT_EQ(oReady.nParts, 1);
    EXPECT_EQ(oReady.nBackwardEdges, 0);
    // Mirrored on X: the extent along x turns over.
    const TestSupport::SAdmeshReport oBased = TestSupport::oAdmesh(o.strOut("based.stl"));
    EXPECT_NEAR(oReady.dValue("Min X"), -oBased.dValue("Max X"), 1e-3);
    EXPECT_NEAR(oReady.dValue("Max X"), -oBased.dValue("Min X"), 1e-3);
    // The underside ends in a flat face, far larger than the bunny's own bottom.
    const QStringList astrAreas =
        TestSupport::strPythonOutput(szFlatBaseReader,
                                     {o.strOut("with-stray.stl"), o.strOut("print-ready.stl")})
            .trimmed()
            .split(' ');
    ASSERT_EQ(astrAreas.size(), 2) << astrAreas.join(' ').toStdString();
    EXPECT_GT(astrAreas[1].toDouble(), 50.0);
    EXPECT_GT(astrAreas[1].toDouble(), 10 * astrAreas[0].toDouble());
}

} // namespace
