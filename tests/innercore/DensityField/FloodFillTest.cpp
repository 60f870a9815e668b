// Flood fill with a small "reach from outside" logic against a brute-force search over
// the voxels.

#include "DensityField/FloodFill.h"
#include "Runtime/Error.h"
#include "ShapeFields.h"
#include "support/GridSeams.h"
#include "support/OutsideFillLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

using Kv::CDensityField;
using TMask = Kv::TSparseField<unsigned char, unsigned int>;

namespace
{

constexpr unsigned char tOutside = support::tOutsideMark;
using COutsideLogic = support::COutsideFillLogic;

// A closed box shell [20, 44)^3 three voxels thick. Optional holes: a straight tunnel
// through the -x wall, or a staircase through it whose steps meet only along edges.
std::shared_ptr<CDensityField> poShell(bool bTunnel, bool bStaircase)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::Paint(*po, {{20, 20, 20}, {44, 44, 44}},
                       [&](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const bool bInner = x >= 23 && x < 41 && y >= 23 && y < 41 && z >= 23 && z < 41;
                           if (bInner)
                               return 0;
                           if (bTunnel && x < 23 && y >= 30 && y < 32 && z >= 30 && z < 32)
                               return 0;
                           if (bStaircase && z == 30 &&
                               ((x == 20 && y == 30) || (x == 21 && y == 31) || (x == 22 && y == 32)))
                               return 0;
                           return 65535;
                       });
    return po;
}

// Voxels of the box reached from outside it through empty voxels (x fastest); everything
// outside the box counts as reached (the rest of the field is empty, or outside the window).
std::vector<uint8_t> abReachedInBox(const CDensityField& o, const TYIntegerBox<int>& oBox,
                                    unsigned int nNeighbors)
{
    const TY3IntVector<int> n = oBox.vecSize();
    std::vector<uint8_t> ab(size_t(n.x) * n.y * n.z, 0);
    const auto fnIndex = [&](int x, int y, int z)
    {
        return size_t(x - oBox.vecMin.x) +
               size_t(n.x) * (size_t(y - oBox.vecMin.y) + size_t(n.y) * size_t(z - oBox.vecMin.z));
    };
    const auto fnInside = [&](int x, int y, int z)
    {
        return x >= oBox.vecMin.x && x < oBox.vecMax.x && y >= oBox.vecMin.y && y < oBox.vecMax.y &&
               z >= oBox.vecMin.z && z < oBox.vecMax.z;
    };
    std::deque<TY3IntVector<int>> aQueue;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
            {
                if (o.tGetValueUnsafe({x, y, z}) >= 0x8000)
                    continue;
                for (unsigned int d = 0; d < nNeighbors; ++d)
                {
                    const int* ai = Kv::aiNeighborOffsets[d];
                    if (!fnInside(x + ai[0], y + ai[1], z + ai[2]))
                    {
                        ab[fnIndex(x, y, z)] = 1;
                        aQueue.push_back({x, y, z});
                        break;
                    }
                }
            }
    while (!aQueue.empty())
    {
        const TY3IntVector<int> v = aQueue.front();
        aQueue.pop_front();
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            const int* ai = Kv::aiNeighborOffsets[d];
            const int x = v.x + ai[0], y = v.y + ai[1], z = v.z + ai[2];
            if (!fnInside(x, y, z) || ab[fnIndex(x, y, z)] || o.tGetValueUnsafe({x, y, z}) >= 0x8000)
                continue;
            ab[fnIndex(x, y, z)] = 1;
            aQueue.push_back({x, y, z});
        }
    }
    return ab;
}

std::vector<uint8_t> abReached(const CDensityField& o, int lo, int hi, unsigned int nNeighbors)
{
    return abReachedInBox(o, {{lo, lo, lo}, {hi, hi, hi}}, nNeighbors);
}

} // namespace

