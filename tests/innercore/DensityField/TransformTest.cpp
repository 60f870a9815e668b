#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "VoxelDrawing/VoxelFactories.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace Kv;

namespace
{
// Random values in a few grains across a brick border, a constant grain, a constant brick.
std::shared_ptr<CDensityField> poSample()
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 256, 512}), CVoxelSize(1.0f));
    po->Clear(0);
    std::mt19937 oRandom(9);
    for (int i = 0; i < 40000; ++i)
        EXPECT_TRUE(po->bSetValue(
            TY3IntVector<int>(230 + int(oRandom() % 50), 3 + int(oRandom() % 30), 250 + int(oRandom() % 20)),
            (unsigned short)oRandom()));
    EXPECT_TRUE(po->AxisAlignedBox(TYIntegerBox<int>({300, 100, 20}, {340, 120, 36}), BOOLEAN_UNION, false));
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, po->nBricks() - 1), 65535);
    po->Simplify(nullptr, false);
    return po;
}

// Every voxel of the source's window reads the same at its image.
void ExpectMapped(const CDensityField& oSource, const CDensityField& oImage,
                  const std::function<TY3IntVector<int>(const TY3IntVector<int>&)>& fnMap,
                  const TYIntegerBox<int>* poBox = nullptr)
{
    const TYIntegerBox<int> w = poBox ? *poBox : oSource.oDataWindow();
    int nBad = 0;
    for (int z = w.vecMin.z; z < w.vecMax.z; z += (z % 16 == 5) ? 3 : 1)
        for (int y = w.vecMin.y; y < w.vecMax.y; y += (y % 16 == 5) ? 3 : 1)
            for (int x = w.vecMin.x; x < w.vecMax.x; ++x)
            {
                const TY3IntVector<int> p(x, y, z), q = fnMap(p);
                if (oSource.tGetValueUnsafe(p) != oImage.tGetValueUnsafe(q) && ++nBad < 4)
                    ADD_FAILURE() << x << "," << y << "," << z;
            }
    EXPECT_EQ(0, nBad);
}
// The drawn content of the sample and its surroundings, and points of its constant brick.
const TYIntegerBox<int> s_aoContent[2] = {TYIntegerBox<int>({226, 0, 246}, {284, 36, 274}),
                                          TYIntegerBox<int>({296, 96, 16}, {344, 124, 40})};

void ExpectSampleMapped(const CDensityField& oSource, const CDensityField& oImage,
                        const std::function<TY3IntVector<int>(const TY3IntVector<int>&)>& fnMap)
{
    for (const TYIntegerBox<int>& o : s_aoContent)
        ExpectMapped(oSource, oImage, fnMap, &o);
    for (const TY3IntVector<int>& p : {TY3IntVector<int>(256, 0, 256), TY3IntVector<int>(511, 255, 511),
                                       TY3IntVector<int>(300, 128, 400), TY3IntVector<int>(255, 0, 256)})
        EXPECT_EQ(oSource.tGetValueUnsafe(p), oImage.tGetValueUnsafe(fnMap(p)));
}

} // namespace

TEST(FieldTransforms, MirrorIsExactAndInvertible)
{
    auto poSource = poSample();
    CDensityField f(*poSource);
    f.Simplify(nullptr, false);
    f.Mirror(true, false, true);
    EXPECT_EQ(TYIntegerBox<int>({-512, 0, -512}, {0, 256, 0}), f.oDataWindow());
    const TYIntegerBox<int> b = poSource->oBoundingBox();
    EXPECT_EQ(
        TYIntegerBox<int>({-b.vecMax.x, b.vecMin.y, -b.vecMax.z}, {-b.vecMin.x, b.vecMax.y, -b.vecMin.z}),
        f.oBoundingBox());
    ExpectSampleMapped(*poSource, f,
                       [](const TY3IntVector<int>& p) { return TY3IntVector<int>(-1 - p.x, p.y, -1 - p.z); });
    f.Mirror(false, true, false);
    ExpectSampleMapped(*poSource, f,
                       [](const TY3IntVector<int>& p)
                       { return TY3IntVector<int>(-1 - p.x, -1 - p.y, -1 - p.z); });
    f.Mirror(true, true, true);
    EXPECT_EQ(poSource->oDataWindow(), f.oDataWindow());
    EXPECT_EQ(poSource->oBoundingBox(), f.oBoundingBox());
    EXPECT_EQ(poSource->oIsoBoundingBox(), f.oIsoBoundingBox());
    ExpectSampleMapped(*poSource, f, [](const TY3IntVector<int>& p) { return p; });
    f.Simplify(nullptr, false);
    EXPECT_EQ(poSource->oIsoBoundingBox(), f.oIsoBoundingBox());

    // Nothing at or above half density: the mirror leaves the field as it is.
    CDensityField oFaint(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    oFaint.Clear(0);
    ASSERT_TRUE(oFaint.bSetValue({3, 4, 5}, 0x7FFF));
    oFaint.Mirror(true, true, true);
    EXPECT_EQ(0x7FFF, oFaint.tGetValue({3, 4, 5}));
    EXPECT_EQ(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), oFaint.oDataWindow());
}

