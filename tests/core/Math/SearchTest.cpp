/*
 * Drives a bounding-volume tree and a uniform point grid with fixed and seeded random data, and
 * compares their nearest lookups with a linear scan. CheckInvariants walks the tree from its root
 * and then its free list, so structural damage shows up apart from wrong query results. The query
 * tests pass a visitor that keeps its own best distance, while the tree decides which leaves to
 * offer it. The grid tests pin down the limits of the lookup: points outside the box are not
 * filed, and a point counts as near only if it is closer than one cell.
 */
#include "Math/AABBTree.h"
#include "Math/NearestPointSearchGrid.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <set>

using Vec3 = TY3Vector<float>;
using Vec2 = TY2Vector<float>;
using Box = TYAxisAlignedBox<float>;
using Rect = TYAxisAlignedRect<float>;
using Tree3 = TYAABBTree<float, unsigned int, Vec3, Box, TYAABBCalculator3D<float>>;
using Tree2 = TYAABBTree<float, int, Vec2, Rect, TYAABBCalculator2D<float>>;

namespace
{

// Checks every structural invariant of the tree; returns the number of leaves reached.
template <typename TTree> void CheckInvariants(const TTree& oTree, int nLeavesWanted)
{
    constexpr unsigned int nNull = TTree::nNull;
    ASSERT_EQ(oTree.nLeafCount(), nLeavesWanted);
    // With two children per inner node, n leaves need n - 1 inner nodes: 5 leaves make 9 nodes.
    // The empty tree is a case of its own, since the formula would give -1.
    ASSERT_EQ(oTree.nNodeCount(), nLeavesWanted == 0 ? 0 : 2 * nLeavesWanted - 1);
    // Shared by both walks below, so an index that is in the tree and also on the free list is
    // caught as a second visit.
    std::vector<int> aSeen(oTree.nCapacity(), 0);
    int nLeaves = 0;
    if (oTree.nRoot() != nNull)
    {
        ASSERT_EQ(oTree.oNode(oTree.nRoot()).nParent, nNull);
        std::vector<unsigned int> anStack = {oTree.nRoot()};
        while (!anStack.empty())
        {
            const unsigned int n = anStack.back();
            anStack.pop_back();
            ASSERT_LT(n, oTree.nCapacity());
            // The old count is compared, so a second visit fails at once. This also ends the loop
            // if the child links form a cycle.
            ASSERT_EQ(aSeen[n]++, 0) << "node reached twice";
            const auto& oNode = oTree.oNode(n);
            // Height 0 marks a leaf; its child fields are not read.
            if (oNode.iHeight == 0)
            {
                ++nLeaves;
                continue;
            }
            const auto& o1 = oTree.oNode(oNode.nChild1);
            const auto& o2 = oTree.oNode(oNode.nChild2);
            ASSERT_EQ(o1.nParent, n);
            ASSERT_EQ(o2.nParent, n);
            ASSERT_GE(o1.iHeight, 0);
            ASSERT_GE(o2.iHeight, 0);
            ASSERT_EQ(oNode.iHeight, 1 + std::max(o1.iHeight, o2.iHeight));
            auto oUnion = o1.oBox;
            oUnion.Include(o2.oBox);
            // Exact equality: a box that is merely large enough, or stale after a rotation, fails
            // too.
            ASSERT_TRUE(oNode.oBox == oUnion) << "internal box is not the union of its children";
            anStack.push_back(oNode.nChild1);
            anStack.push_back(oNode.nChild2);
        }
    }
    ASSERT_EQ(nLeaves, nLeavesWanted);
    // The free list holds exactly the nodes not in the tree, each once, each marked free.
    int nFree = 0;
    // Free nodes are chained through nParent, the field that holds the parent while a node is in
    // use.
    for (unsigned int n = oTree.nFreeHead(); n != nNull; n = oTree.oNode(n).nParent)
    {
        ASSERT_LT(n, oTree.nCapacity());
        ASSERT_EQ(aSeen[n]++, 0) << "free node in use or listed twice";
        ASSERT_EQ(oTree.oNode(n).iHeight, -1);
        ++nFree;
    }
    // No index was counted twice, so this sum proves that no node has dropped out of both the tree
    // and the free list.
    ASSERT_EQ(nFree + oTree.nNodeCount(), int(oTree.nCapacity()));
}

Box oRandomBox(std::mt19937& oEngine, float fSpread, float fMaxSize)
{
    std::uniform_real_distribution<float> oCoord(-fSpread, fSpread), oSize(0, fMaxSize);
    // C++ leaves the evaluation order of these arguments open, so one seed may give other boxes on
    // another compiler. Don't build fixed expected values on them.
    const Vec3 vecMin(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine));
    return Box(vecMin, vecMin + Vec3(oSize(oEngine), oSize(oEngine), oSize(oEngine)));
}

