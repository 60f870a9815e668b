// The shell shapers on a cylinder of radius 20 mm and height 40 mm (closed forms), a sphere,
// two parts and the bunny: lattice tiling and placement on the wall, the mask, the band's
// volume and radii, the surface's radius and the boundary loops.

#include "Lattice/ShellLattice.h"
#include "Lattice/ShellWallShapers.h"
#include "ShellFields.h"
#include "innercore/Voxelization/BunnyField.h"

#include "DensityField/SurfacePoint.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>

using namespace Kv;
using namespace ShellTest;

namespace
{

constexpr float fR = 20, fZ0 = -20, fZ1 = 20;
constexpr float fPi = 3.14159265f;

const std::shared_ptr<CDensityField>& poTestCylinder()
{
    static const std::shared_ptr<CDensityField> s_po = poCylinder(2, fR, fZ0, fZ1);
    return s_po;
}

// A cubic cell of edge 4 mm: its corners and twelve edges.
std::shared_ptr<CLattice> poCubicCell()
{
    auto po = std::make_shared<CLattice>();
    for (int c = 0; c < 8; ++c)
        po->AddNode(V3(c & 1 ? 4.0f : 0, c & 2 ? 4.0f : 0, c & 4 ? 4.0f : 0), 0.4f);
    for (int c = 0; c < 8; ++c)
        for (int b = 1; b < 8; b <<= 1)
            if (!(c & b))
            {
                CLattice::SBeam o;
                o.nStartNode = uint32_t(c);
                o.nEndNode = uint32_t(c | b);
                po->m_aBeams.push_back(o);
            }
    return po;
}

std::shared_ptr<CLattice> poShellLattice(const std::shared_ptr<CDensityField>& poField,
                                         const std::shared_ptr<CLattice>& poPattern, V3 vecRepeat,
                                         const char* szAxis = "Z",
                                         std::shared_ptr<CDensityField> poMask = nullptr,
                                         CShellLattice* poShaper = nullptr)
{
    SShellCall o;
    o.Field("denWrapAround", poField)
        .Object("latInput", std::make_shared<CLatticeInstance>(poPattern))
        .Arg("strAxis", QLatin1String(szAxis))
        .Arg("vecUVWRepeat",
             QStringLiteral("vector(%1, %2, %3)").arg(vecRepeat.x).arg(vecRepeat.y).arg(vecRepeat.z));
    if (poMask)
        o.Field("denMask", poMask);
    CShellLattice oOwn;
    if (!o.bRun(poShaper ? *poShaper : oOwn))
        return nullptr;
    const auto po = o.poOut<CLatticeInstance>();
    return po ? po->poLattice() : nullptr;
}

bool bUnplaced(const CLattice::SNode& o)
{
    return (o.nFlags & 2) != 0;
}

// The wall point of a node placed on a cylinder around axis a: W back towards the axis.
V3 vecWallPoint(const CLattice::SNode& n, int a)
{
    V3 vecRadial = n.vecPosition;
    vecRadial[a] = 0;
    return n.vecPosition - vecRadial * (n.vecExtra.z / vecRadial.rLength());
}

// A placed node lies its W offset outside the wall: on a cylinder around axis a, at the
// radius R + W (within the wall probe's accuracy), and its wall point is on the field's
// surface, as an independent nearest-surface search finds it.
void ExpectOnWall(const CLattice& o, int a, const std::shared_ptr<CDensityField>& poField, float fTolerance)
{
    size_t nChecked = 0;
    for (const CLattice::SNode& n : o.m_aNodes)
    {
        if (bUnplaced(n))
            continue;
        const float W = n.vecExtra.z;
        EXPECT_NEAR(fRho(n.vecPosition, a), fR + W, fTolerance) << n.vecPosition.x << " " << n.vecPosition.y;
        EXPECT_GE(n.vecPosition[a], fZ0 - fTolerance);
        EXPECT_LE(n.vecPosition[a], fZ1 + fTolerance);
        const V3 S = vecWallPoint(n, a);
        CDensityField::CSurfacePoint oNearest(poField.get(), S);
        const V3* p = oNearest.vecPreciseLocation();
        ASSERT_TRUE(p);
        EXPECT_LT((*p - S).rLength(), fTolerance + fVs);
        ++nChecked;
    }
    EXPECT_GT(nChecked, 0u);
}

size_t nBeamsWithBothEndsUnplaced(const CLattice& o)
{
    size_t n = 0;
    for (const CLattice::SBeam& b : o.m_aBeams)
        n += bUnplaced(o.m_aNodes[b.nStartNode]) && bUnplaced(o.m_aNodes[b.nEndNode]);
    return n;
}

bool bSameLattice(const CLattice& a, const CLattice& b)
{
    if (a.m_aNodes.size() != b.m_aNodes.size() || a.m_aBeams.size() != b.m_aBeams.size())
        return false;
    for (size_t i = 0; i < a.m_aNodes.size(); ++i)
        if (!(a.m_aNodes[i].vecPosition == b.m_aNodes[i].vecPosition) ||
            a.m_aNodes[i].nID != b.m_aNodes[i].nID || a.m_aNodes[i].nFlags != b.m_aNodes[i].nFlags)
            return false;
    for (size_t i = 0; i < a.m_aBeams.size(); ++i)
        if (a.m_aBeams[i].nStartNode != b.m_aBeams[i].nStartNode ||
            a.m_aBeams[i].nEndNode != b.m_aBeams[i].nEndNode)
            return false;
    return true;
}

// Each node of a closed polyline lattice has degree 2 and the beams form loops; returns the
// number of loops.
size_t nClosedLoops(const CLattice& o)
{
    std::vector<std::vector<uint32_t>> aaNext(o.m_aNodes.size());
    for (const CLattice::SBeam& b : o.m_aBeams)
    {
        aaNext[b.nStartNode].push_back(b.nEndNode);
        aaNext[b.nEndNode].push_back(b.nStartNode);
    }
    for (const auto& a : aaNext)
        if (a.size() != 2)
            return 0;
    std::vector<bool> abSeen(o.m_aNodes.size(), false);
    size_t nLoops = 0;
    for (uint32_t i = 0; i < o.m_aNodes.size(); ++i)
    {
        if (abSeen[i])
            continue;
        ++nLoops;
        std::vector<uint32_t> aStack{i};
        while (!aStack.empty())
        {
            const uint32_t k = aStack.back();
            aStack.pop_back();
            if (abSeen[k])
                continue;
            abSeen[k] = true;
            for (uint32_t m : aaNext[k])
                aStack.push_back(m);
        }
    }
    return nLoops;
}

} // namespace

