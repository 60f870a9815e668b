/*
 * Checks the boolean operations of a density field: whole field against whole field, field against
 * a shifted and turned field, and one voxel at a time. Small fields with overlapping shapes are
 * built, the operation runs in place on one of them, and the result is read back voxel by voxel.
 * The expected value comes from applying Kv::tBoolean to the two source voxels, so storage
 * shortcuts for constant bricks and grains must not change any sampled value. Further tests look
 * at window growth, grain statistics, block allocation and the return value when the allocator
 * gets no more pages.
 */
#include "DensityField/DensityField.h"
#include "SparseGrid/GrainAllocator.h"
#include "support/GridSeams.h"

#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <memory>

using Kv::CDensityField;
using Kv::EBooleanOp;
using namespace ShapeFields;

namespace
{

// Reaches past the windows of the fields sampled with it on every side, so samples also compare
// the values read outside the window.
const TYIntegerBox<int> s_oEverywhere({-512, -512, -256}, {768, 768, 512});

// Two bricks along x: a sphere and a hard box in the first, a small sphere in the second.
std::shared_ptr<CDensityField> poFieldA()
{
    // The window is 512 voxels long in x and holds two bricks, so x below 256 falls in brick 0 and
    // the rest in brick 1.
    auto po = poField({{0, 0, 0}, {512, 256, 256}});
    AddSphere(*po, 100, 100, 100, 25);
    AddBox(*po, {{130, 90, 95}, {150, 110, 105}}, 65535);
    AddSphere(*po, 300, 100, 100, 8);
    po->Simplify(nullptr, false);
    return po;
}

// Overlaps the first brick of A; its second brick is constant full.
std::shared_ptr<CDensityField> poFieldB()
{
    auto po = poField({{0, 0, 0}, {512, 256, 256}});
    // The centre lies about 40 voxels from that of A's large sphere, less than the radii 25 + 22,
    // so the two overlap. A's box is inside this sphere: its corners are about 18.7 from the
    // centre, against a radius of 22.
    AddSphere(*po, 140, 105, 100, 22);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 1), 65535);
    po->Simplify(nullptr, false);
    return po;
}

// Also called with coordinates outside the window, where the reference and the result must agree
// as well.
unsigned short tAt(const CDensityField& o, int x, int y, int z)
{
    return o.tGetValueUnsafe({x, y, z});
}

// Every grain's statistics as a fresh analysis of its values finds them.
void ExpectStatisticsCurrent(const CDensityField& oField, int iCode)
{
    // Works on a copy, so the field under test keeps the statistics that the boolean left behind.
    CDensityField oFresh(oField);
    for (uint32_t n = 0; n < oFresh.nBricks(); ++n)
    {
        CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(oFresh, n);
        if (!oBrick.bHasGrains())
            continue;
        // Brick and grain statistics are both marked stale, so that Simplify has to derive them
        // again from the values instead of keeping the stored ones.
        GridSeams::SDensity::InvalidateStatistics(oBrick);
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            GridSeams::SDensity::InvalidateStatistics(GridSeams::SDensity::oGrain(oBrick, g));
    }
    oFresh.Simplify(nullptr, false);
    int nBad = 0;
    for (uint32_t n = 0; n < oField.nBricks(); ++n)
    {
        const CDensityField::CBrick& oBrick = oField.oBrick(n);
        // Fails when Simplify collapses a brick that the boolean left with grains. The assertion
        // returns from this helper only; the calling test runs on.
        ASSERT_EQ(oBrick.bHasGrains(), oFresh.oBrick(n).bHasGrains()) << iCode;
        if (!oBrick.bHasGrains())
            continue;
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            const CDensityField::CGrain& a = oBrick.oGrain(g);
            const CDensityField::CGrain& b = oFresh.oBrick(n).oGrain(g);
            // Validity is asked of the tested grain alone: matching numbers are not enough if the
            // boolean left them marked stale.
            const bool bSame = a.bHasData() == b.bHasData() && a.tConstant() == b.tConstant() &&
                               a.iInsideCount() == b.iInsideCount() && a.oOccupiedBox() == b.oOccupiedBox() &&
                               a.oInsideBox() == b.oInsideBox() && a.bStatisticsValid();
            // Every mismatch is counted but only the first three are reported, which keeps a broad
            // failure readable.
            if (!bSame && nBad++ < 3)
                ADD_FAILURE() << "code " << iCode << ": statistics of grain " << g << " of brick " << n;
        }
    }
}

} // namespace

