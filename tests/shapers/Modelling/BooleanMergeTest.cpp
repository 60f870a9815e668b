// The boolean filter voxel by voxel against the operation table with placed inputs, and the
// smooth merge against the union and the closed form of its blend.
#include "ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// Expected density for one voxel, worked out on 16-bit values where 65535 is full. For a = 50000
// and b = 40000 the codes 0 to 4 give 50000, 25535, 40000, 10000 and 10000. Codes 3 and 4 differ
// once b is larger: with the two swapped, 3 still gives 10000 but 4 gives 0.
int iTableResult(int a, int b, int iCode)
{
    switch (iCode)
    {
    case 0:
        return std::max(a, b);
    case 1:
        return std::min(a, 65535 - b);
    case 2:
        return std::min(a, b);
    case 3:
        return std::max(a, b) - std::min(a, b);
    // Code 4 lands here: a - b held at 0 from below. Other codes would land here too, so callers
    // must stay within 0 to 4.
    default:
        return std::max(a, b) - b;
    }
}

// An input together with its placement in whole voxels and quarter turns. Keeping the integers
// lets a test work out expected values without asking the instance for its own transform.
struct SPlaced
{
    std::shared_ptr<CDensityInstance> poInstance;
    TY3IntVector<int> vecOffset;
    int nTurns;

    // The field's value at p once placed: a cell (x, y) turns to (-y, x) per quarter turn.
    int iValueAt(int x, int y, int z) const
    {
        // Placing turns first and shifts second, so the inverse takes the offset off first. With
        // one turn and offset (5, -3, 2), the point (2, 1, 9) becomes (-3, 4, 7) and then (4, 3,
        // 7).
        x -= vecOffset.x, y -= vecOffset.y, z -= vecOffset.z;
        // Each pass undoes one turn, (x, y) to (y, -x). The pair holds copies of both old values,
        // so assigning x does not spoil the new y.
        for (int i = 0; i < nTurns; ++i)
            std::tie(x, y) = std::make_pair(y, -x);
        return poInstance->poField()->tGetValue({x, y, z});
    }
};

// Gives the same placement twice, as floats and degrees to the instance and as integers to
// SPlaced. The two agree only for fields of one voxel per unit, where an offset in units is also
// an offset in voxels.
SPlaced oPlaced(const std::shared_ptr<CDensityField>& poField, TY3IntVector<int> vecOffset, int nTurns)
{
    auto po = std::make_shared<CDensityInstance>(poField, nullptr);
    po->SetPostOffset(TY3Vector<float>(float(vecOffset.x), float(vecOffset.y), float(vecOffset.z)), 0);
    po->SetPostZRotation(90.0f * float(nTurns), 0);
    return {po, vecOffset, nTurns};
}

// A box with half extents 5, 3 and 4 around 11. The unequal sides and the centre away from the
// origin make a wrong or missing quarter turn change the values.
std::shared_ptr<CDensityField> poMergeCube()
{
    return poFieldOf(24, 1.0f,
                     [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 5, 3, 4, 11)); });
}

// Radius 6 around 13 on each axis, so without placement it overlaps the box, whose centre is about
// 3.5 voxels away.
std::shared_ptr<CDensityField> poSmallSphere()
{
    return poFieldOf(24, 1.0f,
                     [](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 6, 13)); });
}

// Radius 9 around (c, c, c) in a field 48 voxels wide; c from 9 to 39 keeps the ball inside it.
std::shared_ptr<CDensityField> poMergeSphere(double c)
{
    return poFieldOf(48, 1.0f,
                     [c](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 9, c)); });
}

} // namespace

TEST(Boolean, EveryCodeEqualsTheTableWithPlacedInputs)
{
    struct SCase
    {
        TY3IntVector<int> vecOffset1;
        int nTurns1;
        TY3IntVector<int> vecOffset2;
        int nTurns2;
    };
    // Nothing placed, only the second input placed, only the first, then both with different
    // turns.
    const SCase aCases[] = {{{0, 0, 0}, 0, {0, 0, 0}, 0},
                            {{0, 0, 0}, 0, {5, -3, 2}, 1},
                            {{-4, 2, 1}, 2, {0, 0, 0}, 0},
                            {{3, 1, 0}, 3, {-2, 6, -1}, 1}};
    for (const SCase& oCase : aCases)
        for (int iCode = 0; iCode <= 4; ++iCode)
        {
            SCOPED_TRACE(testing::Message()
                         << "code " << iCode << " turns " << oCase.nTurns1 << "/" << oCase.nTurns2);
            const SPlaced o1 = oPlaced(poMergeCube(), oCase.vecOffset1, oCase.nTurns1);
            const SPlaced o2 = oPlaced(poSmallSphere(), oCase.vecOffset2, oCase.nTurns2);
            std::shared_ptr<CDensityInstance> poResult;
            ASSERT_TRUE(bRunShaper(
                "Boolean", {{"a", o1.poInstance}, {"b", o2.poInstance}},
                {{"denInput1", "a"}, {"denInput2", "b"}, {"eBooleanOp", QString::number(iCode)}}, &poResult));
            ASSERT_TRUE(poResult);
            // The offset is zero even where the first input has one, so the placement is worked
            // into the field and its indices can be compared directly with iValueAt.
            EXPECT_EQ(poResult->vecPostOffset(), TY3Vector<float>(0, 0, 0));
            const CDensityField& oResult = *poResult->poField();
            // Indices 0 to 23 turned about the origin span -23 to 23, and the offsets shift that
            // to -27 to 29 at most, so this range holds both placed inputs and some empty space
            // around them.
            for (int z = -32; z < 32; ++z)
                for (int y = -32; y < 32; ++y)
                    for (int x = -32; x < 32; ++x)
                    {
                        // Quarter turns and whole offsets map voxels onto voxels, so nothing is
                        // interpolated and the match must be exact.
                        const int iExpected = iTableResult(o1.iValueAt(x, y, z), o2.iValueAt(x, y, z), iCode);
                        ASSERT_EQ(oResult.tGetValue({x, y, z}), iExpected) << x << "," << y << "," << z;
                    }
        }
}

