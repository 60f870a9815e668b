/*
 * Checks an instance whose content is a voxel field that is already placed in space. Its own
 * position does not move the boxes or count in its hash; only the post transform does, and
 * shifting the data itself goes through a separate call. The field is shared between instances
 * until one of them asks to write, and then only a field with other owners is copied. The tests
 * use one filled block of known size, so that boxes and single voxels can be checked exactly.
 */
#include "GeometryInstance/DensityInstance.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "SparseField/8BitColorField.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

using V = TY3Vector<float>;

// A full block of 100 x 50 x 10 voxels with a corner at voxel 0; at 10 voxels per unit it measures
// 10 x 5 x 1 units.
std::shared_ptr<CDensityField> poField(float fVoxelsPerUnit)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}),
                                              CVoxelSize(fVoxelsPerUnit));
    po->Clear(0);
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                po->bSetValue({x, y, z}, 65535);
    po->Simplify(nullptr, false);
    return po;
}

} // namespace

TEST(DensityInstance, SharesItsFieldUntilWritten)
{
    auto poShared = poField(10);
    CDensityInstance a(poShared, nullptr), b(poShared, nullptr);
    EXPECT_TRUE(a.bSharesContent(&b) && b.bSharesContent(&a));
    EXPECT_EQ(a.strContentHash(), b.strContentHash());
    // The field has other owners, so a gets a copy. Its voxels are equal, so the content hashes
    // still agree although the objects differ.
    a.MakeContentWritable();
    EXPECT_FALSE(a.bSharesContent(&b));
    EXPECT_EQ(b.poField(), poShared);
    EXPECT_EQ(a.strContentHash(), b.strContentHash());
    // Gives up the test's own reference and leaves b as the only owner; writing may then use the
    // field in place, which the unchanged address shows.
    poShared.reset();
    const CDensityField* poOnly = b.poField().get();
    b.MakeContentWritable();
    EXPECT_EQ(b.poField().get(), poOnly);

    // Links only to density instances.
    CAssemblyInstance oAssembly(std::make_shared<CAssembly>());
    // A link to another kind of instance is ignored, and a keeps the field it had.
    a.LinkContent(std::make_shared<CAssemblyInstance>(oAssembly));
    EXPECT_FALSE(a.bSharesContent(&b));
    EXPECT_FALSE(a.bSharesContent(&oAssembly));
    // The copy of b made here shares b's field, so linking to it makes a share with b as well.
    a.LinkContent(std::make_shared<CDensityInstance>(b));
    EXPECT_TRUE(a.bSharesContent(&b));

    // Copies never carry the colour field.
    b.m_poColorField =
        std::make_shared<C8BitColorField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    const auto poCopy = std::static_pointer_cast<CDensityInstance>(b.poDuplicate());
    EXPECT_FALSE(poCopy->m_poColorField);
    EXPECT_TRUE(poCopy->bSharesContent(&b));
}

TEST(DensityInstance, PlacementCountsOnlyThroughThePostTransform)
{
    CAssemblyInstance oSource(std::make_shared<CAssembly>());
    oSource.SetPostOffset(V(1, 2, 0), 0);
    oSource.SetPostZRotation(90, 0);
    oSource.SetPosition(V(5, 5, 5), 0);
    // The new instance takes over the source's post offset and post rotation, but neither its
    // position nor its scale.
    CDensityInstance o(poField(10), &oSource);
    EXPECT_EQ(o.vecPostOffset(), V(1, 2, 0));
    EXPECT_EQ(o.fPostZRotation(), 90);
    EXPECT_EQ(o.oDisplayTransform().vecPostOffset, V(1, 2, 0));
    EXPECT_EQ(o.vecPosition(), V(0, 0, 0));
    EXPECT_EQ(o.vecScale(), V(1, 1, 1));

    const QString strHash = o.strHash();
    EXPECT_EQ(strHash.size(), 40);
    // Changing the position leaves the hash alone, while the post offset below must change it.
    o.SetPosition(V(3, 0, 0), 0);
    EXPECT_EQ(o.strHash(), strHash);
    o.SetPostOffset(V(0, 0, 1), 0);
    EXPECT_NE(o.strHash(), strHash);
    EXPECT_TRUE(o.strVoxelizationHash().isEmpty());

    // Boxes come from the field in units; the data box in voxels.
    const auto oData = o.oDataBBox();
    EXPECT_EQ(oData.vecMin, V(0, 0, 0));
    EXPECT_EQ(oData.vecMax, V(100, 50, 10)); // the field box excludes its maximum
    EXPECT_EQ(o.oUnbiasedBBox(), o.poField()->oUnitBoundingBox());
    EXPECT_FALSE(o.poFootprint());
    // Answers true even for a null writer, so this kind does not depend on one here.
    EXPECT_TRUE(o.bSaveToProjectFile(nullptr));
}

// The shift is rounded to whole voxels, halves away from zero: 0.26 units are 2.6 voxels and give
// 3, 0.24 gives 2, 0.04 gives 0, and -0.25 is -2.5 and gives -3.
TEST(DensityInstance, TranslateDataByWholeVoxels)
{
    struct SCase
    {
        float fUnits;
        int nVoxels;
    };
    for (const SCase& c : {SCase{0.26f, 3}, SCase{0.24f, 2}, SCase{0.04f, 0}, SCase{-0.25f, -3}})
    {
        auto poOld = poField(10);
        CDensityInstance o(poOld, nullptr);
        const QString strBefore = o.strContentHash();
        ASSERT_TRUE(o.bTranslateData(V(c.fUnits, 0, 0)));
        // A new field even when the shift rounds to zero; the old one is still held by the test.
        EXPECT_NE(o.poField(), poOld);
        EXPECT_EQ(o.poField()->oBoundingBox().vecMin.x, c.nVoxels) << c.fUnits;
        // The block's first and last filled columns and the empty one just behind it prove that
        // the data moved with the box. For -3 the block starts below the source field's domain,
        // which began at 0.
        EXPECT_EQ(o.poField()->tGetValue({c.nVoxels, 49, 9}), 65535) << c.fUnits;
        EXPECT_EQ(o.poField()->tGetValue({c.nVoxels + 99, 0, 0}), 65535) << c.fUnits;
        EXPECT_EQ(o.poField()->tGetValue({c.nVoxels + 100, 0, 0}), 0) << c.fUnits;
        EXPECT_EQ(o.vecPosition(), V(0, 0, 0));
        // The hash may stay the same only if no voxel moved.
        EXPECT_EQ(o.strContentHash() == strBefore, c.nVoxels == 0) << c.fUnits;
    }
}