// Clamps p to the box on each axis, which gives 0 for a point inside. For a box from 0 to 2 and p
// = (3, 1, -1) the closest point is (2, 1, 0) and the result 1 + 0 + 1 = 2.
float fBoxDistanceSqr(const Box& oBox, const Vec3& p)
{
    Vec3 vecClosest;
    for (int i = 0; i < 3; ++i)
        vecClosest[i] = std::min(std::max(p[i], oBox.vecMin[i]), oBox.vecMax[i]);
    return (vecClosest - p).rLengthSqr();
}

} // namespace

TEST(MathAABBTree, FirstInsertionsAndGrowth)
{
    Tree3 oTree;
    EXPECT_EQ(oTree.nCapacity(), 8u);
    EXPECT_EQ(oTree.nFreeHead(), 0u);
    CheckInvariants(oTree, 0);
    int nCalls = 0;
    oTree.NearestLeafQuery(
        Vec3(), [&](const Box&, unsigned int) { return ++nCalls, true; }, FLT_MAX);
    EXPECT_EQ(nCalls, 0);

    // The first leaf takes the head of the free list, slot 0, and becomes the root without an
    // inner node.
    EXPECT_EQ(oTree.nInsert(Box({0, 0, 0}, {1, 1, 1}), 10), 0u);
    EXPECT_EQ(oTree.nRoot(), 0u);
    EXPECT_EQ(oTree.nNodeCount(), 1);
    EXPECT_EQ(oTree.nLeafCount(), 1);

    // The second insertion takes two nodes, the leaf and a new parent. The old root becomes the
    // first child and the new leaf the second.
    const unsigned int nSecond = oTree.nInsert(Box({2, 0, 0}, {3, 1, 1}), 11);
    const auto& oRoot = oTree.oNode(oTree.nRoot());
    EXPECT_EQ(oTree.nNodeCount(), 3);
    EXPECT_EQ(oRoot.iHeight, 1);
    EXPECT_TRUE(oRoot.oBox == Box({0, 0, 0}, {3, 1, 1}));
    EXPECT_EQ(oRoot.nChild1, 0u);
    EXPECT_EQ(oRoot.nChild2, nSecond);

    oTree.nInsert(Box({5, 0, 0}, {6, 1, 1}), 12);
    oTree.nInsert(Box({0, 5, 0}, {1, 6, 1}), 13);
    EXPECT_EQ(oTree.nCapacity(), 8u);
    EXPECT_EQ(oTree.nNodeCount(), 7);
    // Four leaves fill 7 of the 8 nodes. The fifth needs a leaf and a parent, 9 in all, so the
    // capacity doubles.
    oTree.nInsert(Box({0, 0, 5}, {1, 1, 6}), 14);
    EXPECT_EQ(oTree.nCapacity(), 16u);
    CheckInvariants(oTree, 5);

    // Reserve never shrinks, and a larger request is taken exactly, not rounded up to a doubling.
    oTree.Reserve(10);
    EXPECT_EQ(oTree.nCapacity(), 16u);
    oTree.Reserve(40);
    EXPECT_EQ(oTree.nCapacity(), 40u);
    CheckInvariants(oTree, 5);
}

TEST(MathAABBTree, NearestQueriesEqualBruteForce)
{
    std::mt19937 oEngine(31);
    for (int iRound = 0; iRound < 3; ++iRound)
    {
        Tree3 oTree;
        std::vector<Box> aBoxes;
        const int nBoxes = 300;
        for (int i = 0; i < nBoxes; ++i)
        {
            // Some rounds insert along a line (sorted input), some scatter, some make points.
            Box oBox = oRandomBox(oEngine, 50, iRound == 2 ? 0 : 6);
            if (iRound == 1)
                oBox = Box(Vec3(float(i), 0, 0), Vec3(float(i) + 0.5f, 1, 1));
            aBoxes.push_back(oBox);
            oTree.nInsert(oBox, unsigned(i));
            // Checked after each insertion, so a failure points at the one that broke the tree. A
            // failed ASSERT leaves only the helper, hence the HasFatalFailure test that follows.
            CheckInvariants(oTree, i + 1);
            if (HasFatalFailure())
                return;
        }
        // Balanced by rotations: far below the 300 levels of a list.
        EXPECT_LT(oTree.oNode(oTree.nRoot()).iHeight, 20);

        // The range reaches past the boxes, which start within 50 of the origin, so some queries
        // lie outside the whole tree.
        std::uniform_real_distribution<float> oCoord(-70, 70);
        size_t nVisited = 0;
        for (int iQuery = 0; iQuery < 200; ++iQuery)
        {
            const Vec3 p(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine));
            float fBest = FLT_MAX;
            unsigned int nBest = 0;
            std::set<unsigned int> oVisited;
            // The tree may skip leaves that cannot be nearer, but the nearest one has to be among
            // those it passes to the visitor.
            oTree.NearestLeafQuery(
                p,
                [&](const Box& oBox, unsigned int nPayload)
                {
                    EXPECT_TRUE(oBox == aBoxes[nPayload]);
                    oVisited.insert(nPayload);
                    const float fDist = fBoxDistanceSqr(oBox, p);
                    if (fDist < fBest)
                    {
                        fBest = fDist;
                        nBest = nPayload;
                    }
                    return true;
                },
                FLT_MAX);
            float fBrute = FLT_MAX;
            for (const Box& oBox : aBoxes)
                fBrute = std::min(fBrute, fBoxDistanceSqr(oBox, p));
            // Exact comparison works because both sides run the same function on equal boxes.
            ASSERT_EQ(fBest, fBrute);
            // Compared by distance and not by index: several boxes can contain p and tie at 0.
            EXPECT_EQ(fBoxDistanceSqr(aBoxes[nBest], p), fBrute);
            nVisited += oVisited.size();
        }
    }
}

