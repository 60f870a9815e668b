/*
 * Subdivides small solids by the Bezier and Catmull-Clark methods of Kv::CSolid and extracts
 * subsets by colour, checking counts, positions, closedness and volume. Vertices are looked up by
 * position with bHasVertex where their numbering does not matter, and compared by index where it
 * does. The source solid is not const: a Bezier step, for one, leaves vertex normals on it. A
 * Catmull-Clark result marks its quadrilaterals by polygon id, which lets a second step treat each
 * as one face.
 */
#include "Mesh/Solid.h"
#include "SolidTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace SolidTest;

namespace
{

using FSubdivide = std::function<std::shared_ptr<Kv::CSolid>(Kv::CSolid&)>;

std::shared_ptr<Kv::CSolid> poBezier(Kv::CSolid& o)
{
    return o.poSubdividedBezier();
}

std::shared_ptr<Kv::CSolid> poCatmullClark(Kv::CSolid& o)
{
    return o.poSubdividedCatmullClark();
}

// The tolerance applies to each axis separately, and 0 asks for an exact match.
bool bHasVertex(const Kv::CSolid& o, const TY3Vector<float>& vec, float fTolerance)
{
    for (uint32_t v = 0; v < o.nVertexCount(); ++v)
    {
        const TY3Vector<float> d = o.vecVertex(v) - vec;
        if (std::fabs(d.x) <= fTolerance && std::fabs(d.y) <= fTolerance && std::fabs(d.z) <= fTolerance)
            return true;
    }
    return false;
}

// The unit square in z = 0 as two triangles, optionally cut from one quadrilateral.
std::shared_ptr<Kv::CSolid> poSubdivisionSquare(bool bPolygon, const TY3Vector<float>& vecOffset = {})
{
    std::vector<float> aV = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    for (size_t i = 0; i < aV.size(); ++i)
        aV[i] += vecOffset[int(i % 3)];
    return poQuadSolid(aV, {{0, 1, 2, 3}}, bPolygon);
}

// Normals are recalculated from the corners first, so a triangle wound the other way shows up as
// (0, 0, -1).
void ExpectAllNormalsUp(Kv::CSolid& o)
{
    o.CalculateNormals();
    for (const SInfo& oInfo : o.aTriangleInfos)
        EXPECT_EQ(oInfo.vecNormal, TY3Vector<float>(0, 0, 1));
}

} // namespace

TEST(SolidSubdivision, BezierOfFlatSquareUsesStraightMidpoints)
{
    auto po = poSubdivisionSquare(false);
    auto poSub = po->poSubdividedBezier();
    EXPECT_EQ(po->aVertexNormals.size(), 4u);
    // The two triangles have five edges, four sides and the diagonal, so there are 4 + 5 = 9
    // vertices, and each triangle becomes four.
    EXPECT_EQ(poSub->nVertexCount(), 9u);
    EXPECT_EQ(poSub->nTriangleCount(), 8u);
    for (const TY3Vector<float>& vec :
         {TY3Vector<float>(0.5f, 0, 0), TY3Vector<float>(1, 0.5f, 0), TY3Vector<float>(0.5f, 1, 0),
          TY3Vector<float>(0, 0.5f, 0), TY3Vector<float>(0.5f, 0.5f, 0)})
        EXPECT_TRUE(bHasVertex(*poSub, vec, 0)) << vec.x << " " << vec.y;
    ExpectAllNormalsUp(*poSub);
    EXPECT_TRUE(poSub->aTriangleUVs.empty() && poSub->aVertexNormals.empty());
    EXPECT_FALSE(poSub->bEdgesAnalysed);
}