TEST(ShellLattice, RepeatsOnACylinder)
{
    const auto& po = poTestCylinder();
    const auto poTest = CLattice::poTestLattice();
    const auto poCell = poCubicCell();
    const float fPerimeter = 2 * fPi * fR;

    // One tile: the pattern stretched over the whole perimeter and wall height.
    for (const auto& poPattern : {poTest, poCell})
    {
        const auto poOne = poShellLattice(po, poPattern, V3(1, 1, 1));
        ASSERT_TRUE(poOne);
        EXPECT_GE(poOne->m_aNodes.size(), poPattern->m_aNodes.size());
        for (const CLattice::SNode& n : poOne->m_aNodes)
        {
            EXPECT_EQ(n.nID, 0);
            EXPECT_FALSE(bUnplaced(n));
            EXPECT_GE(n.vecExtra.x, 0.0f);
            EXPECT_LE(n.vecExtra.x, fPerimeter + 1);
        }
        ExpectOnWall(*poOne, 2, po, fVs * 2);
        EXPECT_EQ(nBeamsWithBothEndsUnplaced(*poOne), 0u);
    }

    // (3, 2, 1): six tiles, kU fastest; tile t covers a third of the perimeter and half the
    // height.
    const auto poSix = poShellLattice(po, poCell, V3(3, 2, 1));
    ASSERT_TRUE(poSix);
    std::set<int> aIDs;
    for (const CLattice::SNode& n : poSix->m_aNodes)
    {
        aIDs.insert(n.nID);
        const int kU = n.nID % 3, kV = n.nID / 3;
        const float P = fPerimeter;
        EXPECT_GE(n.vecExtra.x, kU * P / 3 - 1) << n.nID;
        EXPECT_LE(n.vecExtra.x, (kU + 1) * P / 3 + 1) << n.nID;
        EXPECT_GE(n.vecExtra.y, kV * 0.5f - 1e-4f) << n.nID;
        EXPECT_LE(n.vecExtra.y, (kV + 1) * 0.5f + 1e-4f) << n.nID;
    }
    EXPECT_EQ(aIDs, (std::set<int>{0, 1, 2, 3, 4, 5}));
    // Nodes of each tile come as one block: the pattern's nodes first, then what the tile's
    // beams were split at.
    for (size_t i = 1; i < poSix->m_aNodes.size(); ++i)
        EXPECT_LE(poSix->m_aNodes[i - 1].nID, poSix->m_aNodes[i].nID);
    ExpectOnWall(*poSix, 2, po, fVs * 2);

    // Unit to unit: node (x, y, z) at arc length x (clamped), height y clamped into the wall,
    // offset z.
    const auto poUnit = poShellLattice(po, poCell, V3(0, 0, 0));
    ASSERT_TRUE(poUnit);
    for (size_t i = 0; i < poCell->m_aNodes.size(); ++i)
    {
        const V3 p = poCell->m_aNodes[i].vecPosition;
        const CLattice::SNode& n = poUnit->m_aNodes[i];
        EXPECT_EQ(n.vecExtra.x, std::clamp(p.x, 0.0f, fPerimeter + 1));
        EXPECT_EQ(n.vecExtra.y, p.y);
        EXPECT_EQ(n.vecExtra.z, p.z);
        EXPECT_NEAR(n.vecPosition.z, p.y, fVs);
        EXPECT_NEAR(fRho(n.vecPosition, 2), fR + p.z, 2 * fVs);
        // Arc length x from the seam (+X), counter-clockwise seen from +Z.
        const float fAngle = std::atan2(n.vecPosition.y, n.vecPosition.x);
        EXPECT_NEAR(fAngle * fR, p.x, 0.75f);
    }

    // Fractions count down: (0.5, 1, 1) is (0, 1, 1); negative components count as 0.
    const auto poHalf = poShellLattice(po, poCell, V3(0.5f, 1, 1));
    const auto poZero = poShellLattice(po, poCell, V3(0, 1, 1));
    const auto poNegative = poShellLattice(po, poCell, V3(-2, 1, 1.9f));
    ASSERT_TRUE(poHalf && poZero && poNegative);
    EXPECT_TRUE(bSameLattice(*poHalf, *poZero));
    EXPECT_TRUE(bSameLattice(*poNegative, *poZero));
}

