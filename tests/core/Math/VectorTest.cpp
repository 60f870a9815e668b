/*
 * Pins down the conventions of the basic math types with small worked cases, backed by random or
 * exhaustive checks where a formula could hide a mistake. It covers vectors and local axes, float
 * and integer boxes, ray and box intersection, parsing of vectors and axes from text, and
 * conversion to Lab colour. Many cases sit on borders: zero vectors, empty boxes, rays lying in a
 * face, malformed text. Float boxes include their max corner while integer boxes exclude it, a
 * difference that several tests depend on.
 */
#include "Math/Axis.h"
#include "Math/AxisAlignedBox.h"
#include "Math/AxisAlignedRect.h"
#include "Math/Color.h"
#include "Math/IntVector2.h"
#include "Math/IntegerBox.h"
#include "Math/Ray.h"
#include "Math/VectorFromString.h"
#include "Math/VectorGeometry.h"
#include "support/VectorChecks.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <random>
#include <vector>

using Vec3 = TY3Vector<float>;
using Vec2 = TY2Vector<float>;

using TestSupport::ExpectNear;

TEST(MathVector, ConstantsAndDefaults)
{
    EXPECT_EQ(Vec3(), Vec3(0, 0, 0));
    EXPECT_EQ(Vec2(), Vec2(0, 0));
    EXPECT_EQ(Vec3::vecMax().y, FLT_MAX);
    // The lowest value is the most negative one, not FLT_MIN, which is the smallest positive
    // normal float.
    EXPECT_EQ(Vec3::vecLowest().z, -FLT_MAX);
    EXPECT_EQ(Vec2::vecHalf(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(TY3IntVector<int>::vecMax().x, INT_MAX);
    EXPECT_EQ(TY3IntVector<int>::vecLowest().x, INT_MIN);
    EXPECT_EQ(TY3IntVector<unsigned char>::vecMax().z, 255);
    EXPECT_EQ(TY3IntVector<unsigned short int>::vecMax().z, 65535);
    EXPECT_EQ(TY3IntVector<unsigned short int>::vecLowest().z, 0);
    // The same address both times: the constant is one shared object returned by reference.
    EXPECT_EQ(&Vec3::vecXAxis(), &Vec3::vecXAxis());
    EXPECT_EQ(TY3Vector<double>::vecZAxis(), TY3Vector<double>(0, 0, 1));
    EXPECT_EQ(TYColor<float>::clrTransparent(), TYColor<float>(0, 0, 0, 0));
    // Right-hand rule.
    EXPECT_EQ(Vec3::vecXAxis().vecCross(Vec3::vecYAxis()), Vec3::vecZAxis());
}

TEST(MathVector, NormalizeKeepsZeroAndUnit)
{
    Vec3 vec(3, 4, 0);
    // Returns the length from before normalising, here sqrt(9 + 16) = 5.
    EXPECT_EQ(vec.rNormalize(), 5.0f);
    ExpectNear(vec, Vec3(0.6f, 0.8f, 0), 1e-6f);
    Vec3 vecZero;
    // A zero vector has no direction; it stays zero and reports 0 instead of turning into NaN.
    EXPECT_EQ(vecZero.rNormalize(), 0.0f);
    EXPECT_EQ(vecZero, Vec3());
    EXPECT_EQ(Vec3(0, 0, 2).vecNormalized(), Vec3(0, 0, 1));
    // Components up to 1e-6 in size count as zero, 2e-6 no longer does.
    EXPECT_TRUE(Vec3(1e-7f, -1e-6f, 0).bIsZero());
    EXPECT_FALSE(Vec3(2e-6f, 0, 0).bIsZero());
}

TEST(MathVector, Colinear)
{
    // Opposite directions count as colinear: the second vector is -2 times the first.
    EXPECT_TRUE(Vec3(1, 2, 3).bColinear(Vec3(-2, -4, -6)));
    EXPECT_FALSE(Vec3(1, 0, 0).bColinear(Vec3(1, 0.01f, 0)));
    // A zero vector is colinear with nothing, not even with another zero vector.
    EXPECT_FALSE(Vec3().bColinear(Vec3()));
    EXPECT_FALSE(Vec3(1, 0, 0).bColinear(Vec3()));
}

TEST(MathVector, RandomNormalIsUnitAndCoversTheSphere)
{
    std::mt19937 oEngine(42);
    Vec3 vecSum;
    for (int i = 0; i < 20000; ++i)
    {
        Vec3 vec;
        vec.SetToRandomNormal(oEngine);
        ASSERT_NEAR(vec.rLength(), 1.0f, 1e-5f);
        vecSum += vec;
    }
    // Uniform over the sphere: the mean direction vanishes.
    EXPECT_LT((vecSum / 20000.0f).rLength(), 0.02f);
}

TEST(MathVector, PreciseNormal)
{
    ExpectNear(vecYPreciseNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 1e-6f);
    // Swapping two corners reverses the winding and so the sign of the normal.
    ExpectNear(vecYPreciseNormal({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 1e-6f);
    // Points on one line span no plane; the result is the zero vector.
    EXPECT_EQ(vecYPreciseNormal({1, 1, 1}, {2, 2, 2}, {3, 3, 3}), Vec3());
    // A sliver that float arithmetic would flatten to nothing keeps its direction.
    ExpectNear(vecYPreciseNormal({1000, 0, 0}, {1001, 0, 0}, {1000, 1e-4f, 0}), {0, 0, 1}, 1e-4f);
}

TEST(MathVector, LocalAxes)
{
    struct SCase
    {
        Vec3 vecDir, vecRef, vecX, vecY, vecZ;
    };
    // z is the normalised direction and y leans towards the reference. The rows cover the cases
    // where that rule fails: a reference parallel to the direction (up and down), a zero
    // direction, and a zero reference. In each of them the expected axes are still a full
    // right-handed frame.
    const SCase aCases[] = {
        {{0, 0, 1}, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, -2}, {0, 0, 5}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const SCase& oCase : aCases)
    {
        Vec3 vecX, vecY, vecZ;
        YGetLocalAxes(oCase.vecDir, oCase.vecRef, &vecX, &vecY, &vecZ);
        ExpectNear(vecX, oCase.vecX, 1e-6f);
        ExpectNear(vecY, oCase.vecY, 1e-6f);
        ExpectNear(vecZ, oCase.vecZ, 1e-6f);
    }
    // Random frames are orthonormal, right-handed, and y leans towards the reference.
    std::mt19937 oEngine(7);
    for (int i = 0; i < 200; ++i)
    {
        Vec3 vecDir, vecRef;
        vecDir.SetToRandomNormal(oEngine);
        vecRef.SetToRandomNormal(oEngine);
        Vec3 vecX, vecY, vecZ;
        // The factor 3 shows that the direction need not be a unit vector; z is compared with the
        // unscaled one.
        YGetLocalAxes(vecDir * 3.0f, vecRef, &vecX, &vecY, &vecZ);
        EXPECT_NEAR(vecX.rLength(), 1, 1e-5);
        EXPECT_NEAR(vecY.rLength(), 1, 1e-5);
        EXPECT_NEAR(vecX.rDot(vecY), 0, 1e-5);
        ExpectNear(vecX.vecCross(vecY), vecZ, 1e-5f);
        ExpectNear(vecZ, vecDir, 1e-5f);
        // The small negative bound allows for rounding when y is almost perpendicular to the
        // reference.
        EXPECT_GE(vecY.rDot(vecRef), -1e-5f);
    }
}

TEST(MathBox, EmptyIncludeAndValidity)
{
    TYAxisAlignedBox<float> oEmpty;
    EXPECT_FALSE(oEmpty.bIsValid());
    TYAxisAlignedBox<float> oBox({0, 0, 0}, {1, 2, 3});
    TYAxisAlignedBox<float> oCopy = oBox;
    // An empty box is neutral in Include: it adds nothing to another box, and when it is the
    // target it becomes the other box.
    oCopy.Include(oEmpty);
    EXPECT_EQ(oCopy, oBox);
    oEmpty.Include(oBox);
    EXPECT_EQ(oEmpty, oBox);
    oBox.Include(TYAxisAlignedBox<float>({5, 5, 5}, {4, 6, 6})); // inverted: ignored
    EXPECT_EQ(oBox, oCopy);
    // Only two bounds move: min x from 0 to -1 and max z from 3 to 4. The added box is flat in y,
    // which still counts as valid.
    oBox.Include(TYAxisAlignedBox<float>({-1, 1, 1}, {0.5f, 1, 4}));
    EXPECT_EQ(oBox, TYAxisAlignedBox<float>({-1, 0, 0}, {1, 2, 4}));
    // The max corner belongs to a float box.
    EXPECT_TRUE(oBox.bContains({1, 2, 4}));

    TYAxisAlignedRect<float> oRect;
    EXPECT_FALSE(oRect.bIsValid());
    oRect.Include(TYAxisAlignedRect<float>({1, 1}, {2, 2}));
    oRect.Include(TYAxisAlignedRect<float>());
    EXPECT_EQ(oRect, TYAxisAlignedRect<float>({1, 1}, {2, 2}));
    oRect.Reset();
    EXPECT_FALSE(oRect.bIsValid());

    TYIntegerBox<unsigned short int> oInt({1, 1, 1}, {2, 2, 2});
    oInt.SetEmpty();
    // Empty means min at the type's highest and max at its lowest value, which is 0 for an
    // unsigned type.
    EXPECT_EQ(oInt.vecMin.x, 65535);
    EXPECT_EQ(oInt.vecMax.x, 0);
}

TEST(MathBox, ClosestAndFarthestPoint)
{
    TYAxisAlignedBox<float> oBox({0, 0, 0}, {2, 2, 2});
    Vec3 vecNear, vecFar;
    // The near point clamps each coordinate: 3 to 2, 1 stays, -1 to 0. The far point takes the end
    // across the centre: 3 lies above the centre 1 and gets 0, -1 lies below it and gets 2.
    YClosestPointInBox(Vec3(3, 1, -1), oBox, &vecNear, &vecFar);
    EXPECT_EQ(vecNear, Vec3(2, 1, 0));
    EXPECT_EQ(vecFar, Vec3(0, 0, 2)); // the centre coordinate itself gets min
    // The far point is optional; null skips it.
    YClosestPointInBox(Vec3(3, 1, -1), oBox, &vecNear, nullptr);

    Vec2 vecNear2, vecFar2;
    YClosestPointInRect(Vec2(-1, 5), TYAxisAlignedRect<float>({0, 0}, {1, 1}), &vecNear2, &vecFar2);
    EXPECT_EQ(vecNear2, Vec2(0, 1));
    EXPECT_EQ(vecFar2, Vec2(1, 0));
}

TEST(MathBox, QuarterTurnsAboutZ)
{
    using IBox = TYIntegerBox<int>;
    const IBox oBox({0, 0, 0}, {2, 3, 1});
    IBox oOne = oBox;
    oOne.Rotate90DegreesAroundZAxis(1);
    // Cells are turned, not corners. A quarter turn takes cell (x, y) to (-y, x), so y cells 0 to
    // 2 become x cells -2 to 0, and the exclusive max is 1, not 0.
    EXPECT_EQ(oOne, IBox({-2, 0, 0}, {1, 2, 1}));
    IBox oMinus = oBox, oThree = oBox, oFour = oBox;
    oMinus.Rotate90DegreesAroundZAxis(-1);
    oThree.Rotate90DegreesAroundZAxis(3);
    oFour.Rotate90DegreesAroundZAxis(4);
    // One turn back equals three turns forward, and four turns change nothing.
    EXPECT_EQ(oMinus, oThree);
    EXPECT_EQ(oFour, oBox);

    // Against turning every cell: the box of the turned cells is the turned box.
    const IBox oSrc({-3, 2, 5}, {1, 7, 9});
    for (int n = 0; n < 4; ++n)
    {
        // Starts empty, so the first turned cell sets all bounds.
        IBox oCells;
        for (int y = oSrc.vecMin.y; y < oSrc.vecMax.y; ++y)
            for (int x = oSrc.vecMin.x; x < oSrc.vecMax.x; ++x)
            {
                int cx = x, cy = y;
                for (int k = 0; k < n; ++k)
                {
                    // Keeps the old x, which is overwritten before y needs it.
                    int t = cx;
                    cx = -cy;
                    cy = t;
                }
                oCells.vecMin = oCells.vecMin.vecComponentMin({cx, cy, 5});
                // The + 1 turns the last cell index into the exclusive max. A turn about z leaves
                // the z range 5 to 9 as it is.
                oCells.vecMax = oCells.vecMax.vecComponentMax({cx + 1, cy + 1, 9});
            }
        IBox oTurned = oSrc;
        oTurned.Rotate90DegreesAroundZAxis(n);
        EXPECT_EQ(oTurned, oCells) << n;
    }
}

TEST(MathRay, SlabTest)
{
    TYAxisAlignedBox<float> oBox({0, 0, 0}, {2, 2, 2});
    float fNear = 0, fFar = 0;
    TYRay<float> oInside({1, 1, 1}, {1, 0.5f, 0});
    EXPECT_TRUE(bYRayBoxIntersection(oBox, oInside, &fNear, &fFar, 0.0f, 1e30f));
    // From inside, the entry point lies behind the origin: near is -1 and far is 1. It is a hit
    // because the interval overlaps the allowed range.
    EXPECT_LT(fNear, 0.0f);
    EXPECT_GT(fFar, 0.0f);
    EXPECT_TRUE(oInside.bInvDirectionValid);

    TYRay<float> oAway({5, 1, 1}, {1, 0, 0});
    EXPECT_FALSE(bYRayBoxIntersection(oBox, oAway, &fNear, &fFar, 0.0f, 1e30f));
    EXPECT_FLOAT_EQ(fNear, -5.0f); // stored also on a miss
    EXPECT_FLOAT_EQ(fFar, -3.0f);

    const TYRay<float> oToward({-3, 1, 1}, {2, 0, 0});
    EXPECT_TRUE(bYRayBoxIntersection(oBox, oToward, &fNear, nullptr, 0.0f, 1e30f));
    // Distances count in multiples of the direction vector, not in length: 3 units at 2 per step
    // give 1.5.
    EXPECT_FLOAT_EQ(fNear, 1.5f);
    // The upper limit is exclusive: an entry at exactly 1.5 is a miss. Both outputs may be null.
    EXPECT_FALSE(bYRayBoxIntersection(oBox, oToward, nullptr, nullptr, 0.0f, 1.5f));
    EXPECT_FALSE(
        bYRayBoxIntersection(oBox, TYRay<float>({-3, 3, 1}, {1, 0, 0}), nullptr, nullptr, 0.0f, 1e30f));
}

// The box is closed: rays lying in a face or along an edge hit it, with near and far where
// they cross the faces they pass through; rays parallel to a face just outside miss.
TEST(MathRay, RaysInTheFacesOfTheBox)
{
    const TYAxisAlignedBox<float> oUnit({0, 0, 0}, {1, 1, 1});
    struct SCase
    {
        Vec3 vecOrigin, vecDirection;
        bool bHit;
        float fNear, fFar;
    };
    const float fOut = 1e-4f;
    // With a zero direction component and the origin on that face, a plain slab test computes 0
    // times infinity, which is NaN. Such an axis must not narrow the interval. In the third row z
    // alone decides: (0 + 1) / 2 = 0.5 and (1 + 1) / 2 = 1.
    const SCase aCases[] = {
        {{0, 0.5f, -1}, {0, 0, 1}, true, 1, 2},          // face x = 0
        {{1, 0.5f, -1}, {0, 0, 1}, true, 1, 2},          // face x = 1
        {{0.5f, 0, -1}, {0, 0, 2}, true, 0.5f, 1},       // face y = 0
        {{0.5f, 1, 3}, {0, 0, -1}, true, 2, 3},          // face y = 1, backwards
        {{-1, 0.5f, 0}, {1, 0, 0}, true, 1, 2},          // face z = 0
        {{2, 0.5f, 1}, {-1, 0, 0}, true, 1, 2},          // face z = 1
        {{1, 1, -1}, {0, 0, 1}, true, 1, 2},             // edge x = y = 1
        {{0, -1, 0}, {0, 1, 0}, true, 1, 2},             // edge x = z = 0
        {{1, -0.0f, -1}, {-0.0f, -0.0f, 1}, true, 1, 2}, // negative zeros
        {{0.5f, 0.5f, 0.5f}, {0, 0, 1}, true, -0.5f, 0.5f},
        {{-fOut, 0.5f, -1}, {0, 0, 1}, false, 0, 0},
        {{1 + fOut, 0.5f, -1}, {0, 0, 1}, false, 0, 0},
        {{0.5f, 1 + fOut, -1}, {0, 0, 1}, false, 0, 0},
        {{1, 0.5f, -1}, {0, 0, -1}, false, 0, 0}, // in the face, pointing away
    };
    for (const SCase& c : aCases)
    {
        const TYRay<float> oRay(c.vecOrigin, c.vecDirection);
        float fNear = 0, fFar = 0;
        const bool bHit = bYRayBoxIntersection(oUnit, oRay, &fNear, &fFar, 0.0f, 1e30f);
        EXPECT_EQ(bHit, c.bHit) << c.vecOrigin.x << "," << c.vecOrigin.y << "," << c.vecOrigin.z;
        // The distances in the rows that miss are only filler and are not compared.
        if (c.bHit)
        {
            EXPECT_FLOAT_EQ(fNear, c.fNear);
            EXPECT_FLOAT_EQ(fFar, c.fFar);
        }
    }
}

TEST(MathText, VectorFromString)
{
    struct SCase
    {
        const char* pszText;
        bool bOk;
        Vec3 vecWant;
    };
    const Vec3 vecKeep(7, 8, 9);
    // Accepted are three numbers, one number for all components, or a signed axis, each with or
    // without the case-insensitive wrapper. Rows that fail expect vecKeep, the value the vector
    // held before the call.
    const SCase aCases[] = {
        {"1, 2.5, -3", true, {1, 2.5f, -3}},
        {"VECTOR(1,2,3)", true, {1, 2, 3}},
        {"  vector( 4 , 5 , 6 )  ", true, {4, 5, 6}},
        {"  -y ", true, {0, -1, 0}},
        {"+x", true, {1, 0, 0}},
        {"Z-", true, {0, 0, -1}},
        {"2.5", true, {2.5f, 2.5f, 2.5f}},
        {"Vector(2)", true, {2, 2, 2}},
        {"vector(-z)", true, {0, 0, -1}},
        {"1e2", true, {100, 100, 100}},
        {"1,2", false, vecKeep},
        {"banana", false, vecKeep},
        {"", false, vecKeep},
        {"1,,3", false, vecKeep}, // nothing stored when a part does not read
        {"1,2,x", false, vecKeep},
        {"1,2,3,4", false, vecKeep},
        {"1;2;3", false, vecKeep},
    };
    for (const SCase& oCase : aCases)
    {
        Vec3 vec = vecKeep;
        EXPECT_EQ(bYVectorFromString(QString::fromLatin1(oCase.pszText), &vec), oCase.bOk) << oCase.pszText;
        EXPECT_EQ(vec, oCase.vecWant) << oCase.pszText;
    }
}

TEST(MathText, VectorFromStringIgnoresTheLocale)
{
    const QLocale oOld;
    // German writes the decimal sign as a comma, so a parser that followed the locale would
    // misread 1.5. The default locale is global and must be put back; the EXPECT macros carry on
    // after a failure, so the last line still runs.
    QLocale::setDefault(QLocale(QLocale::German));
    Vec3 vec;
    EXPECT_TRUE(bYVectorFromString(QStringLiteral("1.5,2,3"), &vec));
    EXPECT_EQ(vec, Vec3(1.5f, 2, 3));
    QLocale::setDefault(oOld);
}

TEST(MathText, AxisFromString)
{
    bool bOk = false;
    // The sign follows the letter, case does not matter, and a bare letter means the positive
    // axis.
    EXPECT_EQ(eYAxisFromString(QStringLiteral("z-"), &bOk, eYSignedAxisPosX), eYSignedAxisNegZ);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(eYAxisFromString(QStringLiteral("Y+"), &bOk, eYSignedAxisPosX), eYSignedAxisPosY);
    EXPECT_EQ(eYAxisFromString(QStringLiteral("x"), &bOk, eYSignedAxisNegY), eYSignedAxisPosX);
    // A leading sign is refused here, although the vector parser takes it. The caller's default
    // comes back and the flag turns false.
    EXPECT_EQ(eYAxisFromString(QStringLiteral("+X"), &bOk, eYSignedAxisNegY), eYSignedAxisNegY);
    EXPECT_FALSE(bOk);
    // A leading blank is refused too, and the flag pointer may be null.
    EXPECT_EQ(eYAxisFromString(QStringLiteral(" X"), nullptr, eYSignedAxisPosZ), eYSignedAxisPosZ);
}

TEST(MathColor, RGBtoLab)
{
    TYColor<float> oWhite(1, 1, 1, 1);
    // Converts in place: r, g and b then hold L*, a* and b*, and alpha is scaled from 0..1 to
    // 0..100.
    oWhite.RGBtoLab();
    EXPECT_NEAR(oWhite.r, 100, 1e-3);
    EXPECT_NEAR(oWhite.g, 0, 0.05);
    EXPECT_NEAR(oWhite.b, 0, 0.05);
    EXPECT_EQ(oWhite.a, 100);
    TYColor<float> oBlack(0, 0, 0, 0.5f);
    oBlack.RGBtoLab();
    EXPECT_EQ(oBlack, TYColor<float>(0, 0, 0, 50));
    // Linear mid grey: L* from the cube-root branch, neutral chroma.
    TYColor<float> oGrey(0.5f, 0.5f, 0.5f, 1);
    oGrey.RGBtoLab();
    // 116 * 0.7937 - 16 is about 76.1. The input is used as linear light, without a gamma step.
    EXPECT_NEAR(oGrey.r, 116 * std::cbrt(0.5) - 16, 1e-3);
    EXPECT_NEAR(oGrey.g, 0, 0.05);
    // Pure red leans to +a*.
    TYColor<float> oRed(1, 0, 0, 1);
    oRed.RGBtoLab();
    EXPECT_GT(oRed.g, 50);
}

// The integer box is half-open: its max corner is outside. Checked against its cells.
TEST(MathBox, IntegerBoxContainsAndMeets)
{
    using IBox = TYIntegerBox<int>;
    const IBox oBox({-2, 0, 1}, {1, 2, 3});
    // Spells out the cells with inclusive bounds, independent of the box code: max x = 1 means
    // that 0 is the last cell inside.
    auto bCellOf = [&](int x, int y, int z)
    { return x >= -2 && x <= 0 && y >= 0 && y <= 1 && z >= 1 && z <= 2; };
    // The loops run past the box on both sides of each axis, so the cells just outside are tested
    // as well.
    for (int z = -1; z < 5; ++z)
        for (int y = -1; y < 4; ++y)
            for (int x = -4; x < 3; ++x)
                EXPECT_EQ(bCellOf(x, y, z), oBox.bContains(TY3IntVector<int>(x, y, z))) << x << y << z;
    struct SCase
    {
        IBox oOther;
        bool bInside, bMeets;
    };
    // The fifth box ends at x = -2, which is exclusive, so it shares no cell although its max
    // equals the min of oBox. The last one surrounds oBox: it meets it but is not inside it.
    const SCase aCases[] = {
        {oBox, true, true},
        {IBox({-1, 0, 1}, {1, 1, 2}), true, true},
        {IBox({-3, 0, 1}, {1, 2, 3}), false, true},
        {IBox({1, 0, 1}, {2, 2, 3}), false, false}, // touches the max face: no shared cell
        {IBox({-5, -5, -5}, {-2, 5, 5}), false, false},
        {IBox({-5, -5, -5}, {5, 5, 5}), false, true},
    };
    for (const SCase& o : aCases)
    {
        EXPECT_EQ(o.bInside, oBox.bContains(o.oOther));
        EXPECT_EQ(o.bMeets, oBox.bIntersects(o.oOther));
        // Meeting is symmetric, so both orders must agree.
        EXPECT_EQ(o.bMeets, o.oOther.bIntersects(oBox));
    }
    EXPECT_FALSE(oBox.bIsEmpty());
    // No extent on a single axis is enough to be empty: with y from 0 to 0 there is no cell.
    EXPECT_TRUE(IBox({0, 0, 0}, {1, 0, 1}).bIsEmpty());
    EXPECT_TRUE(IBox().bIsEmpty());
}
