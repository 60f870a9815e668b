// The bunny examples: every file they write read back by a reader of its own.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using TestSupport::oAdmesh;
using TestSupport::SAdmeshReport;

// The 3MF meshes' triangles, the volumetric sheets, the layer images and the SVX grid.
const char* const szExportsReader = R"(
import sys, os, io, zipfile, xml.etree.ElementTree as ET
from PIL import Image
os.chdir(sys.argv[1])
C = '{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}'
V = '{http://schemas.microsoft.com/3dmanufacturing/volumetric/2022/01}'
reduced = ET.fromstring(zipfile.ZipFile('bunny-reduced.3mf').read('3D/3dmodel.model'))
volume = zipfile.ZipFile('bunny-volume.3mf')
stack = ET.fromstring(volume.read('3D/3dmodel.model')).find('.//' + V + 'imagestack')
sheets = [s.get('path').lstrip('/') for s in stack.findall(V + 'imagesheet')]
sheet = Image.open(io.BytesIO(volume.read(sheets[0])))
layers = zipfile.ZipFile('bunny-layers.zip')
first = Image.open(io.BytesIO(layers.read(sorted(layers.namelist())[0])))
svx = zipfile.ZipFile('bunny.svx')
grid = ET.fromstring(svx.read('manifest.xml'))
print(len(reduced.findall('.//' + C + 'triangle')), len(reduced.findall('.//' + C + 'item')),
      len(sheets) == int(stack.get('sheetcount')), sheet.size == (int(stack.get('columncount')), int(stack.get('rowcount'))),
      len(layers.namelist()) > 0, first.mode,
      int(grid.get('gridSizeZ')) == sum(n.startswith('density/') for n in svx.namelist()))
)";

// The printer layer files: binary CLI with as many layers as the EOS SLI index and the
// Photon layer table (plus the CLI's and SLI's layer at height 0), each holding outlines.
const char* const szLayerFilesReader = R"(
import sys, os, struct
os.chdir(sys.argv[1])
cli = open('bunny.cli', 'rb').read()
end = cli.index(b'$$HEADEREND')
head = dict(l.split('/', 1) for l in cli[:end].decode().split('\n') if '/' in l)
w = struct.unpack('<%dH' % ((len(cli) - end - 11) // 2), cli[end + 11:])
sli = open('bunny.sli', 'rb').read()
k = layers = 0
while k < len(w):
    assert w[k] == 127
    layers += 1
    k += 3
    while k < len(w) and w[k] == 129:
        k += 4 + 2 * w[k + 3]
photon = open('bunny.photon', 'rb').read()
entries, polylines = struct.unpack_from('<ii', sli, 104)
print(cli.startswith(b'$$HEADERSTART\n$$BINARY\n'), int(head['$$LAYERS']) == layers, sli[:17].decode(),
      entries == int(head['$$LAYERS']), polylines > 0, hex(struct.unpack_from('<I', photon, 0)[0]),
      struct.unpack_from('<I', photon, 68)[0] == entries - 1)
)";

TEST(BunnyExamples, ExportsWriteFilesOtherProgramsRead)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "bunny-exports.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    // admesh: one closed part with the bunny's volume (755,199 mm3) within the error of
    // 2.5 mm voxels.
    const SAdmeshReport oMesh = oAdmesh(o.strOut("bunny.stl"));
    EXPECT_EQ(oMesh.nParts, 1);
    EXPECT_EQ(oMesh.nBackwardEdges, 0);
    EXPECT_NEAR(oMesh.dVolume, 755199.0, 0.1 * 755199.0);

    const QString strRead = TestSupport::strPythonOutput(szExportsReader, {o.strOut("")});
    const QStringList astr = strRead.split(' ');
    ASSERT_EQ(astr.size(), 7) << strRead.toStdString();
    EXPECT_GT(astr[0].toInt(), 1000);
    EXPECT_EQ(astr.mid(1).join(' '), "1 True True True L True");
    EXPECT_EQ(TestSupport::strPythonOutput(szLayerFilesReader, {o.strOut("")}),
              "True True EOS 1993 SLI FILE True True 0x12fd0019 True");
}

// Smoothing the shell and filling its cavity again keeps the part: one closed part whose
// volume lies within 2 % of the unsmoothed shell filled the same way.
TEST(BunnyExamples, SmoothedShellFilledKeepsThePart)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "smooth-and-fill.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const SAdmeshReport oPlain = oAdmesh(o.strOut("shell-filled.stl"));
    const SAdmeshReport oSmooth = oAdmesh(o.strOut("smooth-filled.stl"));
    EXPECT_EQ(oSmooth.nParts, 1);
    EXPECT_EQ(oSmooth.nBackwardEdges, 0);
    ASSERT_GT(oPlain.dVolume, 0);
    EXPECT_NEAR(oSmooth.dVolume, oPlain.dVolume, 0.02 * oPlain.dVolume);
}

// The sizes of the box around the placed bunny turned in Python by +30 degrees about z, and of
// the box around the turned file, equal within 1e-3 mm.
const char* const szTurnedBoxes = R"(
import sys, os, struct, math
os.chdir(sys.argv[1])
def vertices(path):
    data = open(path, 'rb').read()
    n = struct.unpack_from('<I', data, 80)[0]
    assert len(data) == 84 + 50 * n
    return [struct.unpack_from('<3f', data, 84 + 50 * i + 12 + 12 * j) for i in range(n) for j in range(3)]
