/*
 * Writes triangle meshes to 3MF files and reads them back with lib3mf, so the expected values come
 * from the file and not from the writer's own state. A small hand-made mesh checks the exact
 * content, and a sphere meshed from a density field checks the longer path through the VDB bridge.
 * The failure cases share one folder and build on each other: the file from a successful write
 * becomes the baseline that the refused writes must leave untouched.
 */
#include "FileIO/Kv3MF.h"

#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "support/FileBytes.h"
#include "support/LastError.h"
#include "support/LevelSetMeshFiles.h"
#include "support/Lib3MFMeshes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

#include <Model/COM/NMR_DLLInterfaces.h>

namespace
{

using namespace NMR;

// A unit cube, counter-clockwise seen from outside.
const Kv::TContourVertices aCubeCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1.5f, 1, 1}};
// Each triple holds zero-based indices into aCubeCorners. The first, {0, 2, 1}, runs (0,0,0),
// (0,1,0), (1,0,0) and has its normal along -z, out of the bottom face. Valid indices end at 7.
const Kv::TContourTriangles aCubeTriangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                              {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                              {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

// What lib3mf reads from a file (tests/support).
using SReadBack = TestSupport::SLib3MFMeshes;
using TestSupport::bReadWithLib3MF;

using TestSupport::strTakeError;

TEST(Kv3MF, WritesOneMeshWithOneIdentityBuildItemInMillimetres)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("cube.3mf");
    // The target already exists with other content, so the write must replace it; leftover bytes
    // would make the read below fail.
    ASSERT_TRUE(TestSupport::bWriteFile(strPath, "earlier file"));
    ASSERT_TRUE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, aCubeTriangles, strPath.toStdString(), nullptr));
    SReadBack o;
    ASSERT_TRUE(bReadWithLib3MF(strPath, o));
    EXPECT_EQ(DWORD(o.nUnit), DWORD(MODELUNIT_MILLIMETER));
    ASSERT_EQ(o.aTransforms.size(), 1u);
    // Three rows by four columns: r == c gives the unit diagonal, and the fourth column, the
    // translation, must be zero because r never reaches 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(o.aTransforms[0][size_t(r)][size_t(c)], r == c ? 1.0f : 0.0f);
    // Exact comparison in order, so a writer that welded, reordered or rounded vertices would fail
    // here.
    EXPECT_EQ(Kv::TContourVertices(o.aVertices.begin(), o.aVertices.end()), aCubeCorners);
    EXPECT_EQ(Kv::TContourTriangles(o.aTriangles.begin(), o.aTriangles.end()), aCubeTriangles);
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cube.3mf"});
}

// The decimated export of a density field reaches the writer through the bridge's hook.
TEST(Kv3MF, DecimatedExportOfAField)
{
    auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}),
                                                  Kv::CVoxelSize(10.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(2.0f, 2.0f, 2.0f), 1.0f, true, false);
    po->Simplify(nullptr, false);
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("sphere.3mf");
    ASSERT_TRUE(TestSupport::bWriteDecimatedLevelSetMesh(Kv::KvVDB::oDensityToVDB(po), strPath,
                                                         Kv::EMeshFormat::ThreeMF, po->oVoxelSize(), 0.0f,
                                                         0.5f, nullptr));
    SReadBack o;
    ASSERT_TRUE(bReadWithLib3MF(strPath, o));
    ASSERT_EQ(o.aTransforms.size(), 1u);
    // An empty mesh would pass the edge check below, so a minimum size is asserted first.
    ASSERT_GT(o.aTriangles.size(), 100u);
    // Closed: every edge used once in each direction.
    std::map<std::pair<uint32_t, uint32_t>, int> mapUse;
    // Counts directed edges: a triangle {0, 2, 1} adds 0-2, 2-1 and 1-0.
    for (const auto& t : o.aTriangles)
        for (int i = 0; i < 3; ++i)
            ++mapUse[{t[i], t[(i + 1) % 3]}];
    // A hole leaves an edge without its reverse, and a neighbour with flipped winding uses the
    // same direction twice.
    for (const auto& [k, n] : mapUse)
        ASSERT_TRUE(n == 1 && mapUse.count({k.second, k.first}) == 1);
}

TEST(Kv3MF, AbortAndFailuresLeaveTheTargetAlone)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("cube.3mf");

    // An abort before writing: nothing written, no error.
    YDummyProgress oAbort;
    oAbort.SetAbort(true);
    // Planted so that the check after the call can tell an untouched error from one that was
    // cleared or replaced.
    YSetError("earlier error");
    EXPECT_FALSE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, aCubeTriangles, strPath.toStdString(), &oAbort));
    EXPECT_EQ(strTakeError(), "earlier error");
    EXPECT_FALSE(QFile::exists(strPath));
    YDummyProgress oGoOn;
    EXPECT_TRUE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, aCubeTriangles, strPath.toStdString(), &oGoOn));

    // A triangle naming a vertex that does not exist: lib3mf refuses it.
    const QByteArray abEarlier = TestSupport::abReadFile(strPath);
    // Index 8 is one past the last of the eight corners.
    EXPECT_FALSE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, {{0, 1, 8}}, strPath.toStdString(), nullptr));
    EXPECT_FALSE(strTakeError().isEmpty());
    EXPECT_EQ(TestSupport::abReadFile(strPath), abEarlier);

    // A folder that does not exist, and a target that is a folder.
    EXPECT_FALSE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, aCubeTriangles,
                                       oDir.filePath("no/cube.3mf").toStdString(), nullptr));
    EXPECT_TRUE(strTakeError().contains("Error opening file for writing."));
    ASSERT_TRUE(QDir(oDir.path()).mkdir("folder.3mf"));
    EXPECT_FALSE(Kv::Kv3MF::WriteTo3MF(aCubeCorners, aCubeTriangles,
                                       oDir.filePath("folder.3mf").toStdString(), nullptr));
    EXPECT_TRUE(strTakeError().contains("Error writing file."));
    // QDir::Files leaves out folder.3mf, while QDir::Hidden would reveal a leftover temporary file
    // with a dot name.
    EXPECT_EQ(QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cube.3mf"});
}

} // namespace
