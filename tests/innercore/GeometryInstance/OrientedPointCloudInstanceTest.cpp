/*
 * Exercises oriented point clouds on two levels: the instance, which places a shared cloud and
 * derives box, footprint and content hash from it, and the cloud itself, which transforms its
 * points and keeps a stored box. A helper builds clouds whose normals all point along z, and the
 * tests then alter single normals, matrices or flags to see what follows.
 */
#include "GeometryInstance/OrientedPointCloudInstance.h"

#include "LatticeInstance/OrientedPointCloud.h"
#include "Math/ConvexPolygon.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{

using V = TY3Vector<float>;

std::shared_ptr<COrientedPointCloud> poCloud(const std::vector<V>& avecPositions, uint32_t nSurface = 0)
{
    auto po = std::make_shared<COrientedPointCloud>();
    for (const V& vec : avecPositions)
        po->m_aPoints.push_back({vec, V(0, 0, 1), nSurface});
    return po;
}

} // namespace

TEST(OrientedPointCloudInstance, BoxAndFootprintOfPoints)
{
    COrientedPointCloudInstance o(poCloud({V(1, 2, 3)}));
    o.SetPosition(V(10, 0, 0), 0);
    // The box includes the instance's position, and a single point gives a box of zero size: x is
    // 1 + 10 = 11 at both ends.
    const auto oBox = o.oUnbiasedBBox();
    EXPECT_EQ(oBox.vecMin, V(11, 2, 3));
    EXPECT_EQ(oBox.vecMax, V(11, 2, 3));
    // The hull of a single point has no polygon.
    EXPECT_FALSE(o.poFootprint());

    // Four corners and the centre of a unit square. The centre lies inside the hull, so the
    // footprint has four points, and scaling by 2 moves the far corner to (2, 2, 0).
    COrientedPointCloudInstance s(
        poCloud({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0.5f, 0.5f, 0)}));
    s.SetScale(V(2, 2, 2), 0);
    ASSERT_TRUE(s.poFootprint());
    EXPECT_EQ(s.poFootprint()->m_avecPoints.size(), 4u);
    EXPECT_EQ(s.oUnbiasedBBox().vecMax, V(2, 2, 0));
    EXPECT_FALSE(s.bSaveToProjectFile(nullptr));
    EXPECT_EQ(s.eOperandType(), IOperand::OPERAND_TYPE_POINTCLOUD);
    EXPECT_EQ(s.eType(), CGeometryInstance::TYPE_POINTCLOUD);
}

TEST(OrientedPointCloudInstance, ContentHashAndCopyOnWrite)
{
    // The clouds differ only in their surface number, which the content hash leaves out; a changed
    // normal does alter it.
    const COrientedPointCloudInstance a(poCloud({V(1, 2, 3), V(4, 5, 6)}, 1));
    const COrientedPointCloudInstance b(poCloud({V(1, 2, 3), V(4, 5, 6)}, 2));
    EXPECT_EQ(a.strContentHash(), b.strContentHash());
    auto poNormal = poCloud({V(1, 2, 3), V(4, 5, 6)});
    poNormal->m_aPoints[1].vecNormal = V(1, 0, 0);
    EXPECT_NE(COrientedPointCloudInstance(poNormal).strContentHash(), a.strContentHash());

    auto poShared = poCloud({V(1, 2, 3)});
    COrientedPointCloudInstance c(poShared), d(poShared);
    EXPECT_TRUE(c.bSharesContent(&d));
    // The cloud is shared, so c gets its own copy while d keeps the original object.
    c.MakeContentWritable();
    EXPECT_FALSE(c.bSharesContent(&d));
    EXPECT_EQ(d.poPointCloud(), poShared);
    EXPECT_EQ(c.poPointCloud()->m_aPoints.size(), 1u);
    // The temporary is a copy of c and shares its cloud, so linking d to it makes d share with c
    // again.
    d.LinkContent(std::make_shared<COrientedPointCloudInstance>(c));
    EXPECT_TRUE(d.bSharesContent(&c));
}

TEST(OrientedPointCloud, TransformsAndBoxes)
{
    auto po = poCloud({V(1, 0, 0), V(0, 2, -1)});
    po->m_aPoints[1].vecNormal = V(0, 0, 0);
    po->m_aPoints[0].vecNormal = V(1, 1, 0);
    TY44Matrix<float> mat;
    mat.m[0] = 2;
    mat.m[5] = 3;
    mat.m[10] = 4;
    // The entries are written directly, so the kind has to be set to match them.
    mat.iKind = TY44Matrix<float>::nKindScale;
    const auto poMoved = po->poTransformed(mat, true);
    ASSERT_EQ(poMoved->m_aPoints.size(), 2u);
    EXPECT_FALSE(poMoved->m_bBoxValid);
    // Sorted by z; a zero normal stays zero, others come out of unit length.
    EXPECT_EQ(poMoved->m_aPoints[0].vecPosition, V(0, 6, -4));
    EXPECT_EQ(poMoved->m_aPoints[0].vecNormal, V(0, 0, 0));
    EXPECT_NEAR(poMoved->m_aPoints[1].vecNormal.rLength(), 1, 1e-6);
    // Normals are scaled by the inverse factors: (1, 1, 0) becomes (1/2, 1/3, 0) before
    // normalising, a ratio of 1.5. Scaling them like positions would give 2/3.
    EXPECT_NEAR(poMoved->m_aPoints[1].vecNormal.x / poMoved->m_aPoints[1].vecNormal.y, 1.5f, 1e-5);

    EXPECT_EQ(po->oTransformedBBox(mat).vecMax, V(2, 6, 0));
    // The identity returns the stored box as it is, without recomputing it.
    po->m_oBox = TYAxisAlignedBox<float>(V(-9, -9, -9), V(9, 9, 9));
    po->m_bBoxValid = true;
    EXPECT_EQ(po->oTransformedBBox(TY44Matrix<float>()).vecMin, V(-9, -9, -9));
    po->UpdateBBox();
    EXPECT_EQ(po->oBBox().vecMin, V(0, 0, -1));

    // A copy starts out writable even if its source is read-only, but it keeps the valid box.
    po->m_bReadOnly = true;
    const COrientedPointCloud oCopy(*po);
    EXPECT_FALSE(oCopy.m_bReadOnly);
    EXPECT_TRUE(oCopy.m_bBoxValid);
    EXPECT_FALSE(COrientedPointCloud().oBBox().bIsValid());
}
