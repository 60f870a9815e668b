// The level-set import, on grids written by OpenVDB's own Python module.

#include "FileIO/OpenVDBFile.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ShaperRun.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace
{

using namespace Kv;
using TestSupport::RunFilter;

// Runs the Python body with "vdb" imported and the output path in "path".
bool bWriteVDB(const QString& strPath, const QString& strBody)
{
    // The path travels as a command-line argument and not inside the source, so characters in a
    // temporary path need no Python quoting.
    const QString strScript = "import sys\nimport pyopenvdb as vdb\npath = sys.argv[1]\n" + strBody;
    const auto o = TestSupport::RunPython(strScript, {strPath});
    // A failed script reports Python's own output here; the returned false then lets the caller's
    // ASSERT stop the test before it reads a file that was not written.
    EXPECT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    return o.iExit == 0;
}

// Returns null when the import fails, which RefusedFiles relies on. The default of 10 voxels per
// unit matches the voxelSize of 0.1 in the grids, so a grid index and a field voxel have the same
// number.
std::shared_ptr<CDensityField> poOpenVDB(const QString& strPath, float fVoxelsPerUnit = 10.0f)
{
    const auto o = RunFilter("OpenVDBFile", {{"strFileName", strPath}}, fVoxelsPerUnit);
    // The result flag and the item must agree: a refused file may not leave an item behind, and a
    // success must deliver one.
    EXPECT_EQ(o.bResult, bool(o.poItem));
    auto po = std::dynamic_pointer_cast<CDensityInstance>(o.poItem);
    if (po)
    {
        EXPECT_TRUE(po->bFromFile);
    }
    return po ? po->poField() : nullptr;
}

TEST(OpenVDBFile, SphereLevelSet)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("sphere.vdb");
    ASSERT_TRUE(bWriteVDB(strPath,
                          "g = vdb.createLevelSetSphere(radius=6.0, center=(0, 0, 0), voxelSize=0.1, "
                          "halfWidth=3.0)\nvdb.write(path, grids=[g])\n"));
    auto po = poOpenVDB(strPath);
    ASSERT_TRUE(po);
    // Deep inside (inactive tiles of the narrow band) full, far outside empty.
    EXPECT_EQ(po->tGetValue({0, 0, 0}), 65535);
    EXPECT_EQ(po->tGetValue({5, 5, 5}), 65535);
    // Voxel 70 is 10 voxels beyond the surface and so well past the band's half width of 3 voxels.
    EXPECT_EQ(po->tGetValue({0, 0, 70}), 0);
    EXPECT_EQ(po->tGetValue({80, 80, 80}), 0);
    // Graded across the surface at 60 voxels, falling outward.
    int nGraded = 0;
    // Starting at full density lets the first comparison pass; after that each voxel may at most
    // equal the one before it.
    unsigned short tLast = 65535;
    for (int x = 55; x <= 65; ++x)
    {
        const unsigned short t = po->tGetValue({x, 0, 0});
        EXPECT_LE(t, tLast) << x;
        tLast = t;
        nGraded += t > 0 && t < 65535;
    }
    EXPECT_GE(nGraded, 2);
    // The surface is at 6.0 / 0.1 = 60 voxels. Voxel 59 ends there and must be more than half
    // full, voxel 61 starts one voxel outside. Voxel 60 is left out, as it touches the surface
    // itself.
    EXPECT_GT(po->tGetValue({59, 0, 0}), 32768);
    EXPECT_LT(po->tGetValue({61, 0, 0}), 32768);
    // The volume within the voxel error of the sphere's: half a voxel over its surface.
    const double dVolume = double(po->lnAboveHalfDensityVoxels()) * 0.001;
    // 216 is the radius cubed. The exact volume is about 904.8 and the tolerance, half of 0.1
    // times the surface of 4 pi 36, about 22.6, or 2.5 percent.
    const double dExact = 4.0 / 3.0 * M_PI * 216.0;
    EXPECT_NEAR(dVolume, dExact, 0.5 * 4.0 * M_PI * 36.0 * 0.1);
}