TEST(ShellLattice, SubdivisionFollowsTheWall)
{
    const auto& po = poTestCylinder();
    // One beam half way around the cylinder: its pieces are split until they follow the
    // wall; split nodes never weld and carry the tile's ID.
    auto poBeam = std::make_shared<CLattice>();
    poBeam->AddBeam(V3(0, 0.5f, 0), 0.5f, V3(60, 0.5f, 0), 0.5f, false, false);
    const auto poOut = poShellLattice(po, poBeam, V3(0, 1, 0));
    ASSERT_TRUE(poOut);
    ASSERT_GT(poOut->m_aNodes.size(), 10u);
    EXPECT_EQ(poOut->m_aBeams.size(), poOut->m_aNodes.size() - 1);
    for (size_t i = 2; i < poOut->m_aNodes.size(); ++i)
    {
        EXPECT_EQ(poOut->m_aNodes[i].nFlags & 1u, 1u);
        EXPECT_EQ(poOut->m_aNodes[i].nID, 0);
    }
    const float fDiag = po->oVoxelSize().m_fVoxelDiagonal;
    for (const CLattice::SBeam& b : poOut->m_aBeams)
    {
        const V3 A = poOut->m_aNodes[b.nStartNode].vecPosition, B = poOut->m_aNodes[b.nEndNode].vecPosition;
        // Short, or its middle is within half a voxel of the wall.
        const V3 M = (A + B) * 0.5f;
        EXPECT_TRUE((A - B).rLength() <= 2 * fDiag || std::fabs(fRho(M, 2) - fR) < fVs + 0.3f)
            << (A - B).rLength();
    }
    ExpectOnWall(*poOut, 2, po, 2 * fVs);

    // A short beam is copied as it is.
    auto poShort = std::make_shared<CLattice>();
    poShort->AddBeam(V3(10, 0, 0), 0.5f, V3(10.5f, 0, 0), 0.5f, true, true);
    const auto poOne = poShellLattice(po, poShort, V3(0, 0, 0));
    ASSERT_TRUE(poOne);
    EXPECT_EQ(poOne->m_aNodes.size(), 2u);
    EXPECT_EQ(poOne->m_aBeams.size(), 1u);
}

