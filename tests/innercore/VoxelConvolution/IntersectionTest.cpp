// Whether two fields share an inside voxel and whether one's inside lies within the other's,
// against brute force.
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"

#include <gtest/gtest.h>

#include <random>

using namespace Kv;

namespace
{

// A field over the window with full boxes written in; statistics current unless bStale.
std::shared_ptr<CDensityField> poBoxes(const TYIntegerBox<int>& oWindow,
                                       const std::vector<TYIntegerBox<int>>& aoBoxes,
                                       unsigned short tValue = 0xFFFF)
{
    auto po = std::make_shared<CDensityField>(oWindow, CVoxelSize(10.0f));
    // Every voxel starts at 0, so only the boxes written below can hold anything else.
    po->Clear(0);
    {
        // The accessor lives in its own block, so it is destroyed before Simplify works on the
        // field.
        CDensityField::CWriteAccessor oWrite(*po);
        for (const auto& o : aoBoxes)
        {
            // One row serves every y and z of the box. Upper corners are exclusive: a box from x =
            // 10 to 40 gives 30 values, for voxels 10 to 39.
            std::vector<unsigned short> aRow(size_t(o.vecMax.x - o.vecMin.x), tValue);
            for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
                for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
                    oWrite.bSetRow({o.vecMin.x, y, z}, int(aRow.size()), aRow.data());
        }
    }
    po->Simplify(nullptr, false);
    return po;
}

// Brute force over the union of the windows.
void BruteForce(const CDensityField& a, const CDensityField& b, bool& bIntersect, bool& bAllInside)
{
    // With no inside voxel in a, these starting values are the answer: nothing shared, yet
    // contained. The "below half only" case expects exactly that.
    bIntersect = false;
    bAllInside = true;
    CDensityField::CReadAccessor oA(a), oB(b);
    // Walking a's window is enough, since both answers depend only on a's inside voxels and what b
    // holds at those positions. Swapping a and b can change bAllInside.
    const TYIntegerBox<int> o = a.oDataWindow();
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
            for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
                if (oA.tGetValue({x, y, z}) >= 0x8000)
                {
                    // Inside means 0x8000 or more in both fields, so 0x7FFF just misses.
                    if (oB.tGetValue({x, y, z}) >= 0x8000)
                        bIntersect = true;
                    else
                        bAllInside = false;
                }
}

const TYIntegerBox<int> s_oOneBrick({0, 0, 0}, {256, 256, 256});
// Two bricks along z let content lie in, or cross into, a second brick at z = 256.
const TYIntegerBox<int> s_oTwoBricksZ({0, 0, 0}, {256, 256, 512});

} // namespace