TEST(SolidSubdivision, ClosedSolidsStayClosed)
{
    struct SCase
    {
        const char* szName;
        std::function<std::shared_ptr<Kv::CSolid>()> fnMake;
        FSubdivide fnSubdivide;
        uint32_t nVertices, nTriangles;
        bool bGrows;
    };
    // A Bezier step adds one vertex per edge, 18 on the cube of 12 triangles because the diagonals
    // count, and makes four triangles of each.
    const SCase aCases[] = {
        {"Bezier cube", [] { return poUnitCube(); }, poBezier, 8 + 18, 48, true},
        {"Bezier tetrahedron", poTetrahedron, poBezier, 4 + 6, 16, true},
        // Six quadrilateral faces: 12 edge points, 6 face points, 4 quads per face.
        {"Catmull-Clark quad cube", [] { return poUnitCube(true); }, poCatmullClark, 8 + 12 + 6, 48, false},
        // Every triangle its own polygon: three quads per triangle.
        {"Catmull-Clark tetrahedron", poTetrahedron, poCatmullClark, 4 + 6 + 4, 24, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        auto po = c.fnMake();
        po->CalculateMassProperties();
        auto poSub = c.fnSubdivide(*po);
        EXPECT_EQ(poSub->nVertexCount(), c.nVertices);
        EXPECT_EQ(poSub->nTriangleCount(), c.nTriangles);
        EXPECT_EQ(poSub->aTriangleInfos.size(), c.nTriangles);
        EXPECT_TRUE(bClosedAndConsistent(*poSub));
        EXPECT_TRUE(poSub->bWatertight);
        // Cleared so that the volume compared comes from the new triangles and is not carried
        // over. A volume left at 0 would satisfy the shrinking branch, which is why it must also
        // be positive.
        poSub->dVolume = 0;
        poSub->CalculateMassProperties();
        if (c.bGrows)
            EXPECT_GT(poSub->dVolume, po->dVolume * 1.01);
        else
            EXPECT_LT(poSub->dVolume, po->dVolume * 0.99);
        EXPECT_GT(poSub->dVolume, 0);

        // A second step treats each quadrilateral of the first as one polygon.
        auto poTwice = c.fnSubdivide(*poSub);
        // The 24 triangles of the Catmull-Clark tetrahedron form 12 quadrilaterals, each giving
        // four new ones or eight triangles: 96 = 4 * 24. Taken as separate polygons they would
        // give six each, 144 in all.
        EXPECT_EQ(poTwice->nTriangleCount(), 4 * c.nTriangles);
        EXPECT_TRUE(bClosedAndConsistent(*poTwice));
    }
}

TEST(SolidSubdivision, CatmullClarkOfCubeMatchesHandComputedPoints)
{
    // The cube [-1, 1]^3: face points at the face centres, an edge point at (A + B + F1 +
    // F2) / 4, a corner at (S / n) / n with S the face points plus twice the edge points.
    auto po = poQuadSolid(aBoxVertices(-1, -1, -1, 1, 1, 1), aBoxQuads(), true);
    auto poSub = po->poSubdividedCatmullClark();
    const float f = 4.0f / 9.0f;
    // For the corner (1, 1, 1), n is 3: the face points sum to (1, 1, 1) and the edge points, such
    // as (0.75, 0.75, 0), to (1.5, 1.5, 1.5), so S = (4, 4, 4) and S / 9 gives 4/9.
    EXPECT_TRUE(bHasVertex(*poSub, {f, f, f}, 1e-6f));
    EXPECT_TRUE(bHasVertex(*poSub, {-f, -f, -f}, 1e-6f));
    EXPECT_TRUE(bHasVertex(*poSub, {0.75f, 0.75f, 0}, 1e-6f));
    EXPECT_TRUE(bHasVertex(*poSub, {0, 0, 1}, 0));
    // Two triangles per quadrilateral share its id, ids counting up from 0.
    std::vector<int> anUses(24, 0);
    for (const SInfo& oInfo : poSub->aTriangleInfos)
    {
        ASSERT_LT(oInfo.nPolygon, 24u);
        ++anUses[oInfo.nPolygon];
    }
    EXPECT_EQ(anUses, std::vector<int>(24, 2));
}

TEST(SolidSubdivision, CatmullClarkOfOpenQuadKeepsItsPlace)
{
    auto po = poSubdivisionSquare(true);
    ASSERT_TRUE(po->EnforceManifoldness());
    auto poSub = po->poSubdividedCatmullClark();
    // Four corners, four edge points and one face point make 9; four quadrilaterals make 8
    // triangles.
    ASSERT_EQ(poSub->nVertexCount(), 9u);
    ASSERT_EQ(poSub->nTriangleCount(), 8u);
    EXPECT_FALSE(poSub->bWatertight);
    // Boundary edges at their midpoints, corners at (Vprev + 6 V + Vnext) / 8.
    for (const TY3Vector<float>& vec :
         {TY3Vector<float>(0.5f, 0.5f, 0), TY3Vector<float>(0.5f, 0, 0), TY3Vector<float>(1, 0.5f, 0),
          TY3Vector<float>(0.125f, 0.125f, 0), TY3Vector<float>(0.875f, 0.875f, 0)})
        EXPECT_TRUE(bHasVertex(*poSub, vec, 1e-7f)) << vec.x << " " << vec.y;
    ExpectAllNormalsUp(*poSub);

    const TY3Vector<float> vecOffset(1000, -2000, 500);
    auto poFar = poSubdivisionSquare(true, vecOffset)->poSubdividedCatmullClark();
    ASSERT_EQ(poFar->aTriangles, poSub->aTriangles);
    for (uint32_t v = 0; v < poSub->nVertexCount(); ++v)
    {
        const TY3Vector<float> d = poFar->vecVertex(v) - (poSub->vecVertex(v) + vecOffset);
        // Near 2000, neighbouring floats lie about 0.00012 apart, so 1e-3 leaves room for a few
        // roundings but not for an error that grows with the distance from the origin.
        EXPECT_LE(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 1e-3f) << v;
    }
}

TEST(SolidSubdivision, CatmullClarkOfFlippedSolidIsFlipped)
{
    auto po = poUnitCube(true);
    // Taken before po is flipped, so that subdividing then flipping can be compared with flipping
    // then subdividing. Both orders must agree in numbering, coordinates and flags.
    auto poSub = po->poSubdividedCatmullClark();
    po->FlipOrientation();
    auto poFlippedSub = po->poSubdividedCatmullClark();
    poSub->FlipOrientation();
    EXPECT_EQ(poFlippedSub->aVertices, poSub->aVertices);
    EXPECT_EQ(poFlippedSub->aTriangles, poSub->aTriangles);
    for (uint32_t t = 0; t < poSub->nTriangleCount(); ++t)
        EXPECT_EQ(poFlippedSub->aTriangleInfos[t].nFlags, poSub->aTriangleInfos[t].nFlags) << t;
    EXPECT_TRUE(bClosedAndConsistent(*poFlippedSub));
}

TEST(SolidSubdivision, ColourSubsets)
{
    // Faces coloured Red, Green, Blue, Red, Green, Blue.
    auto po = poUnitCube();
    po->aTriangleColors = {"Red", "Green", "Blue"};
    // Each face is two triangles, so t / 2 is the face: triangles 6 and 7 are face 3 and return to
    // colour 0.
    for (uint32_t t = 0; t < 12; ++t)
        po->aTriangleColorIndices.push_back((t / 2) % 3);
    // Triangle and vertex numbers go into the UVs and colours as tags, which show below where each
    // copied entry came from.
    for (uint32_t t = 0; t < 12; ++t)
        po->aTriangleUVs.insert(po->aTriangleUVs.end(), {float(t), 0, float(t), 1, float(t), 2});
    for (uint32_t v = 0; v < 8; ++v)
        po->aVertexColors.insert(po->aVertexColors.end(), {float(v), 0, 0, 1});
    po->CalculateVertexNormals();

    EXPECT_EQ(po->poSubsetByColors({"nope"}), nullptr);
    // Names match without regard to case. With every triangle chosen the source's vertex numbering
    // is kept, unlike the renumbering of the red subset.
    auto poAll = po->poSubsetByColors({"RED", "green", "Blue"});
    ASSERT_NE(poAll, nullptr);
    EXPECT_EQ(poAll->aVertices, po->aVertices);
    EXPECT_EQ(poAll->aTriangles, po->aTriangles);
    EXPECT_TRUE(poAll->bWatertight);

    // Red: the z = 0 face (triangles 0, 1) and the y = 1 face (triangles 6, 7).
    auto poRed = po->poSubsetByColors({"rEd"});
    ASSERT_NE(poRed, nullptr);
    EXPECT_FALSE(poRed->bWatertight);
    // The colour table is carried over whole, so index 0 still means Red.
    EXPECT_EQ(poRed->aTriangleColors, po->aTriangleColors);
    EXPECT_EQ(poRed->aTriangleColorIndices, std::vector<uint32_t>(4, 0));
    // The two faces share an edge: 4 + 4 - 2 = 6 vertices.
    ASSERT_EQ(poRed->nVertexCount(), 6u);
    ASSERT_EQ(poRed->nTriangleCount(), 4u);
    const uint32_t anSource[] = {0, 1, 6, 7};
    for (uint32_t t = 0; t < 4; ++t)
    {
        for (int j = 0; j < 3; ++j)
        {
            const uint32_t v = poRed->aTriangles[3 * t + j], w = po->aTriangles[3 * anSource[t] + j];
            EXPECT_EQ(poRed->vecVertex(v), po->vecVertex(w));
            EXPECT_EQ(poRed->aVertexColors[4 * v], float(w));
            EXPECT_EQ(poRed->aVertexNormals[v], po->aVertexNormals[w]);
        }
        EXPECT_EQ(poRed->aTriangleUVs[6 * t], float(anSource[t]));
    }
    // Vertices numbered in the order of first use.
    EXPECT_EQ(std::vector<uint32_t>(poRed->aTriangles.begin(), poRed->aTriangles.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

    // Without a colour table no name can match, although the triangles' colour indices are still
    // there.
    po->aTriangleColors.clear();
    EXPECT_EQ(po->poSubsetByColors({"Red"}), nullptr);
}
