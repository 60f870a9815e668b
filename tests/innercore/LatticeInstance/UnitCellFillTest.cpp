// Unit-cell fills against brute force over the voxels, the cell tests, hole closing, corner
// welding, refused cells and the bunny.

#include "innercore/DensityField/ShapeFields.h"

#include "../Voxelization/BunnyField.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"
#include "Voxelization/LatticeVoxelization.h"
#include "Voxelization/SolidVoxelization.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>

using namespace Kv;

namespace
{

using VF = TY3Vector<float>;

// A cube cell of edge fPeriod from the origin: eight corner nodes, twelve edge beams, all of
// radius fRadius, so that the node-centre box is [0, fPeriod]^3.
std::shared_ptr<CLattice> poCubeCell(float fPeriod, float fRadius)
{
    auto po = std::make_shared<CLattice>();
    for (int c = 0; c < 8; ++c)
        po->AddNode(VF(c & 1 ? fPeriod : 0, c & 2 ? fPeriod : 0, c & 4 ? fPeriod : 0), fRadius);
    for (int c = 0; c < 8; ++c)
        for (int b = 1; b < 8; b <<= 1)
            if (!(c & b))
            {
                CLattice::SBeam o;
                o.nStartNode = uint32_t(c);
                o.nEndNode = uint32_t(c | b);
                o.fStartRadius = o.fEndRadius = fRadius;
                po->m_aBeams.push_back(o);
            }
    po->m_strIntent = QStringLiteral("cell");
    po->InvalidateCaches();
    return po;
}

// 10 voxels per unit; solid boxes given in voxels.
std::shared_ptr<CDensityField> poBoxField(std::initializer_list<TYIntegerBox<int>> aoSolid,
                                          std::initializer_list<TYIntegerBox<int>> aoHoles = {})
{
    auto po = ShapeFields::poField({{-64, -64, -64}, {192, 192, 192}});
    for (const auto& o : aoSolid)
        ShapeFields::AddBox(*po, o, 65535);
    for (const auto& o : aoHoles)
        ShapeFields::AddBox(*po, o, 0);
    po->Simplify(nullptr, false);
    return po;
}

// Brute force: some voxel whose centre lies in the closed box is solid.
bool bSolidVoxelIn(const CDensityField& o, const VF& vecMin, const VF& vecMax)
{
    const float vs = o.oVoxelSize().m_fVoxelSize;
    int an0[3], an1[3];
    for (int i = 0; i < 3; ++i)
    {
        an0[i] = int(std::floor(vecMin[i] / vs)) - 1;
        an1[i] = int(std::ceil(vecMax[i] / vs)) + 1;
    }
    for (int z = an0[2]; z < an1[2]; ++z)
        for (int y = an0[1]; y < an1[1]; ++y)
            for (int x = an0[0]; x < an1[0]; ++x)
            {
                const VF c((float(x) + 0.5f) * vs, (float(y) + 0.5f) * vs, (float(z) + 0.5f) * vs);
                if (c.x >= vecMin.x && c.y >= vecMin.y && c.z >= vecMin.z && c.x <= vecMax.x &&
                    c.y <= vecMax.y && c.z <= vecMax.z && o.tGetValue({x, y, z}) >= 0x8000)
                    return true;
            }
    return false;
}

// The lowest corner (node 0 of each copy) of every cell of a fill of poCubeCell.
std::set<std::tuple<int, int, int>> oCellsOf(const CLattice& o, float fPeriod)
{
    std::set<std::tuple<int, int, int>> oCells;
    for (size_t i = 0; i < o.m_aNodes.size(); i += 8)
    {
        const VF& v = o.m_aNodes[i].vecPosition;
        oCells.insert({int(std::lround(v.x / fPeriod)), int(std::lround(v.y / fPeriod)),
                       int(std::lround(v.z / fPeriod))});
    }
    return oCells;
}

size_t nDistinctPositions(const CLattice& o)
{
    std::set<std::tuple<float, float, float>> o3;
    for (const CLattice::SNode& n : o.m_aNodes)
        o3.insert({n.vecPosition.x, n.vecPosition.y, n.vecPosition.z});
    return o3.size();
}

} // namespace

