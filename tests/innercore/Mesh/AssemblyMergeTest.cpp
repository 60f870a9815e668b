/*
 * Tests how an assembly joins its solids: open ones into a single solid at the front, closed ones
 * into groups whose boxes do not overlap once grown by a margin. Cubes and squares are built in
 * memory, added to an assembly and merged, and the outcome is compared with the input. A set of
 * triangles taken before the merge and again after it shows that geometry survives while vertices
 * are renumbered. Solids are shared pointers, so comparing pointers shows which ones were moved
 * rather than rebuilt.
 */
#include "Mesh/Assembly.h"
#include "SolidTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace SolidTest;

namespace
{

std::shared_ptr<Kv::CSolid> poCube(float x, float y, float z, float fEdge = 1)
{
    auto po = poQuadSolid(aBoxVertices(x, y, z, x + fEdge, y + fEdge, z + fEdge), aBoxQuads(), false);
    // Edges are settled before the mass properties are computed, and the merge tests rely on both
    // being ready when the solid is added.
    po->EnforceManifoldness();
    po->CalculateMassProperties();
    return po;
}

// The unit square in the plane z = fZ: open, four boundary edges.
std::shared_ptr<Kv::CSolid> poSquare(float fZ)
{
    // The triangles share the diagonal 0-2, so each has exactly one neighbour and the outer edges
    // 0-1, 1-2, 2-3 and 3-0 stay open.
    auto po = poMakeSolid({0, 0, fZ, 1, 0, fZ, 1, 1, fZ, 0, 1, fZ}, {0, 1, 2, 0, 2, 3});
    po->EnforceManifoldness();
    return po;
}

// The multiset of triangles as world-space corner triples, independent of indexing.
std::multiset<std::vector<float>> oTriangleSet(const Kv::CAssembly& o)
{
    // A multiset also notices a triangle that was doubled. Coordinates are compared exactly and in
    // corner order, so a rotated, flipped or slightly moved triangle counts as different.
    std::multiset<std::vector<float>> oSet;
    for (const auto& po : o.apoSolids())
        for (uint32_t t = 0; t < po->nTriangleCount(); ++t)
        {
            std::vector<float> a;
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    a.push_back(po->aVertices[3 * size_t(po->aTriangles[3 * t + j]) + k]);
            oSet.insert(a);
        }
    return oSet;
}

} // namespace

TEST(AssemblyMerge, SingleOpenSolidMovesToTheFront)
{
    Kv::CAssembly o;
    o.AddSolid(poCube(0, 0, 0));
    o.AddSolid(poCube(2, 0, 0));
    EXPECT_EQ(o.nMergeOpenMeshes(false), 0u);
    auto poOpen = poSquare(5);
    o.AddSolid(poOpen);
    const auto poFirst = o.apoSolids()[0];
    // A single open solid gives 0 because nothing was joined, yet the order still changes: the
    // square goes to index 0 and the first cube to index 1.
    EXPECT_EQ(o.nMergeOpenMeshes(false), 0u);
    ASSERT_EQ(o.nSolidCount(), 3u);
    EXPECT_EQ(o.apoSolids()[0], poOpen);
    EXPECT_EQ(o.apoSolids()[1], poFirst);
}

