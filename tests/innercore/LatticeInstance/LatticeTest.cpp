/*
 * Checks editing and querying of a lattice held in memory: pen drawing, welding, pruning, scaling,
 * bounding boxes, copying, nearest-node and distance-weighted queries, and the built-in test
 * lattice. Most cases are small enough to work out by hand, while the random cloud is compared
 * with a direct sum over all nodes. Nodes and beams sit in two public arrays, with beams naming
 * nodes by index, so an operation that merges or removes nodes must also rewrite the beams. The
 * helpers write to these arrays directly and have to drop cached data themselves.
 */
#include "LatticeInstance/Lattice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace Kv;

namespace
{

using V = TY3Vector<float>;

// Compares each axis on its own with an absolute tolerance, 1e-5 unless given.
void ExpectNear(const V& a, const V& b, float f = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, f);
    EXPECT_NEAR(a.y, b.y, f);
    EXPECT_NEAR(a.z, b.z, f);
}

// Nodes at the points with the given IDs and flags, no beams.
std::shared_ptr<CLattice> poNodes(const std::vector<std::pair<V, int>>& aNodes, uint32_t nFlagsOfLast = 0)
{
    auto po = std::make_shared<CLattice>();
    for (const auto& [vec, nID] : aNodes)
    {
        po->AddNode(vec, 1);
        // AddNode takes no ID, so it is set on the node just appended.
        po->m_aNodes.back().nID = nID;
    }
    // Needs at least one node in the list, since it writes to the last one. The other nodes keep
    // their flags.
    po->m_aNodes.back().nFlags = nFlagsOfLast;
    return po;
}

// Appends the beam without AddBeam, so no node is reused or added and the beam radii may differ
// from those of its nodes. The indices are not checked and must already exist.
void AddBeamBetween(CLattice& o, uint32_t a, uint32_t b, float fStart = 1, float fEnd = 1)
{
    CLattice::SBeam oBeam;
    oBeam.nStartNode = a;
    oBeam.nEndNode = b;
    oBeam.fStartRadius = fStart;
    oBeam.fEndRadius = fEnd;
    o.m_aBeams.push_back(oBeam);
    // The direct push_back goes past the lattice's own methods, so anything cached from the
    // earlier beams must be discarded here.
    o.InvalidateCaches();
}

} // namespace

TEST(Lattice, PenDrawingReusesJointNodes)
{
    CLattice o;
    o.m_fPenRadius = 2;
    // Two strokes give three nodes, not four, because the second starts where the first ended.
    o.DrawTo(V(10, 0, 0), 1);
    o.DrawTo(V(10, 10, 0), -1);
    ASSERT_EQ(o.m_aNodes.size(), 3u);
    ASSERT_EQ(o.m_aBeams.size(), 2u);
    EXPECT_EQ(o.m_aBeams[1].nStartNode, o.m_aBeams[0].nEndNode);
    EXPECT_EQ(o.m_aNodes[0].fRadius, 2);
    // A negative radius keeps the pen radius for the new end.
    EXPECT_EQ(o.m_aNodes[2].fRadius, 1);
    EXPECT_EQ(o.m_fPenRadius, 1);
    EXPECT_EQ(o.m_vecPenPosition, V(10, 10, 0));

    // A start 0.0005 from the last node reuses it and lends its radius; 0.002 adds a node.
    CLattice r;
    r.AddBeam(V(0, 0, 0), 3, V(1, 0, 0), 4, true, false);
    // Passes radius 0 for the start but gets 4, the radius of the node at x = 1 that it reuses.
    r.AddBeam(V(1.0005f, 0, 0), 0, V(2, 0, 0), 5, true, true);
    EXPECT_EQ(r.m_aNodes.size(), 3u);
    EXPECT_EQ(r.m_aBeams[1].fStartRadius, 4);
    EXPECT_EQ(r.m_aBeams[0].bEndRounded, 0);
    // Starts 0.002 from the node at x = 2, too far for reuse, so both ends are new and the count
    // goes from 3 to 5.
    r.AddBeam(V(2.002f, 0, 0), 1, V(3, 0, 0), 1, true, true);
    EXPECT_EQ(r.m_aNodes.size(), 5u);

    CLattice p;
    // The angle is in degrees: a right-handed quarter turn about x takes +z to -y.
    p.RotatePen(V(1, 0, 0), 90);
    ExpectNear(p.m_vecPenDirection, V(0, -1, 0));
}