TEST(MathAABBTree, QueryReachesContainingLeafAndStopsOnFalse)
{
    std::mt19937 oEngine(32);
    Tree3 oTree;
    std::vector<Box> aBoxes;
    for (int i = 0; i < 100; ++i)
    {
        aBoxes.push_back(oRandomBox(oEngine, 20, 5));
        oTree.nInsert(aBoxes.back(), unsigned(i));
    }
    for (unsigned int i = 0; i < aBoxes.size(); ++i)
    {
        bool bReached = false;
        // The centre of a box is at distance 0 from it, so its leaf must be offered even with a
        // limit of 0; the limit is inclusive. The flag stays set once the leaf was seen, and the
        // visitor returns true to go on.
        oTree.NearestLeafQuery(
            aBoxes[i].vecCenter(),
            [&](const Box&, unsigned int n) { return bReached = bReached || n == i, true; }, 0.0f);
        EXPECT_TRUE(bReached) << i;
    }
    int nCalls = 0;
    // Returning false ends the query, so just one of the 100 leaves is offered in spite of the
    // unlimited distance.
    oTree.NearestLeafQuery(
        Vec3(), [&](const Box&, unsigned int) { return ++nCalls, false; }, FLT_MAX);
    EXPECT_EQ(nCalls, 1);
}

TEST(MathAABBTree, RectanglesAndPayloads)
{
    std::mt19937 oEngine(33);
    std::uniform_real_distribution<float> oCoord(0, 100);
    Tree2 oTree;
    std::vector<Vec2> aPoints;
    for (int i = 0; i < 200; ++i)
    {
        aPoints.push_back({oCoord(oEngine), oCoord(oEngine)});
        // A point is stored as a rectangle with equal corners. The negated index checks that
        // signed payloads survive; the visitor negates it again to find the point.
        oTree.nInsert(Rect(aPoints.back(), aPoints.back()), -i);
        CheckInvariants(oTree, i + 1);
    }
    for (int iQuery = 0; iQuery < 100; ++iQuery)
    {
        const Vec2 p(oCoord(oEngine), oCoord(oEngine));
        float fBest = FLT_MAX;
        oTree.NearestLeafQuery(
            p,
            [&](const Rect& oRect, int nPayload)
            {
                EXPECT_EQ(oRect.vecMin, aPoints[-nPayload]);
                fBest = std::min(fBest, (oRect.vecMin - p).rLengthSqr());
                return true;
            },
            FLT_MAX);
        float fBrute = FLT_MAX;
        for (const Vec2& q : aPoints)
            fBrute = std::min(fBrute, (q - p).rLengthSqr());
        EXPECT_EQ(fBest, fBrute);
    }

    // A payload that is a vector itself is copied into the leaf.
    TYAABBTree<float, Vec3, Vec3, Box, TYAABBCalculator3D<float>> oVecTree;
    const unsigned int nLeaf = oVecTree.nInsert(Box({1, 2, 3}, {1, 2, 3}), Vec3(1, 2, 3));
    EXPECT_EQ(oVecTree.oNode(nLeaf).oPayload, Vec3(1, 2, 3));
}