TEST(AssemblyMerge, OpenSolidsAreConcatenatedWithRebasedIndices)
{
    Kv::CAssembly o;
    o.AddSolid(poCube(3, 0, 0));
    o.AddSolid(poSquare(0));
    o.AddSolid(poSquare(1));
    // An alignment is stored beforehand so that the check after the merge can show that it was
    // dropped.
    o.SetAlignmentRotation(Kv::eAlignMinZ, {1, 2, 0});
    const auto oBefore = oTriangleSet(o);
    // The result counts the solids that were joined, not those left over.
    EXPECT_EQ(o.nMergeOpenMeshes(false), 2u);
    ASSERT_EQ(o.nSolidCount(), 2u);
    EXPECT_EQ(oTriangleSet(o), oBefore);
    EXPECT_FALSE(o.bAlignmentComputed(Kv::eAlignMinZ));
    const Kv::CSolid& m = *o.apoSolids()[0];
    EXPECT_FALSE(m.bWatertight);
    EXPECT_EQ(m.nVertexCount(), 8u);
    // The first six entries belong to the first square. The second square's 0, 1, 2, 0, 2, 3 each
    // grow by the 4 vertices placed before it.
    EXPECT_EQ(std::vector<uint32_t>(m.aTriangles.begin() + 6, m.aTriangles.end()),
              (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    ASSERT_EQ(m.aBoundaryEdges.size(), 8u);
    // An edge key packs two vertex numbers into its upper and lower 32 bits, and both need the
    // offset: 0-1 becomes 4-5. Adding 4 to the whole key would leave the upper half at 0.
    for (size_t i = 4; i < 8; ++i)
    {
        EXPECT_GE(uint32_t(m.aBoundaryEdges[i] >> 32), 4u);
        EXPECT_LE(uint32_t(m.aBoundaryEdges[i]), 7u);
    }
    // Neighbours of the second square point at its own triangles, 2 and 3.
    EXPECT_EQ(m.aTriangleInfos[2].nNeighbourCount(), 1u);
    EXPECT_EQ(m.aTriangleInfos[2].anNeighbours[0], 3u);
    EXPECT_EQ(m.aTriangleInfos[3].anNeighbours[0], 2u);

    // With bAll the closed cube joins.
    EXPECT_EQ(o.nMergeOpenMeshes(true), 2u);
    EXPECT_EQ(o.nSolidCount(), 1u);
    EXPECT_EQ(oTriangleSet(o), oBefore);
}

TEST(AssemblyMerge, PalettesAreUnitedByTextAndAttributesPadded)
{
    auto poA = poSquare(0);
    poA->aTriangleColors = {"red", "blue"};
    poA->aTriangleColorIndices = {1, 0};
    poA->aTriangleUVs.assign(12, 0.25f);
    auto poB = poSquare(1);
    poB->aTriangleColors = {"blue", "green"};
    // Hole patching leaves the colour indices of added triangles out.
    poB->aTriangleColorIndices = {1};
    auto poC = poSquare(2);
    Kv::CAssembly o;
    o.AddSolid(poA);
    o.AddSolid(poB);
    o.AddSolid(poC);
    ASSERT_EQ(o.nMergeOpenMeshes(false), 3u);
    const Kv::CSolid& m = *o.apoSolids()[0];
    ASSERT_EQ(m.aTriangleColorIndices.size(), 6u);
    std::vector<QString> aNames;
    for (uint32_t n : m.aTriangleColorIndices)
        aNames.push_back(m.aTriangleColors.at(n));
    // A's indices 1, 0 give blue, red. B's first triangle gives green, and its missing second
    // index is read as 0, which is blue in B's own palette. C has no colours and gets the empty
    // name, the fourth palette entry.
    EXPECT_EQ(aNames, (std::vector<QString>{"blue", "red", "green", "blue", "", ""}));
    EXPECT_EQ(m.aTriangleColors.size(), 4u);
    // A triangle has three corners with two values each, so six triangles need 36. A fills the
    // first 12 and the rest are zero.
    ASSERT_EQ(m.aTriangleUVs.size(), 36u);
    EXPECT_EQ(m.aTriangleUVs[11], 0.25f);
    EXPECT_EQ(m.aTriangleUVs[12], 0.0f);
    EXPECT_TRUE(m.aVertexColors.empty());
}

TEST(AssemblyMerge, ClosedSolidsGroupByNonOverlappingBoxes)
{
    struct SCase
    {
        const char* szName;
        float fGapOfTheLastPair;
        float fMargin;
        unsigned nGroups;
    };
    // 101 unit cubes one unit apart on a line; the last cube moved close to its neighbour.
    // Overlap is strict: boxes that only touch after growing (exact binary fractions) join.
    for (const SCase& c : {SCase{"spaced", 1.0f, 0.1f, 1}, SCase{"grown boxes overlap", 0.15f, 0.1f, 2},
                           SCase{"boxes touch after growing", 0.25f, 0.125f, 1}})
    {
        Kv::CAssembly o;
        for (int i = 0; i < 100; ++i)
            o.AddSolid(poCube(2.0f * i, 0, 0));
        // The cube before it ends at x = 199. Both boxes grow, so a gap of 0.15 is overrun by 2 x
        // 0.1 and splits the groups, while 0.25 is just met by 2 x 0.125.
        o.AddSolid(poCube(2.0f * 99 + 1 + c.fGapOfTheLastPair, 0, 0));
        const auto oBefore = oTriangleSet(o);
        EXPECT_EQ(o.nMergeNonIntersectingClosedMeshes({c.fMargin, c.fMargin, c.fMargin}), c.nGroups)
            << c.szName;
        EXPECT_EQ(o.nSolidCount(), c.nGroups) << c.szName;
        EXPECT_EQ(oTriangleSet(o), oBefore) << c.szName;
        for (const auto& po : o.apoSolids())
            EXPECT_TRUE(po->bWatertight);
    }
}

TEST(AssemblyMerge, GroupsKeepOpenFrontSolidAndSeparateUnfixedEdges)
{
    Kv::CAssembly o;
    auto poOpen = poSquare(10);
    o.AddSolid(poOpen);
    auto poDirty = poCube(50, 0, 0);
    // The cube at x = 50 is far from the others, so the added edge alone keeps it out of their
    // group.
    poDirty->aUnfixedEdges.push_back(Kv::CSolid::nEdgeKey(0, 1));
    o.AddSolid(poCube(0, 0, 0));
    o.AddSolid(poDirty);
    o.AddSolid(poCube(2, 0, 0));
    // The open solid is not counted in the result, which is why three solids remain. Few cubes
    // suffice here, so the limit of 100 seen on import is not applied by this call.
    EXPECT_EQ(o.nMergeNonIntersectingClosedMeshes({0.1f, 0.1f, 0.1f}), 2u);
    ASSERT_EQ(o.nSolidCount(), 3u);
    EXPECT_EQ(o.apoSolids()[0], poOpen);
    EXPECT_EQ(o.apoSolids()[1], poDirty);
    EXPECT_EQ(o.apoSolids()[2]->nTriangleCount(), 24u);
}

TEST(AssemblyMerge, MassPropertiesAddUp)
{
    Kv::CAssembly o;
    o.AddSolid(poCube(-0.5f, -0.5f, -0.5f));
    o.AddSolid(poCube(1.5f, -0.5f, -0.5f));
    ASSERT_EQ(o.nMergeNonIntersectingClosedMeshes({0.1f, 0.1f, 0.1f}), 1u);
    const Kv::CSolid& m = *o.apoSolids()[0];
    // The cubes are centred at x = 0 and x = 2 with equal volume, so the common centre is at 1 and
    // the areas add up to 2 x 6 = 12.
    EXPECT_NEAR(m.dVolume, 2, 1e-9);
    EXPECT_NEAR(m.dSurfaceArea, 12, 1e-9);
    EXPECT_NEAR(m.vecCenterOfMass.x, 1, 1e-6);
    EXPECT_NEAR(m.vecCenterOfMass.y, 0, 1e-6);
    const SMassReference r = oMassReference(m);
    EXPECT_NEAR(double(r.dVolume), m.dVolume, 1e-9);
}