TEST(ShellLattice, MaskFlagsNodesAndDropsBeams)
{
    const auto& po = poTestCylinder();
    // Material only on the +X half of the wall.
    const auto poMask = poSmoothField([](const V3& p) { return p.x; }, V3(0, -30, -30), V3(30, 30, 30));
    const auto poOut = poShellLattice(po, poCubicCell(), V3(8, 4, 1), "Z", poMask);
    ASSERT_TRUE(poOut);
    size_t nFlagged = 0;
    for (const CLattice::SNode& n : poOut->m_aNodes)
    {
        // The mask is empty where x < -1 (its ramp reaches down to there).
        if (bUnplaced(n))
        {
            ++nFlagged;
            EXPECT_LT(vecWallPoint(n, 2).x, 0.5f);
        }
        else
            EXPECT_GT(vecWallPoint(n, 2).x, -1.5f);
    }
    EXPECT_GT(nFlagged, poOut->m_aNodes.size() / 4);
    EXPECT_LT(nFlagged, poOut->m_aNodes.size() * 3 / 4);
    EXPECT_EQ(nBeamsWithBothEndsUnplaced(*poOut), 0u);
    for (const CLattice::SBeam& b : poOut->m_aBeams)
        EXPECT_TRUE(std::isfinite(poOut->m_aNodes[b.nStartNode].vecPosition.x) &&
                    std::isfinite(poOut->m_aNodes[b.nEndNode].vecPosition.x));

    // Without a mask nothing is flagged.
    const auto poFree = poShellLattice(po, poCubicCell(), V3(8, 4, 1));
    ASSERT_TRUE(poFree);
    for (const CLattice::SNode& n : poFree->m_aNodes)
        EXPECT_FALSE(bUnplaced(n));
}

TEST(ShellLattice, RunsRebuildEverythingAndAreDeterministic)
{
    const auto& po = poTestCylinder();
    const auto poMask = poSmoothField([](const V3& p) { return p.x; }, V3(0, -30, -30), V3(30, 30, 30));
    CShellLattice oShaper;
    const auto poMasked = poShellLattice(po, poCubicCell(), V3(4, 2, 1), "Z", poMask, &oShaper);
    // The same object again without a mask: as a fresh object would do it.
    const auto poAgain = poShellLattice(po, poCubicCell(), V3(4, 2, 1), "Z", nullptr, &oShaper);
    const auto poFresh = poShellLattice(po, poCubicCell(), V3(4, 2, 1));
    ASSERT_TRUE(poMasked && poAgain && poFresh);
    EXPECT_TRUE(bSameLattice(*poAgain, *poFresh));
    EXPECT_FALSE(bSameLattice(*poMasked, *poFresh));
    // Another axis on the same object: the frame is rebuilt.
    const auto poX = poCylinder(0, fR, fZ0, fZ1);
    const auto poAlongX = poShellLattice(poX, poCubicCell(), V3(4, 2, 1), "X", nullptr, &oShaper);
    ASSERT_TRUE(poAlongX);
    ExpectOnWall(*poAlongX, 0, poX, 2 * fVs);
    EXPECT_EQ(oShaper.aWallDepthTables().size(), 1u);
    ASSERT_EQ(oShaper.aWallDepthTables().front().aDepthRows.size(), 17u);
    EXPECT_FALSE(oShaper.aFootprint().empty());
    // A run refused at binding (no lattice given) keeps nothing of the one before.
    SShellCall oRefused;
    oRefused.Field("denWrapAround", poX);
    EXPECT_FALSE(oRefused.bRun(oShaper));
    EXPECT_TRUE(oShaper.aFootprint().empty());
    EXPECT_TRUE(oShaper.aWallDepthTables().empty());
}

TEST(ShellLattice, ZeroExtentPatternAndEmptyInput)
{
    const auto& po = poTestCylinder();
    // All nodes at one x: the U scale is unbounded, so the nodes are left unplaced, never at a
    // non-finite position.
    auto poFlat = std::make_shared<CLattice>();
    poFlat->AddBeam(V3(1, 0, 0), 0, V3(1, 2, 0), 0, true, true);
    const auto poOut = poShellLattice(po, poFlat, V3(2, 1, 1));
    ASSERT_TRUE(poOut);
    for (const CLattice::SNode& n : poOut->m_aNodes)
    {
        EXPECT_TRUE(bUnplaced(n));
        EXPECT_TRUE(std::isfinite(n.vecPosition.x));
    }
    EXPECT_TRUE(poOut->m_aBeams.empty());

    // No contour: false without a message.
    const auto poEmpty = poSmoothField([](const V3&) { return -10.0f; }, V3(0, 0, 0), V3(1, 1, 1));
    YClearThreadError();
    EXPECT_FALSE(poShellLattice(poEmpty, poCubicCell(), V3(1, 1, 1)));
    EXPECT_TRUE(strYLastError(true).isEmpty());

    // The axis reader's name for this shaper; a repeat that would make too many nodes.
    SShellCall o;
    o.Field("denWrapAround", po).Object("latInput", std::make_shared<CLatticeInstance>(poCubicCell()));
    o.Arg("vecUVWRepeat", QStringLiteral("vector(1, 1, 1)")).Arg("strAxis", QStringLiteral("W"));
    CShellLattice oShaper;
    EXPECT_FALSE(o.bRun(oShaper));
    EXPECT_EQ(strYLastError(true),
              QStringLiteral("Shell Warp Lattice: Invalid value for parameter 'strAxis'."));
    o.Arg("strAxis", QStringLiteral("Z")).Arg("vecUVWRepeat", QStringLiteral("vector(1e9, 1e9, 1)"));
    EXPECT_FALSE(o.bRun(oShaper));
    EXPECT_EQ(strYLastError(true),
              QStringLiteral("ShellLattice: The repetition would create too many nodes."));
}

