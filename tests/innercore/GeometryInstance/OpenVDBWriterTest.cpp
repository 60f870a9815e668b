// Our OpenVDB files read back with Debian's OpenVDB.

// Qt's keyword macros (from the precompiled header or a neighbour in the batch) would
// rewrite OpenVDB's and oneTBB's functions of those names.
#pragma push_macro("foreach")
#pragma push_macro("emit")
#undef foreach
#undef emit
#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>
#pragma pop_macro("emit")
#pragma pop_macro("foreach")

#include "GeometryInstance/DensityInstance.h"
#include "innercore/DensityField/ShapeFields.h"

#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using Kv::CDensityInstance;

namespace
{

// Maps a stored density to the value the file should hold, falling linearly from sqrt(3) at 0 to
// -sqrt(3) at 65535. For 0x8000, q is about 1.0000153, which gives about -0.0000264, just below
// zero.
float fExpected(unsigned short d)
{
    // The order of double and float roundings matters, because the tests compare these results
    // with the file's values for exact equality.
    const float q = float(double(d) / 32767.5);
    return float(double(1.0f - q) * std::sqrt(3.0));
}

openvdb::FloatGrid::Ptr poRead(const QString& strPath)
{
    // OpenVDB must have its grid types registered before a file is read. Calling this again is
    // harmless, so each read does it.
    openvdb::initialize();
    openvdb::io::File oFile(strPath.toStdString());
    oFile.open();
    openvdb::GridPtrVecPtr poGrids = oFile.getGrids();
    oFile.close();
    EXPECT_EQ(1u, poGrids->size());
    // The cast gives null when the grid is not a float grid, so callers assert the pointer before
    // using it.
    return openvdb::gridPtrCast<openvdb::FloatGrid>(poGrids->front());
}

// A ramped ball with a few exact values, in a one-brick window away from the origin.
std::shared_ptr<Kv::CDensityField> poBall(const TYIntegerBox<int>& oWindow,
                                          const TY3IntVector<int>& vecCentre)
{
    auto po = ShapeFields::poField(oWindow);
    ShapeFields::AddSphere(*po, vecCentre.x, vecCentre.y, vecCentre.z, 20);
    // Painted after the sphere so that these voxels replace the ramp's values. With the centre at
    // x 300, x % 3 runs 0, 1, 2 and gives 65535, 0x8000 and 0: both ends of the range and a value
    // next to the middle. The index needs a non-negative x, since % keeps the sign.
    ShapeFields::Paint(*po, {vecCentre, vecCentre + TY3IntVector<int>(3, 1, 1)},
                       [](int x, int, int, unsigned short) -> unsigned short {
                           return std::array<unsigned short, 3>{65535, 0x8000, 0}[size_t(x % 3)];
                       });
    return po;
}

} // namespace

