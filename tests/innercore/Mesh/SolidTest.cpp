/*
 * Checks the data Kv::CSolid derives from its triangles: normals, mass properties, boxes,
 * orientation flips, transformed copies and footprint points, along with the matrix that carries
 * normals through a transform. The tests build small solids from plain vertex and index arrays,
 * call the calculations and read the results from the solid's public fields. Expected values are
 * worked out by hand, follow from symmetry or come from reference sums that avoid the code under
 * test. Results are stored in the solid and partly cached there, so the order of calls within a
 * test matters.
 */
#include "Mesh/Solid.h"
#include "Mesh/NormalTransform.h"
#include "SolidTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SolidTest;

namespace
{

// The values go into m in storage order with no length check, so the list must not hold more than
// the matrix's sixteen entries.
TY44Matrix<float> matOf(std::initializer_list<float> a)
{
    TY44Matrix<float> mat;
    std::copy(a.begin(), a.end(), mat.m);
    mat.Optimize();
    return mat;
}

TY44Matrix<float> matScale(float x, float y, float z)
{
    return matOf({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

// A general linear map with a translation: rotation about a tilted axis, then shear and scale.
TY44Matrix<float> matGeneral()
{
    TY44Matrix<float> mat;
    mat.Translate({3, -1, 2});
    mat.Rotate(30, TY3Vector<float>(1, 2, 3).vecNormalized());
    // The determinant of this linear part is 2 * 1 * 3 = 6. It must stay non-zero, because the
    // normal test needs an invertible map.
    mat *= matOf({2, 0.5f, 0, 0, 0, 1, 0, 0, 0.25f, 0, 3, 0, 0, 0, 0, 1});
    mat.Optimize();
    return mat;
}

// The tolerance is absolute and applies to each axis separately, not to the distance between the
// points.
void ExpectNear(const TY3Vector<float>& a, const TY3Vector<float>& b, float fTolerance)
{
    EXPECT_NEAR(a.x, b.x, fTolerance);
    EXPECT_NEAR(a.y, b.y, fTolerance);
    EXPECT_NEAR(a.z, b.z, fTolerance);
}

} // namespace

TEST(Solid, EmptySolidStaysEmpty)
{
    Kv::CSolid o(0, 0);
    EXPECT_TRUE(o.bWatertight);
    EXPECT_FALSE(o.bEdgesAnalysed || o.bFuzzyVoxelization || o.bFuzzyNonManifold || o.bFlippedInsideOut ||
                 o.bVoxelizationError);
    EXPECT_FALSE(o.oBBox().bIsValid());
    // With no triangles to work on, both calculations must leave the solid at its initial values.
    o.CalculateVertexNormals();
    o.CalculateMassProperties();
    EXPECT_TRUE(o.aVertexNormals.empty());
    EXPECT_EQ(o.dVolume, 0);
    EXPECT_EQ(o.lnApproxRAMUsage(), 40 * 9);
    Kv::CSolid oSized(10, 4);
    // Ten vertices hold 30 floats and four triangles 12 indices, at four bytes each: 168 bytes on
    // top of the 360 reported for the empty solid.
    EXPECT_EQ(oSized.lnApproxRAMUsage(), 4 * (30 + 12) + 40 * 9);
}

TEST(Solid, TriangleNormalsAreCachedPerRecord)
{
    // A right triangle, a degenerate one, and one that gets its normal only through the batch.
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}, {0, 1, 2, 0, 1, 1, 0, 3, 1});
    po->UpdateTriangleNormal(0);
    EXPECT_EQ(po->aTriangleInfos[0].vecNormal, TY3Vector<float>(0, 0, 1));
    EXPECT_TRUE(po->aTriangleInfos[0].nFlags & SInfo::nNormalValid);
    // A valid first record stands for all: nothing else is computed.
    po->CalculateNormals();
    EXPECT_FALSE(po->aTriangleInfos[1].nFlags & SInfo::nNormalValid);

    // Clearing the flag on record 0 alone is enough to make the batch run over the whole solid.
    po->aTriangleInfos[0].nFlags &= ~uint32_t(SInfo::nNormalValid);
    po->CalculateNormals();
    // Triangle (0, 1, 1) has a zero-length edge. Its normal must come out as exactly zero, not
    // NaN, and still count as valid.
    EXPECT_EQ(po->aTriangleInfos[1].vecNormal, TY3Vector<float>(0, 0, 0));
    EXPECT_TRUE(po->aTriangleInfos[1].nFlags & SInfo::nNormalValid);
    // The edges from vertex 0 are (0, 0, 2) and (1, 0, 0); their cross product (0, 2, 0)
    // normalises to +y.
    EXPECT_EQ(po->aTriangleInfos[2].vecNormal, TY3Vector<float>(0, 1, 0));
}

TEST(Solid, VertexNormalsAverageAdjacentTriangles)
{
    // Two coplanar triangles, then two opposite ones sharing vertices 4, 5, 6.
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0},
                          {0, 1, 2, 1, 3, 2, 4, 5, 6, 4, 6, 5});
    po->CalculateVertexNormals();
    ASSERT_EQ(po->aVertexNormals.size(), 7u);
    for (int v : {0, 1, 2, 3})
        EXPECT_EQ(po->aVertexNormals[v], TY3Vector<float>(0, 0, 1));
    // The two normals, +z and -z, sum to zero, which must stay zero instead of being divided by
    // its own length.
    for (int v : {4, 5, 6})
        EXPECT_EQ(po->aVertexNormals[v], TY3Vector<float>(0, 0, 0));
}