TEST(MathSearchGrid, SizingAndFiling)
{
    TYNearestPointSearchGrid<float, unsigned int> oGrid(Box({0, 0, 0}, {512, 10, 1}), 1.0f);
    // The requested size 1 is raised to 2 for this long box. An axis gets floor(extent / cell) + 1
    // cells: 512 / 2 + 1 = 257, 10 / 2 + 1 = 6, and floor(0.5) + 1 = 1.
    EXPECT_EQ(oGrid.rCellSize(), 2.0f);
    EXPECT_EQ(oGrid.nCellsX(), 257);
    EXPECT_EQ(oGrid.nCellsY(), 6);
    EXPECT_EQ(oGrid.nCellsZ(), 1);
    oGrid.AddPoint({512, 10, 1}, 1);
    EXPECT_EQ(oGrid.aCell(256, 5, 0).size(), 1u);
    // Points just outside the box are dropped without being counted, so the total stays at 1.
    oGrid.AddPoint({512.001f, 10, 1}, 2);
    oGrid.AddPoint({-0.001f, 0, 0}, 3);
    EXPECT_EQ(oGrid.nPoints(), 1u);

    // A box whose extent is not a whole number of cells in float: the max corner must still
    // land in the last cell.
    const Box oOdd({0.1f, 0.1f, 0.1f}, {0.7f, 0.7f, 0.7f});
    // 0.6 / 0.2 is 3 on paper, but rounding can put the float quotient on either side of it, and
    // with it the cell index of the corner.
    for (float fCell : {0.2f, 0.3f, 0.1f, 0.15f, 0.6f})
    {
        TYNearestPointSearchGrid<float, unsigned int> oOddGrid(oOdd, fCell);
        oOddGrid.AddPoint(oOdd.vecMax, 7);
        ASSERT_EQ(oOddGrid.nPoints(), 1u);
        EXPECT_EQ(oOddGrid.poFindNearest(oOdd.vecMax)->oPayload, 7u);
        EXPECT_EQ(
            oOddGrid.aCell(oOddGrid.nCellsX() - 1, oOddGrid.nCellsY() - 1, oOddGrid.nCellsZ() - 1).size(),
            1u);
    }

    // The default box is empty: the grid takes no points and a lookup returns null.
    TYNearestPointSearchGrid<float, unsigned int> oEmpty(Box(), 1.0f);
    oEmpty.AddPoint({0, 0, 0}, 1);
    EXPECT_EQ(oEmpty.nPoints(), 0u);
    EXPECT_EQ(oEmpty.poFindNearest({0, 0, 0}), nullptr);
}

TEST(MathSearchGrid, NearestEqualsBruteForceWithinOneCell)
{
    std::mt19937 oEngine(34);
    // Queries go 2 beyond the box while the reach is 1.5, so outside points with and without a
    // neighbour in reach both occur.
    std::uniform_real_distribution<float> oCoord(0, 20), oQuery(-2, 22);
    const Box oBox({0, 0, 0}, {20, 20, 20});
    TYNearestPointSearchGrid<float, unsigned int> oGrid(oBox, 1.5f);
    std::vector<Vec3> aPoints;
    for (unsigned int i = 0; i < 2000; ++i)
    {
        aPoints.push_back({oCoord(oEngine), oCoord(oEngine), oCoord(oEngine)});
        oGrid.AddPoint(aPoints.back(), i);
    }
    const float fCellSqr = 1.5f * 1.5f;
    int nFound = 0;
    for (int iQuery = 0; iQuery < 2000; ++iQuery)
    {
        const Vec3 q(oQuery(oEngine), oQuery(oEngine), oQuery(oEngine));
        float fBrute = FLT_MAX;
        for (const Vec3& p : aPoints)
            fBrute = std::min(fBrute, (p - q).rLengthSqr());
        const auto* poNearest = oGrid.poFindNearest(q);
        // The grid promises a result only when the nearest point is strictly closer than one cell;
        // otherwise it must return null, even though points exist.
        if (fBrute < fCellSqr)
        {
            ASSERT_NE(poNearest, nullptr);
            EXPECT_EQ((poNearest->vecPosition - q).rLengthSqr(), fBrute);
            EXPECT_EQ(poNearest->vecPosition, aPoints[poNearest->oPayload]);
            ++nFound;
        }
        else
        {
            EXPECT_EQ(poNearest, nullptr);
        }
    }
    // Makes sure the hit branch was really exercised and the loop did not pass on misses alone.
    EXPECT_GT(nFound, 500);
    // Exactly one cell away is not near enough.
    TYNearestPointSearchGrid<float, unsigned int> oSmall(Box({0, 0, 0}, {4, 4, 4}), 1.0f);
    oSmall.AddPoint({2, 2, 2}, 0);
    EXPECT_EQ(oSmall.poFindNearest({3, 2, 2}), nullptr);
    EXPECT_NE(oSmall.poFindNearest({2.999f, 2, 2}), nullptr);
    // Coordinates this large don't fit an integer cell index, yet the lookup must still end in
    // null.
    EXPECT_EQ(oSmall.poFindNearest({1e30f, -1e30f, 2}), nullptr);
}