def sizes(points):
    return [max(p[i] for p in points) - min(p[i] for p in points) for i in range(3)]
c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
turned = [(c * x - s * y, s * x + c * y, z) for x, y, z in vertices('placed.stl')]
print(*[abs(a - b) < 1e-3 for a, b in zip(sizes(turned), sizes(vertices('turned.stl')))])
)";

// Set down on the plate after the stability alignment and turned about its own vertical
// axis: the lowest point lies at z 0 and the volume is the bunny's.
TEST(BunnyExamples, OrientedAndPlacedOnThePlate)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "orient-and-place.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    for (const char* szName : {"placed.stl", "turned.stl"})
    {
        const SAdmeshReport oMesh = oAdmesh(o.strOut(szName));
        EXPECT_EQ(oMesh.nParts, 1) << szName;
        EXPECT_NEAR(oMesh.dMinZ, 0.0, 1e-4) << szName;
        EXPECT_NEAR(oMesh.dVolume, 755199.0, 0.001 * 755199.0) << szName;
    }
    // The turn: the placed bunny's vertices turned by +30 degrees about z in the test span the
    // same box, up to a shift, as the turned file's.
    const QString strBoxes = TestSupport::strPythonOutput(szTurnedBoxes, {o.strOut("")});
    EXPECT_EQ(strBoxes.trimmed(), "True True True") << strBoxes.toStdString();
}

// The volume inside a level set OpenVDB wrote, in voxels: every value below zero, tiles by
// their voxel count. One line per file, in the order given.
const char* const szLevelSetVolumes = R"(
import sys, pyopenvdb as vdb
for path in sys.argv[1:]:
    g = vdb.read(path, 'density')
    print(sum(v.count for v in g.citerAllValues() if v.value < 0))
)";

std::vector<double> adLevelSetVolumes(const SExampleRun& o, const QStringList& astrNames)
{
    QStringList astrPaths;
    for (const QString& str : astrNames)
        astrPaths.append(o.strOut(str));
    std::vector<double> ad;
    for (const QString& str : TestSupport::strPythonOutput(szLevelSetVolumes, astrPaths).split('\n'))
        if (!str.trimmed().isEmpty())
            ad.push_back(str.toDouble());
    return ad;
}

// The shell, a solid bunny beside it, their union and their smooth merge, measured by
// OpenVDB: the union holds both minus a small overlap, and the 4 mm fillet of the merge adds
// material to the union, but little.
TEST(BunnyExamples, ShellAndSmoothMerge)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "shell-and-merge.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const std::vector<double> ad = adLevelSetVolumes(o, {"shell.vdb", "united.vdb", "merged.vdb"});
    ASSERT_EQ(ad.size(), 3u);
    const double dSolid = 755199.0, dShell = ad[0], dUnited = ad[1], dMerged = ad[2];
    EXPECT_GT(dShell, 0.1 * dSolid);
    EXPECT_LT(dShell, 0.4 * dSolid);
    EXPECT_GT(dUnited, dShell + 0.9 * dSolid);
    EXPECT_LT(dUnited, dShell + 1.01 * dSolid);
    EXPECT_GT(dMerged, dUnited + 100);
    EXPECT_LT(dMerged, 1.02 * dUnited);

    // The merged part's mesh is closed and holds the same volume.
    const SAdmeshReport oMesh = oAdmesh(o.strOut("merged.stl"));
    EXPECT_EQ(oMesh.nBackwardEdges, 0);
    EXPECT_NEAR(oMesh.dVolume, dMerged, 0.01 * dMerged);
}

// Gyroid infill: the share of the core the walls take matches the voxels of one period that
// lie within the wall (|f| / k below half the thickness times sqrt 2), counted by brute force
// at the voxel centres; the part is the skin plus the infill.
TEST(BunnyExamples, GyroidInfillBehindASkin)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "gyroid-infill.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const std::vector<double> ad = adLevelSetVolumes(o, {"core.vdb", "infill.vdb", "bunny-gyroid.vdb"});
    ASSERT_EQ(ad.size(), 3u);
    const double dSolid = 755199.0, dCore = ad[0], dInfill = ad[1], dPart = ad[2];
    EXPECT_GT(dCore, 0.6 * dSolid);
    EXPECT_LT(dCore, 0.95 * dSolid);

    const double dPeriod = 10, dThickness = 1.5, k = 2 * M_PI / dPeriod;
    int nWall = 0, nAll = 0;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x, ++nAll)
            {
                const double px = x + 0.5, py = y + 0.5, pz = z + 0.5;
                const double f = std::sin(k * px) * std::cos(k * py) + std::sin(k * py) * std::cos(k * pz) +
                                 std::cos(k * px) * std::sin(k * pz);
                nWall += std::fabs(f / k) < dThickness * 0.5 * std::sqrt(2.0);
            }
    EXPECT_NEAR(dInfill / dCore, double(nWall) / nAll, 0.02);
    EXPECT_NEAR(dPart, dSolid - dCore + dInfill, 0.02 * dPart);

    const SAdmeshReport oMesh = oAdmesh(o.strOut("bunny-gyroid.stl"));
    EXPECT_EQ(oMesh.nBackwardEdges, 0);
    EXPECT_NEAR(oMesh.dVolume, dPart, 0.01 * dPart);
}

} // namespace