TEST(UnitCellFill, RefusedCells)
{
    const auto poField = poBoxField({{{0, 0, 0}, {20, 20, 20}}});
    // No nodes, and a box without geometry (negative radii count for nothing).
    CLattice oEmpty;
    EXPECT_FALSE(oEmpty.poFillFieldRegular(poField));
    EXPECT_FALSE(oEmpty.poFillField(poField, 0.8f, true));
    const auto poInverted = poCubeCell(1, -1);
    EXPECT_FALSE(poInverted->poFillFieldRegular(poField));
    EXPECT_FALSE(poInverted->poFillField(poField, 0.8f, true));
    // A cell without period along an axis (a single node) is refused with a reason.
    CLattice oPoint;
    oPoint.AddNode(VF(0, 0, 0), 0.5f);
    for (int iConformal = 0; iConformal < 2; ++iConformal)
    {
        YClearThreadError();
        EXPECT_FALSE(iConformal ? oPoint.poFillField(poField, 0, false) : oPoint.poFillFieldRegular(poField));
        EXPECT_FALSE(strYLastError(true).isEmpty());
    }
    // A tiny period over the field: more cells than a fill may use.
    const auto poTiny = poCubeCell(1e-4f, 0);
    for (int iConformal = 0; iConformal < 2; ++iConformal)
    {
        YClearThreadError();
        EXPECT_FALSE(iConformal ? poTiny->poFillField(poField, 0, false)
                                : poTiny->poFillFieldRegular(poField));
        EXPECT_TRUE(strYLastError(true).contains("cells")) << strYLastError(true).toStdString();
    }
    // An empty field gives nothing, without a reason.
    const auto poNothing = poBoxField({});
    EXPECT_FALSE(poCubeCell(1, 0)->poFillFieldRegular(poNothing));
    EXPECT_FALSE(poCubeCell(1, 0)->poFillField(poNothing, 0, false));
}

TEST(UnitCellFill, RegularCellsMatchBruteForce)
{
    struct SCase
    {
        TYIntegerBox<int> oSolid;
        float fPeriod;
        size_t nCells;
    };
    const SCase aCases[] = {
        // A cube exactly one period wide on the cell grid: one cell.
        {{{10, 10, 10}, {20, 20, 20}}, 1.0f, 1},
        // The same cube half a period off: the eight cells it overlaps.
        {{{15, 15, 15}, {25, 25, 25}}, 1.0f, 8},
        // A slab, a cell of 0.7 units.
        {{{-12, 3, 0}, {31, 9, 40}}, 0.7f, 0},
    };
    for (const SCase& c : aCases)
    {
        const auto poField = poBoxField({c.oSolid});
        const auto poCell = poCubeCell(c.fPeriod, 0.05f);
        const auto po = poCell->poFillFieldRegular(poField);
        ASSERT_TRUE(po);
        EXPECT_EQ(po->m_strIntent, "cell");
        if (c.nCells)
        {
            EXPECT_EQ(po->m_aNodes.size(), 8 * c.nCells);
        }
        ASSERT_EQ(po->m_aBeams.size() * 8, po->m_aNodes.size() * 12);
        // Every cell with a solid voxel centre in its node-centre box, and no other.
        const std::set<std::tuple<int, int, int>> oCells = oCellsOf(*po, c.fPeriod);
        EXPECT_EQ(oCells.size(), po->m_aNodes.size() / 8);
        size_t nSolidCells = 0;
        for (int k = -3; k < 8; ++k)
            for (int j = -3; j < 8; ++j)
                for (int i = -3; i < 8; ++i)
                {
                    const VF o(float(i) * c.fPeriod, float(j) * c.fPeriod, float(k) * c.fPeriod);
                    const bool bSolid = bSolidVoxelIn(*poField, o, o + VF(c.fPeriod, c.fPeriod, c.fPeriod));
                    EXPECT_EQ(oCells.count({i, j, k}) == 1, bSolid) << i << " " << j << " " << k;
                    nSolidCells += bSolid ? 1 : 0;
                }
        EXPECT_EQ(nSolidCells, oCells.size());
        // Copies are in z, y, x order and their beams join their own nodes.
        for (size_t n = 8; n < po->m_aNodes.size(); n += 8)
        {
            const VF& a = po->m_aNodes[n - 8].vecPosition;
            const VF& b = po->m_aNodes[n].vecPosition;
            EXPECT_TRUE(std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x));
        }
        for (size_t n = 0; n < po->m_aBeams.size(); ++n)
            EXPECT_EQ(po->m_aBeams[n].nStartNode / 8, n / 12);
        // The unit cell is unchanged; the radii stay.
        EXPECT_EQ(poCell->m_aNodes.size(), 8u);
        EXPECT_EQ(po->m_aNodes.back().fRadius, 0.05f);
    }
}

