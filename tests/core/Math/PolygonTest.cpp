/*
 * Tests the outline classes on shapes whose answers can be worked out by hand or by a slower
 * method. The polygon tests follow the points, the stored area, the bounds and the center through
 * inserting and turning. Hulls go in as raw floats with a stride in bytes and normally come back
 * with the input position of each corner, which the random test uses to compare them, in exact
 * integers, with a reference hull. Offsetting is checked edge by edge, and contour cleaning by the
 * corners that remain.
 */
#include "Math/CleanPolygon.h"
#include "Math/ConvexPolygon.h"
#include "Math/Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <random>
#include <set>

using Kv::CConvexPolygon;
using Kv::CPolygon;
using Vec2 = TY2Vector<float>;

namespace
{

// Counter-clockwise from the origin; tests rely on this numbering, for example on corner 2 being
// (1, 1).
CPolygon oUnitSquare()
{
    CPolygon oPoly;
    for (Vec2 vec : {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)})
        oPoly.AddPoint(vec);
    return oPoly;
}

using IPoint = std::pair<long, long>;

// Positive when o, a, b turn left, zero on one line: (0, 0), (1, 0), (0, 1) gives 1. Integers keep
// the sign exact.
long nCross(IPoint o, IPoint a, IPoint b)
{
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Reference hull by other means: the strict hull by the monotone chain, then every input
// point on its boundary in counter-clockwise order, then without the points strictly inside
// a horizontal (bottom or top) edge.
std::vector<IPoint> aReferenceHull(std::vector<IPoint> aPoints)
{
    // Sorting by x and then y lets the first pass build the lower chain; reversing the points
    // afterwards makes the second pass build the upper one.
    std::sort(aPoints.begin(), aPoints.end());
    std::vector<IPoint> aStrict;
    for (int iPass = 0; iPass < 2; ++iPass)
    {
        // Points of the first chain, below nStart, must not be popped while the second is built.
        const size_t nStart = aStrict.size();
        for (const IPoint& p : aPoints)
        {
            while (aStrict.size() >= nStart + 2 &&
                   nCross(aStrict[aStrict.size() - 2], aStrict.back(), p) <= 0)
                aStrict.pop_back();
            aStrict.push_back(p);
        }
        // The last point of a chain is also the first of the next, so it is dropped here to appear
        // once.
        aStrict.pop_back();
        std::reverse(aPoints.begin(), aPoints.end());
    }
    std::vector<IPoint> aBoundary;
    for (size_t i = 0; i < aStrict.size(); ++i)
    {
        const IPoint a = aStrict[i], b = aStrict[(i + 1) % aStrict.size()];
        std::vector<IPoint> aOnEdge;
        for (const IPoint& p : aPoints)
        {
            const bool bBetween =
                std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
                std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
            // b is left out because it opens the next edge.
            if (p != b && nCross(a, b, p) == 0 && bBetween)
                aOnEdge.push_back(p);
        }
        // On one line the sum of the x and y distances from a grows with the true distance, so no
        // root is needed.
        std::sort(aOnEdge.begin(), aOnEdge.end(),
                  [a](IPoint p, IPoint q)
                  {
                      return std::abs(p.first - a.first) + std::abs(p.second - a.second) <
                             std::abs(q.first - a.first) + std::abs(q.second - a.second);
                  });
        // Of a horizontal edge only its starting corner stays: (0, 0), (1, 0), (2, 0) along the
        // bottom gives (0, 0), and (2, 0) comes with the next edge.
        const bool bHorizontal = a.second == b.second;
        for (const IPoint& p : aOnEdge)
            if (!bHorizontal || p == a)
                aBoundary.push_back(p);
    }
    return aBoundary;
}

} // namespace

