/*
 * Checks how an operation gets bound to one of its variants at run time. Each operation sits in a
 * linked list with a chain of variants; its first call goes through a resolver that stores the
 * chosen pointer, and later calls use that pointer. The tests recompute the choice with
 * pfnExpected and compare it with the bound pointer, also after a level limit and with several
 * threads racing on the first call. Processor flags and bound pointers are global, so a limit
 * takes effect for an operation only if set before its first call after a reset. The last test
 * checks the level rules on made-up flags.
 */
#include "TestData.h"

#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"
#include "Simd/GrainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace YSimd;

namespace
{

// What the chain of an operation selects for the active flags now.
PFnAny pfnExpected(const SOperation& oOperation)
{
    const YCPUInfo& oCPU = YCPUInfo::oGlobal();
    for (size_t i = 0; i + 1 < oOperation.nVariants; ++i)
    {
        SVariantInfo o = oOperation.pfnVariant(i);
        if (bStepHolds(oCPU, o.eLevel, o.eTest))
            return o.pfn;
    }
    return oOperation.pfnVariant(oOperation.nVariants - 1).pfn;
}

// Undoes a test's changes to the global state, also when an ASSERT leaves the test early. Lifting
// the limit alone would not do, since operations already bound would keep their narrower variants.
struct SRestore
{
    ~SRestore()
    {
        YCPUInfo::oGlobal().LimitToLevel(0);
        ResetOperationsForTest();
    }
};

} // namespace

TEST(Dispatch, EveryChainEndsInOneBaseVariant)
{
    std::set<std::string> aNames;
    size_t nOperations = 0;
    for (const SOperation* po = poFirstOperation(); po; po = po->poNext, ++nOperations)
    {
        // Names must be unique because poFindOperation looks operations up by name.
        EXPECT_TRUE(aNames.insert(po->pszName).second) << po->pszName << " registered twice";
        ASSERT_GE(po->nVariants, 2u) << po->pszName;
        for (size_t i = 0; i < po->nVariants; ++i)
        {
            SVariantInfo o = po->pfnVariant(i);
            EXPECT_NE(o.pfn, nullptr);
            // Only the last step may go without a test: an earlier one would always be taken and
            // hide the steps after it.
            EXPECT_EQ(o.eTest == ETest::None, i + 1 == po->nVariants) << po->pszName << " step " << i;
        }
    }
    // Guards against an empty or truncated list, for which the loop above would pass without
    // checking much.
    EXPECT_GE(nOperations, 15u);
}

TEST(Dispatch, LimitReachesOnlyOperationsNotYetCalled)
{
    SRestore oRestore;
    const SOperation* po = poFindOperation("UnionGrainU16");
    ASSERT_NE(po, nullptr);
    auto pDst = SimdTest::paAligned<unsigned short>(4096);
    auto pSrc = SimdTest::paAligned<unsigned short>(4096);
    std::fill_n(pSrc.get(), 4096, 7);

    YCPUInfo::oGlobal().LimitToLevel(0);
    ResetOperationsForTest();
    // After a reset the pointer leads back to the resolver, so the next call chooses again.
    EXPECT_EQ(po->pfnBound(), po->pfnResolver);
    UnionGrainU16(pDst.get(), pSrc.get());
    PFnAny pfnWidest = po->pfnBound();
    EXPECT_EQ(pfnWidest, pfnExpected(*po));

    // Limited after the first call: the earlier choice stays.
    YCPUInfo::oGlobal().LimitToLevel(10);
    UnionGrainU16(pDst.get(), pSrc.get());
    EXPECT_EQ(po->pfnBound(), pfnWidest);

    // Limited before the first call: no chain selects an AVX-512 variant by its test (a
    // base variant that needs AVX-512 is taken without one; its callers test the flag).
    ResetOperationsForTest();
    for (const SOperation* p = poFirstOperation(); p; p = p->poNext)
    {
        PFnAny pfn = pfnExpected(*p);
        // Leaves out the last variant, so a chain that falls through to its base variant is not
        // checked.
        for (size_t i = 0; i + 1 < p->nVariants; ++i)
            if (p->pfnVariant(i).pfn == pfn)
            {
                std::string strLevel = pszLevelName(p->pfnVariant(i).eLevel);
                EXPECT_TRUE(strLevel.find("avx512") == std::string::npos && strLevel != "avx101")
                    << p->pszName << " would take " << strLevel;
                break;
            }
    }
    UnionGrainU16(pDst.get(), pSrc.get());
    EXPECT_EQ(po->pfnBound(), pfnExpected(*po));
    // This test never fills pDst, so the 0xA5A5 comes from what paAligned hands out, and three
    // unions with a grain of 7s must leave it as it is.
    EXPECT_TRUE(std::all_of(pDst.get(), pDst.get() + 4096, [](unsigned short u) { return u == 0xA5A5; }));
}