TEST(OpenVDBWriter, ValuesActiveVoxelsAndTransformOfAWindowAwayFromTheOrigin)
{
    QTemporaryDir oDir;
    const TYIntegerBox<int> oWindow{{256, -256, 512}, {512, 0, 768}};
    const TY3IntVector<int> vecCentre{300, -100, 600};
    auto poField = poBall(oWindow, vecCentre);
    // A copy to compare with: the writer simplifies the instance's own field.
    const Kv::CDensityField oReference(*poField);
    CDensityInstance oInstance(poField, nullptr);
    // A shift and a quarter turn about z make the object matrix differ from the identity, so the
    // transform check below cannot pass by ignoring it.
    oInstance.SetPosition({1.5f, -2.0f, 4.0f}, 0);
    oInstance.SetRotation({0, 0, 90}, 0);
    const QString strPath = oDir.filePath("ball.vdb");
    ASSERT_TRUE(oInstance.bWriteOpenVDBFile(strPath));

    QFile oRaw(strPath);
    ASSERT_TRUE(oRaw.open(QIODevice::ReadOnly));
    const QByteArray ab = oRaw.readAll();
    int64_t nGridPos = 0;
    // Copied bytewise because the offset need not be aligned for a 64-bit read. The expected 124
    // is also where the size sum of the next test starts counting.
    std::memcpy(&nGridPos, ab.constData() + 100, 8);
    EXPECT_EQ(124, nGridPos);
    // A UUID without braces has 36 characters, so it fills bytes 21 to 56.
    EXPECT_EQ(oInstance.oGuid().toString(QUuid::WithoutBraces).toLatin1(), ab.mid(21, 36));

    openvdb::FloatGrid::Ptr poGrid = poRead(strPath);
    ASSERT_TRUE(poGrid);
    EXPECT_EQ("density", poGrid->getName());
    EXPECT_EQ(openvdb::GRID_LEVEL_SET, poGrid->getGridClass());
    // The background differs from the sqrt(3) expected for density 0, so empty voxels inside the
    // tree must get their value from the nodes and not from the background.
    EXPECT_EQ(0.0f, poGrid->background());

    // Tree coordinate (0,0,0) is the centre of the window's first voxel, half a voxel above its
    // minimum corner: the field's voxel i covers [i s, (i + 1) s).
    const TY44Matrix<float> matW = oInstance.matObjectToWorld();
    const float s = poField->oVoxelSize().m_fVoxelSize;
    // The second coordinate differs on each axis, so swapped axes or a wrong scale would show up,
    // while the first one pins the offset alone.
    for (const TY3IntVector<int>& vecTree : {TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(7, 30, 250)})
    {
        const TY3Vector<float> vecWorld =
            matW * TY3Vector<float>((float(oWindow.vecMin.x + vecTree.x) + 0.5f) * s,
                                    (float(oWindow.vecMin.y + vecTree.y) + 0.5f) * s,
                                    (float(oWindow.vecMin.z + vecTree.z) + 0.5f) * s);
        const openvdb::Vec3d vec = poGrid->indexToWorld(openvdb::Coord(vecTree.x, vecTree.y, vecTree.z));
        EXPECT_NEAR(vecWorld.x, vec.x(), 1e-4);
        EXPECT_NEAR(vecWorld.y, vec.y(), 1e-4);
        EXPECT_NEAR(vecWorld.z, vec.z(), 1e-4);
    }

    // Every voxel of the ball's box, value and activity; nothing active elsewhere.
    const openvdb::FloatGrid::ConstAccessor oAccess = poGrid->getConstAccessor();
    uint64_t nActive = 0;
    // The box reaches 24 voxels to either side of the centre, four more than the sphere's radius,
    // so it also takes in empty voxels around the ball.
    for (int z = vecCentre.z - 24; z < vecCentre.z + 25; ++z)
        for (int y = vecCentre.y - 24; y < vecCentre.y + 25; ++y)
            for (int x = vecCentre.x - 24; x < vecCentre.x + 25; ++x)
            {
                const unsigned short d = oReference.tGetValue({x, y, z});
                // The reference is addressed in field coordinates and the tree relative to the
                // window's minimum corner: the centre (300, -100, 600) becomes (44, 156, 88).
                const openvdb::Coord oCoord(x - oWindow.vecMin.x, y - oWindow.vecMin.y, z - oWindow.vecMin.z);
                ASSERT_EQ(fExpected(d), oAccess.getValue(oCoord)) << x << "," << y << "," << z;
                // Both ends of the range are inactive. Of the three painted voxels only the one
                // with 0x8000 is active.
                const bool bActive = d != 0 && d != 65535;
                ASSERT_EQ(bActive, oAccess.isValueOn(oCoord)) << x << "," << y << "," << z;
                nActive += bActive;
            }
    // The loop sees only the ball's box. Equal totals prove that no voxel outside it is active.
    EXPECT_EQ(nActive, poGrid->activeVoxelCount());
    // Fixed numbers check the helper itself, which otherwise would only be compared with the
    // writer.
    EXPECT_EQ(-1.7320508f, fExpected(65535));
    EXPECT_NEAR(-0.0000264, fExpected(0x8000), 1e-7);
    EXPECT_EQ(std::sqrt(3.0f), oAccess.getValue(openvdb::Coord(200, 200, 200)));
}

