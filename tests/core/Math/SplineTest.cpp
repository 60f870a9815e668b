/*
 * Checks a quadratic spline curve against an independent evaluation built from recursive basis
 * functions in double precision. Further tests measure arc length with fine chords, verify that
 * the requested knots split the curve evenly, and follow the local frames along a helix to see
 * that they don't twist. The last test covers curves with too few or repeated points: the
 * constructor reports too few points through the thread's error state, and the curve must still
 * answer its calls with finite values.
 */
#include "Math/SplineCurve.h"
#include "Runtime/Error.h"
#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Kv::CSplineCurve;
using Vec3 = TY3Vector<float>;

using TestSupport::ExpectNear;

namespace
{

// Cox-de Boor basis function N(i, p) on the clamped knots with evenly spaced inner knots.
double dBasis(const std::vector<double>& adKnots, int i, int p, double u)
{
    if (p == 0)
    {
        // Spans are half-open, so u = 1 would fall into none. The last span of non-zero width
        // takes it: with knots 0, 0, 0, 0.5, 1, 1, 1 that is i = 3, while i = 4 starts at 1 and
        // stays 0.
        const bool bLastSpan = u == 1.0 && adKnots[size_t(i + 1)] == 1.0 && adKnots[size_t(i)] < 1.0;
        return (adKnots[size_t(i)] <= u && u < adKnots[size_t(i + 1)]) || bLastSpan ? 1.0 : 0.0;
    }
    double d = 0;
    const double dLeft = adKnots[size_t(i + p)] - adKnots[size_t(i)];
    const double dRight = adKnots[size_t(i + p + 1)] - adKnots[size_t(i + 1)];
    // Repeated knots make the width 0; the term then counts as 0 instead of dividing by zero.
    if (dLeft > 0)
        d += (u - adKnots[size_t(i)]) / dLeft * dBasis(adKnots, i, p - 1, u);
    if (dRight > 0)
        d += (adKnots[size_t(i + p + 1)] - u) / dRight * dBasis(adKnots, i + 1, p - 1, u);
    return d;
}

Vec3 vecReference(const std::vector<Vec3>& avecPoints, double u)
{
    const int n = int(avecPoints.size());
    // n points of degree 2 need n + 3 knots, with the end knots tripled so that the curve starts
    // and ends on its end points. For n = 5 they are 0, 0, 0, 1/3, 2/3, 1, 1, 1.
    std::vector<double> adKnots = {0, 0, 0};
    for (int i = 1; i <= n - 3; ++i)
        adKnots.push_back(double(i) / (n - 2));
    adKnots.insert(adKnots.end(), {1, 1, 1});
    // Summed in double and rounded to float once at the end, so the reference adds little error of
    // its own.
    TY3Vector<double> vec;
    for (int i = 0; i < n; ++i)
        vec += TY3Vector<double>(avecPoints[size_t(i)]) * dBasis(adKnots, i, 2, u);
    return Vec3(vec);
}

std::vector<Vec3> aHelix(int n)
{
    std::vector<Vec3> avec;
    for (int i = 0; i < n; ++i)
        avec.push_back({std::cos(i * 0.7f) * 5, std::sin(i * 0.7f) * 5, i * 0.8f});
    return avec;
}

} // namespace