TEST(UnitCellFill, ConformalCellTests)
{
    // A small solid off the centre of cell (1, 1, 1): only the whole-cell test finds it.
    const auto poCorner = poBoxField({{{11, 11, 11}, {14, 14, 14}}});
    const auto poCell = poCubeCell(1, 0);
    const auto poCentre = poCell->poFillField(poCorner, 0, false);
    ASSERT_TRUE(poCentre);
    EXPECT_TRUE(poCentre->m_aNodes.empty());
    const auto poWhole = poCell->poFillField(poCorner, 1, false);
    ASSERT_TRUE(poWhole);
    ASSERT_EQ(poWhole->m_aNodes.size(), 8u);
    // Its corners moved onto the small solid's surface.
    for (const CLattice::SNode& o : poWhole->m_aNodes)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GT(o.vecPosition[i], 1.0f);
            EXPECT_LT(o.vecPosition[i], 1.5f);
        }

    // A solid block of 4 x 4 x 4 cells: with a one-cell hole in the middle, the centre test
    // misses the hole's cell and the closing step puts it back.
    const TYIntegerBox<int> oBlock{{0, 0, 0}, {40, 40, 40}};
    const auto poFull = poCell->poFillField(poBoxField({oBlock}), 0, false);
    const auto poHoled = poCell->poFillField(poBoxField({oBlock}, {{{10, 10, 10}, {20, 20, 20}}}), 0, false);
    ASSERT_TRUE(poFull);
    ASSERT_TRUE(poHoled);
    EXPECT_EQ(poFull->m_aNodes.size(), 64u * 8);
    EXPECT_EQ(poHoled->m_aNodes.size(), poFull->m_aNodes.size());
    // Interior corners stay on the grid; the block's outer corners sit on its surface.
    for (const CLattice::SNode& o : poFull->m_aNodes)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(o.vecPosition[i], -0.01f);
            EXPECT_LE(o.vecPosition[i], 4.01f);
        }
}

TEST(UnitCellFill, WeldingSharesCornerPositions)
{
    // Spheres whose boundary corners snap close together; welding only ever moves a corner
    // onto a position another corner has, and on some of them it joins corners that were
    // apart.
    size_t nJoined = 0;
    for (int iRadius = 14; iRadius <= 26; iRadius += 3)
    {
        auto poField = ShapeFields::poField({{-64, -64, -64}, {192, 192, 192}});
        ShapeFields::AddSphere(*poField, 40, 40, 40, iRadius);
        poField->Simplify(nullptr, false);
        const auto poCell = poCubeCell(1, 0);
        const auto poApart = poCell->poFillField(poField, 0.8f, false);
        const auto poWelded = poCell->poFillField(poField, 0.8f, true);
        ASSERT_TRUE(poApart);
        ASSERT_TRUE(poWelded);
        ASSERT_EQ(poApart->m_aNodes.size(), poWelded->m_aNodes.size());
        std::set<std::tuple<float, float, float>> oApart;
        for (const auto& o : poApart->m_aNodes)
            oApart.insert({o.vecPosition.x, o.vecPosition.y, o.vecPosition.z});
        for (const auto& o : poWelded->m_aNodes)
            EXPECT_EQ(oApart.count({o.vecPosition.x, o.vecPosition.y, o.vecPosition.z}), 1u);
        EXPECT_LE(nDistinctPositions(*poWelded), nDistinctPositions(*poApart));
        nJoined += nDistinctPositions(*poApart) - nDistinctPositions(*poWelded);
    }
    EXPECT_GT(nJoined, 0u);
}