// Four threads make the first call at once, each on its own grain. Whichever resolves first, every
// result must be right and the pointer must end up at the expected variant.
TEST(Dispatch, ConcurrentFirstCallsAgree)
{
    SRestore oRestore;
    YCPUInfo::oGlobal().LimitToLevel(0);
    const SOperation* po = poFindOperation("AbsDiffGrainU16Const");
    ASSERT_NE(po, nullptr);
    for (int iRound = 0; iRound < 20; ++iRound)
    {
        // Reset while no other thread runs; it makes each of the 20 rounds a fresh race.
        ResetOperationsForTest();
        constexpr int nThreads = 4;
        std::vector<std::unique_ptr<unsigned short[], SimdTest::SFree>> apGrains;
        for (int i = 0; i < nThreads; ++i)
        {
            apGrains.push_back(SimdTest::paAligned<unsigned short>(4096));
            // The product wraps at 16 bits, which spreads values on both sides of 1000, and adding
            // i gives each thread different data.
            for (int k = 0; k < 4096; ++k)
                apGrains[i][k] = static_cast<unsigned short>(k * 37 + i);
        }
        std::vector<std::thread> aThreads;
        for (int i = 0; i < nThreads; ++i)
            aThreads.emplace_back([&, i] { AbsDiffGrainU16Const(apGrains[i].get(), 1000); });
        for (auto& o : aThreads)
            o.join();
        for (int i = 0; i < nThreads; ++i)
            for (int k = 0; k < 4096; ++k)
            {
                unsigned short u = static_cast<unsigned short>(k * 37 + i);
                // The kernel worked in place, so the input is recomputed: 0 becomes 1000 and 1037
                // becomes 37.
                ASSERT_EQ(apGrains[i][k], u > 1000 ? u - 1000 : 1000 - u);
            }
        EXPECT_EQ(po->pfnBound(), pfnExpected(*po));
    }
}

// A level holds only where the processor has every feature its compiler flags let the compiler
// use, implied ones included: -mavx also allows SSE4.2 and POPCNT, -mxop brings FMA4 and SSE4A,
// the 512-bit levels need each subset they are compiled with.
TEST(Dispatch, LevelTestsCoverWhatTheFlagsImply)
{
    struct SCase
    {
        ELevel eLevel;
        std::vector<int> aiCleared; // features taken away from a processor that has everything
        bool bHolds;
    };
    // The rows that hold show what a level must not demand: avx works without avx2, avx2 without
    // bmi2, and avx101 goes by its own flag even with avx512f and avx512vl cleared.
    const SCase aCases[] = {
        {ELevel::base, {YCPUInfo::sse3, YCPUInfo::avx}, true},
        {ELevel::ssse3, {}, true},
        {ELevel::ssse3, {YCPUInfo::sse3}, false},
        {ELevel::sse41, {YCPUInfo::sse42}, true},
        {ELevel::sse42, {YCPUInfo::popcnt}, false},
        {ELevel::avx, {YCPUInfo::avx2}, true},
        {ELevel::avx, {YCPUInfo::sse42}, false},
        {ELevel::avx, {YCPUInfo::popcnt}, false},
        {ELevel::xop, {YCPUInfo::sse4a}, false},
        {ELevel::avx2, {YCPUInfo::f16c}, false},
        {ELevel::avx2, {YCPUInfo::bmi2}, true},
        {ELevel::avx2_bmi2, {YCPUInfo::bmi}, false},
        {ELevel::avx512vl, {YCPUInfo::avx512dq}, false},
        {ELevel::avx512vl, {YCPUInfo::avx101}, true},
        {ELevel::avx101, {YCPUInfo::avx512f, YCPUInfo::avx512vl}, true},
        {ELevel::avx101, {YCPUInfo::avx101}, false},
        {ELevel::sha, {YCPUInfo::sse41}, false},
        {ELevel::sha, {YCPUInfo::avx}, true},
    };
    for (const SCase& o : aCases)
    {
        // The flags are a made-up array indexed by feature, so the outcome does not depend on the
        // processor running the test.
        std::vector<uint8_t> abFlags(YCPUInfo::FeatureCount, 1);
        for (int i : o.aiCleared)
            abFlags[size_t(i)] = 0;
        EXPECT_EQ(o.bHolds, bLevelFlags(o.eLevel, abFlags.data())) << pszLevelName(o.eLevel);
    }
}
