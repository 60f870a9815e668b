// UV relaxation: a grid stretched in 3D relaxes towards its 3D edge lengths, pinned seams and
// black mask regions stay put, UVs stay in [0, 1], meshes without UVs come back as copies,
// an axis without extent is left alone, and the corner welding rule.
#include "Modelling/UVRelax.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include "support/ObjectsCall.h"
#include "support/UVMeshes.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <map>

using namespace Kv;
using ObjectsTest::SObjectsCall;

namespace
{

constexpr int nRelaxGrid = 8;

// A unit UV grid whose 3D cells widen along x (x = 10 s^2): the UV map is stretched.
std::shared_ptr<CAssemblyInstance> poStretchedGrid()
{
    return TestSupport::poUVGrid(
        nRelaxGrid, nRelaxGrid,
        [](double s, double t) { return TY3Vector<float>(float(10 * (0.2 * s + 0.8 * s * s)), float(10 * t), 0); },
        [](double, double) { return TY3Vector<float>(0, 0, 1); });
}

struct SRelaxRun
{
    SObjectsCall o;
    bool bResult = false;

    SRelaxRun(std::shared_ptr<CAssemblyInstance> poInput, int nIterations, bool bPinSeams)
    {
        o.Store("input", std::make_shared<CGeometryOperand>(std::move(poInput)))
            .Arg("asmInput", "input")
            .Arg("iIterations", QString::number(nIterations))
            .Arg("bPinSeams", bPinSeams ? "true" : "false")
            .Arg("mapMaskU", "")
            .Arg("mapMaskV", "");
    }
    bool bRun() { return bResult = o.bRun("UVRelax"); }
    std::shared_ptr<CAssemblyInstance> poResult() const
    {
        const auto po = o.poOut(0);
        return po && !po->m_apoItems.empty() ? std::dynamic_pointer_cast<CAssemblyInstance>(po->m_apoItems[0])
                                             : nullptr;
    }
};

// Mean over the mesh edges of |k L_uv / L_3d - 1|, k the best common scale Σ L_3d / Σ L_uv.
double dMeanLengthError(const CSolid& oSolid)
{
    std::map<uint64_t, std::pair<double, double>> aEdges;
    for (uint32_t c = 0; c < oSolid.aTriangles.size(); ++c)
    {
        const uint32_t d = c - c % 3 + (c + 1) % 3;
        const uint32_t a = oSolid.aTriangles[c], b = oSolid.aTriangles[d];
        const double du = oSolid.aTriangleUVs[2 * d] - oSolid.aTriangleUVs[2 * c];
        const double dv = oSolid.aTriangleUVs[2 * d + 1] - oSolid.aTriangleUVs[2 * c + 1];
        aEdges[CSolid::nEdgeKey(a, b)] = {std::sqrt(du * du + dv * dv),
                                          double((oSolid.vecVertex(a) - oSolid.vecVertex(b)).rLength())};
    }
    double dUV = 0, d3D = 0;
    for (const auto& [n, o] : aEdges)
        dUV += o.first, d3D += o.second;
    double dError = 0;
    for (const auto& [n, o] : aEdges)
        dError += std::fabs(d3D / dUV * o.first / o.second - 1);
    return dError / double(aEdges.size());
}

bool bOnGridBorder(uint32_t nVertex)
{
    const uint32_t i = nVertex % (nRelaxGrid + 1), j = nVertex / (nRelaxGrid + 1);
    return i == 0 || j == 0 || i == nRelaxGrid || j == nRelaxGrid;
}

} // namespace

TEST(UVRelax, CornerWeldingRule)
{
    struct SCase
    {
        float du;
        uint32_t nEntryVertex;
        bool bMatch;
    };
    // 0.0009 apart: squared 8.1e-7, below 1e-6; 0.0011 apart: 1.21e-6.
    for (const SCase& c : {SCase{0.0009f, 7, true}, SCase{0.0011f, 7, false}, SCase{0, 8, false}})
    {
        CUVRelax::SUVVertexMatch oMatch{0.25f, 0.5f, 7};
        EXPECT_EQ(oMatch(0.25f + c.du, 0.5f, c.nEntryVertex, 42), !c.bMatch) << c.du;
        EXPECT_EQ(oMatch.iFound, c.bMatch ? 42 : -1) << c.du;
    }
    // The first match ends the search.
    CUVRelax::SUVVertexMatch oMatch{0, 0, 3};
    EXPECT_FALSE(oMatch(0, 0, 3, 5));
    EXPECT_EQ(oMatch.iFound, 5);
}