TEST(MathPolygon, SquareQueries)
{
    const CPolygon oPoly = oUnitSquare();
    EXPECT_TRUE(oPoly.bIsPointInside({0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(oPoly.fSignedDistance({0.5f, 0.5f}), -0.5f);
    EXPECT_FALSE(oPoly.bIsPointInside({2, 0.5f}));
    EXPECT_FLOAT_EQ(oPoly.fSignedDistance({2, 0.5f}), 1.0f);
    EXPECT_FLOAT_EQ(oPoly.fSignedDistance({2, 2}), std::sqrt(2.0f));
    float fDistSqr = 0;
    EXPECT_EQ(oPoly.nNearestPoint({0.9f, 0.9f}, &fDistSqr), 2u);
    EXPECT_NEAR(fDistSqr, 0.02f, 1e-6f);
    EXPECT_EQ(oPoly.nNearestPoint({0.5f, -1}, nullptr), 0u); // first of two equally near
    CPolygon oCopy = oPoly;
    EXPECT_FLOAT_EQ(oCopy.fArea(), 1.0f);
    EXPECT_FLOAT_EQ(oCopy.m_fArea, 1.0f);
    // The new point stands as a roof over the square: 1 + 0.5 * 1 * 1 = 1.5. Inserting sets the
    // stored area back to 0, and fArea then works it out anew.
    oCopy.InsertPoint(3, {0.5f, 2});
    EXPECT_EQ(oCopy.m_fArea, 0.0f);
    EXPECT_FLOAT_EQ(oCopy.fArea(), 1.5f);
    EXPECT_EQ(oCopy.m_rcBounds, TYAxisAlignedRect<float>({0, 0}, {1, 2}));
}

TEST(MathPolygon, Empty)
{
    CPolygon oPoly;
    EXPECT_FALSE(oPoly.bIsPointInside({0, 0}));
    float fDistSqr = 0;
    EXPECT_EQ(oPoly.nNearestPoint({0, 0}, &fDistSqr), UINT_MAX);
    EXPECT_EQ(fDistSqr, FLT_MAX);
    // Without points the squared distance stays at FLT_MAX, and the signed distance is its root.
    EXPECT_EQ(oPoly.fSignedDistance({0, 0}), std::sqrt(FLT_MAX));
    EXPECT_EQ(oPoly.fArea(), 0.0f);
    EXPECT_FALSE(oPoly.m_rcBounds.bIsValid());
}

TEST(MathPolygon, InsideAndDistanceAgainstBruteForce)
{
    // A concave outline (a "C"): the even-odd test against counting crossings by hand and the
    // distance against sampling the edges densely.
    CPolygon oPoly;
    for (Vec2 vec :
         {Vec2(0, 0), Vec2(3, 0), Vec2(3, 1), Vec2(1, 1), Vec2(1, 2), Vec2(3, 2), Vec2(3, 3), Vec2(0, 3)})
        oPoly.AddPoint(vec);
    std::mt19937 oEngine(3);
    std::uniform_real_distribution<float> oCoord(-1, 4);
    for (int i = 0; i < 300; ++i)
    {
        const Vec2 p(oCoord(oEngine), oCoord(oEngine));
        // The 3 by 3 box without the slot that opens to the right between y = 1 and y = 2.
        const bool bInside = (p.x > 0 && p.x < 3 && p.y > 0 && p.y < 3) && !(p.x > 1 && p.y > 1 && p.y < 2);
        float fNearest = FLT_MAX;
        const auto& a = oPoly.m_avecPoints;
        for (size_t e = 0; e < a.size(); ++e)
            for (int k = 0; k <= 2000; ++k)
            {
                const Vec2 q = a[e] + (a[(e + 1) % a.size()] - a[e]) * (k / 2000.0f);
                fNearest = std::min(fNearest, (q - p).rLength());
            }
        if (fNearest < 1e-3f)
            continue; // too near the outline to call
        EXPECT_EQ(oPoly.bIsPointInside(p), bInside) << p.x << "," << p.y;
        EXPECT_NEAR(oPoly.fSignedDistance(p), bInside ? -fNearest : fNearest, 2e-3f);
    }
}

TEST(MathPolygon, InsertAndRotate)
{
    CPolygon oPoly;
    oPoly.AddPoint({1, 1});
    oPoly.InsertPoint(0, {2, 2});
    // An index past the end appends: there are two points, and 7 puts this one at position 2.
    oPoly.InsertPoint(7, {3, 3});
    ASSERT_EQ(oPoly.m_avecPoints.size(), 3u);
    EXPECT_EQ(oPoly.m_avecPoints[0], Vec2(2, 2));
    EXPECT_EQ(oPoly.m_avecPoints[2], Vec2(3, 3));

    CPolygon oTurn;
    oTurn.AddPoint({1, 0});
    oTurn.AddPoint({2, 0});
    oTurn.AddPoint({2, 1});
    // Asked for before the turn so that m_fArea is filled; a rotation must leave it as it is.
    const float fArea = oTurn.fArea();
    oTurn.Rotate(90, nullptr);
    EXPECT_NEAR(oTurn.m_avecPoints[0].x, 0, 1e-6);
    EXPECT_NEAR(oTurn.m_avecPoints[0].y, 1, 1e-6);
    EXPECT_EQ(oTurn.m_vecCenter, Vec2(0, 0));
    EXPECT_NEAR(oTurn.m_rcBounds.vecMin.x, -1, 1e-6);
    EXPECT_NEAR(oTurn.m_rcBounds.vecMax.y, 2, 1e-6);
    EXPECT_EQ(oTurn.m_fArea, fArea);

    CPolygon oPivot;
    oPivot.AddPoint({1, 0});
    const Vec2 vecPivot(1, 0);
    oPivot.Rotate(90, &vecPivot);
    EXPECT_EQ(oPivot.m_avecPoints[0], Vec2(1, 0));
    // The center turns with the points: seen from the pivot (1, 0) it lies at (-1, 0), which
    // becomes (0, -1), so it ends at (1, -1).
    EXPECT_NEAR(oPivot.m_vecCenter.x, 1, 1e-6);
    EXPECT_NEAR(oPivot.m_vecCenter.y, -1, 1e-6);
    CPolygon oSame = oPivot;
    oSame.Rotate(5e-7f, nullptr);
    EXPECT_EQ(oSame.m_avecPoints, oPivot.m_avecPoints);
}

TEST(MathPolygon, OffsetSquare)
{
    // The sign of the distance makes no difference: both grow the square by 1 on each side, to an
    // area of 3 * 3 = 9.
    for (float fDistance : {1.0f, -1.0f})
    {
        CConvexPolygon oPoly(oUnitSquare());
        oPoly.Offset(fDistance);
        const std::vector<Vec2> aWant = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(oPoly.m_avecPoints[i].x, aWant[i].x, 1e-5);
            EXPECT_NEAR(oPoly.m_avecPoints[i].y, aWant[i].y, 1e-5);
        }
        EXPECT_NEAR(oPoly.m_vecCenter.x, 0.5f, 1e-6);
        EXPECT_NEAR(oPoly.m_vecCenter.y, 0.5f, 1e-6);
        EXPECT_NEAR(oPoly.fArea(), 9, 1e-4);
    }
    CConvexPolygon oTiny(oUnitSquare());
    oTiny.Offset(5e-7f);
    EXPECT_EQ(oTiny.m_avecPoints, oUnitSquare().m_avecPoints);

    // Every edge of a hull moves out by the distance.
    std::mt19937 oEngine(5);
    std::uniform_real_distribution<float> oCoord(-10, 10);
    std::vector<Vec2> aPoints(40);
    for (Vec2& vec : aPoints)
        vec = {oCoord(oEngine), oCoord(oEngine)};
    auto poHull = CConvexPolygon::poConvexHull(&aPoints[0].x, sizeof(Vec2), 40, nullptr);
    ASSERT_TRUE(poHull);
    const std::vector<Vec2> aOld = poHull->m_avecPoints;
    poHull->Offset(0.5f);
    const size_t n = aOld.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vec2 a = aOld[i], b = aOld[(i + 1) % n];
        // Points outward on a counter-clockwise outline: for a bottom edge from (0, 0) to (1, 0)
        // it is (0, -1).
        const Vec2 vecNormal = Vec2(b.y - a.y, a.x - b.x).vecNormalized();
        EXPECT_NEAR((poHull->m_avecPoints[i] - a).rDot(vecNormal), 0.5f, 1e-3);
        EXPECT_NEAR((poHull->m_avecPoints[(i + 1) % n] - b).rDot(vecNormal), 0.5f, 1e-3);
    }

    // Outlines without area have corners with no bisector: they stay finite.
    CConvexPolygon oFlat;
    oFlat.AddPoint({0, 0});
    oFlat.AddPoint({2, 0});
    oFlat.Offset(1);
    EXPECT_EQ(oFlat.m_avecPoints[1], Vec2(2, 0));
}

TEST(MathPolygon, HullWorkedExamples)
{
    const std::vector<Vec2> aTwo = {{0, 0}, {1, 1}};
    EXPECT_FALSE(CConvexPolygon::poConvexHull(&aTwo[0].x, 8, 2, nullptr));

    std::vector<Vec2> aSquare = {{1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 1}, {1, 0}};
    auto poHull = CConvexPolygon::poConvexHull(&aSquare[0].x, 8, 5, nullptr);
    ASSERT_TRUE(poHull);
    // Runs from the top of the left side down and around counter-clockwise; (0.5, 0.5), source 1,
    // is inside and drops out.
    EXPECT_EQ(poHull->m_avecPoints, (std::vector<Vec2>{{0, 1}, {0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(poHull->m_anSourceIndices, (std::vector<unsigned int>{3, 2, 4, 0}));
    EXPECT_EQ(poHull->m_vecCenter, Vec2(0.5f, 0.5f));

    // Three points pass through in input order, clockwise or not.
    const std::vector<Vec2> aThree = {{0, 0}, {0, 1}, {1, 0}};
    poHull = CConvexPolygon::poConvexHull(&aThree[0].x, 8, 3, nullptr);
    EXPECT_EQ(poHull->m_avecPoints, aThree);
    EXPECT_TRUE(poHull->m_anSourceIndices.empty());

    // 3D points, picked through an index list: sources are positions in the list.
    const std::vector<TY3Vector<float>> a3D = {{9, 9, 1}, {0, 0, 5}, {2, 0, 5},
                                               {2, 2, 5}, {0, 2, 5}, {1, 1, 5}};
    const std::vector<int> anIndices = {5, 4, 3, 2, 1};
    // The stride of 12 bytes steps over z. Source 1 means anIndices[1] = 4, the point (0, 2, 5),
    // while (9, 9, 1) is not listed and so must not become a corner.
    poHull = CConvexPolygon::poConvexHull(&a3D[0].x, 12, 5, &anIndices);
    EXPECT_EQ(poHull->m_avecPoints, (std::vector<Vec2>{{0, 2}, {0, 0}, {2, 0}, {2, 2}}));
    EXPECT_EQ(poHull->m_anSourceIndices, (std::vector<unsigned int>{1, 4, 3, 2}));

    // One height: the two ends, or one point when they coincide.
    const std::vector<Vec2> aFlat = {{3, 1}, {1, 1}, {2, 1}, {5, 1}};
    poHull = CConvexPolygon::poConvexHull(&aFlat[0].x, 8, 4, nullptr);
    EXPECT_EQ(poHull->m_avecPoints, (std::vector<Vec2>{{1, 1}, {5, 1}}));
    const std::vector<Vec2> aSame = {{3, 1}, {3, 1}, {3, 1}, {3, 1}};
    poHull = CConvexPolygon::poConvexHull(&aSame[0].x, 8, 4, nullptr);
    EXPECT_EQ(poHull->m_avecPoints, (std::vector<Vec2>{{3, 1}}));

    // Points on one slanted line: the hull runs through all of them rather than stopping
    // where the two chains first meet.
    const std::vector<Vec2> aLine = {{2, 2}, {0, 0}, {3, 3}, {1, 1}};
    poHull = CConvexPolygon::poConvexHull(&aLine[0].x, 8, 4, nullptr);
    EXPECT_EQ(poHull->m_avecPoints, (std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

TEST(MathPolygon, HullEqualsReferenceOnRandomSets)
{
    std::mt19937 oEngine(21);
    int nChecked = 0;
    for (int iSet = 0; iSet < 400; ++iSet)
    {
        // A small grid makes collinear points and shared heights common.
        std::uniform_int_distribution<int> oCoord(0, 2 + iSet % 7), oCount(4, 30);
        // A set removes duplicates but also sorts, so the points are shuffled before the hull sees
        // them.
        std::set<IPoint> oUnique;
        const int nWant = oCount(oEngine);
        for (int i = 0; i < nWant; ++i)
            oUnique.insert({oCoord(oEngine), oCoord(oEngine)});
        std::vector<IPoint> aInts(oUnique.begin(), oUnique.end());
        std::shuffle(aInts.begin(), aInts.end(), oEngine);
        // Smaller sets have no hull to compare: three points, for one, pass through unchanged and
        // without sources.
        if (aInts.size() < 4)
            continue;
        // Points on one line are left out, since the reference could list the inner ones twice,
        // once for each direction. The first two points differ, so they fix the line.
        bool bFlat = true;
        for (const IPoint& p : aInts)
            bFlat = bFlat && nCross(aInts[0], aInts[1], p) == 0;
        if (bFlat)
            continue;
        std::vector<Vec2> aPoints;
        // Halving is exact in float, so the corners can be compared for equality below.
        for (const IPoint& p : aInts)
            aPoints.push_back(Vec2(float(p.first), float(p.second)) * 0.5f);
        auto poHull = CConvexPolygon::poConvexHull(&aPoints[0].x, 8, unsigned(aPoints.size()), nullptr);
        ASSERT_TRUE(poHull);
        const std::vector<IPoint> aWant = aReferenceHull(aInts);

        std::vector<IPoint> aGot;
        for (unsigned int nSource : poHull->m_anSourceIndices)
            aGot.push_back(aInts[nSource]);
        ASSERT_EQ(poHull->m_avecPoints.size(), aGot.size());
        for (size_t i = 0; i < aGot.size(); ++i)
            ASSERT_EQ(poHull->m_avecPoints[i], aPoints[poHull->m_anSourceIndices[i]]);
        ASSERT_EQ(aGot.size(), aWant.size()) << "set " << iSet;
        // The two lists may start at different corners, so the reference is turned until it starts
        // at the first one found.
        auto itStart = std::find(aWant.begin(), aWant.end(), aGot[0]);
        ASSERT_NE(itStart, aWant.end());
        std::vector<IPoint> aRotated(itStart, aWant.end());
        aRotated.insert(aRotated.end(), aWant.begin(), itStart);
        EXPECT_EQ(aGot, aRotated) << "set " << iSet;
        // The list starts at the top of the left side.
        long nTop = LONG_MIN;
        for (const IPoint& p : aInts)
            nTop = std::max(nTop, p.second);
        EXPECT_TRUE(aGot[0].second == nTop || aGot.back().second == nTop);
        ++nChecked;
    }
    // Skipped sets do not count, so this keeps the test from passing on too few.
    EXPECT_GT(nChecked, 300);
}

TEST(MathPolygon, CleanContour)
{
    // (50, 101) lies 1 away from the line between its neighbours, less than 1.415, and goes.
    TYContour aContour = {{0, 0}, {100, 0}, {100, 100}, {50, 101}, {0, 100}};
    YCleanPolygon(aContour, 1.415);
    std::vector<TY2IntVector<int64_t>> aCorners = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    ASSERT_EQ(aContour.size(), 4u);
    auto it = std::find(aContour.begin(), aContour.end(), aCorners[0]);
    ASSERT_NE(it, aContour.end());
    std::rotate(aContour.begin(), it, aContour.end());
    EXPECT_EQ(aContour, aCorners);

    // Even the longest side, about 1.4142, is shorter than 1.415, so nothing remains.
    TYContour aTriangle = {{0, 0}, {1, 0}, {0, 1}};
    YCleanPolygon(aTriangle, 1.415);
    EXPECT_TRUE(aTriangle.empty());
    TYContour aEmpty;
    YCleanPolygon(aEmpty, 1.415);
    EXPECT_TRUE(aEmpty.empty());

    // Points along straight runs and next to a corner go (a vertex one unit from a corner
    // may stand in for it); a separate output leaves the input.
    const TYContour aIn = {{0, 0}, {1, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}, {0, 100}, {0, 99}};
    TYContour aOut;
    YCleanPolygon(aIn, aOut, 1.5);
    EXPECT_EQ(aIn.size(), 8u);
    EXPECT_EQ(aOut.size(), 4u);
    for (const auto& p : aOut)
        EXPECT_TRUE((p.x <= 1 || p.x == 100) && (p.y <= 1 || p.y >= 99)) << p.x << "," << p.y;
}