TEST(FieldIntersection, StatedCases)
{
    struct SCase
    {
        const char* szName;
        std::shared_ptr<CDensityField> a, b;
        // bContained asks whether a's inside lies within b's, not the reverse.
        bool bIntersect, bContained;
    };
    // In the full constant brick case the second field lacks only the row y = 255, z = 255. Its
    // two boxes together still span the whole brick, so comparing extents alone would wrongly
    // report containment.
    const std::vector<SCase> aCases = {
        {"disjoint windows", poBoxes(s_oOneBrick, {{{10, 10, 10}, {20, 20, 20}}}),
         poBoxes(TYIntegerBox<int>({256, 0, 0}, {512, 256, 256}), {{{300, 10, 10}, {320, 20, 20}}}), false,
         false},
        {"identical", poBoxes(s_oOneBrick, {{{10, 10, 10}, {40, 20, 20}}}),
         poBoxes(s_oOneBrick, {{{10, 10, 10}, {40, 20, 20}}}), true, true},
        {"nested", poBoxes(s_oTwoBricksZ, {{{30, 30, 200}, {40, 40, 300}}}),
         poBoxes(s_oTwoBricksZ, {{{0, 0, 0}, {256, 256, 400}}}), true, true},
        {"sticking out of the other's box", poBoxes(s_oOneBrick, {{{10, 10, 10}, {40, 20, 20}}}),
         poBoxes(s_oOneBrick, {{{12, 10, 10}, {40, 20, 20}}}), true, false},
        // Inside the other in the first brick, but also where the other is empty in the second
        // brick (still within its box): a walk that stops at the first hit says contained.
        {"later brick outside the other's inside",
         poBoxes(s_oTwoBricksZ, {{{20, 20, 20}, {40, 40, 40}}, {{20, 20, 300}, {30, 30, 310}}}),
         poBoxes(s_oTwoBricksZ, {{{10, 10, 10}, {100, 100, 100}}, {{10, 10, 400}, {50, 50, 410}}}), true,
         false},
        {"full constant brick in a partial one", poBoxes(s_oOneBrick, {{{0, 0, 0}, {256, 256, 256}}}),
         poBoxes(s_oOneBrick, {{{0, 0, 0}, {256, 256, 255}}, {{0, 0, 255}, {256, 255, 256}}}), true, false},
        {"below half only", poBoxes(s_oOneBrick, {{{10, 10, 10}, {40, 20, 20}}}, 0x7FFF),
         poBoxes(s_oOneBrick, {{{10, 10, 10}, {40, 20, 20}}}), false, true},
    };
    for (const SCase& o : aCases)
    {
        // Preset to true, so the cases expecting false pass only if the call writes the result.
        bool bContained = true;
        EXPECT_EQ(o.bIntersect, o.a->bIntersects(o.b, &bContained)) << o.szName;
        EXPECT_EQ(o.bContained, bContained) << o.szName;
        // Leaving out the containment result must not change the intersection answer.
        EXPECT_EQ(o.bIntersect, o.a->bIntersects(o.b, nullptr)) << o.szName;
    }
}

TEST(FieldIntersection, RandomFieldsAndStaleStatisticsAgainstBruteForce)
{
    // The fixed seed lets a failing case number be run again with the same fields.
    std::mt19937 oRandom(9);
    for (int nCase = 0; nCase < 12; ++nCase)
    {
        auto fnBoxes = [&](int n)
        {
            std::vector<TYIntegerBox<int>> a;
            for (int i = 0; i < n; ++i)
            {
                // Low corners reach at most 239, 239, 495 and sizes at most 16, so the boxes end
                // by 255, 255, 511 and stay inside the window.
                TY3IntVector<int> v(int(oRandom() % 240), int(oRandom() % 240), int(oRandom() % 496));
                a.push_back({v, v + TY3IntVector<int>(1 + int(oRandom() % 16), 1 + int(oRandom() % 16),
                                                      1 + int(oRandom() % 16))});
            }
            return a;
        };
        auto a = poBoxes(s_oTwoBricksZ, fnBoxes(2));
        auto b = poBoxes(s_oTwoBricksZ, fnBoxes(40));
        // Cases 0, 3, 6 and 9 use a full b, which guarantees containment is also tested as true;
        // scattered small boxes would seldom give it. The random b is drawn first regardless, so
        // later cases see the same number sequence.
        if (nCase % 3 == 0)
            b = poBoxes(s_oTwoBricksZ, {{{0, 0, 0}, {256, 256, 512}}});
        if (nCase % 2 == 1)
        {
            // A voxel written after the statistics were taken: its grain and brick are stale.
            CDensityField::CWriteAccessor oWrite(*a);
            const TY3IntVector<int> v = a->oBoundingBox().vecMin;
            // 0x9000 is above the 0x8000 threshold, so this voxel counts as inside and can change
            // either answer.
            oWrite.bSetValue(v + TY3IntVector<int>(1, 0, 0), 0x9000);
        }
        bool bIntersect = false, bAllInside = false;
        BruteForce(*a, *b, bIntersect, bAllInside);
        bool bContained = false;
        EXPECT_EQ(bIntersect, a->bIntersects(b, &bContained)) << nCase;
        // Taken after the late write, so the expectation uses the boxes of the fields as they were
        // compared. Containment needs both conditions: each inside voxel of a is inside b, and b's
        // bounding box holds a's.
        const TYIntegerBox<int> oA = a->oBoundingBox(), oB = b->oBoundingBox();
        EXPECT_EQ(bAllInside && oB.bContains(oA), bContained) << nCase;
    }
}