TEST(ShellWallShapers, SolidBand)
{
    const auto& po = poTestCylinder();
    const auto fnBand =
        [](const std::shared_ptr<CDensityField>& poIn, float fThickness, float fOffset, const char* szAxis)
    {
        SShellCall o;
        o.Field("denWrapAround", poIn).Arg("fThickness", fThickness).Arg("fOffset", fOffset);
        o.Arg("strAxis", QLatin1String(szAxis));
        CShellSolid oShaper;
        EXPECT_TRUE(o.bRun(oShaper)) << strYLastError(true).toStdString();
        const auto poOut = o.poOut<CDensityInstance>();
        return poOut ? poOut->poField() : nullptr;
    };
    // A tube of wall 2 from the surface inward over the height, around Z and around X.
    const double dExpected = double(fPi) * (fR * fR - (fR - 2) * (fR - 2)) * (fZ1 - fZ0);
    // The error of a voxelized surface: an eighth of a voxel over the tube's faces.
    const double dFaces = 2 * double(fPi) * (fR + fR - 2) * (fZ1 - fZ0);
    for (int a : {2, 0})
    {
        const auto poTube = fnBand(a == 2 ? po : poCylinder(0, fR, fZ0, fZ1), 2, 0, a == 2 ? "Z" : "X");
        ASSERT_TRUE(poTube);
        EXPECT_NEAR(dVolume(*poTube), dExpected, dFaces * fVs * 0.125) << a;
    }

    // Offset 1 moves it to the radii R - 3 ... R - 1: sample the mid-height layer.
    const auto poMoved = fnBand(po, 2, 1, "Z");
    ASSERT_TRUE(poMoved);
    for (float fAngle = 0; fAngle < 6.2f; fAngle += 0.5f)
    {
        const auto fnInside = [&](float r)
        {
            const V3 p(r * std::cos(fAngle), r * std::sin(fAngle), 0);
            return poMoved->fGetValue(V3(p.x * fVpu - 0.5f, p.y * fVpu - 0.5f, -0.5f), false, false, false) >=
                   0x8000;
        };
        EXPECT_TRUE(fnInside(fR - 2)) << fAngle;
        EXPECT_TRUE(fnInside(fR - 2.6f)) << fAngle;
        EXPECT_TRUE(fnInside(fR - 1.4f)) << fAngle;
        EXPECT_FALSE(fnInside(fR - 0.4f)) << fAngle;
        EXPECT_FALSE(fnInside(fR - 3.6f)) << fAngle;
    }

    // No thickness: an all-zero field over the input's window, without reading the axis.
    SShellCall o;
    o.Field("denWrapAround", po).Arg("fThickness", 0.0).Arg("strAxis", QStringLiteral("nonsense"));
    CShellSolid oShaper;
    ASSERT_TRUE(o.bRun(oShaper));
    const auto poZero = o.poOut<CDensityInstance>();
    ASSERT_TRUE(poZero);
    EXPECT_TRUE(poZero->poField()->bIsEmpty());
    EXPECT_EQ(poZero->poField()->oDataWindow(), po->oDataWindow());
    EXPECT_EQ(dVolume(*poZero->poField()), 0.0);
    // An empty input the same way.
    const auto poNothing = poSmoothField([](const V3&) { return -10.0f; }, V3(0, 0, 0), V3(1, 1, 1));
    const auto poEmptyBand = fnBand(poNothing, 2, 0, "nonsense");
    ASSERT_TRUE(poEmptyBand);
    EXPECT_TRUE(poEmptyBand->bIsEmpty());
    EXPECT_EQ(poEmptyBand->oDataWindow(), poNothing->oDataWindow());
}