TEST(FloodFill, ShellsTunnelsAndStaircasesAgainstBruteForce)
{
    struct SCase
    {
        const char* pszName;
        bool bTunnel, bStaircase;
        Kv::ENeighborhood eNeighborhood;
        bool bCavityReached;
    };
    const SCase aCases[] = {
        {"closed shell", false, false, Kv::eNeighborhood26, false},
        {"tunnel, 6", true, false, Kv::eNeighborhood6, true},
        {"staircase, 6", false, true, Kv::eNeighborhood6, false},
        {"staircase, 18", false, true, Kv::eNeighborhood18, true},
        {"staircase, 26", false, true, Kv::eNeighborhood26, true},
    };
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszName);
        auto po = poShell(oCase.bTunnel, oCase.bStaircase);
        COutsideLogic oLogic;
        auto poMask = po->poFloodFill(&oLogic, oCase.eNeighborhood, 1, tOutside, nullptr);
        ASSERT_TRUE(poMask);
        const int lo = 10, hi = 54, n = hi - lo;
        const auto ab = abReached(*po, lo, hi, oCase.eNeighborhood);
        for (int z = lo; z < hi; ++z)
            for (int y = lo; y < hi; ++y)
                for (int x = lo; x < hi; ++x)
                    ASSERT_EQ(poMask->tGetValue({x, y, z}),
                              ab[size_t(x - lo) + size_t(n) * (size_t(y - lo) + size_t(n) * (z - lo))]
                                  ? tOutside
                                  : 0)
                        << x << "," << y << "," << z;
        EXPECT_EQ(poMask->tGetValue({32, 32, 32}), oCase.bCavityReached ? tOutside : 0);
        EXPECT_EQ(poMask->tGetValue({200, 3, 250}), tOutside);
        EXPECT_EQ(poMask->oBorderBrick().tConstant(), tOutside);
    }
}

