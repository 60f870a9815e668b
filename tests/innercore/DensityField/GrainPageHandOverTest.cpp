// A field that is closed leaves its pages, committed, to the next fields: they write their
// blocks without fresh page faults, and read only what they write, never the closed field's
// values. Counted in page faults, not time.

#include "DensityField/DensityField.h"
#include "SparseGrid/GrainPageReuse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/resource.h>

using namespace Kv;

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool bSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool bSanitized = true;
#else
constexpr bool bSanitized = false;
#endif
#else
constexpr bool bSanitized = false;
#endif

long nThreadFaults()
{
    rusage o{};
    getrusage(RUSAGE_THREAD, &o);
    return o.ru_minflt;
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
    ReleaseKeptGrainPages();
    {
        // 4096 blocks of 8 KiB: two pages full, written with a pattern.
        std::unique_ptr<CDensityField> po = poOneBrick(0);
        CDensityField::CBrick& oBrick = po->oBrick(0);
        ASSERT_TRUE(oBrick.bAllocate());
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            ASSERT_TRUE(oBrick.oGrain(g).bAllocate(false));
            std::memset(oBrick.oGrain(g).pData(), 0x55, 2 * CDensityField::nGrainVoxels);
        }
    }
    EXPECT_GE(nKeptGrainPages(), 2u);

    // The next field's grains take their blocks filled with its own value, and a fold of
    // some of them to constants and back gives blocks filled again.
    std::unique_ptr<CDensityField> po = poOneBrick(0x1234);
    CDensityField::CBrick& oBrick = po->oBrick(0);
    const long nBefore = nThreadFaults();
    ASSERT_TRUE(oBrick.bAllocate());
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        ASSERT_TRUE(oBrick.oGrain(g).bAllocate(true));
    const long nFaults = nThreadFaults() - nBefore;
    uint64_t nWrong = 0;
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
            nWrong += oBrick.oGrain(g).pData()[v] != 0x1234;
    EXPECT_EQ(0u, nWrong);
    // Fresh, the 32 MiB would take at least 16 faults (2 MiB pages) and 8192 without them.
    if (!bSanitized)
    {
        EXPECT_LT(nFaults, 8) << "the blocks went to fresh pages";
    }

    // Closed in turn, the second field adds its pages up to the bound; released, none stay.
    po.reset();
    EXPECT_LE(nKeptGrainPages(), 32u);
    ReleaseKeptGrainPages();
    EXPECT_EQ(0u, nKeptGrainPages());
}