TEST(Lattice, WeldByDistanceIdsAndFlags)
{
    struct SCase
    {
        const char* szName;
        // Two nodes with the same set ID stay apart even at distance 0, while different IDs do not
        // prevent a weld. The value -1 means unset and does not count as equal, as the "just
        // inside" case shows with two of them.
        int nFirstID, nSecondID;
        uint32_t nFlags;
        float fDistance;
        size_t nExpected;
    };
    const SCase aCases[] = {{"equal IDs", 3, 3, 0, 0, 2},          {"different IDs", 3, 4, 0, 0, 1},
                            {"unset and set", -1, 3, 0, 0, 1},     {"never weld", -1, -1, 1, 0, 2},
                            {"just inside", -1, -1, 0, 0.099f, 1}, {"just outside", -1, -1, 0, 0.101f, 2}};
    for (const SCase& c : aCases)
    {
        // The flags go to the second node, as poNodes sets them on the last one; the opposite
        // order is tried after the loop.
        auto po = poNodes({{V(0, 0, 0), c.nFirstID}, {V(c.fDistance, 0, 0), c.nSecondID}}, c.nFlags);
        po->Weld(0.1f);
        EXPECT_EQ(po->m_aNodes.size(), c.nExpected) << c.szName;
    }
    // The never-weld node is not merged when it comes first either.
    auto poFirst = poNodes({{V(0, 0, 0), -1}, {V(0, 0, 0), -1}});
    poFirst->m_aNodes[0].nFlags = 1;
    poFirst->Weld(0.1f);
    EXPECT_EQ(poFirst->m_aNodes.size(), 2u);

    // Merged nodes average, take the larger radius, OR their flags and keep the first ID.
    auto po = poNodes({{V(0, 0, 0), 7}, {V(0.05f, 0, 0), -1}});
    // Radii 1 and 3 give 3, flags 0 and 2 give 2, and x of 0 and 0.05 averages to 0.025. Flag
    // value 2 does not block the weld, unlike the 1 used above.
    po->m_aNodes[1].fRadius = 3;
    po->m_aNodes[1].nFlags = 2;
    po->Weld(0.1f);
    ASSERT_EQ(po->m_aNodes.size(), 1u);
    ExpectNear(po->m_aNodes[0].vecPosition, V(0.025f, 0, 0));
    EXPECT_EQ(po->m_aNodes[0].fRadius, 3);
    EXPECT_EQ(po->m_aNodes[0].nFlags, 2u);
    EXPECT_EQ(po->m_aNodes[0].nID, 7);
}

TEST(Lattice, WeldFoldsBeamsJoiningTheSameNodes)
{
    // Beams 0-1 and 3-2 run between the same welded nodes in opposite directions.
    auto po = poNodes({{V(0, 0, 0), -1}, {V(10, 0, 0), -1}, {V(0, 0, 0.01f), -1}, {V(10, 0, 0.01f), -1}});
    // Nodes 2 and 3 weld into 0 and 1, so beam 3-2 becomes 1-0. Its radii must be swapped before
    // the two beams are combined: its end radius 4 belongs to node 0 and its start radius 2 to
    // node 1.
    AddBeamBetween(*po, 0, 1, 1, 5);
    AddBeamBetween(*po, 3, 2, 2, 4);
    AddBeamBetween(*po, 0, 2, 1, 1); // collapses onto one node
    po->Weld(0.1f);
    ASSERT_EQ(po->m_aNodes.size(), 2u);
    ASSERT_EQ(po->m_aBeams.size(), 2u);
    const CLattice::SBeam& o = po->m_aBeams[0];
    EXPECT_EQ(o.nStartNode, 0u);
    EXPECT_EQ(o.nEndNode, 1u);
    // Start (node 0): max(1, 4); end (node 1): max(5, 2).
    EXPECT_EQ(o.fStartRadius, 4);
    EXPECT_EQ(o.fEndRadius, 5);
    // The beam 0-2 is kept with both ends on one node, not removed, so code running after a weld
    // can meet beams of zero length.
    EXPECT_EQ(po->m_aBeams[1].nStartNode, po->m_aBeams[1].nEndNode);
}

