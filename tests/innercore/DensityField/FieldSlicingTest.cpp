/*
 * Checks the density field's layer operations against its voxel reads: cutting z layers, writing
 * them back, blending, turning and combining them, extruding a slice into a field, and copying to
 * and from a dense buffer. Several tests start from one fixture, built anew on each call, so that
 * the writes of one test do not reach another. Expected values come from tGetValue or are worked
 * out in the test. Two tests install a page gate that refuses memory: they clear the thread's
 * error first, so that the message read afterwards is their own, and put the former gate back
 * before checking results.
 */
#include "DensityField/ZSlice.h"
#include "Runtime/Error.h"
#include "SparseGrid/GrainAllocator.h"
#include "support/GridSeams.h"

#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Kv::CDensityField;
using Slice = Kv::CDensityField::CZSlice;
using namespace ShapeFields;

namespace
{

// Written voxel by voxel, independently of the layer code: a sphere across four bricks,
// a full brick and a non-zero border.
std::shared_ptr<CDensityField> poVoxelField()
{
    auto po = poField({{0, 0, 0}, {512, 512, 256}}, 1000);
    const int cx = 256, cy = 250, cz = 100, r = 12;
    // The ramp 0.5 + (12 - d) / 4 is full up to d = 10 and reaches 0 at d = 14, so a margin of 3
    // around the radius takes in every non-zero voxel. At d = 13 the value is still a quarter, so
    // the sphere starts at x = 256 - 13 = 243 and y = 250 - 13 = 237.
    for (int z = cz - r - 3; z <= cz + r + 3; ++z)
        for (int y = cy - r - 3; y <= cy + r + 3; ++y)
            for (int x = cx - r - 3; x <= cx + r + 3; ++x)
            {
                const double d = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy) +
                                           double(z - cz) * (z - cz));
                po->bSetValue({x, y, z}, static_cast<unsigned short>(
                                             std::lround(std::clamp(0.5 + (r - d) / 4, 0.0, 1.0) * 65535)));
            }
    // Must come after the sphere: it replaces the whole brick, including the quarter of the sphere
    // that reaches into it.
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 3), 40000); // x >= 256, y >= 256
    return po;
}

// Page gate that refuses every request, which leaves an allocator with the pages it already has.
bool bFailPages()
{
    return false;
}

} // namespace

TEST(FieldSlicing, CuttingLayersAndWritingThemBackGivesTheSameField)
{
    auto poA = poVoxelField();
    auto poB = std::make_shared<CDensityField>(poA->oDataWindow(), oVoxelSize());
    // Layers carry the window's voxels only, so the border is set by hand; the sampled box below
    // also extends past the window on every side.
    poB->SetBorderValue(1000);
    std::shared_ptr<Slice> poSlice;
    for (int z = 0; z < 256; ++z)
    {
        // The slice from the previous round goes back in, starting from null. The rectangle checks
        // below rely on the last argument being true.
        poSlice = poA->oGetSlice(z, poSlice, true);
        ASSERT_TRUE(poB->bSetSlice(z, *poSlice));
        if (z == 100)
        {
            // The full brick's whole square joins the non-zero rectangle.
            ASSERT_TRUE(poSlice->m_bNonZeroRectValid);
            // The sphere gives the low corner (243, 237), the full brick the high one.
            EXPECT_EQ(TYIntegerRect<int>({243, 237}, {512, 512}), poSlice->m_rcNonZero);
        }
        if (z == 0)
        {
            // The sphere begins at z = 87, so in this layer the full brick alone is non-zero.
            EXPECT_EQ(TYIntegerRect<int>({256, 256}, {512, 512}), poSlice->m_rcNonZero);
        }
    }
    ForSamples(
        {{240, 234, 84}, {272, 266, 116}}, {{-20, -20, -20}, {530, 530, 270}},
        [&](int x, int y, int z) {
            ASSERT_EQ(poA->tGetValue({x, y, z}), poB->tGetValue({x, y, z})) << x << "," << y << "," << z;
        });
    // Uniform layers needed no memory: the full brick stays constant.
    EXPECT_FALSE(poB->oBrick(3).bHasGrains());
}