// The fills spread over the pool give the same lattice as on one worker, where every layer
// runs inline in order.
TEST(UnitCellFill, SameResultOnOneWorker)
{
    auto poField = ShapeFields::poField({{-64, -64, -64}, {192, 192, 192}});
    ShapeFields::AddSphere(*poField, 40, 35, 45, 30);
    poField->Simplify(nullptr, false);
    const auto poCell = poCubeCell(0.7f, 0.05f);
    std::shared_ptr<CLattice> apoPool[2], apoSingle[2];
    apoPool[0] = poCell->poFillFieldRegular(poField);
    apoPool[1] = poCell->poFillField(poField, 0.8f, true);
    YThreadPool::poGlobal()->AddWork(
        [&]
        {
            apoSingle[0] = poCell->poFillFieldRegular(poField);
            apoSingle[1] = poCell->poFillField(poField, 0.8f, true);
        });
    YThreadPool::poGlobal()->WaitForWork(false);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(apoPool[i] && apoSingle[i]);
        ASSERT_GT(apoPool[i]->m_aNodes.size(), 100u);
        ASSERT_EQ(apoPool[i]->m_aNodes.size(), apoSingle[i]->m_aNodes.size());
        ASSERT_EQ(apoPool[i]->m_aBeams.size(), apoSingle[i]->m_aBeams.size());
        EXPECT_EQ(0, std::memcmp(apoPool[i]->m_aNodes.data(), apoSingle[i]->m_aNodes.data(),
                                 apoPool[i]->m_aNodes.size() * sizeof(CLattice::SNode)));
        for (size_t n = 0; n < apoPool[i]->m_aBeams.size(); ++n)
        {
            const CLattice::SBeam &a = apoPool[i]->m_aBeams[n], &b = apoSingle[i]->m_aBeams[n];
            ASSERT_TRUE(a.nStartNode == b.nStartNode && a.nEndNode == b.nEndNode &&
                        a.fStartRadius == b.fStartRadius && a.fEndRadius == b.fEndRadius)
                << n;
        }
    }
}

TEST(UnitCellFill, Interpolation)
{
    const VF a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), d(2, 2, 2);
    EXPECT_EQ(vecLerpClamped(a, b, -1), a);
    EXPECT_EQ(vecLerpClamped(a, b, 2), b);
    EXPECT_EQ(vecLerpClamped(a, b, 0.25f), VF(0.5f, 0, 0));
    EXPECT_EQ(vecBilinear(0.5f, -3, a, b, c, d), VF(1, 0, 0));
    EXPECT_EQ(vecBilinear(7, 1, a, b, c, d), d);
    EXPECT_EQ(vecBilinear(0.5f, 0.5f, a, b, c, d), VF(1, 1, 0.5f));
}