TEST(FloodFill, IrregularFieldsAgainstBruteForce)
{
    // Boxes of odd sizes at the window's low corner, across the border between the two
    // bricks, and at the window's high corner. Each grain of a box is empty, full, or holds
    // voxels scattered above and below half density (values next to the threshold
    // included), so the fill meets constant and allocated grains, pockets that only
    // diagonal steps leave, and runs cut by grain and brick borders.
    struct SCase
    {
        const char* pszName;
        TYIntegerBox<int> oBox;
        Kv::ENeighborhood eNeighborhood;
        double dSolid; // share of solid voxels in the scattered grains
    };
    const SCase aCases[] = {
        {"low corner, 6", {{0, 0, 0}, {37, 29, 41}}, Kv::eNeighborhood6, 0.3},
        {"low corner, 18", {{0, 0, 0}, {37, 29, 41}}, Kv::eNeighborhood18, 0.45},
        {"low corner, 26", {{0, 0, 0}, {37, 29, 41}}, Kv::eNeighborhood26, 0.55},
        {"brick border, 6", {{229, 101, 7}, {283, 131, 30}}, Kv::eNeighborhood6, 0.3},
        {"brick border, 26", {{229, 101, 7}, {283, 131, 30}}, Kv::eNeighborhood26, 0.55},
        {"high corner, 18", {{470, 227, 219}, {512, 256, 256}}, Kv::eNeighborhood18, 0.45},
    };
    std::mt19937 oRandom(2718);
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszName);
        auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
        // One kind per grain: 0 empty, 1 full, 2 and 3 scattered.
        std::vector<uint8_t> anKind(32 * 16 * 16);
        for (auto& n : anKind)
            n = uint8_t(oRandom() % 4);
        std::uniform_real_distribution<double> oUnit(0.0, 1.0);
        ShapeFields::Paint(*po, oCase.oBox,
                           [&](int x, int y, int z, unsigned short) -> unsigned short
                           {
                               const uint8_t nKind =
                                   anKind[size_t(x / 16) + 32 * size_t(y / 16 + 16 * (z / 16))];
                               if (nKind < 2)
                                   return nKind == 0 ? 0 : 65535;
                               const bool bSolid = oUnit(oRandom) < oCase.dSolid;
                               switch (oRandom() % 3)
                               {
                               case 0:
                                   return bSolid ? 0x8000 : 0x7FFF;
                               case 1:
                                   return bSolid ? 65535 : 0;
                               default:
                                   return static_cast<unsigned short>(bSolid ? 0x8000 + oRandom() % 0x8000
                                                                             : oRandom() % 0x8000);
                               }
                           });
        po->Simplify(nullptr, false);
        const auto ab = abReachedInBox(*po, oCase.oBox, oCase.eNeighborhood);
        const size_t nReached = size_t(std::count(ab.begin(), ab.end(), uint8_t(1)));
        // Neither all reached nor none: the fixture keeps pockets and open paths.
        EXPECT_GT(nReached, ab.size() / 10);
        EXPECT_LT(nReached, ab.size() * 9 / 10);
        // All roads: grains of all bricks in parallel rounds or brick by brick, the voxels of
        // a grain in one walk by the creep rule or asked one by one.
        for (int nRoad = 0; nRoad < 4; ++nRoad)
        {
            const bool bOrderFree = nRoad < 2, bCreep = nRoad % 2 == 0;
            SCOPED_TRACE(bOrderFree ? "parallel rounds" : "brick by brick");
            SCOPED_TRACE(bCreep ? "creep rule" : "voxel by voxel");
            COutsideLogic oLogic;
            oLogic.m_bOrderFree = bOrderFree;
            oLogic.m_bCreepRule = bCreep;
            auto poMask = po->poFloodFill(&oLogic, oCase.eNeighborhood, 1, tOutside, nullptr);
            ASSERT_TRUE(poMask);
            size_t i = 0;
            for (int z = oCase.oBox.vecMin.z; z < oCase.oBox.vecMax.z; ++z)
                for (int y = oCase.oBox.vecMin.y; y < oCase.oBox.vecMax.y; ++y)
                    for (int x = oCase.oBox.vecMin.x; x < oCase.oBox.vecMax.x; ++x, ++i)
                        ASSERT_EQ(poMask->tGetValue({x, y, z}), ab[i] ? tOutside : 0)
                            << x << "," << y << "," << z;
            EXPECT_EQ(poMask->tGetValue({300, 200, 100}), tOutside);
        }
    }
}