TEST(Solid, MassPropertiesOfCubeAndFlip)
{
    auto po = poUnitCube();
    po->CalculateMassProperties();
    EXPECT_DOUBLE_EQ(po->dVolume, 1.0);
    EXPECT_DOUBLE_EQ(po->dSurfaceArea, 6.0);
    ExpectNear(po->vecCenterOfMass, {0.5f, 0.5f, 0.5f}, 1e-6f);
    // Filling the normals before the flip lets the loop below show that the stored ones end up
    // turned as well.
    po->CalculateNormals();
    const TY3Vector<float> vecCenter(0.5f, 0.5f, 0.5f);
    po->FlipOrientation();
    // The volume is read without recalculating, so the flip itself must negate it.
    EXPECT_DOUBLE_EQ(po->dVolume, -1.0);
    for (uint32_t t = 0; t < po->nTriangleCount(); ++t)
    {
        // Inward: towards the centre from the triangle's first corner.
        const TY3Vector<float> vecToCenter = vecCenter - po->vecVertex(po->aTriangles[3 * t]);
        EXPECT_GT(po->aTriangleInfos[t].vecNormal.rDot(vecToCenter), 0.0f) << t;
    }
}

TEST(Solid, MassPropertiesMatchTetrahedronSums)
{
    struct SCase
    {
        const char* szName;
        std::shared_ptr<Kv::CSolid> po;
        TY3Vector<float> vecSymmetryCenter;
    };
    const SCase aCases[] = {
        {"tetrahedron", poTetrahedron(), {0.25f, 0.25f, 0.25f}},
        {"sphere", poSphere(3, -2, 5, 1.5f, 24, 48), {3, -2, 5}},
        {"torus", poTorus(-4, 1, 2, 3, 1, 48, 24), {-4, 1, 2}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        c.po->CalculateMassProperties();
        const SMassReference r = oMassReference(*c.po);
        // The tolerance scales with the reference volume, so each solid must be wound outward: a
        // negative volume would give a negative tolerance.
        EXPECT_NEAR(c.po->dVolume, double(r.dVolume), 1e-6 * double(r.dVolume));
        EXPECT_NEAR(c.po->dSurfaceArea, double(r.dArea), 1e-5 * double(r.dArea));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(c.po->vecCenterOfMass[k], double(r.adCenter[k]), 1e-4);
            // Symmetry gives the centre independently of the reference sums.
            EXPECT_NEAR(c.po->vecCenterOfMass[k], c.vecSymmetryCenter[k], 1e-4);
        }
    }
}