TEST(ShellWallShapers, SurfaceAtTheBandsInnerFace)
{
    const auto& po = poTestCylinder();
    for (float d : {0.0f, 2.0f})
    {
        SShellCall o;
        o.Field("denWrapAround", po).Arg("fOffset", d);
        CShellSurface oShaper;
        ASSERT_TRUE(o.bRun(oShaper)) << strYLastError(true).toStdString();
        const auto poOut = o.poOut<CAssemblyInstance>();
        ASSERT_TRUE(poOut && poOut->poAssembly());
        size_t nVertices = 0;
        for (const auto& poSolid : poOut->poAssembly()->apoSolids())
            for (uint32_t v = 0; v < poSolid->nVertexCount(); ++v)
            {
                const V3 p = poSolid->vecVertex(v);
                const bool bRim = std::fabs(p.z - fZ0) < 1 || std::fabs(p.z - fZ1) < 1;
                EXPECT_NEAR(fRho(p, 2), fR - d, bRim ? 4 * fVs : 1.5f * fVs) << p.z;
                ++nVertices;
            }
        EXPECT_GT(nVertices, 100u);
    }
    // An empty input fails with its own message.
    SShellCall o;
    o.Field("denWrapAround", poSmoothField([](const V3&) { return -10.0f; }, V3(0, 0, 0), V3(1, 1, 1)))
        .Arg("fOffset", 0.0);
    CShellSurface oShaper;
    EXPECT_FALSE(o.bRun(oShaper));
    EXPECT_EQ(strYLastError(true), QStringLiteral("ShellSurface: input 'denWrapAround' is empty."));
}

TEST(ShellWallShapers, BoundaryLoops)
{
    const auto fnBoundary = [](const std::shared_ptr<CDensityField>& po, const char* szAxis)
    {
        SShellCall o;
        o.Field("denWrapAround", po).Arg("fSimplifyTolerance", 0.02).Arg("strAxis", QLatin1String(szAxis));
        CShellBoundary oShaper;
        EXPECT_TRUE(o.bRun(oShaper));
        const auto poLo = o.poOut<CLatticeInstance>(0), poUp = o.poOut<CLatticeInstance>(1);
        EXPECT_TRUE(poLo && poUp);
        return std::make_pair(poLo ? poLo->poLattice() : nullptr, poUp ? poUp->poLattice() : nullptr);
    };
    // The cylinder: two circles at the rims, along Z and along X.
    for (int a : {2, 0})
    {
        const auto po = a == 2 ? poTestCylinder() : poCylinder(0, fR, fZ0, fZ1);
        const auto [poLo, poUp] = fnBoundary(po, a == 2 ? "Z" : "X");
        ASSERT_TRUE(poLo && poUp);
        for (const auto& [poL, fHeight] : {std::make_pair(poLo, fZ0), std::make_pair(poUp, fZ1)})
        {
            EXPECT_EQ(poL->m_aBeams.size(), poL->m_aNodes.size());
            EXPECT_EQ(nClosedLoops(*poL), 1u);
            for (const CLattice::SNode& n : poL->m_aNodes)
            {
                EXPECT_NEAR(n.vecPosition[a], fHeight, fVs);
                EXPECT_NEAR(fRho(n.vecPosition, a), fR, 1.5f * fVs);
                EXPECT_EQ(n.fRadius, 0.0f);
            }
        }
    }
    // The sphere: circles near latitudes -25 and +35 degrees.
    {
        const float R = 20;
        const auto [poLo, poUp] = fnBoundary(poSphere(R), "Z");
        ASSERT_TRUE(poLo && poUp);
        EXPECT_EQ(nClosedLoops(*poLo), 1u);
        EXPECT_EQ(nClosedLoops(*poUp), 1u);
        EXPECT_EQ(poLo->m_aBeams.size(), poLo->m_aNodes.size());
        EXPECT_EQ(poUp->m_aBeams.size(), poUp->m_aNodes.size());
        for (const CLattice::SNode& n : poLo->m_aNodes)
        {
            EXPECT_NEAR(n.vecPosition.z, -R * std::sin(25 * fPi / 180), fVs);
            EXPECT_NEAR(fRho(n.vecPosition, 2), R * std::cos(25 * fPi / 180), fVs);
        }
        for (const CLattice::SNode& n : poUp->m_aNodes)
        {
            EXPECT_NEAR(n.vecPosition.z, R * std::sin(35 * fPi / 180), fVs);
            EXPECT_NEAR(fRho(n.vecPosition, 2), R * std::cos(35 * fPi / 180), fVs);
        }
    }
    // Two parts: two loops in each lattice.
    {
        auto po = poCylinder(2, 10, -10, 10, -20, 0);
        ASSERT_TRUE(po->bBooleanOperation(poCylinder(2, 8, -5, 15, 20, 5), BOOLEAN_UNION, false));
        po->Simplify(nullptr, false);
        const auto [poLo, poUp] = fnBoundary(po, "Z");
        ASSERT_TRUE(poLo && poUp);
        EXPECT_EQ(nClosedLoops(*poLo), 2u);
        EXPECT_EQ(nClosedLoops(*poUp), 2u);
        EXPECT_EQ(poLo->m_aBeams.size(), poLo->m_aNodes.size());
    }
}