TEST(FieldBooleans, WholeFieldsAgainstVoxelReference)
{
    auto poA = poFieldA();
    auto poB = poFieldB();
    // Encloses A's large sphere and box and B's sphere, where the two fields differ from voxel to
    // voxel.
    const TYIntegerBox<int> oDense({70, 75, 70}, {175, 130, 130});
    // Codes 0 to 4 are operations; 5 is unknown and must return true while leaving the field as it
    // was.
    for (int iCode = 0; iCode <= 5; ++iCode)
    {
        auto poC = poFieldA(); // built afresh: copies clone whole allocator pages
        ASSERT_TRUE(poC->bBooleanOperation(poB, EBooleanOp(iCode), false)) << iCode;
        ExpectStatisticsCurrent(*poC, iCode);
        int nBad = 0;
        ForSamples(oDense, s_oEverywhere,
                   [&](int x, int y, int z)
                   {
                       // poA is never operated on, so it still supplies the values from before the
                       // operation.
                       const unsigned short tExpected =
                           iCode > 4 ? tAt(*poA, x, y, z)
                                     : Kv::tBoolean<unsigned short>(tAt(*poA, x, y, z), tAt(*poB, x, y, z),
                                                                    EBooleanOp(iCode));
                       if (tExpected != tAt(*poC, x, y, z) && nBad++ < 3)
                       {
                           ADD_FAILURE() << "code " << iCode << " at " << x << "," << y << "," << z << ": "
                                         << tAt(*poC, x, y, z) << " != " << tExpected;
                       }
                   });
        for (int x = 290; x < 310; ++x) // the small sphere against the full brick
            if (iCode <= 4)
            {
                ASSERT_EQ(Kv::tBoolean<unsigned short>(tAt(*poA, x, 100, 100), 65535, EBooleanOp(iCode)),
                          tAt(*poC, x, 100, 100));
            }
        // The operand's full brick decides without grains: union full, differences empty.
        if (iCode == 0 || iCode == 1 || iCode == 4)
        {
            EXPECT_FALSE(poC->oBrick(1).bHasGrains()) << iCode;
            EXPECT_EQ(iCode == 0 ? 65535 : 0, poC->oBrick(1).tConstant());
        }
        // Intersection and exclusion with a full brick still depend on A's small sphere, so the
        // brick cannot become a constant.
        if (iCode == 2 || iCode == 3)
        {
            EXPECT_TRUE(poC->oBrick(1).bHasGrains()) << iCode;
        }
    }
}

TEST(FieldBooleans, WindowsGrowOnlyForUnionAndExclusion)
{
    auto poFieldSmall = []
    {
        auto po = poField({{0, 0, 0}, {256, 256, 256}});
        AddSphere(*po, 128, 128, 128, 6);
        return po;
    };
    // Extends beyond the small field in negative x and in y, with its sphere at a place the small
    // window does not cover.
    auto poLarge = poField({{-256, 0, 0}, {256, 512, 256}});
    AddSphere(*poLarge, -100, 300, 128, 6);
    for (int iCode : {0, 1, 2, 3})
    {
        auto poC = poFieldSmall();
        ASSERT_TRUE(poC->bBooleanOperation(poLarge, EBooleanOp(iCode), false));
        const bool bGrows = iCode == 0 || iCode == 3;
        EXPECT_EQ(bGrows ? -256 : 0, poC->oDataWindow().vecMin.x) << iCode;
        EXPECT_EQ(bGrows ? 512 : 256, poC->oDataWindow().vecMax.y) << iCode;
        // Where the window did not grow, this point lies outside it and reads 0.
        EXPECT_EQ(bGrows ? 65535 : 0, poC->tGetValue({-100, 300, 128}));
    }
    // The other's border value stands for everything outside its window.
    auto poBorder = poField({{512, 0, 0}, {768, 256, 256}}, 30000);
    auto poC = poFieldSmall();
    // The windows do not touch, so the operand contributes 30000 everywhere: the full sphere
    // centre drops to 30000 and the empty corner stays 0.
    ASSERT_TRUE(poC->bBooleanOperation(poBorder, Kv::BOOLEAN_INTERSECTION, false));
    EXPECT_EQ(30000, poC->tGetValue({128, 128, 128}));
    EXPECT_EQ(0, poC->tGetValue({10, 10, 10}));
}

