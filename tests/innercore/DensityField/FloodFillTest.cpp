// Flood fill with a small "reach from outside" logic against a brute-force search over
// the voxels.

#include "DensityField/FloodFill.h"
#include "Runtime/Error.h"
#include "ShapeFields.h"
#include "support/OutsideFillLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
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

// Voxels of [lo, hi)^3 reached from outside the box through empty voxels; everything
// outside the box counts as reached (the rest of the field is empty).
std::vector<uint8_t> abReached(const CDensityField& o, int lo, int hi, unsigned int nNeighbors)
{
    const int n = hi - lo;
    std::vector<uint8_t> ab(size_t(n) * n * n, 0);
    const auto fnIndex = [&](int x, int y, int z)
    { return size_t(x - lo) + size_t(n) * (size_t(y - lo) + size_t(n) * (z - lo)); };
    const auto fnInside = [&](int x, int y, int z)
    { return x >= lo && x < hi && y >= lo && y < hi && z >= lo && z < hi; };
    std::deque<TY3IntVector<int>> aQueue;
    for (int z = lo; z < hi; ++z)
        for (int y = lo; y < hi; ++y)
            for (int x = lo; x < hi; ++x)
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
    EXPECT_TRUE(poZero->oBrick(0).m_bFresh);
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
        std::vector<TMask::CGrain> aHog(4096 * 4);
        size_t nHeld = 0;
        for (auto& o : aHog)
        {
            o.m_poAllocator = poMask->m_poAllocator;
            if (!o.bAllocate(false))
                break;
            ++nHeld;
        }
        ASSERT_LT(nHeld, aHog.size());
        YClearThreadError();
        auto poOut = po->poFloodFill(&oLogic, Kv::eNeighborhood6, 1, tOutside, poMask);
        Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
        EXPECT_FALSE(poOut) << "a partial mask is never a success";
        EXPECT_EQ(strYLastError(false), QStringLiteral("FloodFill: Out of memory"));
    }
}