TEST(MathSpline, EvaluationEqualsTheBasisSum)
{
    // Three points: the quadratic Bezier curve.
    const std::vector<Vec3> aThree = {{0, 0, 0}, {1, 2, 0}, {3, 0, 1}};
    CSplineCurve oThree(aThree);
    for (float u : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
    {
        // The Bernstein weights. At u = 0.5 they are 0.25, 0.5 and 0.25, which gives the point
        // (1.25, 1, 0.25).
        const float a = (1 - u) * (1 - u), b = 2 * u * (1 - u), c = u * u;
        ExpectNear(oThree.vecEvaluate(u), aThree[0] * a + aThree[1] * b + aThree[2] * c, 1e-6f);
    }
    std::mt19937 oEngine(41);
    std::uniform_real_distribution<float> oCoord(-10, 10);
    for (int n : {4, 5, 9, 20})
    {
        std::vector<Vec3> avec(static_cast<size_t>(n));
        for (Vec3& vec : avec)
            vec = {oCoord(oEngine), oCoord(oEngine), oCoord(oEngine)};
        CSplineCurve oCurve(avec);
        // The ends must be hit exactly, without a tolerance.
        EXPECT_EQ(oCurve.vecEvaluate(0), avec.front());
        EXPECT_EQ(oCurve.vecEvaluate(1), avec.back());
        for (int i = 0; i <= 50; ++i)
            ExpectNear(oCurve.vecEvaluate(i / 50.0f), vecReference(avec, i / 50.0), 1e-4f);
        // Outside the domain the ends hold.
        EXPECT_EQ(oCurve.vecEvaluate(-1), avec.front());
        EXPECT_EQ(oCurve.vecEvaluate(2), avec.back());
    }
}

TEST(MathSpline, LengthAndEquidistantKnots)
{
    CSplineCurve oLine({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_NEAR(oLine.fCurveLength(), 2.0f, 1e-6f);
    CSplineCurve oBent({{0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {4, 3, 5}});
    // A circle-like arc: chords approach the length from below.
    std::vector<Vec3> aCircle;
    // 40 steps of 0.05 rad make an arc of 2 rad, which at radius 10 is 20 long.
    for (int i = 0; i <= 40; ++i)
        aCircle.push_back({std::cos(i * 0.05f) * 10, std::sin(i * 0.05f) * 10, 0});
    CSplineCurve oArc(aCircle);
    EXPECT_NEAR(oArc.fCurveLength(), 10 * 2.0f, 0.05f);
    EXPECT_LT(oArc.fCurveLength(), 20.0f);

    for (size_t n : {size_t(2), size_t(7), size_t(25)})
    {
        // The n knots include both ends and so bound n - 1 stretches; n = 2 gives just the start
        // and the end.
        const std::vector<float> afKnots = oBent.oEquidistantKnots(n);
        ASSERT_EQ(afKnots.size(), n);
        EXPECT_EQ(afKnots.front(), 0.0f);
        EXPECT_NEAR(afKnots.back(), 1.0f, 1e-6f);
        // Equal arc length between neighbours, measured finely.
        auto dArc = [&](float fFrom, float fTo)
        {
            double d = 0;
            for (int i = 0; i < 400; ++i)
                d += (oBent.vecEvaluate(fFrom + (fTo - fFrom) * (i + 1) / 400.0f) -
                      oBent.vecEvaluate(fFrom + (fTo - fFrom) * i / 400.0f))
                         .rLength();
            return d;
        };
        const double dStep = dArc(0, 1) / double(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
        {
            EXPECT_LT(afKnots[i], afKnots[i + 1]);
            // The control polygon is 12 long, so with n = 25 a step is below 0.5 and the tolerance
            // below 0.02.
            EXPECT_NEAR(dArc(afKnots[i], afKnots[i + 1]), dStep, 0.02 * dStep + 0.01);
        }
        EXPECT_EQ(oBent.oEvaluateFrames(afKnots).size(), n);
    }
    // Counts 0 and 1 have no stretch to divide by: the results are an empty list and the start
    // alone.
    EXPECT_TRUE(oBent.oEquidistantKnots(0).empty());
    EXPECT_EQ(oBent.oEquidistantKnots(1), std::vector<float>{0.0f});
}

TEST(MathSpline, FramesAreOrthonormalAndFollowTheCurve)
{
    CSplineCurve oHelix(aHelix(12));
    std::vector<float> afU;
    for (int i = 0; i <= 400; ++i)
        afU.push_back(i / 400.0f);
    const std::vector<CSplineCurve::SLocalFrame> aFrames = oHelix.oEvaluateFrames(afU);
    ASSERT_EQ(aFrames.size(), afU.size());
    float fWorstTwist = 0;
    for (size_t i = 0; i < aFrames.size(); ++i)
    {
        const auto& o = aFrames[i];
        ExpectNear(o.vecPosition, oHelix.vecEvaluate(afU[i]), 1e-5f);
        EXPECT_NEAR(o.vecTangent.rLength(), 1, 1e-5);
        EXPECT_NEAR(o.vecNormal.rLength(), 1, 1e-5);
        EXPECT_NEAR(o.vecTangent.rDot(o.vecNormal), 0, 1e-5);
        // The frame is right-handed. With tangent and normal of unit length and perpendicular,
        // this also makes the binormal a unit vector.
        ExpectNear(o.vecBinormal, o.vecTangent.vecCross(o.vecNormal), 1e-6f);
        // The chord runs from the previous to the next sample, so the two end frames are left out.
        if (i > 0 && i < aFrames.size() - 1)
        {
            // The tangent points along the curve.
            const Vec3 vecChord =
                (oHelix.vecEvaluate(afU[i + 1]) - oHelix.vecEvaluate(afU[i - 1])).vecNormalized();
            EXPECT_GT(o.vecTangent.rDot(vecChord), 0.999f);
            // Rotation-minimising: the normal does not turn about the tangent.
            fWorstTwist = std::max(
                fWorstTwist,
                std::fabs(
                    (aFrames[i].vecNormal - aFrames[i - 1].vecNormal).rDot(aFrames[i - 1].vecBinormal)));
        }
    }
    EXPECT_LT(fWorstTwist, 2e-3f);

    // A curve in the xy plane keeps the first normal, +z, all along.
    CSplineCurve oFlat({{0, 0, 0}, {3, 1, 0}, {4, 5, 0}, {0, 6, 0}, {-3, 2, 0}});
    for (const auto& o : oFlat.oEvaluateFrames(afU))
        ExpectNear(o.vecNormal, {0, 0, 1}, 1e-6f);
    // The single frame is the start of a sequence.
    const auto oOne = oHelix.oEvaluateFrame(0.3f);
    const auto aOne = oHelix.oEvaluateFrames({0.3f});
    // A single frame gets its normal from the start rule. Within a longer sequence the normal at
    // 0.3 is carried along from earlier frames and can differ.
    EXPECT_EQ(oOne.vecNormal, aOne[0].vecNormal);
    // Along z the first normal falls back to +y (or -y going down).
    CSplineCurve oUp({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
    // +z lies along the tangent here and cannot serve as a normal.
    ExpectNear(oUp.oEvaluateFrame(0.5f).vecNormal, {0, 1, 0}, 1e-6f);
    CSplineCurve oDown({{0, 0, 2}, {0, 0, 1}, {0, 0, 0}});
    ExpectNear(oDown.oEvaluateFrame(0.5f).vecNormal, {0, -1, 0}, 1e-6f);
}

TEST(MathSpline, TooFewPointsAreReported)
{
    // Clears older messages so that the check below sees the one from this constructor.
    YClearThreadError();
    CSplineCurve oTwo({{0, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(strYLastError(true).contains("three points"));
    EXPECT_NEAR(oTwo.fCurveLength(), 2.0f, 1e-6f);
    // Two points still work as a straight line: a quarter of length 2 is 0.5.
    ExpectNear(oTwo.vecEvaluate(0.25f), {0.5f, 0, 0}, 1e-6f);
    EXPECT_EQ(oTwo.oEvaluateFrames({0, 0.5f, 1}).size(), 3u);

    CSplineCurve oOne({{1, 2, 3}});
    EXPECT_EQ(oOne.vecEvaluate(0.5f), Vec3(1, 2, 3));
    EXPECT_EQ(oOne.fCurveLength(), 0.0f);
    // A curve of length 0 has nothing to divide evenly, yet the caller gets the number of knots it
    // asked for.
    EXPECT_EQ(oOne.oEquidistantKnots(3).size(), 3u);
    const auto oFrame = oOne.oEvaluateFrame(0.5f);
    // One point has no direction, but the tangent must still be a unit vector.
    EXPECT_NEAR(oFrame.vecTangent.rLength(), 1, 1e-6);

    YClearThreadError();
    CSplineCurve oNone({});
    EXPECT_FALSE(strYLastError(true).isEmpty());
    EXPECT_EQ(oNone.vecEvaluate(0.5f), Vec3());
    EXPECT_EQ(oNone.fCurveLength(), 0.0f);
    EXPECT_EQ(oNone.oEvaluateFrames({0.1f, 0.2f}).size(), 2u);
    YClearThreadError();

    // Repeated points leave the derivative at zero somewhere; frames stay finite.
    CSplineCurve oRepeat({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // The first two points coincide, so the derivative at u = 0, which is proportional to their
    // difference, vanishes exactly at the first sample.
    for (const auto& o : oRepeat.oEvaluateFrames({0, 0.25f, 0.5f, 0.75f, 1}))
    {
        // A NaN fails EXPECT_NEAR as well, so these checks also cover finiteness.
        EXPECT_NEAR(o.vecTangent.rLength(), 1, 1e-5);
        EXPECT_NEAR(o.vecNormal.rLength(), 1, 1e-5);
    }
}