TEST(UVRelax, StretchedGridRelaxesTowardsRestLengths)
{
    const auto poInput = poStretchedGrid();
    poInput->SetPosition({5, -3, 2}, 0);
    const std::vector<float> afInputUVs = poInput->poAssembly()->apoSolids()[0]->aTriangleUVs;
    const double dBefore = dMeanLengthError(*poInput->poAssembly()->apoSolids()[0]);
    ASSERT_GT(dBefore, 0.2);

    SRelaxRun oRun(poInput, 2000, false);
    ASSERT_TRUE(oRun.bRun());
    const auto poResult = oRun.poResult();
    ASSERT_TRUE(poResult);
    EXPECT_NE(poResult->poAssembly(), poInput->poAssembly());
    EXPECT_EQ(poResult->vecPosition(), TY3Vector<float>(5, -3, 2));
    const CSolid& oSolid = *poResult->poAssembly()->apoSolids()[0];
    EXPECT_EQ(oSolid.aVertices, poInput->poAssembly()->apoSolids()[0]->aVertices);
    EXPECT_LT(dMeanLengthError(oSolid), dBefore / 3) << dBefore;
    float fMin = 1, fMax = 0;
    for (float f : oSolid.aTriangleUVs)
        fMin = std::min(fMin, f), fMax = std::max(fMax, f);
    EXPECT_GE(fMin, 0.0f);
    EXPECT_LE(fMax, 1.0f);
    EXPECT_FLOAT_EQ(fMax - fMin, 1.0f);
    // The input keeps its UVs.
    EXPECT_EQ(poInput->poAssembly()->apoSolids()[0]->aTriangleUVs, afInputUVs);
}

TEST(UVRelax, PinnedSeamsStayWhileTheInsideMoves)
{
    const auto poInput = poStretchedGrid();
    const CSolid& oIn = *poInput->poAssembly()->apoSolids()[0];
    SRelaxRun oRun(poInput, 500, true);
    ASSERT_TRUE(oRun.bRun());
    const CSolid& oOut = *oRun.poResult()->poAssembly()->apoSolids()[0];
    double dInsideMove = 0;
    for (size_t c = 0; c < oIn.aTriangles.size(); ++c)
    {
        const float du = oOut.aTriangleUVs[2 * c] - oIn.aTriangleUVs[2 * c];
        const float dv = oOut.aTriangleUVs[2 * c + 1] - oIn.aTriangleUVs[2 * c + 1];
        if (bOnGridBorder(oIn.aTriangles[c]))
        {
            EXPECT_EQ(du, 0.0f) << c;
            EXPECT_EQ(dv, 0.0f) << c;
        }
        else
            dInsideMove += std::fabs(du) + std::fabs(dv);
    }
    EXPECT_GT(dInsideMove, 0.1);
    EXPECT_LT(dMeanLengthError(oOut), dMeanLengthError(oIn));
}

TEST(UVRelax, BlackMaskRegionsDoNotMove)
{
    // Left half black in U: those corners keep their u; V has no mask and moves freely.
    QImage oImage(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            oImage.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const auto poMask = CUVMap::poFromImage(oImage, "luma", false, 0);
    ASSERT_TRUE(poMask);

    // A grid sheared in 3D, so that both u and v are stretched.
    const auto poInput = TestSupport::poUVGrid(
        nRelaxGrid, nRelaxGrid,
        [](double s, double t) { return TY3Vector<float>(float(10 * s * s), float(10 * t * t + 3 * s), 0); },
        [](double, double) { return TY3Vector<float>(0, 0, 1); });
    const CSolid& oIn = *poInput->poAssembly()->apoSolids()[0];
    SRelaxRun oRun(poInput, 500, false);
    oRun.o.Store("mask", std::make_shared<CMapOperand>(poMask)).Arg("mapMaskU", "mask");
    ASSERT_TRUE(oRun.bRun());
    const CSolid& oOut = *oRun.poResult()->poAssembly()->apoSolids()[0];
    double dFreeMove = 0;
    for (size_t c = 0; c < oIn.aTriangles.size(); ++c)
    {
        const float u = oIn.aTriangleUVs[2 * c];
        if (u < 0.45f)
            EXPECT_EQ(oOut.aTriangleUVs[2 * c], u) << c;
        else if (u > 0.55f)
            dFreeMove += std::fabs(oOut.aTriangleUVs[2 * c] - u);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_GE(oOut.aTriangleUVs[2 * c + k], 0.0f);
            EXPECT_LE(oOut.aTriangleUVs[2 * c + k], 1.0f);
        }
    }
    EXPECT_GT(dFreeMove, 0.01);
}