TEST(FieldSlicing, RectangleReadsFillOnlyTheSquaresTheyMeet)
{
    // The sphere's field, and one whose window starts off the origin with a value per voxel.
    auto poShifted = poField({{-37, 5, 0}, {300, 290, 4}}, 0);
    // Only layer 2 gets values. Keeping the low 16 bits also works for negative x: at (-37, 5) the
    // sum is 230642, stored as 34034.
    for (int y = 5; y < 290; ++y)
        for (int x = -37; x < 300; ++x)
            poShifted->bSetValue({x, y, 2}, static_cast<unsigned short>((x * 7919 + y * 104729) & 0xFFFF));
    struct SCase
    {
        std::shared_ptr<CDensityField> poField;
        int z;
        TYIntegerRect<int> rc; // field coordinates
    };
    const SCase aCases[] = {
        {poVoxelField(), 100, {{0, 240}, {512, 256}}},   // one row of squares through the sphere
        {poVoxelField(), 100, {{250, 260}, {251, 261}}}, // one voxel
        {poVoxelField(), 100, {{300, 300}, {400, 320}}}, // inside the constant brick
        {poVoxelField(), 100, {{0, 0}, {512, 512}}},     // everything
        {poShifted, 2, {{-37, 21}, {300, 37}}},          // the window's second row of squares
        {poShifted, 2, {{-30, 260}, {-20, 290}}},        // the last rows, partly
        {poShifted, 2, {{400, 0}, {500, 100}}},          // outside the window
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(testing::Message() << o.rc.vecMin.x << "," << o.rc.vecMin.y << " " << o.z);
        const TYIntegerBox<int> w = o.poField->oDataWindow();
        const std::shared_ptr<Slice> poFull = o.poField->oGetSlice(o.z, nullptr, false);
        auto poPart = std::make_shared<Slice>(poFull->m_rc, oVoxelSize());
        // A marker value: wherever it survives, the partial read left the square alone.
        poPart->Fill(7);
        poPart = o.poField->oGetSlice(o.z, poPart, false, 65536, &o.rc);
        for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
            for (int x = w.vecMin.x; x < w.vecMax.x; ++x)
            {
                // The square of (x, y), counted from the window's corner.
                const int x0 = w.vecMin.x + (x - w.vecMin.x) / 16 * 16,
                          y0 = w.vecMin.y + (y - w.vecMin.y) / 16 * 16;
                // Both ranges are half-open, so squares that only touch the rectangle do not
                // count. For rows 21 to 37 in the window that starts at y = 5, the square at y0 =
                // 5 ends at 21 and the one at y0 = 37 starts too late, which leaves just the row
                // at y0 = 21.
                const bool bMeets = x0 < o.rc.vecMax.x && x0 + 16 > o.rc.vecMin.x && y0 < o.rc.vecMax.y &&
                                    y0 + 16 > o.rc.vecMin.y;
                const TY2IntVector<int> v{x, y};
                ASSERT_EQ(poPart->tGetValue(v), bMeets ? poFull->tGetValue(v) : 7) << x << "," << y;
            }
    }
}

TEST(FieldSlicing, BorderLayersBlendingAndTheFallback)
{
    auto po = poVoxelField();
    auto poBelow = po->oGetSlice(-1, nullptr, false);
    ASSERT_TRUE(poBelow);
    // Below the window a layer holds the border value, yet its rectangle is still that of the
    // window.
    EXPECT_EQ(1000, poBelow->m_tBackground);
    EXPECT_EQ(1000, poBelow->tGetValue({300, 10}));
    EXPECT_EQ(TYIntegerRect<int>({0, 0}, {512, 512}), poBelow->m_rc);

    // Weight 0 is the layer itself; plane 15 refuses to blend; the fallback blends.
    auto poPlain = po->oGetSlice(100, nullptr, false);
    auto poZero = po->oGetSlice(100, nullptr, false, 0);
    ASSERT_TRUE(poZero);
    for (int x = 240; x < 272; ++x)
        ASSERT_EQ(poPlain->tGetValue({x, 250}), poZero->tGetValue({x, 250}));
    EXPECT_FALSE(po->oGetSlice(95, nullptr, false, 20000)); // 95 mod 16 = 15
    // 95.5 lies between layers 95 and 96, the pair refused above because a new grain starts at 96,
    // so it needs the fallback. 100.25 stays within one grain.
    for (float fZ : {95.5f, 100.25f})
    {
        auto poBlend = po->poGetSliceAtHeight(fZ, nullptr, true);
        ASSERT_TRUE(poBlend) << fZ;
        const int b = int(std::floor(fZ));
        const uint32_t w = uint32_t(std::lround((fZ - float(b)) * 65536));
        for (int x = 240; x < 272; ++x)
        {
            const uint32_t a = po->tGetValue({x, 250, b}), c = po->tGetValue({x, 250, b + 1});
            // The weights add up to 65536, so the sum is at most 65536 * 65535 and fits in 32
            // bits. At 100.25 w is 16384, three parts of layer 100 to one of layer 101.
            ASSERT_EQ(((65536 - w) * a + w * c) >> 16, poBlend->tGetValue({x, 250})) << fZ << " " << x;
        }
        EXPECT_TRUE(poBlend->m_bNonZeroRectValid);
        EXPECT_EQ(512, poBlend->m_rcNonZero.vecMax.x);
    }
}