TEST(OpenVDBFile, ActiveBoxesEndingAtABrickBorder)
{
    QTemporaryDir oDir;
    // The border is at voxel 256. With 255 the active voxels stop just before it, yet the falling
    // density has to continue into the next brick; with 256 a single layer of active voxels lies
    // beyond it.
    for (const int iEnd : {255, 256})
    {
        const QString strPath = oDir.filePath(QString("box%1.vdb").arg(iEnd));
        ASSERT_TRUE(bWriteVDB(strPath, QString("g = vdb.FloatGrid(background=0.3)\n"
                                               "g.transform = vdb.createLinearTransform(voxelSize=0.1)\n"
                                               "g.gridClass = vdb.GridClass.LEVEL_SET\n"
                                               "g.fill((0, 0, 0), (%1, 20, 20), -1.0, True)\n"
                                               "vdb.write(path, grids=[g])\n")
                                           .arg(iEnd)));
        auto po = poOpenVDB(strPath);
        ASSERT_TRUE(po) << iEnd;
        // The grid's voxel iEnd is the cube about its index point: the box ends half way
        // through the field's voxel iEnd, which covers [iEnd, iEnd + 1) voxels.
        EXPECT_EQ(po->tGetValue({iEnd - 8, 10, 10}), 65535) << iEnd;
        EXPECT_GT(po->tGetValue({iEnd - 1, 10, 10}), po->tGetValue({iEnd, 10, 10})) << iEnd;
        EXPECT_GT(po->tGetValue({iEnd, 10, 10}), 32768) << iEnd;
        // Half density is crossed between iEnd and iEnd + 1, but voxel iEnd + 1 must still hold
        // some density: the next check wants it above its outer neighbour.
        EXPECT_LT(po->tGetValue({iEnd + 1, 10, 10}), 32768) << iEnd;
        EXPECT_GT(po->tGetValue({iEnd + 1, 10, 10}), po->tGetValue({iEnd + 2, 10, 10})) << iEnd;
        EXPECT_EQ(po->tGetValue({iEnd + 8, 10, 10}), 0) << iEnd;
        // The maximum is exclusive: iEnd is the last voxel above half density, so the box ends at
        // 256 or 257.
        EXPECT_EQ(po->oIsoBoundingBox().vecMax.x, iEnd + 1) << iEnd;
    }
}

TEST(OpenVDBFile, RefusedFiles)
{
    QTemporaryDir oDir;
    const QString strVector = oDir.filePath("vector.vdb");
    ASSERT_TRUE(bWriteVDB(strVector, "g = vdb.Vec3SGrid()\ng.fill((0, 0, 0), (3, 3, 3), (1, 0, 0), True)\n"
                                     "vdb.write(path, grids=[g])\n"));
    const QString strSphere = oDir.filePath("sphere.vdb");
    ASSERT_TRUE(bWriteVDB(strSphere, "g = vdb.createLevelSetSphere(radius=1.0, voxelSize=0.1)\n"
                                     "vdb.write(path, grids=[g])\n"));
    const QByteArray ab = TestSupport::abReadFile(strSphere);
    const QString strCut = oDir.filePath("cut.vdb");
    // Half the bytes keep the start of a real file and lose its end. Where reading breaks off is
    // not fixed, so this case checks only the message's prefix.
    ASSERT_TRUE(TestSupport::bWriteFile(strCut, ab.left(ab.size() / 2)));
    const QString strEmpty = oDir.filePath("nogrid.vdb");
    ASSERT_TRUE(bWriteVDB(strEmpty, "vdb.write(path, grids=[])\n"));
    const QString strHuge = oDir.filePath("huge.vdb");
    // Two active voxels make a tiny file, but their box spans about 2.7e19 voxels, more than an
    // unsigned 64-bit count can hold.
    ASSERT_TRUE(bWriteVDB(strHuge, "g = vdb.FloatGrid(background=0.3)\n"
                                   "a = g.getAccessor()\n"
                                   "a.setValueOn((0, 0, 0), -0.1)\n"
                                   "a.setValueOn((3000000, 3000000, 3000000), -0.1)\n"
                                   "vdb.write(path, grids=[g])\n"));
    struct SCase
    {
        QString strPath;
        const char* szStart;
    };
    for (const SCase& c :
         {SCase{strVector, "OpenVDBFile: The first grid is not a float grid: "},
          SCase{strCut, "OpenVDBFile: "}, SCase{strEmpty, "OpenVDBFile: The file holds no grid: "},
          SCase{oDir.filePath("missing.vdb"), "OpenVDBFile: Cannot read "},
          SCase{strHuge, "OpenVDBFile: The grid's active voxels span "}})
    {
        // A fresh recorder for each case keeps the message of an earlier file from satisfying this
        // one.
        TestSupport::CErrorRecorder oErrors;
        EXPECT_FALSE(poOpenVDB(c.strPath)) << c.strPath.toStdString();
        // This has to be an ASSERT, because back() on an empty list is not allowed.
        ASSERT_FALSE(oErrors.astrErrors.isEmpty()) << c.strPath.toStdString();
        EXPECT_TRUE(oErrors.astrErrors.back().startsWith(c.szStart))
            << oErrors.astrErrors.back().toStdString();
    }
}

} // namespace
