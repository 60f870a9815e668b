// A field that is closed leaves its pages, committed, to the next fields: they write their
// blocks into the closed field's memory, still resident, and read only what they write, never
// the closed field's values. Checked by address and residency, not by time or fault counts,
// which the machine's own page work (NUMA sampling, compaction) moves.

#include "DensityField/DensityField.h"
#include "SparseGrid/GrainPageReuse.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace Kv;

namespace
{

// Whether every system page under [p, p + n) is resident: committed memory the next writer
// need not fault in.
bool bResident(const void* p, size_t n)
{
    const size_t nPage = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t nFirst = uintptr_t(p) / nPage * nPage;
    const size_t nPages = (uintptr_t(p) + n - nFirst + nPage - 1) / nPage;
    std::vector<unsigned char> an(nPages);
    if (mincore(reinterpret_cast<void*>(nFirst), nPages * nPage, an.data()) != 0)
        return false;
    return std::all_of(an.begin(), an.end(), [](unsigned char c) { return (c & 1) != 0; });
}

std::unique_ptr<CDensityField> poOneBrick(TDensity tValue)
{
    auto po =
        std::make_unique<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    po->Clear(tValue);
    return po;
}

} // namespace

TEST(GrainPageHandOver, TheNextFieldWritesIntoAClosedFieldsPagesAndReadsOnlyItsOwnValues)
{
    const size_t nBlockBytes = sizeof(TDensity) * CDensityField::nGrainVoxels;
    ReleaseKeptGrainPages();
    std::vector<uintptr_t> anClosedBlocks;
    {
        // 4096 blocks of 8 KiB: two pages full, written with a pattern.
        std::unique_ptr<CDensityField> po = poOneBrick(0);
        CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(*po, 0);
        ASSERT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            ASSERT_TRUE(GridSeams::SDensity::bAllocate(GridSeams::SDensity::oGrain(oBrick, g), false));
            std::memset(GridSeams::SDensity::ptBlock(GridSeams::SDensity::oGrain(oBrick, g)), 0x55,
                        nBlockBytes);
            anClosedBlocks.push_back(uintptr_t(GridSeams::SDensity::oGrain(oBrick, g).pData()));
        }
    }
    EXPECT_GE(nKeptGrainPages(), 2u);
    std::sort(anClosedBlocks.begin(), anClosedBlocks.end());
    uint64_t nGone = 0;
    for (uintptr_t n : anClosedBlocks)
        nGone += !bResident(reinterpret_cast<const void*>(n), nBlockBytes);
    EXPECT_EQ(0u, nGone) << "the closed field's blocks went back to the system";

    // The next field's grains take their blocks filled with its own value, and a fold of
    // some of them to constants and back gives blocks filled again.
    std::unique_ptr<CDensityField> po = poOneBrick(0x1234);
    CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(*po, 0);
    ASSERT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        ASSERT_TRUE(GridSeams::SDensity::bAllocate(GridSeams::SDensity::oGrain(oBrick, g), true));
    uint64_t nWrong = 0, nFresh = 0;
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
            nWrong += GridSeams::SDensity::oGrain(oBrick, g).pData()[v] != 0x1234;
        nFresh += !std::binary_search(anClosedBlocks.begin(), anClosedBlocks.end(),
                                      uintptr_t(GridSeams::SDensity::oGrain(oBrick, g).pData()));
    }
    EXPECT_EQ(0u, nWrong);
    EXPECT_EQ(0u, nFresh) << "the blocks went to fresh pages";

    // Closed in turn, the second field adds its pages up to the bound; released, none stay.
    po.reset();
    EXPECT_LE(nKeptGrainPages(), 32u);
    ReleaseKeptGrainPages();
    EXPECT_EQ(0u, nKeptGrainPages());
}