TEST(FieldTransforms, QuarterTurnsAreExactAndInvertible)
{
    auto poSource = poSample();
    struct SCase
    {
        TY3IntVector<int> vecTurns;
        std::function<TY3IntVector<int>(const TY3IntVector<int>&)> fnMap;
    };
    // One turn: X (y, z) -> (-z, y), Y (x, z) -> (z, -x), Z (x, y) -> (-y, x), -i being -1 - i.
    const SCase aCases[] = {
        {{1, 0, 0}, [](const TY3IntVector<int>& p) { return TY3IntVector<int>(p.x, -1 - p.z, p.y); }},
        {{0, 1, 0}, [](const TY3IntVector<int>& p) { return TY3IntVector<int>(p.z, p.y, -1 - p.x); }},
        {{0, 0, 1}, [](const TY3IntVector<int>& p) { return TY3IntVector<int>(-1 - p.y, p.x, p.z); }},
        {{0, 0, 2}, [](const TY3IntVector<int>& p) { return TY3IntVector<int>(-1 - p.x, -1 - p.y, p.z); }},
        {{1, 1, 0},
         [](const TY3IntVector<int>& p)
         {
             const TY3IntVector<int> q(p.x, -1 - p.z, p.y);
             return TY3IntVector<int>(q.z, q.y, -1 - q.x);
         }},
        {{5, 0, 3},
         [](const TY3IntVector<int>& p)
         {
             const TY3IntVector<int> q(p.x, -1 - p.z, p.y);
             return TY3IntVector<int>(q.y, -1 - q.x, q.z);
         }},
    };
    for (const SCase& o : aCases)
    {
        CDensityField f(*poSource);
        f.Simplify(nullptr, false);
        f.Rotate90Degrees(o.vecTurns);
        ExpectSampleMapped(*poSource, f, o.fnMap);
        const TYIntegerBox<int> oIso = f.oIsoBoundingBox();
        f.Simplify(nullptr, false);
        EXPECT_EQ(f.oIsoBoundingBox(), oIso);
    }
    // Four turns about each axis give the field back.
    CDensityField f(*poSource);
    f.Simplify(nullptr, false);
    for (int i = 0; i < 4; ++i)
        f.Rotate90Degrees({1, 1, 1});
    EXPECT_EQ(poSource->oDataWindow(), f.oDataWindow());
    ExpectSampleMapped(*poSource, f, [](const TY3IntVector<int>& p) { return p; });

    // Windows follow the table; (4, 0, 8) does nothing.
    CDensityField g(TYIntegerBox<int>({0, 0, 0}, {256, 512, 768}), CVoxelSize(1.0f));
    g.Clear(0);
    ASSERT_TRUE(g.bSetValue({0, 0, 0}, 65535));
    g.Rotate90Degrees({4, 0, 8});
    EXPECT_EQ(TYIntegerBox<int>({0, 0, 0}, {256, 512, 768}), g.oDataWindow());
    g.Rotate90Degrees({1, 0, 0});
    EXPECT_EQ(TYIntegerBox<int>({0, -768, 0}, {256, 0, 512}), g.oDataWindow());
    EXPECT_EQ(65535, g.tGetValue({0, -1, 0}));
    g.Rotate90Degrees({3, 0, 1});
    EXPECT_EQ(65535, g.tGetValue({-1, 0, 0}));
}

