/*
 * Feeds small OBJ texts to Kv::poReadOBJ and checks the mesh that comes back together with the
 * messages reported on the way. The texts go through one helper, which listens to the global
 * message variables during the read, and a second helper turns vertex positions back into the "v"
 * numbers of a shared unit square, so that faces can be compared as plain integers. The tests
 * cover splitting quads, per-triangle and per-vertex attributes, attributes that start late, and
 * refused input. Expected indices follow from the reader giving every triangle corner its own
 * vertex, three per triangle in face order.
 */
#include "Mesh/MeshFileReaders.h"
#include "Runtime/Error.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

using Kv::CMeshIOData;
using namespace MeshTest;

namespace
{

// The corners run counter-clockwise and the text ends in a newline, so a test can append further
// lines directly; an appended "v" becomes position 5.
const char* const szSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Returns the reader's result unchanged, null included; the messages are handed out only when a
// list is passed.
std::shared_ptr<CMeshIOData> poReadOBJText(const char* szText, QStringList* pastrMessages = nullptr)
{
    // Must be constructed before the read, since it collects only what is set while it lives.
    CReportListener oListener;
    auto po = Kv::poReadOBJ(QStringLiteral("part.obj"), QByteArray(szText));
    if (pastrMessages)
        *pastrMessages = oListener.astrMessages;
    return po;
}

// The positions of the mesh's corners, triangle by triangle, as 1-based "v" numbers of the
// square (0 when a corner is elsewhere).
std::vector<int> aCornerNumbers(const CMeshIOData& o)
{
    // Exact float comparison is enough here because the coordinates are 0 and 1, which floats hold
    // without rounding.
    const TY3Vector<float> avecSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<int> a;
    for (const CMeshIOData::CTriangle& oTriangle : o.aTriangles)
        for (uint32_t v : oTriangle.anVertices)
        {
            int i = 0;
            while (i < 4 && avecSquare[i] != o.aVertices[v].vecPosition)
                ++i;
            a.push_back(i < 4 ? i + 1 : 0);
        }
    return a;
}

// The "error: " prefix comes from CReportListener and "part.obj" from the name poReadOBJText
// passes, so both texts change with those.
const QString strNGon = "error: part.obj: Input .obj file contains N-gons, which are currently not supported";
const QString strOBJFormatError = "error: part.obj: The format could not be recognized.";

} // namespace

