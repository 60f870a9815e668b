// The mesh writers encode on the pool and still write the bytes they wrote when they encoded
// on one thread: binary STL of one view with removed triangles and of eight views (half of
// them placed, enough facets for several rounds of chunks), and OBJ in both number formats
// (one view placed). The digests were taken from the one-thread writers; the files are
// written on the whole pool and inside one pool task.

#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshFileWriters.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{

QByteArray abFileSha1(const QString& strPath)
{
    QFile o(strPath);
    return o.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(o.readAll(), QCryptographicHash::Sha1).toHex()
               : QByteArray();
}

TY44Matrix<float> matTurnedAndMoved(float x, float y, float z)
{
    TY44Matrix<float> mat;
    mat.Rotate(30.0f, TY3Vector<float>(1, 2, 3));
    mat.Translate(TY3Vector<float>(x, y, z));
    return mat;
}

} // namespace

TEST(MeshWriterBytes, SameAsOneThreadWrote)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    for (size_t t = 0; t < po->aTriangles.size(); t += 7)
        po->aTriangles[t].nKey = Kv::CMeshIOData::nDeletedTag;
    const Kv::CMeshView oView = po->oView();
    std::vector<Kv::CMeshView> aoViews;
    for (int i = 0; i < 8; ++i)
        aoViews.push_back(i % 2 ? oView : oView.oPlaced(matTurnedAndMoved(float(i), 2.0f, -1.0f)));

    QTemporaryDir oDir;
    const struct
    {
        const char* szFile;
        std::function<bool(const QString&)> fnWrite;
        const char* szSha1;
    } aCases[] = {
        {"one.stl", [&](const QString& str) { return Kv::bWriteMeshViewToBinarySTL(oView, str, nullptr); },
         "84cd9b33604f8225644163a5b5dfc538ec88dd89"},
        {"eight.stl",
         [&](const QString& str) { return Kv::bWriteMeshViewsToBinarySTL(aoViews, str, nullptr); },
         "bfd335610de02b95e2e5197231d6b49cf0d4f473"},
        {"fixed.obj",
         [&](const QString& str) { return Kv::bWriteMeshViewToOBJ(oView, str, Kv::EOBJNumbers::Fixed6); },
         "43ab219872f22cdacdf3e01fc838a638ca40a6aa"},
        {"placed.obj",
         [&](const QString& str)
         {
             return Kv::bWriteMeshViewToOBJ(oView.oPlaced(matTurnedAndMoved(0.5f, 0, 0)), str,
                                            Kv::EOBJNumbers::Significant9);
         },
         "024ec3e77667867fc38ca0f3c3afd475436cdc26"},
    };
    for (const auto& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szFile);
        const QString strPath = oDir.filePath(oCase.szFile);
        ASSERT_TRUE(oCase.fnWrite(strPath));
        EXPECT_EQ(abFileSha1(strPath), QByteArray(oCase.szSha1)) << "on the whole pool";
        bool bWritten = false;
        YThreadPool::poGlobal()->AddWork([&] { bWritten = oCase.fnWrite(strPath); });
        YThreadPool::poGlobal()->WaitForWork(false);
        ASSERT_TRUE(bWritten);
        EXPECT_EQ(abFileSha1(strPath), QByteArray(oCase.szSha1)) << "inside one pool task";
    }
}