TEST(FieldSlicing, TurnedAndShiftedLayers)
{
    auto po = poField({{0, 0, 0}, {256, 512, 256}}, 7);
    // The largest value is 255 * 3 + 511 * 101 = 52376, so nothing wraps, and the unequal factors
    // make swapped axes show up.
    Paint(*po, {{0, 0, 30}, {256, 512, 31}},
          [](int x, int y, int, unsigned short) { return static_cast<unsigned short>(x * 3 + y * 101); });
    auto poTurned = po->poGetRotatedSlice(30, 0, 0, 1, nullptr);
    EXPECT_EQ(TYIntegerRect<int>({-512, 0}, {256, 256}), poTurned->m_rc);
    // One quarter turn takes (10, 20) to (-20, 10). The row starts at x = -512, so that voxel is
    // at index -20 + 512 = 492.
    EXPECT_EQ(po->tGetValue({10, 20, 30}), poTurned->ptRow(10)[492]);
    for (int q = 0; q < 4; ++q)
    {
        const int dx = 37 * q - 20, dy = 300 - 90 * q;
        // Passing q + 4 while expecting q turns checks that turns are counted modulo 4.
        auto poSlice = po->poGetRotatedSlice(30, dx, dy, q + 4, nullptr);
        for (int y = poSlice->m_rc.vecMin.y; y < poSlice->m_rc.vecMax.y; y += 3)
            for (int x = poSlice->m_rc.vecMin.x; x < poSlice->m_rc.vecMax.x; x += 5)
            {
                // Goes back from slice to field: the shift is undone first, then each step takes
                // back one quarter turn, (x, y) to (y, -x). The order matters because the slice
                // was turned before it was shifted.
                int sx = x - dx, sy = y - dy;
                for (int k = 0; k < q; ++k)
                {
                    const int t = sx;
                    sx = sy;
                    sy = -t;
                }
                // Where the source position falls outside the window, tGetValue gives the border
                // value 7, and the slice must hold the same there.
                ASSERT_EQ(po->tGetValue({sx, sy, 30}), poSlice->tGetValue({x, y}))
                    << q << " " << x << "," << y;
            }
        EXPECT_EQ(7, po->poGetRotatedSlice(-5, dx, dy, q, poSlice)->tGetValue({0, 0}));
    }
}

