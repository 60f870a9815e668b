// The flood fill's output pinned voxel by voxel: digests of the mask and the field after
// fills with the outside and uphill logics (their creep rules and their voxel-by-voxel
// roads) over fixtures with cavities, material touching the data window, an empty field
// and a fully solid one. The digests were taken from the fill as it stood before its creep
// became a row-wise closure; the same fills on one pool thread must give the same voxels.

#include "Concurrency/ThreadPool.h"
#include "DensityField/FloodFill.h"
#include "support/FillFixtures.h"
#include "support/OutsideFillLogic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using Kv::CDensityField;
using TMask = Kv::TSparseField<unsigned char, unsigned int>;

namespace FloodFillOutput
{

constexpr unsigned char tOutsideMark = support::tOutsideMark;

// The fuzzy voxelizer's first rule: below half density, reached from an outside neighbour
// that is empty or lower.
class CUphillRule final : public CDensityField::IFloodFillLogic
{
public:
    // Marks the centre when an outside neighbour is empty or strictly less dense, and returns true
    // only if none qualifies. A centre of 0x3000 is reached from 0x2000, but not from 0x3000:
    // equal non-zero densities do not pass the mark on.
    bool bDecide(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_tDensity > 0x7FFF)
            return false;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
        {
            // A neighbour with an allocated mask cannot pass the mark on here, though nPriority
            // still counts it.
            if (o.bNeighborMaskAllocated(int(i)))
                continue;
            const unsigned short d = o.tNeighborDensity(int(i));
            if (o.tNeighborMask(int(i)) == tOutsideMark && (d == 0 || d < o.m_tDensity))
            {
                o.SetMark(tOutsideMark);
                return false;
            }
        }
        return true;
    }
    // An allocated neighbour adds 1 and an outside one 32, so two allocated and one outside give
    // 34. Even 26 outside neighbours give only 832, so the 4096 puts every unallocated centre with
    // a non-zero priority above all allocated ones. The result is 0 if no neighbour counts, or if
    // an unallocated centre is already marked.
    unsigned int nPriority(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark != 0)
            return 0;
        unsigned int n = 0;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            n += o.bNeighborMaskAllocated(int(i)) ? 1 : (o.tNeighborMask(int(i)) == tOutsideMark ? 32 : 0);
        return n == 0 ? 0 : (o.bCenterDensityAllocated() ? n : n + 4096);
    }
    bool bAbort() override { return false; }
    bool bOrderFree() override { return m_bOrderFree; }
    // States bDecide's rule as data: the mark to spread and the highest density it may enter. Both
    // forms have to agree, because the voxel-by-voxel cases use bDecide instead. The rule is
    // filled in even when the return value declines it.
    bool bCreepRule(SCreepRule& oRule) override
    {
        oRule = {tOutsideMark, 0x7FFF, true};
        return m_bCreepRule;
    }
    // The test sets both switches for each case, to send the same rule down different roads
    // through the fill.
    bool m_bOrderFree = true;
    bool m_bCreepRule = true;
};

// FNV-1a over the mask's and the field's values in the data window, row by row.
uint64_t nDigest(const CDensityField& oField, const TMask& oMask)
{
    uint64_t n = 0xcbf29ce484222325ull;
    // Captures n by reference, so bytes from successive calls run into one hash and their order
    // counts.
    const auto fnAdd = [&](const void* p, size_t nBytes)
    {
        const auto* ab = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < nBytes; ++i)
            n = (n ^ ab[i]) * 0x100000001b3ull;
    };
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const int nX = oWindow.vecMax.x - oWindow.vecMin.x;
    std::vector<unsigned char> atMarks(static_cast<size_t>(nX));
    std::vector<unsigned short> atDensity(static_cast<size_t>(nX));
    for (int z = oWindow.vecMin.z; z < oWindow.vecMax.z; ++z)
        for (int y = oWindow.vecMin.y; y < oWindow.vecMax.y; ++y)
        {
            // The row starts at the window's low x, so index 0 of both buffers stands for
            // vecMin.x, which may be negative.
            oMask.GetRowUnlocked({oWindow.vecMin.x, y, z}, nX, atMarks.data());
            for (int x = 0; x < nX; ++x)
                atDensity[size_t(x)] = oField.tGetValueUnsafe({oWindow.vecMin.x + x, y, z});
            // Marks go in before densities, row by row; any other order would change every pinned
            // digest. Hashing the field as well reveals a fill that alters densities.
            fnAdd(atMarks.data(), atMarks.size());
            // Two bytes per density, taken as they lie in memory, so the digests depend on the
            // machine's byte order.
            fnAdd(atDensity.data(), atDensity.size() * 2);
        }
    return n;
}

struct SFill
{
    const char* szName;
    std::function<std::shared_ptr<CDensityField>()> fnField;
    Kv::ENeighborhood eNeighborhood;
    int nLogic; // 0 outside, 1 uphill
    bool bCreep;
    bool bOrderFree;
    // Cases that differ only in bCreep or bOrderFree must carry the same number.
    uint64_t nDigest;
};

} // namespace FloodFillOutput

using namespace FloodFillOutput;
namespace FillFixtures = support::FillFixtures;