TEST(FloodFill, TunnelsFromTheWindowBorderAlongGrainEdgesAgainstBruteForce)
{
    // A solid block in the window's low corner (its low faces are the window's, where the
    // border is outside), with a sealed cavity and tunnels that start at the window's faces
    // and run along grain edges and corners, where a step crosses into the next grain or
    // brick. Beyond the block the field is empty.
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
    const TYIntegerBox<int> oBox({0, 0, 0}, {288, 80, 80});
    ShapeFields::Paint(*po, oBox,
                       [](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const auto fnIn = [&](int x0, int y0, int z0, int x1, int y1, int z1)
                           { return x >= x0 && x < x1 && y >= y0 && y < y1 && z >= z0 && z < z1; };
                           // A sealed cavity, and one that the tunnel reaches.
                           if (fnIn(40, 40, 40, 64, 64, 64) || fnIn(250, 40, 20, 270, 70, 60))
                               return 0;
                           // From the x = 0 face along the edge between grains y 15|16 and
                           // z 31|32, past single solid voxels, across the brick border, then
                           // up a shaft astride it into the second cavity.
                           if (fnIn(0, 15, 31, 258, 17, 33))
                               return y == 15 && z == 31 && x % 32 == 5 ? 65535 : 0;
                           if (fnIn(255, 15, 31, 257, 45, 33))
                               return 0;
                           // From the z = 0 face up a column just below half density, a dead end.
                           if (fnIn(79, 47, 0, 81, 49, 20))
                               return 0x7FFF;
                           // A staircase from the y = 0 face whose steps meet only along
                           // edges, ending at a grain corner.
                           if (z == 70 && y < 48 && x == 100 + y)
                               return 0;
                           return 65535;
                       });
    po->Simplify(nullptr, false);
    const TY3IntVector<int> n = oBox.vecSize();
    for (Kv::ENeighborhood eNeighborhood : {Kv::eNeighborhood6, Kv::eNeighborhood18, Kv::eNeighborhood26})
    {
        SCOPED_TRACE(int(eNeighborhood));
        const auto ab = abReachedInBox(*po, oBox, eNeighborhood);
        const auto fnReached = [&](int x, int y, int z)
        { return ab[size_t(x) + size_t(n.x) * (size_t(y) + size_t(n.y) * size_t(z))] != 0; };
        EXPECT_TRUE(fnReached(260, 50, 40)) << "the tunnel reaches the second cavity";
        EXPECT_FALSE(fnReached(50, 50, 50)) << "the first cavity is sealed";
        EXPECT_TRUE(fnReached(80, 48, 19));
        EXPECT_EQ(eNeighborhood != Kv::eNeighborhood6, fnReached(147, 47, 70)) << "the staircase's last step";
        for (bool bCreep : {true, false})
        {
            SCOPED_TRACE(bCreep ? "creep rule" : "voxel by voxel");
            COutsideLogic oLogic;
            oLogic.m_bCreepRule = bCreep;
            auto poMask = po->poFloodFill(&oLogic, eNeighborhood, 1, tOutside, nullptr);
            ASSERT_TRUE(poMask);
            std::vector<unsigned char> atRow(size_t(n.x));
            for (int z = 0; z < n.z; ++z)
                for (int y = 0; y < n.y; ++y)
                {
                    poMask->GetRowUnlocked({0, y, z}, n.x, atRow.data());
                    for (int x = 0; x < n.x; ++x)
                        ASSERT_EQ(atRow[size_t(x)], fnReached(x, y, z) ? tOutside : 0)
                            << x << "," << y << "," << z;
                }
            EXPECT_EQ(poMask->tGetValue({400, 200, 200}), tOutside);
        }
    }
}

namespace
{
// Creeps up a density ramp: a voxel below half density is reached from a reached neighbour
// that is empty or less dense.
class CUphillLogic final : public Kv::CDensityField::IFloodFillLogic
{
public:
    bool bDecide(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_tDensity > 0x7FFF)
            return false;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
        {
            if (o.bNeighborMaskAllocated(int(i)))
                continue;
            const unsigned short d = o.tNeighborDensity(int(i));
            if (o.tNeighborMask(int(i)) == tOutside && (d == 0 || d < o.m_tDensity))
            {
                o.SetMark(tOutside);
                return false;
            }
        }
        return true;
    }
    unsigned int nPriority(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark != 0)
            return 0;
        unsigned int n = 0;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            n += o.bNeighborMaskAllocated(int(i)) ? 1 : (o.tNeighborMask(int(i)) == tOutside ? 32 : 0);
        return n == 0 ? 0 : (o.bCenterDensityAllocated() ? n : n + 4096);
    }
    bool bAbort() override { return false; }
    bool bOrderFree() override { return true; }
    bool bCreepRule(SCreepRule& oRule) override
    {
        oRule = {tOutside, 0x7FFF, true};
        return m_bCreepRule;
    }
    bool m_bCreepRule = true;
};
} // namespace

