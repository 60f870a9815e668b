// The bunny examples: every file they write read back by a reader of its own.

#include "ExampleRunner.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace
{

struct SAdmeshReport
{
    int nParts = -1;
    int nBackwardEdges = -1;
    double dVolume = -1;
    double dMinZ = -1;
};

SAdmeshReport oAdmesh(const QString& strPath)
{
    QProcess oProcess;
    oProcess.start("admesh", {strPath});
    SAdmeshReport o;
    if (!oProcess.waitForFinished(60000))
        return o;
    const QString str = QString::fromUtf8(oProcess.readAllStandardOutput());
    auto fnNumber = [&](const char* szLabel)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(szLabel) + "\\s*[:=]\\s*([-0-9.e+]+)").match(str);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    o.nParts = int(fnNumber("Number of parts"));
    o.nBackwardEdges = int(fnNumber("Backwards edges"));
    o.dVolume = fnNumber("Volume");
    o.dMinZ = fnNumber("Min Z");
    return o;
}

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

TEST(BunnyExamples, ExportsWriteFilesOtherProgramsRead)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "bunny-exports.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    // admesh: one closed part with the bunny's volume (755,199 mm3) within the error of
    // 2.5 mm voxels.
    const SAdmeshReport oMesh = oAdmesh(o.strPath("bunny.stl"));
    EXPECT_EQ(oMesh.nParts, 1);
    EXPECT_EQ(oMesh.nBackwardEdges, 0);
    EXPECT_NEAR(oMesh.dVolume, 755199.0, 0.1 * 755199.0);

    const QString strRead = TestSupport::strPythonOutput(szExportsReader, {o.strPath("")});
    const QStringList astr = strRead.split(' ');
    ASSERT_EQ(astr.size(), 7) << strRead.toStdString();
    EXPECT_GT(astr[0].toInt(), 1000);
    EXPECT_EQ(astr.mid(1).join(' '), "1 True True True L True");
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
    const SAdmeshReport oPlain = oAdmesh(o.strPath("shell-filled.stl"));
    const SAdmeshReport oSmooth = oAdmesh(o.strPath("smooth-filled.stl"));
    EXPECT_EQ(oSmooth.nParts, 1);
    EXPECT_EQ(oSmooth.nBackwardEdges, 0);
    ASSERT_GT(oPlain.dVolume, 0);
    EXPECT_NEAR(oSmooth.dVolume, oPlain.dVolume, 0.02 * oPlain.dVolume);
}

// Set down on the plate after the stability alignment and turned about its own vertical
// axis: the lowest point lies at z 0 and the volume is the bunny's.
TEST(BunnyExamples, OrientedAndPlacedOnThePlate)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Bunny", "orient-and-place.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
    const SAdmeshReport oMesh = oAdmesh(o.strPath("placed.stl"));
    EXPECT_EQ(oMesh.nParts, 1);
    EXPECT_NEAR(oMesh.dMinZ, 0.0, 1e-4);
    EXPECT_NEAR(oMesh.dVolume, 755199.0, 0.001 * 755199.0);
}

} // namespace