TEST(OBJReading, TrianglesAndQuads)
{
    // The comment, "o", "vn" and "s" lines must leave no trace in the mesh: the quad is still
    // polygon 0.
    const auto poQuad =
        poReadOBJText((std::string(szSquare) + "# comment\no square\nvn 0 0 1\ns off\nf 1 2 3 4\n").c_str());
    ASSERT_NE(poQuad, nullptr);
    EXPECT_EQ(aCornerNumbers(*poQuad), (std::vector<int>{1, 2, 3, 1, 3, 4}));
    ASSERT_EQ(poQuad->aPrimalEdges.size(), 2u);
    // Bit k stands for the edge from corner k to the next. Triangle 1-2-3 has its diagonal 3-1
    // last, so bits 0 and 1 remain: 3. Triangle 1-3-4 has the diagonal 1-3 first, so bits 1 and 2
    // remain: 6.
    EXPECT_EQ(poQuad->aPrimalEdges[0].nEdgeMask, 3u);
    EXPECT_EQ(poQuad->aPrimalEdges[1].nEdgeMask, 6u);
    EXPECT_EQ(poQuad->aPrimalEdges[1].nKey, 1u);
    EXPECT_EQ(poQuad->aPrimalEdges[1].nPolygon, 0u);
    for (uint32_t v = 0; v < 6; ++v)
        EXPECT_EQ(poQuad->aVertices[v].nTag, v);
    EXPECT_TRUE(poQuad->aTriangleUVs.empty() && poQuad->aVertexColors.empty() &&
                poQuad->aTriangleMaterials.empty());

    // Triangles around a quad get the default record; the quad is face 1.
    const auto poMixed = poReadOBJText((std::string(szSquare) + "f 1 2 3\nf 1 2 3 4\nf 2 3 4\n").c_str());
    ASSERT_NE(poMixed, nullptr);
    ASSERT_EQ(poMixed->aPrimalEdges.size(), 4u);
    // 0xFFFFFFFF marks a triangle that came from no quad, and mask 7 keeps all three of its edges.
    const uint32_t anPolygons[] = {0xFFFFFFFF, 1, 1, 0xFFFFFFFF}, anMasks[] = {7, 3, 6, 7};
    for (uint32_t t = 0; t < 4; ++t)
    {
        EXPECT_EQ(poMixed->aPrimalEdges[t].nKey, t);
        EXPECT_EQ(poMixed->aPrimalEdges[t].nPolygon, anPolygons[t]);
        EXPECT_EQ(poMixed->aPrimalEdges[t].nEdgeMask, anMasks[t]);
    }

    // Capitals, and a file of triangles only leaves the edge records empty.
    const auto poCapitals = poReadOBJText("V 0 0 0\nV 1 0 0\nV 1 1 0\nF 1 2 3\n");
    ASSERT_NE(poCapitals, nullptr);
    EXPECT_EQ(aCornerNumbers(*poCapitals), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(poCapitals->aPrimalEdges.empty());
}

TEST(OBJReading, TextureCoordinatesMaterialsAndColours)
{
    // Keywords appear in both cases. The normal indices 7 and 1 point at no "vn" line, and the
    // read must succeed all the same.
    const auto po = poReadOBJText("VT 0.5 0.25\nvt 1 1\n"
                                  "v 0 0 0 1 0 0\nv 1 0 0 0 1 0 0.5\nv 1 1 0 0 0 1\nv 0 1 0 1 1 1\n"
                                  "USEMTL red\nf 1/1 2/2 3/1\nusemtl blue\nf 1//7 2//7 3//7\nusemtl red\n"
                                  "f 1/1/1 2/2/1 3/2/1 4/9/1\n");
    ASSERT_NE(po, nullptr);
    ASSERT_EQ(po->aTriangles.size(), 4u);
    ASSERT_EQ(po->aTriangleUVs.size(), 4u);
    EXPECT_EQ(po->aTriangleUVs[0].avecUV[0], TY2Vector<float>(0.5f, 0.25f));
    EXPECT_EQ(po->aTriangleUVs[0].avecUV[1], TY2Vector<float>(1, 1));
    EXPECT_EQ(po->aTriangleUVs[0].avecUV[2], TY2Vector<float>(0.5f, 0.25f));
    // Empty texture parts, and a quad half with texture index 9 of 2, stay at zero; the
    // other half is filled.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(po->aTriangleUVs[1].avecUV[k], TY2Vector<float>(0, 0));
        EXPECT_EQ(po->aTriangleUVs[3].avecUV[k], TY2Vector<float>(0, 0));
    }
    EXPECT_EQ(po->aTriangleUVs[2].avecUV[1], TY2Vector<float>(1, 1));
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(po->aTriangleUVs[t].nKey, t);

    EXPECT_EQ(po->aMaterialNames, (std::vector<QString>{"red", "blue"}));
    ASSERT_EQ(po->aTriangleMaterials.size(), 4u);
    // Returning to "red" reuses index 0 instead of adding a third name, and both halves of the
    // quad carry it.
    const uint32_t anMaterials[] = {0, 1, 0, 0};
    for (uint32_t t = 0; t < 4; ++t)
    {
        EXPECT_EQ(po->aTriangleMaterials[t].nMaterial, anMaterials[t]);
        EXPECT_EQ(po->aTriangleMaterials[t].nKey, t);
    }

    // The second colour has a fourth number, 0.5, which becomes alpha; the others get alpha 1.
    const TYColor<float> aclr[4] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    const int aiQuadCorners[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(po->aVertexColors.size(), 12u);
    // Two triangles precede the quad, so its six corners start at vertex 6.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(po->aVertexColors[6 + i], aclr[aiQuadCorners[i]]) << i;
}

// Texture coordinates, materials and colours that begin after the first faces: the arrays
// still cover every triangle and vertex.
TEST(OBJReading, LateAttributesArePadded)
{
    const auto po = poReadOBJText("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"
                                  "vt 0.5 0.5\nusemtl steel\nv 0 1 0 1 0 0\nf 1/1 2/1 4/1\n"
                                  "v 0 0 1 2\nf 4 5 1\n");
    ASSERT_NE(po, nullptr);
    ASSERT_EQ(po->aTriangles.size(), 3u);
    ASSERT_EQ(po->aTriangleUVs.size(), 3u);
    EXPECT_EQ(po->aTriangleUVs[0].avecUV[0], TY2Vector<float>(0, 0));
    EXPECT_EQ(po->aTriangleUVs[1].avecUV[2], TY2Vector<float>(0.5f, 0.5f));
    ASSERT_EQ(po->aTriangleMaterials.size(), 3u);
    EXPECT_EQ(po->aTriangleMaterials[0].nMaterial, 0u);
    ASSERT_EQ(po->aVertexColors.size(), 9u);
    const TYColor<float> clrDefault(0, 0, 0, 1), clrRed(1, 0, 0, 1);
    // The second face uses positions 1, 2, 4, which puts red at vertex 5; the third uses 4, 5, 1,
    // which puts it at vertex 6.
    const TYColor<float> aclrExpected[9] = {clrDefault, clrDefault, clrDefault, clrDefault, clrDefault,
                                            clrRed,     clrRed,     clrDefault, clrDefault};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(po->aVertexColors[i], aclrExpected[i]) << i;
    // A homogeneous w ("v x y z w") carries no colour; text that does not convert reads as 0.
    EXPECT_EQ(po->aVertices[7].vecPosition, TY3Vector<float>(0, 0, 1));
    const auto poText = poReadOBJText("v a 1 2\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_NE(poText, nullptr);
    EXPECT_EQ(poText->aVertices[0].vecPosition, TY3Vector<float>(0, 1, 2));
}

TEST(OBJReading, RefusedFiles)
{
    struct SCase
    {
        const char* szName;
        std::string strText;
        // A face of unsupported size that comes first gives an empty mesh and only the N-gon
        // message, even if a valid triangle follows. After a good triangle it gives null and the
        // format error as well.
        bool bEmptyResult; // else null
        QStringList astrMessages;
    } aCases[] = {
        {"pentagon first", std::string(szSquare) + "v 2 2 2\nf 1 2 3 4 5\nf 1 2 3\n", true, {strNGon}},
        {"pentagon later",
         std::string(szSquare) + "v 2 2 2\nf 1 2 3\nf 1 2 3 4 5\n",
         false,
         {strNGon, strOBJFormatError}},
        {"two corners", std::string(szSquare) + "f 1 2\n", true, {strNGon}},
        {"index 0", std::string(szSquare) + "f 0 1 2\n", false, {strOBJFormatError}},
        {"negative index", std::string(szSquare) + "f -1 -2 -3\n", false, {strOBJFormatError}},
        {"index beyond the positions read",
         std::string(szSquare) + "f 1 2 3\nf 2 3 5\nv 9 9 9\n",
         false,
         {strOBJFormatError}},
        {"position of two numbers", "v 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, {strOBJFormatError}},
        {"infinite position", "v inf 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, {strOBJFormatError}},
        {"usemtl without a name", std::string(szSquare) + "usemtl\nf 1 2 3\n", false, {strOBJFormatError}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        QStringList astrMessages;
        const auto po = poReadOBJText(o.strText.c_str(), &astrMessages);
        // Compares the whole list, so an additional info or warning, or another order, also fails
        // the case.
        EXPECT_EQ(astrMessages, o.astrMessages);
        if (o.bEmptyResult)
        {
            ASSERT_NE(po, nullptr);
            EXPECT_TRUE(po->aVertices.empty() && po->aTriangles.empty());
        }
        else
            EXPECT_EQ(po, nullptr);
    }
}