TEST(FloodFill, UphillCreepAgainstBruteForceAndTheVoxelRoad)
{
    // Rippled radial ramps: densities rise and fall between the shells, so the creep stops
    // where the next voxel is lower, and some valleys are only reached around a ridge.
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    const TYIntegerBox<int> oBox({30, 30, 30}, {130, 130, 130});
    ShapeFields::Paint(*po, oBox,
                       [](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const double r = std::sqrt(
                               double((x - 80) * (x - 80) + (y - 80) * (y - 80) + (z - 80) * (z - 80)));
                           const double v = 0.5 + 0.45 * std::sin(r * 0.7 + 0.3 * x) - (r > 48 ? 0.6 : 0.0);
                           return static_cast<unsigned short>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
                       });
    po->Simplify(nullptr, false);
    // The reference: a search over the box from its outside (all empty there).
    const TY3IntVector<int> n = oBox.vecSize();
    const auto fnIndex = [&](int x, int y, int z)
    { return size_t(x - 30) + size_t(n.x) * (size_t(y - 30) + size_t(n.y) * size_t(z - 30)); };
    const auto fnInside = [&](int x, int y, int z)
    { return x >= 30 && x < 130 && y >= 30 && y < 130 && z >= 30 && z < 130; };
    std::vector<unsigned short> at(size_t(n.x) * n.y * n.z);
    for (int z = 30; z < 130; ++z)
        for (int y = 30; y < 130; ++y)
            for (int x = 30; x < 130; ++x)
                at[fnIndex(x, y, z)] = po->tGetValueUnsafe({x, y, z});
    for (Kv::ENeighborhood eNeighborhood : {Kv::eNeighborhood6, Kv::eNeighborhood26})
    {
        SCOPED_TRACE(int(eNeighborhood));
        std::vector<uint8_t> ab(at.size(), 0);
        std::deque<TY3IntVector<int>> aQueue;
        const auto fnTry = [&](int x, int y, int z, unsigned short tFrom)
        {
            const size_t i = fnIndex(x, y, z);
            if (!ab[i] && at[i] <= 0x7FFF && (tFrom == 0 || tFrom < at[i]))
            {
                ab[i] = 1;
                aQueue.push_back({x, y, z});
            }
        };
        for (int z = 30; z < 130; ++z)
            for (int y = 30; y < 130; ++y)
                for (int x = 30; x < 130; ++x)
                    for (unsigned int d = 0; d < unsigned(eNeighborhood); ++d)
                        if (!fnInside(x + Kv::aiNeighborOffsets[d][0], y + Kv::aiNeighborOffsets[d][1],
                                      z + Kv::aiNeighborOffsets[d][2]))
                            fnTry(x, y, z, 0);
        while (!aQueue.empty())
        {
            const TY3IntVector<int> v = aQueue.front();
            aQueue.pop_front();
            for (unsigned int d = 0; d < unsigned(eNeighborhood); ++d)
            {
                const int x = v.x + Kv::aiNeighborOffsets[d][0], y = v.y + Kv::aiNeighborOffsets[d][1],
                          z = v.z + Kv::aiNeighborOffsets[d][2];
                if (fnInside(x, y, z))
                    fnTry(x, y, z, at[fnIndex(v.x, v.y, v.z)]);
            }
        }
        const size_t nReached = size_t(std::count(ab.begin(), ab.end(), uint8_t(1)));
        const size_t nOpen =
            size_t(std::count_if(at.begin(), at.end(), [](unsigned short t) { return t <= 0x7FFF; }));
        EXPECT_GT(nReached, at.size() / 10);
        EXPECT_LT(nReached + at.size() / 100, nOpen) << "the ramps stop some of the creep";
        for (bool bCreep : {true, false})
        {
            SCOPED_TRACE(bCreep ? "creep rule" : "voxel by voxel");
            CUphillLogic oLogic;
            oLogic.m_bCreepRule = bCreep;
            auto poMask = po->poFloodFill(&oLogic, eNeighborhood, 1, tOutside, nullptr);
            ASSERT_TRUE(poMask);
            for (int z = 30; z < 130; ++z)
                for (int y = 30; y < 130; ++y)
                    for (int x = 30; x < 130; ++x)
                        ASSERT_EQ(poMask->tGetValue({x, y, z}), ab[fnIndex(x, y, z)] ? tOutside : 0)
                            << x << "," << y << "," << z;
        }
    }
}