TEST(FloodFillOutput, SameVoxelsAsBeforeOnEveryPoolSize)
{
    // These are pointers to the builders, not fields, so each run can make its own field.
    const auto poCavities = FillFixtures::poCavities;
    const auto poTouchingItsBox = FillFixtures::poTouchingItsBox;
    const auto fnEmpty = FillFixtures::poEmpty;
    const auto fnSolidConstant = FillFixtures::poSolidConstant;
    const auto fnSolidGrains = FillFixtures::poSolidGrains;
    // The solid fixtures share one digest although one is constant and the other made of grains:
    // voxel values are hashed, not how they are stored.
    const std::vector<SFill> aFills = {
        {"cavities outside 26", poCavities, Kv::eNeighborhood26, 0, true, true, 0xb9e60aeac5660bbdull},
        {"cavities outside 18", poCavities, Kv::eNeighborhood18, 0, true, true, 0xb9e60aeac5660bbdull},
        {"cavities outside 6", poCavities, Kv::eNeighborhood6, 0, true, true, 0x5220d77558162487ull},
        {"cavities outside 26 by bricks", poCavities, Kv::eNeighborhood26, 0, true, false,
         0xb9e60aeac5660bbdull},
        {"cavities outside 6 voxel by voxel", poCavities, Kv::eNeighborhood6, 0, false, true,
         0x5220d77558162487ull},
        {"cavities uphill 26", poCavities, Kv::eNeighborhood26, 1, true, true, 0x43e9c6775febe123ull},
        {"cavities uphill 6 by bricks", poCavities, Kv::eNeighborhood6, 1, true, false,
         0x41800ee0d217f495ull},
        {"cavities uphill 18 voxel by voxel", poCavities, Kv::eNeighborhood18, 1, false, true,
         0xe0b51b848f2b52b9ull},
        {"touching outside 26", poTouchingItsBox, Kv::eNeighborhood26, 0, true, true, 0xaf2d49a8ef23b150ull},
        {"touching outside 18", poTouchingItsBox, Kv::eNeighborhood18, 0, true, true, 0xaf2d49a8ef23b150ull},
        {"touching uphill 26", poTouchingItsBox, Kv::eNeighborhood26, 1, true, true, 0x8c7d8da1a6790ed6ull},
        {"touching uphill 6", poTouchingItsBox, Kv::eNeighborhood6, 1, true, false, 0x7db6e1cd179ca562ull},
        {"empty outside 26", fnEmpty, Kv::eNeighborhood26, 0, true, true, 0xb87d005f54222325ull},
        {"empty uphill 6", fnEmpty, Kv::eNeighborhood6, 1, true, true, 0xb87d005f54222325ull},
        {"solid constant outside 26", fnSolidConstant, Kv::eNeighborhood26, 0, true, true,
         0xd867c12920222325ull},
        {"solid grains outside 26", fnSolidGrains, Kv::eNeighborhood26, 0, true, true, 0xd867c12920222325ull},
        {"solid grains uphill 18", fnSolidGrains, Kv::eNeighborhood18, 1, true, true, 0xd867c12920222325ull},
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    // The pool is global, so its thread count is noted here and put back after the last case.
    const unsigned nFormer = poPool->nThreadCount();
    // When this variable is set, the digests are printed instead of compared, which gives the
    // values for the table.
    const char* szPrint = std::getenv("PLEXA_PRINT_DIGESTS");
    for (const SFill& o : aFills)
    {
        SCOPED_TRACE(o.szName);
        for (unsigned nThreads : {8u, 1u})
        {
            SCOPED_TRACE(nThreads);
            poPool->SetThreadCount(nThreads);
            // Field, logic objects and mask are new for each thread count, so the second run
            // cannot lean on results of the first.
            auto poField = o.fnField();
            support::COutsideFillLogic oOutside;
            CUphillRule oUphill;
            oOutside.m_bCreepRule = oUphill.m_bCreepRule = o.bCreep;
            oOutside.m_bOrderFree = oUphill.m_bOrderFree = o.bOrderFree;
            // The two logics share only their base class, so one side needs the cast for the
            // conditional to have a common type.
            CDensityField::IFloodFillLogic* poLogic =
                o.nLogic == 0 ? static_cast<CDensityField::IFloodFillLogic*>(&oOutside) : &oUphill;
            // One pass with no mask given: the fill creates the mask that the second call
            // continues.
            auto poMask = poField->poFloodFill(poLogic, o.eNeighborhood, 1, tOutsideMark, nullptr);
            ASSERT_TRUE(poMask);
            // A second fill over the first one's mask, as the fuzzy voxelizer does.
            ASSERT_EQ(poField->poFloodFill(poLogic, o.eNeighborhood, 2, tOutsideMark, poMask), poMask);
            // Taken after both fills, so one number pins the fresh mask and the continued one
            // together.
            const uint64_t n = nDigest(*poField, *poMask);
            if (szPrint)
                std::printf("        {\"%s\", 0x%016llxull},\n", o.szName,
                            static_cast<unsigned long long>(n));
            else
                EXPECT_EQ(n, o.nDigest);
        }
    }
    poPool->SetThreadCount(nFormer);
}