TEST(Boolean, UndefinedCodesAreRefused)
{
    auto po1 = std::make_shared<CDensityInstance>(poMergeCube(), nullptr);
    auto po2 = std::make_shared<CDensityInstance>(poMergeSphere(20), nullptr);
    // The first two codes past the last valid one, 4, and the largest 32-bit integer.
    for (const char* pszCode : {"5", "6", "2147483647"})
    {
        TestSupport::CErrorRecorder oErrors;
        std::shared_ptr<CDensityInstance> poResult;
        EXPECT_FALSE(bRunShaper("Boolean", {{"a", po1}, {"b", po2}},
                                {{"denInput1", "a"}, {"denInput2", "b"}, {"eBooleanOp", pszCode}},
                                &poResult));
        EXPECT_FALSE(poResult);
        // Comparing the whole list also proves that the error is reported once and alone.
        EXPECT_EQ(oErrors.astrErrors, QStringList{"Boolean: Undefined Boolean operation."});
    }
}

TEST(Merge, EqualDistancesBulgeBySixthOfTheMergeDistance)
{
    // A sphere merged with itself: D = E = t everywhere, so the band moves out by g / 6.
    auto poField = poMergeSphere(24);
    auto po1 = std::make_shared<CDensityInstance>(poField, nullptr);
    auto po2 = std::make_shared<CDensityInstance>(poMergeSphere(24), nullptr);
    const double dMillimetres = 3.0;
    // The merge distance in density units, at 18918 per voxel: 3 voxels give 56754, so the bulge g
    // / 6 is 9459, half a voxel.
    const int g = int(std::floor(dMillimetres * 18918 + 0.5));
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("Merge", {{"a", po1}, {"b", po2}},
                           {{"denInput1", "a"}, {"denInput2", "b"}, {"fDistance", "3"}}, &poResult));
    int nChecked = 0;
    for (int z = 0; z < 48; ++z)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const int d = poField->tGetValue({x, y, z});
                // Empty and full voxels are clamped, so the distance can't be read back from them.
                if (d == 0 || d == 65535)
                    continue;
                // Positive outside the surface, negative inside.
                const double t = 32767.0 - d;
                if (t < -g || t >= g)
                    continue;
                ++nChecked;
                // On the surface d = 32767 gives t = 0 and an expected 42226. Deep voxels would
                // pass 65535, hence the clamp; the tolerance of 1 covers rounding to whole
                // densities.
                const double dExpected = std::clamp(32767.0 - (t - g / 6.0), 0.0, 65535.0);
                ASSERT_NEAR(poResult->poField()->tGetValue({x, y, z}), dExpected, 1.0)
                    << x << "," << y << "," << z;
            }
    // Keeps the test from passing because the loop skipped nearly everything.
    EXPECT_GT(nChecked, 1000);
}

TEST(Merge, NoBlendGivesThePlainUnion)
{
    // Distance 0 blends nothing; spheres too far apart for the distance meet nowhere. The
    // second input lies where its placement relative to the first puts it.
    struct SCase
    {
        int iShift;
        const char* pszDistance;
    };
    // Even without a shift the balls, centred at 14 and 30 on each axis, stay almost 10 voxels
    // apart.
    for (const SCase& o : {SCase{0, "0"}, SCase{30, "0.5"}})
    {
        auto poA = poMergeSphere(14), poB = poMergeSphere(30);
        auto po1 = std::make_shared<CDensityInstance>(poA, nullptr);
        auto po2 = std::make_shared<CDensityInstance>(poB, nullptr);
        po1->SetPostOffset({0, 0, 5}, 0);
        po2->SetPostOffset({float(o.iShift), 0, 5}, 0);
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Merge", {{"a", po1}, {"b", po2}},
                               {{"denInput1", "a"}, {"denInput2", "b"}, {"fDistance", o.pszDistance}},
                               &poResult));
        // Unlike the Boolean result above, this one keeps the first input's offset, so its field
        // is indexed like poA. Both inputs share the z offset of 5, which leaves only iShift
        // between them.
        EXPECT_EQ(poResult->vecPostOffset(), TY3Vector<float>(0, 0, 5));
        for (int z = -4; z < 52; ++z)
            for (int y = -4; y < 52; ++y)
                for (int x = -4; x < 90; ++x)
                    ASSERT_EQ(poResult->poField()->tGetValue({x, y, z}),
                              std::max(poA->tGetValue({x, y, z}), poB->tGetValue({x - o.iShift, y, z})))
                        << o.pszDistance << " at " << x << "," << y << "," << z;
    }
}