TEST(Solid, FlipCarriesCornerAttributesAndEdgeBits)
{
    auto po = poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    po->aTriangleUVs = {10, 11, 20, 21, 30, 31};
    // Boundary edge 1-2, polygon edges 0-1 and 2-0.
    po->aTriangleInfos[0].nFlags = SInfo::nBoundaryEdge12 | SInfo::nPolygonEdge01 | SInfo::nPolygonEdge20 |
                                   (1u << SInfo::nBoundaryCountShift);
    po->FlipOrientation();
    // The flip swaps corners 0 and 1 and leaves corner 2, so the UV pairs swap the same way. Edge
    // 0-1 keeps its bits, while the bits of edges 1-2 and 2-0 change places.
    EXPECT_EQ(po->aTriangles, (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(po->aTriangleUVs, (std::vector<float>{20, 21, 10, 11, 30, 31}));
    // The edge between vertices 1 and 2 now runs from corner 2 to corner 0, the one between
    // 2 and 0 from corner 1 to corner 2.
    EXPECT_EQ(po->aTriangleInfos[0].nFlags, SInfo::nBoundaryEdge20 | SInfo::nPolygonEdge01 |
                                                SInfo::nPolygonEdge12 | (1u << SInfo::nBoundaryCountShift));
    po->FlipOrientation();
    EXPECT_EQ(po->aTriangles, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(Solid, BoxesPlainAndTransformed)
{
    auto po = poSphere(1, 2, 3, 2, 6, 8);
    const TYAxisAlignedBox<float> oBox = po->oBBox();
    // oBBox() also stores the box it returns.
    EXPECT_EQ(po->oBoundingBox, oBox);
    EXPECT_FLOAT_EQ(oBox.vecMin.z, 1);
    EXPECT_FLOAT_EQ(oBox.vecMax.z, 5);
    EXPECT_EQ(po->oTransformedBBox(TY44Matrix<float>()), oBox);

    const TY44Matrix<float> mat = matGeneral();
    TYAxisAlignedBox<float> oExpected;
    for (uint32_t v = 0; v < po->nVertexCount(); ++v)
        oExpected.IncludePoint(mat * po->vecVertex(v));
    // The box must enclose the transformed vertices themselves. Transforming the eight corners of
    // the old box would generally give a larger one under rotation.
    EXPECT_EQ(po->oTransformedBBox(mat), oExpected);
    // Asking for a transformed box must not overwrite the stored untransformed one.
    EXPECT_EQ(po->oBoundingBox, oBox);
}

TEST(Solid, NormalTransformKeepsNormalsPerpendicular)
{
    const TY44Matrix<float> matIdentity;
    TY44Matrix<float> matShift;
    matShift.Translate({1, 2, 3});
    EXPECT_TRUE(Kv::matNormalTransform(matShift).bIsIdentity());
    // A zero scale in y has no inverse, and the fallback is the identity.
    EXPECT_TRUE(Kv::matNormalTransform(matScale(2, 0, 1)).bIsIdentity());
    TY44Matrix<float> matTurn;
    matTurn.Translate({1, 2, 3});
    matTurn.Rotate(40, {0, 0, 1});
    matTurn.Optimize();
    const TY44Matrix<float> matTurnNormal = Kv::matNormalTransform(matTurn);
    // These indices are the 3x3 linear part. A rotation is its own inverse transpose, so they must
    // match the source.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_FLOAT_EQ(matTurnNormal.m[i], matTurn.m[i]);
    EXPECT_EQ(matTurnNormal.m[12], 0.0f);

    // For any invertible map the transformed normal stays perpendicular to the transformed
    // triangle.
    for (const TY44Matrix<float>& mat : {matScale(2, 4, 0.5f), matTurn, matGeneral()})
    {
        const TY44Matrix<float> matNormal = Kv::matNormalTransform(mat);
        // The kind bits carry over except the lowest, which must be clear.
        EXPECT_EQ(matNormal.iKind, mat.iKind & ~1);
        const TY3Vector<float> p0(0.3f, -1, 2), p1(1, 0.5f, -0.2f), p2(-0.7f, 2, 1);
        const TY3Vector<float> vecNormal = matNormal * (p1 - p0).vecCross(p2 - p0);
        const TY3Vector<float> q0 = mat * p0, q1 = mat * p1, q2 = mat * p2;
        const TY3Vector<float> vecExpected = (q1 - q0).vecCross(q2 - q0);
        // Both vectors are normalised because only the direction has to agree. All three maps have
        // a positive determinant; under a mirroring map the inverse transpose and this cross
        // product would point opposite ways.
        EXPECT_NEAR(vecNormal.vecNormalized().rDot(vecExpected.vecNormalized()), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(Kv::matNormalTransform(matIdentity).bIsIdentity());
}

TEST(Solid, TransformedCopies)
{
    auto po = poUnitCube();
    // The source gets normals, mass properties and edge analysis first, so that the zero and false
    // values on the copy below show a reset.
    po->CalculateVertexNormals();
    po->CalculateMassProperties();
    po->EnforceManifoldness();
    po->aTriangleColors = {"red"};
    po->aTriangleColorIndices.assign(12, 0);

    auto poSame = po->poTransformed(TY44Matrix<float>());
    EXPECT_EQ(poSame->aVertices, po->aVertices);
    EXPECT_EQ(poSame->aVertexNormals.size(), 8u);
    EXPECT_EQ(poSame->aTriangleColorIndices, po->aTriangleColorIndices);
    EXPECT_EQ(poSame->dVolume, 0);
    EXPECT_FALSE(poSame->bEdgesAnalysed);
    EXPECT_FALSE(poSame->oBoundingBox.bIsValid());

    TY44Matrix<float> matShift;
    matShift.Translate({5, 0, 0});
    auto poShifted = po->poTransformed(matShift);
    // A pure shift yields a copy without vertex normals, although the triangle normals carry over.
    EXPECT_TRUE(poShifted->aVertexNormals.empty());
    EXPECT_EQ(poShifted->vecVertex(7), TY3Vector<float>(6, 1, 1));
    EXPECT_EQ(poShifted->aTriangleInfos[0].vecNormal, po->aTriangleInfos[0].vecNormal);

    // The +x face's normal under a scale of 2 in x: not normalised again.
    auto poScaled = po->poTransformed(matScale(2, 1, 1));
    EXPECT_EQ(poScaled->vecVertex(7), TY3Vector<float>(2, 1, 1));
    // Triangle 10 is the first half of the sixth box quad, (1, 3, 7, 5). Its normal (1, 0, 0) is
    // multiplied by the inverse scale, 1/2.
    EXPECT_EQ(poScaled->aTriangleInfos[10].vecNormal, TY3Vector<float>(0.5f, 0, 0));
    ASSERT_EQ(poScaled->aVertexNormals.size(), 8u);
    ExpectNear(poScaled->aVertexNormals[7], po->aVertexNormals[7].vecScaled({0.5f, 1, 1}), 1e-6f);
}

TEST(Solid, FootprintIsTheSilhouetteRing)
{
    // An even ring count puts ring 12 of 23 on the equator.
    auto po = poSphere(0, 0, 0, 1, 24, 16);
    TY44Matrix<float> mat;
    mat.Translate({10, 0, -3});
    mat.Optimize();
    std::vector<TY3Vector<float>> avec;
    po->CollectFootprintPoints(avec, mat);
    ASSERT_EQ(avec.size(), 16u);
    for (size_t i = 0; i < avec.size(); ++i)
    {
        // Vertex 0 is the pole and each ring has 16 vertices, so ring 12 starts at 1 + 11 * 16 =
        // 177. The points must come in the ring's own vertex order, with the matrix applied.
        const TY3Vector<float> vec = po->vecVertex(uint32_t(1 + 11 * 16 + i));
        ExpectNear(avec[i], vec + TY3Vector<float>(10, 0, -3), 1e-6f);
        EXPECT_NEAR(avec[i].z, -3, 1e-6);
    }
}