// Each shaper's arguments as it declares them: the optional offset, the ranges, the axes read
// only on the course that needs them (under the name each shaper's axis messages carry), and
// a mask that names no density.
TEST(ShellShapers, ArgumentsAsDeclared)
{
    const auto& po = poTestCylinder();
    struct SCase
    {
        const char* szShaper;
        std::vector<std::pair<const char*, QString>> aArguments;
        const char* szError; // empty: the run succeeds
    };
    const SCase aCases[] = {
        {"ShellSolid",
         {{"fThickness", "-1"}},
         "ShellSolid: value out of range [0...3.40282e+38] for parameter 'fThickness'."},
        {"ShellSolid",
         {{"fThickness", "2"}, {"fOffset", "-1"}},
         "ShellSolid: value out of range [0...3.40282e+38] for parameter 'fOffset'."},
        {"ShellSolid",
         {{"fThickness", "2"}, {"fOffset", ""}},
         "ShellSolid: missing or invalid value for parameter 'fOffset'."},
        {"ShellSolid",
         {{"fThickness", "2"}, {"strAxis", "Q"}},
         "ShellSolid: Invalid value for parameter 'strAxis'."},
        {"ShellSolid",
         {{"fThickness", "2"}, {"strSeamDirection", ""}},
         "ShellSolid: missing or invalid value for parameter 'strSeamDirection'."},
        {"ShellSolid", {{"fThickness", "0"}, {"strSeamDirection", ""}}, ""},
        {"ShellSolid",
         {{"fThickness", "2"}, {"fUpperAngleThreshold", "91"}},
         "ShellSolid: value out of range [0...90] for parameter 'fUpperAngleThreshold'."},
        {"ShellSurface", {}, "ShellSurface: missing or invalid value for parameter 'fOffset'."},
        {"ShellSurface",
         {{"fOffset", "1"}, {"strSeamDirection", "+X"}},
         "ShellSurface: Invalid value for parameter 'strSeamDirection'."},
        {"ShellSurface",
         {{"fOffset", "1"}, {"fLowerAngleThreshold", "-1"}},
         "ShellSurface: value out of range [0...90] for parameter 'fLowerAngleThreshold'."},
        {"ShellBoundary", {}, "ShellBoundary: missing or invalid value for parameter 'fSimplifyTolerance'."},
        {"ShellBoundary",
         {{"fSimplifyTolerance", "1.5"}},
         "ShellBoundary: value out of range [0...1] for parameter 'fSimplifyTolerance'."},
        {"ShellBoundary",
         {{"fSimplifyTolerance", "0.02"}, {"strAxis", ""}},
         "Shell Boundary: missing or invalid value for parameter 'strAxis'."},
        {"ShellLattice",
         {{"vecUVWRepeat", "vector(1, 1, 1)"}, {"strSeamDirection", "Q+"}},
         "Shell Warp Lattice: Invalid value for parameter 'strSeamDirection'."},
        {"ShellLattice",
         {{"vecUVWRepeat", "many"}},
         "ShellLattice: missing or invalid value for parameter 'vecUVWRepeat'."},
    };
    for (const SCase& c : aCases)
    {
        SShellCall o;
        o.Field("denWrapAround", po);
        for (const auto& [szName, strValue] : c.aArguments)
            o.Arg(szName, strValue);
        std::unique_ptr<IFilter> poShaper;
        const QString strShaper = QLatin1String(c.szShaper);
        if (strShaper == QLatin1String("ShellSolid"))
            poShaper = std::make_unique<CShellSolid>();
        else if (strShaper == QLatin1String("ShellSurface"))
            poShaper = std::make_unique<CShellSurface>();
        else if (strShaper == QLatin1String("ShellBoundary"))
            poShaper = std::make_unique<CShellBoundary>();
        else
        {
            o.Object("latInput", std::make_shared<CLatticeInstance>(poCubicCell()));
            poShaper = std::make_unique<CShellLattice>();
        }
        const bool bOk = o.bRun(*poShaper);
        EXPECT_EQ(bOk, !*c.szError) << c.szShaper << " " << c.szError;
        EXPECT_EQ(strYLastError(true).toStdString(), c.szError) << c.szShaper;
        EXPECT_EQ(o.poOut<IOperand::IItem>() != nullptr, bOk) << c.szShaper << " " << c.szError;
    }

    // A band without an offset is the band at offset 0.
    const auto fnBandVolume = [&](bool bOffset)
    {
        SShellCall o;
        o.Field("denWrapAround", po).Arg("fThickness", 2.0);
        if (bOffset)
            o.Arg("fOffset", 0.0);
        CShellSolid oShaper;
        EXPECT_TRUE(o.bRun(oShaper)) << strYLastError(true).toStdString();
        const auto poOut = o.poOut<CDensityInstance>();
        return poOut ? dVolume(*poOut->poField()) : -1.0;
    };
    const double dWithout = fnBandVolume(false);
    EXPECT_GT(dWithout, 0.0);
    EXPECT_EQ(dWithout, fnBandVolume(true));

    // A mask that names no density (a lattice, an unknown name) is passed over: no node is
    // left unplaced, as without a mask.
    const auto poFree = poShellLattice(po, poCubicCell(), V3(4, 2, 1));
    ASSERT_TRUE(poFree);
    for (const char* szMask : {"latInput", "nothing"})
    {
        SShellCall o;
        o.Field("denWrapAround", po)
            .Object("latInput", std::make_shared<CLatticeInstance>(poCubicCell()))
            .Arg("vecUVWRepeat", QStringLiteral("vector(4, 2, 1)"))
            .Arg("denMask", QLatin1String(szMask));
        CShellLattice oShaper;
        ASSERT_TRUE(o.bRun(oShaper)) << strYLastError(true).toStdString();
        const auto poOut = o.poOut<CLatticeInstance>();
        ASSERT_TRUE(poOut && poOut->poLattice());
        EXPECT_TRUE(bSameLattice(*poOut->poLattice(), *poFree)) << szMask;
    }
}