TEST(Lattice, PruneKeepsTheTwoCore)
{
    // A triangle 0-1-2 with a dangling path 2-3-4, and a free node 5.
    auto po = poNodes({{V(0, 0, 0), 0},
                       {V(1, 0, 0), 1},
                       {V(0, 1, 0), 2},
                       {V(0, 2, 0), 3},
                       {V(0, 3, 0), 4},
                       {V(9, 9, 9), 5}});
    AddBeamBetween(*po, 3, 4);
    AddBeamBetween(*po, 0, 1);
    AddBeamBetween(*po, 2, 3);
    AddBeamBetween(*po, 1, 2);
    AddBeamBetween(*po, 2, 0);
    // Removing beam 3-4 leaves node 3 with a single beam, so 2-3 must go next; the pruning has to
    // repeat until every remaining node has two beams.
    po->Prune();
    ASSERT_EQ(po->m_aBeams.size(), 3u);
    ASSERT_EQ(po->m_aNodes.size(), 3u);
    // The surviving nodes keep their order and IDs, and the free node 5 is gone with the dangling
    // path.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(po->m_aNodes[i].nID, int(i));
    for (const auto& oBeam : po->m_aBeams)
        EXPECT_TRUE(oBeam.nStartNode < 3 && oBeam.nEndNode < 3);

    // Both ends of a lone beam have just that beam, so nothing is left.
    CLattice oSingle;
    oSingle.AddBeam(V(0, 0, 0), 1, V(1, 0, 0), 1, true, true);
    oSingle.Prune();
    EXPECT_TRUE(oSingle.m_aNodes.empty() && oSingle.m_aBeams.empty());

    // Without any beams the nodes are left alone, in contrast to the free node 5 above, which was
    // removed from a lattice that had beams.
    auto poLoose = poNodes({{V(0, 0, 0), 0}, {V(1, 0, 0), 1}});
    poLoose->Prune();
    EXPECT_EQ(poLoose->m_aNodes.size(), 2u);
}

TEST(Lattice, ScaleIsAbsolute)
{
    CLattice o;
    o.AddBeam(V(1, 2, 3), 1, V(-1, 0, 5), 1, true, true);
    o.Scale(V(2, 2, 2));
    // The factor applies to the unscaled positions: repeating 2 leaves (2, 4, 6) and does not give
    // (4, 8, 12). Radii are not scaled.
    o.Scale(V(2, 2, 2));
    EXPECT_EQ(o.m_aNodes[0].vecPosition, V(2, 4, 6));
    EXPECT_EQ(o.m_aNodes[0].fRadius, 1);
    o.Scale(V(1, 1, 1));
    ExpectNear(o.m_aNodes[0].vecPosition, V(1, 2, 3));
    // Node 1 has y = 0, so a factor of 3 in y leaves it where it was.
    o.Scale(V(1, 3, 1));
    ExpectNear(o.m_aNodes[1].vecPosition, V(-1, 0, 5));
}