TEST(OpenVDBWriter, AnEmptyBrickAndAWindowOfSeventeenBricks)
{
    QTemporaryDir oDir;
    CDensityInstance oEmpty(ShapeFields::poField({{0, 0, 0}, {256, 256, 256}}), nullptr);
    const QString strEmpty = oDir.filePath("empty.vdb");
    ASSERT_TRUE(oEmpty.bWriteOpenVDBFile(strEmpty));
    openvdb::FloatGrid::Ptr poGrid = poRead(strEmpty);
    ASSERT_TRUE(poGrid);
    EXPECT_EQ(0u, poGrid->tree().leafCount());
    EXPECT_EQ(0u, poGrid->activeVoxelCount());
    // The tree still has one root child although it has no leaves. That is why the far coordinate
    // below reads sqrt(3): x 4000 lies outside the brick but within the 4096 voxels this child
    // spans.
    EXPECT_EQ(1u, poGrid->tree().root().childCount());
    EXPECT_EQ(std::sqrt(3.0f), poGrid->getConstAccessor().getValue(openvdb::Coord(4000, 17, 3)));
    // Root record, one upper node with empty masks and 32768 values, nothing after it.
    QFile oRaw(strEmpty);
    ASSERT_TRUE(oRaw.open(QIODevice::ReadOnly));
    // The terms add up to 419 bytes. Anything that changes the length of what is written ahead of
    // the root record has to change this sum as well.
    const qint64 nHeader = 124 + 4 + 4 + (4 + 5 + 4 + 6 + 4 + 9) + (4 + 16 + 4 + 6 + 4 + 4) +
                           (4 + 22 + 4 + 4 + 4 + 1) + (4 + 4 + 4 + 6 + 4 + 7) + (4 + 9) + 128 + 4 + 4;
    // An upper node has 32 * 32 * 32 = 32768 slots, so each of its two masks takes 32768 / 8 =
    // 4096 bytes and its values take four bytes per slot, uncompressed.
    EXPECT_EQ(nHeader + 4 + 4 + 12 + 4096 + 4096 + 1 + 32768 * 4, oRaw.size());

    // 17 bricks along x, content in the first and the last: two root children, at x 0 and
    // 4096, the second holding content only in its first 256 voxels along x.
    auto poWide = ShapeFields::poField({{0, 0, 0}, {17 * 256, 256, 256}});
    ShapeFields::AddSphere(*poWide, 100, 100, 100, 10);
    // The seventeenth brick starts at 16 * 256 = 4096, so this sphere lies entirely under the
    // second root child.
    ShapeFields::AddSphere(*poWide, 4200, 100, 100, 10);
    CDensityInstance oWide(poWide, nullptr);
    const QString strWide = oDir.filePath("wide.vdb");
    ASSERT_TRUE(oWide.bWriteOpenVDBFile(strWide));
    poGrid = poRead(strWide);
    ASSERT_TRUE(poGrid);
    std::vector<int> aiOrigins;
    for (auto it = poGrid->tree().root().cbeginChildOn(); it; ++it)
        aiOrigins.push_back(it->origin().x());
    EXPECT_EQ((std::vector<int>{0, 4096}), aiOrigins);
    const openvdb::FloatGrid::ConstAccessor oAccess = poGrid->getConstAccessor();
    EXPECT_EQ(fExpected(poWide->tGetValue({4200, 100, 100})),
              oAccess.getValue(openvdb::Coord(4200, 100, 100)));
    // A probe off the centre, about 7.6 voxels away and still within the radius of 10. The window
    // starts at the origin, so field and tree coordinates agree here.
    EXPECT_EQ(fExpected(poWide->tGetValue({4207, 103, 100})),
              oAccess.getValue(openvdb::Coord(4207, 103, 100)));
    // This voxel is in an empty brick under the first root child, between the two spheres.
    EXPECT_EQ(std::sqrt(3.0f), oAccess.getValue(openvdb::Coord(4000, 100, 100)));
    EXPECT_GT(poGrid->activeVoxelCount(), 0u);
}

TEST(OpenVDBWriter, FailuresAreReportedAndCreateNothing)
{
    QTemporaryDir oDir;
    CDensityInstance oNone(nullptr, nullptr);
    EXPECT_FALSE(oNone.bWriteOpenVDBFile(oDir.filePath("none.vdb")));
    EXPECT_EQ("The density field is invalid", strYLastError(true));
    EXPECT_FALSE(QFile::exists(oDir.filePath("none.vdb")));

    CDensityInstance oEmpty(ShapeFields::poField({{0, 0, 0}, {256, 256, 256}}), nullptr);
    // The subdirectory is not created, so the file cannot be opened. The field itself is valid,
    // which keeps this failure apart from the one above.
    const QString strNowhere = oDir.filePath("missing/empty.vdb");
    EXPECT_FALSE(oEmpty.bWriteOpenVDBFile(strNowhere));
    EXPECT_EQ("Error creating output file: " + strNowhere, strYLastError(true));
}