TEST(FieldSlicing, UniformWritesAndNeutralBooleansAllocateNothing)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 256, 512}), oVoxelSize());
    Slice oSlice(TYIntegerRect<int>({0, 0}, {512, 256}), oVoxelSize());
    oSlice.Fill(30000);
    ASSERT_TRUE(po->bSetSlice(3, oSlice));
    for (uint32_t i = 0; i < po->nBricks(); ++i)
        EXPECT_FALSE(po->oBrick(i).bHasGrains());
    // Only layer 3 was written, yet z = 200 reads 30000: a uniform layer on a fresh brick sets the
    // constant of the whole brick. Code that writes a single layer must not expect the others to
    // stay 0.
    EXPECT_EQ(30000, po->tGetValue({500, 200, 200}));
    EXPECT_EQ(0, po->tGetValue({500, 200, 300})); // the upper bricks are still fresh
    // The window ends at z = 512, so the first layer past it is refused.
    EXPECT_FALSE(po->bSetSlice(512, oSlice));

    oSlice.Fill(0);
    // A union with 0 changes no voxel, so it must not make the constant bricks allocate grains.
    ASSERT_TRUE(po->bBooleanSlice(3, oSlice, Kv::BOOLEAN_UNION, false));
    for (uint32_t i = 0; i < po->nBricks(); ++i)
        EXPECT_FALSE(po->oBrick(i).bHasGrains());
    // A layer boolean with content changes only what the code says, tile by tile.
    oSlice.ptRow(100)[300] = 50000;
    oSlice.ptRow(100)[301] = 10000;
    ASSERT_TRUE(po->bBooleanSlice(3, oSlice, Kv::BOOLEAN_UNION, false));
    EXPECT_EQ(50000, po->tGetValue({300, 100, 3}));
    // The union keeps the larger value, so 10000 in the slice loses to 30000 in the field.
    EXPECT_EQ(30000, po->tGetValue({301, 100, 3}));
    EXPECT_EQ(30000, po->tGetValue({300, 100, 4}));
    ASSERT_TRUE(po->bBooleanSlice(3, oSlice, Kv::EBooleanOp(7), true));
    EXPECT_EQ(50000, po->tGetValue({300, 100, 3}));
}

TEST(FieldSlicing, ExtrudedSlices)
{
    Slice oSlice(TYIntegerRect<int>({0, 0}, {40, 30}), oVoxelSize());
    oSlice.Fill(0);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x)
            oSlice.ptRow(y)[x] = 65535;
    // The voxels were written through row pointers, so statistics held from before are dropped
    // before the slice is used.
    oSlice.InvalidateStatistics();
    const float s = oVoxelSize().m_fVoxelSize;
    auto po =
        CDensityField::oFromSlice(oSlice, 5 * s, oVoxelSize(), {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, nullptr);
    ASSERT_TRUE(po);
    // Weights of the nine layers from z = -2 to 6, symmetric about z = 2. Since 7643 / 2^13 equals
    // 61144 / 2^16, one flank adds up to 4390 + 23308 + 42226 + 61144 = 131068, nearly two full
    // layers; two flanks and the full middle make the five layers of the extrusion.
    const uint32_t anExpected[] = {
        (65535u * 4390) >> 16, (65535u * 23308) >> 16, (65535u * 42226) >> 16, (65535u * 7643) >> 13, 65535,
        (65535u * 7643) >> 13, (65535u * 42226) >> 16, (65535u * 23308) >> 16, (65535u * 4390) >> 16};
    for (int z = -4; z < 9; ++z)
    {
        const uint32_t t = (z >= -2 && z <= 6) ? anExpected[z + 2] : 0;
        EXPECT_EQ(t, po->tGetValue({15, 15, z})) << z;
        EXPECT_EQ(0, po->tGetValue({5, 15, z}));
    }
    auto poFlat =
        CDensityField::oFromSlice(oSlice, 0.0f, oVoxelSize(), {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, nullptr);
    // A length of zero still yields a field, but one with no voxel above half density.
    ASSERT_TRUE(poFlat);
    EXPECT_EQ(0u, poFlat->lnAboveHalfDensityVoxels());

    // General path: extruded along +x from an origin; the slice's u axis follows the frame.
    auto poSide =
        CDensityField::oFromSlice(oSlice, 10 * s, oVoxelSize(), {1, 1, 1}, {1, 0, 0}, {0, 0, 1}, nullptr);
    ASSERT_TRUE(poSide);
    // The block of 20 by 10 voxels, extruded over 10, fills about 2000 voxels; the bounds allow
    // two layers either way for the soft ends.
    EXPECT_GT(poSide->lnAboveHalfDensityVoxels(), 20u * 10 * 8);
    EXPECT_LT(poSide->lnAboveHalfDensityVoxels(), 20u * 10 * 12);

    // Running out of memory part way is a failure, never a half-built field.
    YClearThreadError();
    auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate(&bFailPages);
    auto poNone =
        CDensityField::oFromSlice(oSlice, 10 * s, oVoxelSize(), {1, 1, 1}, {1, 0, 0}, {0, 0, 1}, nullptr);
    auto poNoneFast =
        CDensityField::oFromSlice(oSlice, 5 * s, oVoxelSize(), {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, nullptr);
    // The gate is not tied to one field, so it has to be restored or later allocations would be
    // refused too.
    Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(poNone);
    EXPECT_FALSE(poNoneFast);
    EXPECT_EQ(QStringLiteral("DensityFromSlice: Out of memory"), strYLastError(false));
}

TEST(FieldSlicing, DenseBufferRoundTrip)
{
    auto po = poVoxelField();
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 3), 0);
    // Brings the bounding box up to date after the brick was cleared; the buffer's size is derived
    // from it.
    po->Simplify(nullptr, false);
    int dx = 0, dy = 0, dz = 0;
    TYIntegerBox<int> oBox;
    unsigned short* ps = po->psToDenseBuffer(2, &dx, &dy, &dz, &oBox);
    ASSERT_TRUE(ps);
    const TYIntegerBox<int> oBounds = po->oBoundingBox();
    // The margin of 2 is added on both sides: the sphere is 27 voxels wide, so dx is 31.
    EXPECT_EQ(oBounds.vecMax.x - oBounds.vecMin.x + 4, dx);
    EXPECT_EQ(oBounds.vecMin.z - 2, oBox.vecMin.z);
    for (int z = 0; z < dz; ++z)
        for (int y = 0; y < dy; ++y)
            for (int x = 0; x < dx; ++x)
                ASSERT_EQ(po->tGetValue({oBox.vecMin.x + x, oBox.vecMin.y + y, oBox.vecMin.z + z}),
                          ps[x + dx * (y + dy * z)]);
    auto poBack = poVoxelField();
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*poBack, 3), 0);
    // Runs before the stray voxel is written, so that the box is still the sphere's and matches
    // the size of the buffer.
    poBack->Simplify(nullptr, false);
    poBack->bSetValue({5, 5, oBounds.vecMin.z}, 1234); // a layer of the box, outside it
    ASSERT_TRUE(poBack->FromDenseBuffer(ps, 2, dx, dy, dz));
    ForSamples(oBounds, {{0, 0, oBounds.vecMin.z}, {512, 512, oBounds.vecMax.z}},
               [&](int x, int y, int z)
               {
                   const bool bInside = x >= oBounds.vecMin.x && x < oBounds.vecMax.x &&
                                        y >= oBounds.vecMin.y && y < oBounds.vecMax.y;
                   ASSERT_EQ(bInside ? 65535 - po->tGetValue({x, y, z}) : 0, poBack->tGetValue({x, y, z}));
               });
    // The write covers whole layers, not just the box, so the stray 1234 is cleared.
    EXPECT_EQ(0, poBack->tGetValue({5, 5, oBounds.vecMin.z}));
    // The sizes were made with a margin of 2; with 1 they would mean a box 29 wide instead of 27,
    // and the write is refused.
    EXPECT_FALSE(poBack->FromDenseBuffer(ps, 1, dx, dy, dz));
    // The caller owns the buffer and frees it with delete[].
    delete[] ps;
}