// Operand and target are the same object here, so the operation must not lose values it still has
// to read.
TEST(FieldBooleans, SelfBooleanAndUnknownCodes)
{
    for (int iCode = 0; iCode <= 5; ++iCode)
    {
        auto poA = poFieldA();
        ASSERT_TRUE(poA->bBooleanOperation(poA, EBooleanOp(iCode), false));
        // Difference, exclusion and smooth difference of a field with itself leave nothing, and
        // the bricks must end as constants. Union, intersection and the unknown code keep the
        // sphere.
        const bool bCleared = iCode == 1 || iCode == 3 || iCode == 4;
        EXPECT_EQ(bCleared ? 0 : 65535, poA->tGetValue({100, 100, 100})) << iCode;
        for (uint32_t i = 0; bCleared && i < poA->nBricks(); ++i)
        {
            EXPECT_FALSE(poA->oBrick(i).bHasGrains());
        }
    }
    // The offset form with the same field reads an unchanged copy.
    auto poA = poFieldA();
    ASSERT_TRUE(poA->bBooleanOperationOffset(poA, {30, 0, 0}, 0, Kv::BOOLEAN_UNION));
    EXPECT_EQ(65535, poA->tGetValue({130, 100, 100}));
    // Voxel 175 takes its value from 145, inside the box from 130 to 150; before the operation it
    // was empty.
    EXPECT_EQ(65535, poA->tGetValue({175, 100, 100}));
}

TEST(FieldBooleans, OffsetAndQuarterTurnsAgainstVoxelReference)
{
    auto poA = poFieldA();
    auto poB = poField({{0, 0, 0}, {256, 256, 256}});
    AddSphere(*poB, 40, 60, 100, 20);
    AddBox(*poB, {{45, 40, 90}, {70, 50, 112}}, 50000);
    poB->Simplify(nullptr, false);
    struct SCase
    {
        int q;
        TY3IntVector<int> vecOffset;
    };
    // Each offset puts B's sphere centre (40, 60) on (100, 100) after the turn, over A's large
    // sphere. One turn maps (x, y) to (-y, x), so (40, 60) becomes (-60, 40), and adding (160, 60)
    // gives (100, 100). Five turns must equal one.
    const SCase aCases[] = {
        {1, {160, 60, 0}}, {2, {140, 160, 0}}, {3, {40, 140, 3}}, {0, {60, 40, -2}}, {5, {160, 60, 0}}};
    const TYIntegerBox<int> oDense({60, 60, 65}, {160, 140, 135});
    for (const SCase& o : aCases)
        for (int iCode = 0; iCode <= 4; ++iCode)
        {
            auto poC = poFieldA(); // built afresh: copies clone whole allocator pages
            ASSERT_TRUE(poC->bBooleanOperationOffset(poB, o.vecOffset, o.q, EBooleanOp(iCode)));
            int nBad = 0;
            auto fnCheck = [&](int x, int y, int z)
            {
                // Undo the placement: move back, then turn back by q quarter turns.
                int sx = x - o.vecOffset.x, sy = y - o.vecOffset.y;
                // Each pass maps (sx, sy) to (sy, -sx). For one turn, voxel (100, 100) less (160,
                // 60) is (-60, 40), which returns to (40, 60). The mask reduces 5 to 1.
                for (int k = 0; k < (o.q & 3); ++k)
                {
                    const int t = sx;
                    sx = sy;
                    sy = -t;
                }
                const unsigned short tExpected = Kv::tBoolean<unsigned short>(
                    tAt(*poA, x, y, z), tAt(*poB, sx, sy, z - o.vecOffset.z), EBooleanOp(iCode));
                if (tExpected != tAt(*poC, x, y, z) && nBad++ < 3)
                {
                    ADD_FAILURE() << "q " << o.q << " code " << iCode << " at " << x << "," << y << "," << z
                                  << ": " << tAt(*poC, x, y, z) << " != " << tExpected;
                }
            };
            ForSamples(oDense, s_oEverywhere, fnCheck);
            // A's small sphere lies in the other brick, where the placed operand is empty: union
            // must keep it and intersection must remove it.
            ForSamples({{292, 92, 92}, {308, 108, 108}}, {{0, 0, 0}, {1, 1, 1}}, fnCheck);
        }
}