namespace
{
// Cavity filling's rule: below half density a voxel next to an outside one becomes outside;
// denser ones up to 0xFFFE become 1 there, or next to a denser 1. A second pass takes back
// a 1 next to a less dense 0. Its voxel decisions as a creep rule with a rim, or asked voxel
// by voxel.
class CRimLogic final : public Kv::CDensityField::IFloodFillLogic
{
public:
    bool bDecide(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_nPass == 0)
        {
            for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            {
                if (o.bNeighborMaskAllocated(int(i)))
                    continue;
                const unsigned char tMark = o.tNeighborMask(int(i));
                if (tMark == tOutside && o.m_tDensity != 0xFFFF)
                {
                    o.SetMark(o.m_tDensity < 0x8000 ? tOutside : 1);
                    return false;
                }
                if (tMark == 1 && o.m_tDensity < o.tNeighborDensity(int(i)))
                {
                    o.SetMark(1);
                    if (o.m_tDensity >= 0x8000)
                        return false;
                }
            }
            return true;
        }
        if (o.m_tMark != 1)
            return true;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            if (!o.bNeighborMaskAllocated(int(i)) && o.tNeighborMask(int(i)) == 0 &&
                o.tNeighborDensity(int(i)) < o.m_tDensity)
            {
                o.SetMark(0);
                return false;
            }
        return true;
    }
    unsigned int nPriority(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark == tOutside)
            return 0;
        if (o.m_nPass == 1)
            return o.bCenterDensityAllocated() ? 1 : 0;
        unsigned int n = 0;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            n += o.bNeighborMaskAllocated(int(i)) ? 1 : (o.tNeighborMask(int(i)) == tOutside ? 32 : 0);
        return n == 0 ? 0 : (o.bCenterDensityAllocated() ? n : n + 4096);
    }
    bool bAbort() override { return false; }
    bool bCreepRule(SCreepRule& oRule) override
    {
        if (oRule.nPass == 0)
        {
            oRule.tMark = tOutside;
            oRule.tMaxDensity = 0x7FFF;
            oRule.tRimMark = 1;
            oRule.tRimMaxDensity = 0xFFFE;
        }
        else
            oRule.tMark = 0;
        return m_bCreepRule;
    }
    bool m_bCreepRule = true;
};
} // namespace

TEST(FloodFill, RimCreepGivesTheVoxelRoadsMarks)
{
    // Rippled ramps over the whole range, full voxels (65535) among them, and pockets whose
    // walls meet only along edges or at corners; a given mask with 1s below half density
    // and stray marks, which the rim rule must treat as the voxel road does.
    auto po = ShapeFields::poField({{-7, 0, 0}, {150, 120, 100}});
    ShapeFields::Paint(*po, {{-7, 0, 0}, {140, 110, 100}},
                       [](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const double r = std::sqrt(
                               double((x - 60) * (x - 60) + (y - 55) * (y - 55) + (z - 50) * (z - 50)));
                           const double v = 0.5 + 0.55 * std::sin(r * 0.6 + 0.2 * x + 0.1 * z);
                           if ((x * 7 + y * 3 + z) % 23 == 0)
                               return 65535;
                           return static_cast<unsigned short>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
                       });
    const auto fnGivenMask = [&]
    {
        auto poMask = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
        poMask->SetBorderValue(tOutside);
        for (int z = 0; z < 100; z += 3)
            for (int y = 0; y < 110; y += 5)
                for (int x = -7; x < 140; x += 7)
                    poMask->bSetValue(TY3IntVector<int>(x, y, z), (x + y + z) % 2 == 0 ? 1 : 3);
        return poMask;
    };
    for (Kv::ENeighborhood eNeighborhood : {Kv::eNeighborhood6, Kv::eNeighborhood18, Kv::eNeighborhood26})
        for (bool bGiven : {false, true})
        {
            SCOPED_TRACE(testing::Message() << int(eNeighborhood) << (bGiven ? " given mask" : ""));
            std::shared_ptr<TMask> apoMasks[2];
            for (int k = 0; k < 2; ++k)
            {
                CRimLogic oLogic;
                oLogic.m_bCreepRule = k == 0;
                apoMasks[k] =
                    po->poFloodFill(&oLogic, eNeighborhood, 2, tOutside, bGiven ? fnGivenMask() : nullptr);
                ASSERT_TRUE(apoMasks[k]);
            }
            size_t anCount[4] = {};
            for (int z = 0; z < 100; ++z)
                for (int y = 0; y < 120; ++y)
                    for (int x = -7; x < 150; ++x)
                    {
                        const unsigned char t = apoMasks[0]->tGetValue({x, y, z});
                        ASSERT_EQ(t, apoMasks[1]->tGetValue({x, y, z})) << x << "," << y << "," << z;
                        ++anCount[std::min<unsigned>(t, 3)];
                    }
            // On a fresh mask every kind of mark is there: outside, rim, unreached.
            EXPECT_GT(anCount[tOutside], 1000u);
            EXPECT_GT(anCount[1], 1000u);
            if (!bGiven)
            {
                EXPECT_GT(anCount[0], 1000u);
            }
        }
}