TEST(Merge, BlendOnlyAddsNearBothSurfaces)
{
    // Two spheres just overlapping, the second placed 17 voxels along x: the crease between
    // them fills.
    auto poA = poMergeSphere(16), poB = poMergeSphere(16);
    auto po1 = std::make_shared<CDensityInstance>(poA, nullptr);
    auto po2 = std::make_shared<CDensityInstance>(poB, nullptr);
    po2->SetPostOffset({17, 0, 0}, 0);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("Merge", {{"a", po1}, {"b", po2}},
                           {{"denInput1", "a"}, {"denInput2", "b"}, {"fDistance", "3"}}, &poResult));
    // The union is made in a copy because the operation changes the field it is called on, and poA
    // is still needed for the comparison below.
    const uint64_t nUnion = [&]
    {
        auto poUnion = std::make_shared<CDensityField>(*poA);
        poUnion->bBooleanOperationOffset(poB, {17, 0, 0}, 0, BOOLEAN_UNION);
        return nInside(*poUnion);
    }();
    int nRaised = 0;
    for (int z = 0; z < 48; ++z)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const int a = poA->tGetValue({x, y, z}), b = poB->tGetValue({x - 17, y, z});
                const int r = poResult->poField()->tGetValue({x, y, z});
                ASSERT_GE(r, std::max(a, b));
                // Counts the voxels that the blend lifted above the union.
                nRaised += r > std::max(a, b);
                // Far from one of the surfaces the union stands.
                if (std::abs(dSphere(x, y, z, 9, 16)) > 4 || std::abs(dSphere(x - 17, y, z, 9, 16)) > 4)
                {
                    // The limit of 4 voxels lies one beyond the merge distance of 3.
                    ASSERT_EQ(r, std::max(a, b)) << x << "," << y << "," << z;
                }
            }
    EXPECT_GT(nRaised, 0);
    // The filled crease must add inside voxels, not only raise densities.
    EXPECT_GT(nInside(*poResult->poField()), nUnion);
}

TEST(Merge, MissingDistance)
{
    auto po1 = std::make_shared<CDensityInstance>(poMergeCube(), nullptr);
    TestSupport::CErrorRecorder oErrors;
    // The same item serves as both inputs, so the distance is the one argument left out.
    EXPECT_FALSE(bRunShaper("Merge", {{"a", po1}}, {{"denInput1", "a"}, {"denInput2", "a"}}, nullptr));
    EXPECT_EQ(oErrors.astrErrors, QStringList{"Merge: missing or invalid value for parameter 'fDistance'."});
}

TEST(BooleanMerge, InputsOfAnotherVoxelSizeAreResampledFirst)
{
    // A cube at 1 voxel per mm and a sphere of radius 5 mm at 2 voxels per mm, centred at 12 mm.
    auto fnCube = [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 5, 3, 4, 11)); };
    auto fnFineSphere = [](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 10, 24)); };
    // What the union holds at 1 voxel per mm, counted at voxel centres.
    int nExpected = 0;
    // The fine sphere's radius 10 and centre 24 are halved to 5 and 12 to count on the coarse
    // grid.
    for (int z = 0; z < 24; ++z)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                nExpected += dBox(x, y, z, 5, 3, 4, 11) > 0 || dSphere(x, y, z, 5, 12) > 0;
    for (const char* pszShaper : {"Boolean", "Merge"})
    {
        SCOPED_TRACE(pszShaper);
        auto po1 = std::make_shared<CDensityInstance>(poFieldOf(24, 1.0f, fnCube), nullptr);
        auto po2 = std::make_shared<CDensityInstance>(poFieldOf(48, 2.0f, fnFineSphere), nullptr);
        std::map<QString, QString> aArguments{{"denInput1", "a"}, {"denInput2", "b"}};
        // "0" means union for Boolean and no blend for Merge, so both shapers should give the same
        // shape.
        aArguments[pszShaper[0] == 'B' ? "eBooleanOp" : "fDistance"] = "0";
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper(pszShaper, {{"a", po1}, {"b", po2}}, aArguments, &poResult));
        // The result takes the first input's voxel size; the second input is the one resampled.
        EXPECT_EQ(poResult->poField()->oVoxelSize(), CVoxelSize(1.0f));
        // Resampling shifts some voxels across the surface, so the count may differ by 4 percent.
        EXPECT_NEAR(double(nInside(*poResult->poField())), nExpected, 0.04 * nExpected);
    }
}