TEST(ShellShapers, Bunny)
{
    const std::shared_ptr<CDensityField> po = VoxelizationTest::poBunnyField(1.0f);
    ASSERT_TRUE(po);
    po->Simplify(nullptr, false);
    SShellCall o(1.0f);
    o.Field("denWrapAround", po).Arg("fSimplifyTolerance", 0.02);
    CShellBoundary oBoundary;
    ASSERT_TRUE(o.bRun(oBoundary));
    for (int i = 0; i < 2; ++i)
    {
        const auto poL = o.poOut<CLatticeInstance>(i);
        ASSERT_TRUE(poL);
        EXPECT_GE(nClosedLoops(*poL->poLattice()), 1u);
        EXPECT_EQ(poL->poLattice()->m_aBeams.size(), poL->poLattice()->m_aNodes.size());
    }

    // The test lattice laid flat (W = 0): placed nodes lie on the bunny's surface.
    auto poFlat = std::make_shared<CLattice>(*CLattice::poTestLattice());
    for (CLattice::SNode& n : poFlat->m_aNodes)
        n.vecPosition.z = 0;
    poFlat->InvalidateCaches();
    SShellCall l(1.0f);
    l.Field("denWrapAround", po)
        .Object("latInput", std::make_shared<CLatticeInstance>(poFlat))
        .Arg("vecUVWRepeat", QStringLiteral("vector(1, 1, 1)"));
    CShellLattice oLattice;
    ASSERT_TRUE(l.bRun(oLattice));
    const auto poOut = l.poOut<CLatticeInstance>();
    ASSERT_TRUE(poOut);
    // Every node is placed near the surface (an independent nearest search), or flagged.
    size_t nPlaced = 0, nNear = 0;
    const float vs = po->oVoxelSize().m_fVoxelSize;
    for (const CLattice::SNode& n : poOut->poLattice()->m_aNodes)
    {
        if (bUnplaced(n))
            continue;
        ++nPlaced;
        ASSERT_TRUE(std::isfinite(n.vecPosition.x));
        CDensityField::CSurfacePoint oNearest(po.get(), n.vecPosition);
        const V3* p = oNearest.vecPreciseLocation();
        const float d = p ? (*p - n.vecPosition).rLength() : FLT_MAX;
        // Nodes of the pattern within two voxels; nodes that split beams take the wall depth
        // table, smoothed along the outline, which an uneven wall (the ears) leaves some voxels off.
        const float fTolerance = (n.nFlags & 1) ? 4 * vs : 2 * vs;
        nNear += d < fTolerance;
        EXPECT_LT(d, fTolerance) << n.vecPosition.x << " " << n.vecPosition.y << " " << n.vecPosition.z;
    }
    EXPECT_GT(nPlaced, 0u);
    EXPECT_EQ(nNear, nPlaced);
}
