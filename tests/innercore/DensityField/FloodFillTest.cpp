// Flood fill with a small "reach from outside" logic against a brute-force search over
// the voxels.

#include "DensityField/FloodFill.h"
#include "Runtime/Error.h"
#include "ShapeFields.h"
#include "support/OutsideFillLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
        EXPECT_EQ(poMask->m_oBorderBrick.tConstant(), tOutside);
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
        // Both roads: grains of all bricks in parallel rounds, and brick by brick.
        for (bool bOrderFree : {true, false})
        {
            SCOPED_TRACE(bOrderFree ? "parallel rounds" : "brick by brick");
            COutsideLogic oLogic;
            oLogic.m_bOrderFree = bOrderFree;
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
    EXPECT_EQ(poMask->m_poAllocator->nUsedBlocks(), 0u);

    auto poZero = po->poFloodFill(&oLogic, Kv::eNeighborhood26, 0, 5, nullptr);
    ASSERT_TRUE(poZero);
    EXPECT_EQ(poZero->m_oBorderBrick.tConstant(), 5);
    EXPECT_TRUE(poZero->oBrick(0).bFresh());
    EXPECT_EQ(poZero->tGetValue({1, 1, 1}), 0);

    // A given mask keeps bricks set earlier; only never-set bricks start at 0.
    auto poGiven = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
    poGiven->m_oBorderBrick.SetToConstantValue(tOutside);
    poGiven->oBrick(1).SetToConstantValue(7);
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
        poGiven->m_oBorderBrick.SetToConstantValue(tOutside);
        EXPECT_FALSE(po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, poGiven));
    }
    {
        COutsideLogic oLogic;
        auto poMask = std::make_shared<TMask>(po->oDataWindow(), po->oVoxelSize());
        poMask->m_oBorderBrick.SetToConstantValue(tOutside);
        // Refuse new pages, then use up the pages the mask allocator has.
        const auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate([] { return false; });
        const size_t nHog = 4096 * 4;
        std::deque<TMask::CGrain> aHog;
        size_t nHeld = 0;
        while (aHog.size() < nHog)
        {
            if (!aHog.emplace_back(poMask->m_poAllocator).bAllocate(false))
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