TEST(UVRelax, MeshesWithoutUVsComeBackAsCopies)
{
    const auto poInput = poStretchedGrid();
    poInput->poAssembly()->apoSolids()[0]->aTriangleUVs.clear();
    SRelaxRun oRun(poInput, 10, false);
    ASSERT_TRUE(oRun.bRun());
    const auto poResult = oRun.poResult();
    ASSERT_TRUE(poResult);
    EXPECT_NE(poResult->poAssembly(), poInput->poAssembly());
    const CSolid& oOut = *poResult->poAssembly()->apoSolids()[0];
    EXPECT_TRUE(oOut.aTriangleUVs.empty());
    EXPECT_EQ(oOut.aVertices, poInput->poAssembly()->apoSolids()[0]->aVertices);
    EXPECT_EQ(oOut.aTriangles, poInput->poAssembly()->apoSolids()[0]->aTriangles);
}

TEST(UVRelax, AnAxisWithoutExtentStaysAsItIs)
{
    // Every v is 0.5: normalising v would divide by zero.
    const auto poInput = poStretchedGrid();
    std::vector<float>& afUVs = poInput->poAssembly()->apoSolids()[0]->aTriangleUVs;
    for (size_t n = 1; n < afUVs.size(); n += 2)
        afUVs[n] = 0.5f;
    SRelaxRun oRun(poInput, 50, false);
    ASSERT_TRUE(oRun.bRun());
    const CSolid& oOut = *oRun.poResult()->poAssembly()->apoSolids()[0];
    for (size_t n = 0; n < oOut.aTriangleUVs.size(); ++n)
    {
        ASSERT_TRUE(std::isfinite(oOut.aTriangleUVs[n])) << n;
        if (n % 2)
            EXPECT_EQ(oOut.aTriangleUVs[n], 0.5f);
        else
        {
            EXPECT_GE(oOut.aTriangleUVs[n], 0.0f);
            EXPECT_LE(oOut.aTriangleUVs[n], 1.0f);
        }
    }
}

TEST(UVRelax, RefusesAZeroIterationCount)
{
    SRelaxRun oRun(poStretchedGrid(), 0, false);
    EXPECT_FALSE(oRun.bRun());
    EXPECT_FALSE(oRun.poResult());
}

TEST(UVRelax, AnUnstretchedMapStaysAsItIs)
{
    // A plate whose UVs follow its 3D lengths: every spring is at its rest length, and
    // springs only contract, so nothing moves over many iterations.
    const auto poInput = TestSupport::poUVPlate(10, 10, 0, nRelaxGrid);
    SRelaxRun oRun(poInput, 300, false);
    ASSERT_TRUE(oRun.bRun());
    const std::vector<float>& afIn = poInput->poAssembly()->apoSolids()[0]->aTriangleUVs;
    const std::vector<float>& afOut = oRun.poResult()->poAssembly()->apoSolids()[0]->aTriangleUVs;
    ASSERT_EQ(afIn.size(), afOut.size());
    for (size_t n = 0; n < afIn.size(); ++n)
        EXPECT_NEAR(afOut[n], afIn[n], 1e-6f) << n;
}

TEST(UVRelax, DifferentUVsOfOneVertexMakeASeam)
{
    // The triangles right of the middle column take their UVs 0.01 higher: the middle
    // column's vertices carry two UVs each (farther apart than 1e-3), a seam that pinning
    // keeps in place on both sides, while the rest relaxes.
    const auto poInput = poStretchedGrid();
    CSolid& oSolid = *poInput->poAssembly()->apoSolids()[0];
    for (size_t c = 0; c < oSolid.aTriangles.size(); ++c)
    {
        const size_t t = c / 3;
        const uint32_t i = oSolid.aTriangles[3 * t] % (nRelaxGrid + 1);
        if (i >= nRelaxGrid / 2)
            oSolid.aTriangleUVs[2 * c + 1] = oSolid.aTriangleUVs[2 * c + 1] * 0.98f + 0.01f;
    }
    const std::vector<float> afIn = oSolid.aTriangleUVs;
    SRelaxRun oRun(poInput, 500, true);
    ASSERT_TRUE(oRun.bRun());
    const CSolid& oOut = *oRun.poResult()->poAssembly()->apoSolids()[0];
    double dOtherMove = 0;
    for (size_t c = 0; c < oSolid.aTriangles.size(); ++c)
    {
        const uint32_t nVertex = oSolid.aTriangles[c];
        const float du = oOut.aTriangleUVs[2 * c] - afIn[2 * c], dv = oOut.aTriangleUVs[2 * c + 1] - afIn[2 * c + 1];
        if (nVertex % (nRelaxGrid + 1) == nRelaxGrid / 2 || bOnGridBorder(nVertex))
        {
            EXPECT_EQ(du, 0.0f) << c;
            EXPECT_EQ(dv, 0.0f) << c;
        }
        else
            dOtherMove += std::fabs(du) + std::fabs(dv);
    }
    EXPECT_GT(dOtherMove, 0.05);
}