// The bunny in millimetres at 0.5 mm voxels, with a cubic cell of 4 mm.
TEST(UnitCellFill, Bunny)
{
    const std::shared_ptr<CDensityField> poField = VoxelizationTest::poBunnyField(2.0f);
    ASSERT_TRUE(poField);
    poField->Simplify(nullptr, false);
    const float fCell = 4.0f, fVoxel = 0.5f;
    const auto poCell = poCubeCell(fCell, 0);

    const auto poRegular = poCell->poFillFieldRegular(poField);
    ASSERT_TRUE(poRegular);
    ASSERT_GT(poRegular->m_aNodes.size(), 8u * 1000);
    // Every copy lies on a cell holding solid voxels (checked voxel by voxel in its box).
    for (size_t n = 0; n < poRegular->m_aNodes.size(); n += 8 * 37)
    {
        const VF& o = poRegular->m_aNodes[n].vecPosition;
        EXPECT_TRUE(bSolidVoxelIn(*poField, o, o + VF(fCell, fCell, fCell))) << n;
    }

    const auto poConformal = poCell->poFillField(poField, 0.8f, true);
    ASSERT_TRUE(poConformal);
    ASSERT_GT(poConformal->m_aNodes.size(), 8u * 1000);
    // Corners off the cell grid were moved onto the surface: within a voxel of a half-density
    // crossing.
    size_t nMoved = 0;
    for (const CLattice::SNode& o : poConformal->m_aNodes)
    {
        const VF& v = o.vecPosition;
        const VF g(std::round(v.x / fCell) * fCell, std::round(v.y / fCell) * fCell,
                   std::round(v.z / fCell) * fCell);
        if (std::fabs(v.x - g.x) < 1e-4f && std::fabs(v.y - g.y) < 1e-4f && std::fabs(v.z - g.z) < 1e-4f)
            continue;
        ++nMoved;
        if (nMoved % 11)
            continue;
        bool bAbove = false, bBelow = false;
        const int x = int(std::floor(v.x / fVoxel)), y = int(std::floor(v.y / fVoxel)),
                  z = int(std::floor(v.z / fVoxel));
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    (poField->tGetValue({x + dx, y + dy, z + dz}) >= 0x8000 ? bAbove : bBelow) = true;
        EXPECT_TRUE(bAbove && bBelow) << v.x << " " << v.y << " " << v.z;
    }
    EXPECT_GT(nMoved, 1000u);

    // Voxelized with beams of 1 mm, the lattice stays inside the bunny grown by that radius
    // (and a voxel for the voxelization's own rounding), except where a beam spans a concave
    // part of the surface as a chord between two surface points: those stay within half a
    // cell more. Checked on sampled solid voxels of the lattice against the nearest solid
    // bunny voxel.
    poConformal->SetRadius(1.0f);
    const auto poBeams =
        oVoxelizeLattice(*poConformal, TY44Matrix<float>(), 0, poField->oVoxelSize(), nullptr, nullptr);
    ASSERT_TRUE(poBeams);
    poBeams->Simplify(nullptr, false);
    const float fNear = 1.0f + fVoxel, fFar = fNear + 0.5f * fCell;
    const int nReach = int(std::ceil(fFar / fVoxel));
    const TYIntegerBox<int> oBox = poBeams->oBoundingBox();
    size_t nSampled = 0, nBeyondRadius = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; z += 3)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; y += 3)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; x += 3)
            {
                if (poBeams->tGetValue({x, y, z}) < 0x8000 || (++nSampled % 7))
                    continue;
                float fNearest = 1e30f;
                for (int dz = -nReach; dz <= nReach; ++dz)
                    for (int dy = -nReach; dy <= nReach; ++dy)
                        for (int dx = -nReach; dx <= nReach; ++dx)
                            if (poField->tGetValue({x + dx, y + dy, z + dz}) >= 0x8000)
                                fNearest = std::min(fNearest, float(dx * dx + dy * dy + dz * dz));
                fNearest = std::sqrt(fNearest) * fVoxel;
                EXPECT_LE(fNearest, fFar) << x << " " << y << " " << z;
                nBeyondRadius += fNearest > fNear ? 1 : 0;
            }
    EXPECT_LT(double(nBeyondRadius), 0.02 * double(nSampled / 7));
    EXPECT_GT(nSampled, 1000u);
}