TEST(FieldBooleans, SingleVoxelBooleans)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 256, 256}), oVoxelSize());
    // A fresh brick takes the outcome as its constant: union v, anything else 0.
    ASSERT_TRUE(po->bBooleanValue({5, 5, 5}, 40000, Kv::BOOLEAN_UNION));
    EXPECT_FALSE(po->oBrick(0).bHasGrains());
    // The write was at (5, 5, 5), yet a distant voxel of the same brick reads the value too,
    // because the whole brick became constant.
    EXPECT_EQ(40000, po->tGetValue({200, 200, 200}));
    ASSERT_TRUE(po->bBooleanValue({300, 5, 5}, 40000, Kv::BOOLEAN_DIFFERENCE));
    EXPECT_EQ(0, po->tGetValue({400, 100, 100}));
    // Difference with a constant grain equal to v writes min(v, 65535 - v) into one voxel.
    ASSERT_TRUE(po->bBooleanValue({7, 8, 9}, 40000, Kv::BOOLEAN_DIFFERENCE));
    // 65535 - 40000 is 25535, smaller than 40000. The neighbour checked next keeps the old
    // constant.
    EXPECT_EQ(25535, po->tGetValue({7, 8, 9}));
    EXPECT_EQ(40000, po->tGetValue({8, 8, 9}));
    // Unknown codes write 0; outside the window nothing happens.
    ASSERT_TRUE(po->bBooleanValue({20, 20, 20}, 1234, EBooleanOp(9)));
    EXPECT_EQ(0, po->tGetValue({20, 20, 20}));
    EXPECT_FALSE(po->bBooleanValue({-1, 0, 0}, 1, Kv::BOOLEAN_UNION));
}

namespace
{
bool bRefusePages()
{
    return false;
}
} // namespace

// Out of memory part way is a failure, never a half-built result reported as done.
TEST(FieldBooleans, RunningOutOfMemoryFails)
{
    // Every grain of two bricks differs within itself: more blocks than an allocator keeps
    // in reserve.
    auto poB = poField({{0, 0, 0}, {512, 256, 256}});
    // Values alternate between 0 and 1000 along x, so no grain can be stored as a constant.
    Paint(*poB, poB->oDataWindow(),
          [](int x, int, int, unsigned short) { return static_cast<unsigned short>((x & 1) * 1000); });
    auto poWhole = poField({{0, 0, 0}, {512, 256, 256}});
    auto poOffset = poField({{0, 0, 0}, {512, 256, 256}});
    // Set only after the three fields exist, since painting needs pages itself. The gate is
    // static, hence shared by other allocators too.
    auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate(&bRefusePages);
    const bool bWhole = poWhole->bBooleanOperation(poB, Kv::BOOLEAN_UNION, false);
    const bool bOffset = poOffset->bBooleanOperationOffset(poB, {3, 0, 0}, 1, Kv::BOOLEAN_UNION);
    // Restored before the expectations are checked, so the refusing gate does not stay in force
    // for later tests.
    Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(bWhole);
    EXPECT_FALSE(bOffset);
}

// A constant that the code cannot change gets no block from any operand grain, and a
// constant that makes the result the operand itself takes the operand's values.
TEST(FieldBooleans, ConstantsTheCodeCannotChangeGetNoBlocks)
{
    auto poB = poFieldB();
    const TYIntegerBox<int> oDense({110, 80, 75}, {170, 130, 125});
    const TYIntegerBox<int> oWindow({0, 0, 0}, {512, 256, 256});
    const struct
    {
        EBooleanOp eOp;
        unsigned short tConstant;
        // True where the result equals tConstant whatever the operand holds, as with 65535 under
        // union or 0 under intersection.
        bool bAbsorbs;
    } aCases[] = {
        {Kv::BOOLEAN_UNION, 65535, true},      {Kv::BOOLEAN_INTERSECTION, 0, true},
        {Kv::BOOLEAN_DIFFERENCE, 0, true},     {Kv::BOOLEAN_DIFFERENCE_SMOOTH, 0, true},
        {Kv::BOOLEAN_UNION, 0, false},         {Kv::BOOLEAN_INTERSECTION, 65535, false},
        {Kv::BOOLEAN_EXCLUSION, 65535, false},
    };
    for (const auto& o : aCases)
    {
        auto poC = poField(oWindow);
        poC->Clear(o.tConstant);
        // The counter is cumulative, so the reading taken after Clear limits the difference to
        // what the boolean allocates.
        const uint64_t nBefore = poC->poAllocator()->oStatistics().nAllocations;
        ASSERT_TRUE(poC->bBooleanOperation(poB, o.eOp, false)) << o.eOp;
        const uint64_t nAllocations = poC->poAllocator()->oStatistics().nAllocations - nBefore;
        if (o.bAbsorbs)
            EXPECT_EQ(nAllocations, 0u) << o.eOp;
        else
            EXPECT_GT(nAllocations, 0u) << o.eOp;
        int nBad = 0;
        ForSamples(oDense, oWindow, // outside it the border value stays
                   [&](int x, int y, int z)
                   {
                       const unsigned short tExpected =
                           Kv::tBoolean<unsigned short>(o.tConstant, tAt(*poB, x, y, z), o.eOp);
                       if (tExpected != tAt(*poC, x, y, z) && nBad++ < 3)
                           ADD_FAILURE() << "code " << o.eOp << " on " << o.tConstant << " at " << x << ","
                                         << y << "," << z;
                   });
    }
}