TEST(Lattice, BoxesWithRadii)
{
    CLattice o;
    o.AddNode(V(0, 0, 0), 0.5f);
    o.AddNode(V(10, 0, 0), 3);
    o.AddNode(V(100, 100, 100), 1); // used by no beam
    AddBeamBetween(o, 0, 1, 0, 1);
    const auto oBox = o.oBBox();
    // The beam's start radius is 0, so the node's 0.5 stands in and gives x = -0.5. At the other
    // end the beam's own 1 wins over the node's 3, giving 10 + 1 = 11. The node at 100 does not
    // widen the box.
    ExpectNear(oBox.vecMin, V(-0.5f, -1, -1));
    ExpectNear(oBox.vecMax, V(11, 1, 1));

    // Transformed: uniform scale 2 doubles the stored radii; (1, 2, 3) uses their mean 2.
    TY44Matrix<float> matUniform;
    matUniform.m[0] = matUniform.m[5] = matUniform.m[10] = 2;
    // The kind is set by hand because the entries were written directly into the matrix.
    matUniform.iKind = TY44Matrix<float>::nKindScale;
    const auto oUniform = o.oTransformedBBox(matUniform);
    ExpectNear(oUniform.vecMin, V(0, -2, -2)); // the stored 0 at the start stays 0
    ExpectNear(oUniform.vecMax, V(22, 2, 2));
    TY44Matrix<float> matAxes;
    matAxes.m[5] = 2;
    matAxes.m[10] = 3;
    matAxes.iKind = TY44Matrix<float>::nKindScale;
    const auto oAxes = o.oTransformedBBox(matAxes);
    // The end radius 1 times the mean 2 gives 2, hence 10 + 2 = 12 in x and 2 in both y and z,
    // although the axes scale differently.
    ExpectNear(oAxes.vecMax, V(12, 2, 2));
    // The identity gives the plain box again, including the node radius used for the zero at the
    // start.
    EXPECT_EQ(o.oTransformedBBox(TY44Matrix<float>()), oBox);

    const auto poMoved = o.poTransformed(matUniform);
    EXPECT_TRUE(poMoved->m_bBBoxValid);
    // The node radius 0.5 doubles to 1 and is written into the beam, where oTransformedBBox above
    // left the zero as it was.
    EXPECT_EQ(poMoved->m_aBeams[0].fStartRadius, 1.0f); // 0 becomes the new node radius
    EXPECT_EQ(poMoved->m_aNodes[1].vecPosition, V(20, 0, 0));
    EXPECT_EQ(poMoved->m_aNodes[1].nID, -1);

    CLattice oFree;
    oFree.AddNode(V(1, 1, 1), 1);
    oFree.AddNode(V(5, 5, 5), -1); // a negative radius does not count
    // With no beams the nodes make up the box: 1 + 1 = 2 on each axis, and the node at 5 is
    // ignored altogether.
    ExpectNear(oFree.oBBox().vecMax, V(2, 2, 2));
    EXPECT_FALSE(CLattice().oBBox().bIsValid());
}

TEST(Lattice, CopiesAreWritableWithoutIntent)
{
    CLattice o;
    o.AddNode(V(1, 2, 3), 1);
    o.m_strIntent = QStringLiteral("support");
    o.m_bReadOnly = true;
    // Scaling works even with the read-only flag set, as the copied position (2, 4, 6) shows.
    o.Scale(V(2, 2, 2));
    const CLattice oCopy(o);
    EXPECT_TRUE(oCopy.m_strIntent.isEmpty());
    EXPECT_FALSE(oCopy.m_bReadOnly);
    EXPECT_EQ(oCopy.m_vecScale, V(2, 2, 2));
    EXPECT_EQ(oCopy.m_aNodes[0].vecPosition, V(2, 4, 6));
}