TEST(FieldTransforms, TransformedCopy)
{
    auto poSphere =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(2.0f));
    poSphere->Clear(0);
    ASSERT_TRUE(poSphere->Sphere(TY3Vector<float>(20, 25, 30), 8, true, false));
    poSphere->Simplify(nullptr, false);

    // The identity reproduces the values at voxel centres and trims the window.
    auto poSame = poSphere->poTransformedCopy({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    ASSERT_TRUE(poSame);
    ExpectMapped(*poSphere, *poSame, [](const TY3IntVector<int>& p) { return p; });

    // A quarter turn about Z and a move: the centre goes where the transform says.
    const TY3Vector<float> A1(0, 1, 0), A2(-1, 0, 0), A3(0, 0, 1), t(100, -50, 7);
    auto poMoved = poSphere->poTransformedCopy(A1, A2, A3, t);
    ASSERT_TRUE(poMoved);
    const TY3Vector<float> c(20, 25, 30);
    const TY3Vector<float> vecWant = t + A1 * c.x + A2 * c.y + A3 * c.z;
    auto poProps = poMoved->oCalculateProperties(nullptr);
    ASSERT_TRUE(poProps);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(vecWant[a], poProps->vecCenterOfMass()[a], 0.05) << a;
    EXPECT_NEAR(poSphere->lnAboveHalfDensityVoxels(), poMoved->lnAboveHalfDensityVoxels(),
                0.01 * poSphere->lnAboveHalfDensityVoxels());

    // Zero samples leave the border value in place.
    poSphere->SetBorderValue(77);
    auto poBorder = poSphere->poTransformedCopy({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    ASSERT_TRUE(poBorder);
    EXPECT_EQ(77, poBorder->tGetValue({2, 2, 2}));
}

TEST(FieldTransforms, HalfResolutionCopy)
{
    // Each voxel of the copy is the mean of its 2 x 2 x 2 source voxels taken in pairs (along
    // z, then y, then x), each pair rounded up: a lone 1 among zeros stays 1. Worked out by
    // hand; the source values are listed x fastest, then y, then z.
    struct SCase
    {
        unsigned short at[8];
        unsigned short tHalf;
    };
    const SCase aCases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535}, 65535},
        {{0, 0, 0, 0, 1, 0, 0, 0}, 1},
        {{0, 0, 0, 0, 0, 0, 0, 1}, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 5},
        {{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 3500},
        {{65535, 0, 65535, 0, 65535, 0, 65535, 0}, 32768},
    };
    CDensityField oSource(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    oSource.Clear(0);
    for (const SCase& o : aCases)
    {
        const int i = int(&o - aCases);
        for (int v = 0; v < 8; ++v)
            ASSERT_TRUE(
                oSource.bSetValue({40 + 2 * i + (v & 1), 20 + ((v >> 1) & 1), 60 + (v >> 2)}, o.at[v]));
    }
    auto po = oSource.poHalfResolutionCopy();
    ASSERT_TRUE(po);
    for (const SCase& o : aCases)
    {
        const int i = int(&o - aCases);
        EXPECT_EQ(o.tHalf, po->tGetValue({20 + i, 10, 30})) << i;
    }

    CDensityField oCentred(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}), CVoxelSize(1.0f));
    oCentred.Clear(65535);
    oCentred.SetBorderValue(0);
    auto poCentred = oCentred.poHalfResolutionCopy();
    ASSERT_TRUE(poCentred);
    EXPECT_EQ(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}), poCentred->oDataWindow());
    EXPECT_EQ(65535, poCentred->tGetValue({-128, 127, 0}));
    EXPECT_EQ(0, poCentred->tGetValue({-129, 0, 0}));
}

TEST(FieldTransforms, FixedGradients)
{
    // A sphere's ramp is twice as steep as the profile; the repair brings it to 18918 per step.
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    f.Clear(0);
    ASSERT_TRUE(f.Sphere(TY3Vector<float>(60.5f, 60.5f, 60.5f), 20, true, false));
    f.Simplify(nullptr, false);
    f.m_bGradientsValid = false;
    auto po = f.poFixedGradientsCopy();
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bGradientsValid());
    // Along +x through the centre: the voxel at half density keeps its value, the one
    // before it steps up by the ideal gradient. Voxels outside the bounding box stay.
    EXPECT_EQ(32767, f.tGetValue({80, 60, 60}));
    EXPECT_EQ(65535, f.tGetValue({79, 60, 60}));
    EXPECT_EQ(32767, po->tGetValue({80, 60, 60}));
    EXPECT_EQ(32767 + 18918, po->tGetValue({79, 60, 60}));
    EXPECT_EQ(0, po->tGetValue({81, 60, 60}));

    // A bounding box one voxel thick on an axis: nothing is rewritten.
    CDensityField oFlat(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    oFlat.Clear(0);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            ASSERT_TRUE(oFlat.bSetValue({x, y, 5}, (unsigned short)(x * 3000)));
    oFlat.Simplify(nullptr, false);
    auto poFlat = oFlat.poFixedGradientsCopy();
    ASSERT_TRUE(poFlat);
    ExpectMapped(oFlat, *poFlat, [](const TY3IntVector<int>& p) { return p; });
}
