// The object store example: the bunny stored, taken back, split from a sphere and joined
// again, its properties written to a JSON report that Python's json module reads.

#include "ExampleRunner.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

namespace
{

const char* const szStoreReportReader = R"(
import sys, json, re
report = json.load(open(sys.argv[1]))
field = report['VoxelFieldProperties']
box = [field['BoundingBox_' + k] for k in ('MinX', 'MinY', 'MinZ', 'MaxX', 'MaxY', 'MaxZ')]
print(field['Volume'], field['VoxelsPerUnit'], bool(re.fullmatch('[0-9a-f]{40}', field['Hash'])),
      all(isinstance(b, (int, float)) for b in box), box[3] > box[0] and box[4] > box[1] and box[5] > box[2],
      len(report['Errors']))
)";

} // namespace

TEST(ObjectsExample, StoresSplitsJoinsAndReports)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "store-and-report.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const QStringList astr =
        TestSupport::strPythonOutput(szStoreReportReader, {o.strOut("bunny-report.json")}).split(' ');
    ASSERT_EQ(astr.size(), 6) << astr.join(' ').toStdString();
    // The bunny's volume, 755,199 mm3 (755.2 in the report's thousandths), within the error of
    // 2.5 mm voxels; not the sphere's 113.
    EXPECT_NEAR(astr[0].toDouble(), 755.199, 0.1 * 755.199);
    EXPECT_EQ(astr[1], "0.4");
    EXPECT_EQ(astr.mid(2), (QStringList{"True", "True", "True", "0"}));
}