// Queries against brute force over a random cloud of nodes.
TEST(Lattice, QueriesMatchBruteForce)
{
    CLattice oEmpty;
    EXPECT_EQ(oEmpty.nNearestNode(V(0, 0, 0)), CLattice::nNoNode);
    EXPECT_EQ(oEmpty.fInterpolatedRadius(V(0, 0, 0), 1), 0);
    EXPECT_EQ(oEmpty.fVoronoiDistance(V(0, 0, 0), 1), FLT_MAX);

    std::mt19937 oRandom(7);
    std::uniform_real_distribution<float> oCoord(0, 20);
    CLattice o;
    for (int i = 0; i < 300; ++i)
    {
        o.AddNode(V(oCoord(oRandom), oCoord(oRandom), oCoord(oRandom)), 1 + float(i % 5));
        // The extra value is the node's index, so a wrong choice or weight of nodes shows up
        // clearly in the interpolated result.
        o.m_aNodes.back().vecExtra = V(float(i), 0, 0);
    }
    const float R = 3;
    for (int q = 0; q < 50; ++q)
    {
        const V p(oCoord(oRandom), oCoord(oRandom), oCoord(oRandom));
        size_t nBest = 0;
        double dWeights = 0, dRadius = 0, dExtra = 0;
        float fBest = FLT_MAX;
        for (size_t i = 0; i < o.m_aNodes.size(); ++i)
        {
            const float d2 = (o.m_aNodes[i].vecPosition - p).rLengthSqr();
            if (d2 < fBest)
            {
                fBest = d2;
                nBest = i;
            }
            if (d2 < R * R)
            {
                // The weight falls to 0 at the radius: with R = 3, a squared distance of 1 gives
                // 8/9 and 4 gives 5/36. The floor of 1e-6 avoids a division by zero when the point
                // lies on a node.
                const double w = (R * R - d2) / (R * R * std::max(1e-6f, d2));
                dWeights += w;
                dRadius += w * o.m_aNodes[i].fRadius;
                dExtra += w * o.m_aNodes[i].vecExtra.x;
            }
        }
        EXPECT_EQ(o.nNearestNode(p), nBest);
        // Without a noticeable weight in range the result is 0, which also avoids dividing by
        // zero.
        const float fExpected = dWeights > 1e-6 ? float(dRadius / dWeights) : 0.0f;
        EXPECT_NEAR(o.fInterpolatedRadius(p, R), fExpected, 1e-3);
        EXPECT_NEAR(o.vecInterpolatedExtra(p, R).x, dWeights > 1e-6 ? dExtra / dWeights : 0.0, 1e-2);
    }
    // At a node's own position that node dominates.
    EXPECT_NEAR(o.fInterpolatedRadius(o.m_aNodes[10].vecPosition, R), o.m_aNodes[10].fRadius, 1e-3);
    // Far from every node within the radius: 0.
    EXPECT_EQ(o.fInterpolatedRadius(V(500, 500, 500), R), 0);
}

TEST(Lattice, VoronoiDistance)
{
    CLattice o;
    o.AddNode(V(0, 0, 0), 1);
    o.AddNode(V(4, 0, 0), 1);
    o.AddNode(V(0, 6, 0), 1);
    // From (1, 0, 0): the bisector with (4, 0, 0) lies at x = 2, one unit away; with (0, 6, 0)
    // at y = 3.
    EXPECT_NEAR(o.fVoronoiDistance(V(1, 0, 0), 5), 1, 1e-5);
    // Both bisectors, x = 2 and y = 3, are 2 away from this point.
    EXPECT_NEAR(o.fVoronoiDistance(V(0, 1, 0), 5), 2, 1e-5);
    // With no node within 5 the answer is FLT_MAX, the same as for an empty lattice.
    EXPECT_EQ(o.fVoronoiDistance(V(100, 0, 0), 5), FLT_MAX);
}

TEST(Lattice, TestLattice)
{
    const auto po = CLattice::poTestLattice();
    ASSERT_EQ(po->m_aNodes.size(), 17u);
    ASSERT_EQ(po->m_aBeams.size(), 11u);
    EXPECT_TRUE(po->m_bBBoxValid);
    ExpectNear(po->oBBox().vecMin, V(-55, -55, 5));
    EXPECT_EQ(po->m_aNodes[1].fRadius, 15);
    EXPECT_EQ(po->m_aBeams[10].nStartNode, 10u);
    EXPECT_EQ(po->m_aBeams[10].nEndNode, 16u);
    EXPECT_EQ(po->m_aBeams[0].fEndRadius, 15);
    // The stored box is the one the geometry gives.
    po->UpdateBBox();
    ExpectNear(po->m_oBBox.vecMin, V(-55, -55, 5));
    ExpectNear(po->m_oBBox.vecMax, V(55, 55, 85));
}