TEST(FieldSlicing, DenseBufferWriteThatRunsOutOfMemoryFails)
{
    // Two bricks of grains: more blocks than an allocator holds in reserve.
    auto po = poField({{0, 0, 0}, {256, 256, 512}});
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 0), 40000);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 1), 40000);
    po->Simplify(nullptr, false);
    int dx = 0, dy = 0, dz = 0;
    unsigned short* ps = po->psToDenseBuffer(0, &dx, &dy, &dz, nullptr);
    ASSERT_TRUE(ps);
    ASSERT_EQ(512, dz);
    // dx is 256, so the zeros fall on every even x in each row and no grain is uniform. Two bricks
    // of 16 * 16 * 16 grains then ask for 8192 blocks.
    for (size_t i = 0; i < size_t(dx) * dy * dz; i += 2)
        ps[i] = 0; // every grain needs a block of its own
    YClearThreadError();
    // Installed only once the field and the buffer exist, so that the write is what meets the
    // refusal.
    auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate(&bFailPages);
    const bool bWritten = po->FromDenseBuffer(ps, 0, dx, dy, dz);
    Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
    delete[] ps;
    EXPECT_FALSE(bWritten);
    EXPECT_EQ(QStringLiteral("FromDenseBuffer: Out of memory"), strYLastError(false));
}
