// The import example: four formats opened through the program, each object's properties
// written to a JSON report that Python's json module reads.

#include "ExampleRunner.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

// Per report: its property objects and the figures the test checks, one line each.
const char* const szImportReportReader = R"(
import sys, json, os
os.chdir(sys.argv[1])
def load(name):
    return json.load(open(name))
cube = load('cube-obj.json')['MeshProperties']
print(sorted(load('cube-obj.json').keys()), cube['FileName'].endswith('cube.obj'), len(cube['ContentHash']))
tetra = load('tetrahedron-3mf.json')
print(sorted(tetra.keys()), len(tetra['MeshProperties']['Hash']))
frame = load('frame-ltcx.json')
print(sorted(frame.keys()), 'FileName' in frame['LatticeProperties'])
ramp = load('ramp-png.json')['MapProperties']
print(ramp['bRepeeatU'], ramp['Channel'], len(ramp['Hash']))
field = load('cube-field.json')['VoxelFieldProperties']
print(field['Volume'], field['VoxelsPerUnit'], field['UniformMeshTriangles'])
)";

} // namespace

TEST(FileIOExample, ImportsFourFormatsAndReportsThem)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("FileIO", "import-formats.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const QStringList astr = TestSupport::strPythonOutput(szImportReportReader, {o.strOut("")}).split('\n');
    ASSERT_EQ(astr.size(), 5) << astr.join('\n').toStdString();
    EXPECT_EQ(astr[0].toStdString(), "['Build', 'MeshProperties'] True 40");
    EXPECT_EQ(astr[1].toStdString(), "['Build', 'MeshProperties'] 40");
    EXPECT_EQ(astr[2].toStdString(), "['Build', 'LatticeProperties'] True");
    EXPECT_EQ(astr[3].toStdString(), "false 0 40") << "the map's repeat flags, channel and hash";
    // The 20 mm cube at two voxels per millimetre: 8 cm3 (in the report's thousandths of the
    // cubed unit), and two triangles per face of its 40 x 40 voxel sides.
    const QStringList astrField = astr[4].split(' ');
    ASSERT_EQ(astrField.size(), 3);
    EXPECT_NEAR(astrField[0].toDouble(), 8.0, 0.05 * 8.0);
    EXPECT_EQ(astrField[1], "2");
    EXPECT_NEAR(astrField[2].toDouble(), 6 * 40 * 40 * 2, 0.05 * 6 * 40 * 40 * 2);
}