TEST(FloodFill, ConstantFieldZeroPassesAndAGivenMask)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
    COutsideLogic oLogic;
    auto poMask = po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, nullptr);
    ASSERT_TRUE(poMask);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(poMask->oBrick(i).bHasGrains()) << "constant bricks are decided whole";
        EXPECT_EQ(poMask->oBrick(i).tConstant(), tOutside);
    }
    EXPECT_EQ(poMask->poAllocator()->nUsedBlocks(), 0u);

    auto poZero = po->poFloodFill(&oLogic, Kv::eNeighborhood26, 0, 5, nullptr);
    ASSERT_TRUE(poZero);
    EXPECT_EQ(poZero->oBorderBrick().tConstant(), 5);
    EXPECT_TRUE(poZero->oBrick(0).bFresh());
    EXPECT_EQ(poZero->tGetValue({1, 1, 1}), 0);

    // A given mask keeps bricks set earlier; only never-set bricks start at 0.
    auto poGiven = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
    poGiven->SetBorderValue(tOutside);
    GridSeams::SMask::SetToConstantValue(GridSeams::SMask::oBrick(*poGiven, 1), 7);
    EXPECT_EQ(po->poFloodFill(&oLogic, Kv::eNeighborhood6, 0, tOutside, poGiven), poGiven);
    auto poOut = po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, poGiven);
    ASSERT_EQ(poOut, poGiven);
    EXPECT_EQ(poOut->oBrick(1).tConstant(), 7);
    EXPECT_EQ(poOut->oBrick(0).tConstant(), tOutside);
}

TEST(FloodFill, AbortAndMemoryFailureGiveAnEmptyMask)
{
    auto po = poShell(true, false);
    {
        COutsideLogic oLogic;
        oLogic.m_nAbortAfter = 3;
        auto poGiven = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
        poGiven->SetBorderValue(tOutside);
        EXPECT_FALSE(po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, poGiven));
    }
    {
        COutsideLogic oLogic;
        auto poMask = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
        poMask->SetBorderValue(tOutside);
        // Refuse new pages, then use up the pages the mask allocator has.
        const auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate([] { return false; });
        const size_t nHog = 4096 * 4;
        std::deque<TMask::CGrain> aHog;
        size_t nHeld = 0;
        while (aHog.size() < nHog)
        {
            if (!GridSeams::SMask::bAllocate(aHog.emplace_back(poMask->poAllocator()), false))
                break;
            ++nHeld;
        }
        ASSERT_LT(nHeld, nHog);
        YClearThreadError();
        auto poOut = po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, poMask);
        Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
        EXPECT_FALSE(poOut) << "a partial mask is never a success";
        EXPECT_EQ(strYLastError(false), QStringLiteral("FloodFill: Out of memory"));
    }
}
