/*
 * Runs a caller's check against the variants of one registered operation. The first pass lowers
 * the level limit step by step, lets the resolver bind on the first call and confirms that it
 * chose the expected variant; the second binds directly what the first never reached. Both change
 * the global processor info and the operation's bound pointer, so the limit and the resolver are
 * put back at the end.
 */
#include "LevelRunner.h"

#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace SimdTest
{

void RunAtEveryLevel(const char* pszOperation, const std::function<void()>& fnCheck)
{
    using namespace YSimd;
    const SOperation* poOperation = poFindOperation(pszOperation);
    // Returns before any global state has changed, so there is nothing to restore.
    ASSERT_NE(poOperation, nullptr) << pszOperation << " is not registered";
    YCPUInfo& oCPU = YCPUInfo::oGlobal();

    std::vector<PFnAny> apfnRan;
    std::string strRan, strSkipped;
    // Several limits can resolve to the same function, so variants are tracked by pointer and each
    // is reported once.
    auto bRan = [&](PFnAny pfn)
    {
        for (PFnAny p : apfnRan)
            if (p == pfn)
                return true;
        return false;
    };
    auto Note = [](std::string& str, const std::string& strItem)
    { str += (str.empty() ? "" : ", ") + strItem; };

    for (unsigned uLimit : {0u, 15u, 14u, 13u, 12u, 11u, 10u, 9u, 8u, 7u, 6u, 5u, 4u, 3u, 2u, 1u})
    {
        oCPU.LimitToLevel(uLimit);
        // The first step whose test holds is what the resolver must bind.
        size_t iExpected = poOperation->nVariants - 1;
        // The last variant is left out because it is the fallback when no earlier test holds.
        for (size_t i = 0; i + 1 < poOperation->nVariants; ++i)
        {
            SVariantInfo o = poOperation->pfnVariant(i);
            if (bStepHolds(oCPU, o.eLevel, o.eTest))
            {
                iExpected = i;
                break;
            }
        }
        SVariantInfo oExpected = poOperation->pfnVariant(iExpected);
        // A base variant above SSE2 that this processor cannot run: its callers never call it here.
        if (!bLevelFlags(oExpected.eLevel, oCPU.abDetected))
            continue;
        // Without this the pointer would keep the variant bound under the previous limit.
        poOperation->pfnBind(poOperation->pfnResolver);
        SCOPED_TRACE(std::string(pszOperation) + " limited to level " + std::to_string(uLimit));
        fnCheck();
        PFnAny pfnBound = poOperation->pfnBound();
        EXPECT_EQ(pfnBound, oExpected.pfn) << "expected the " << pszLevelName(oExpected.eLevel) << " variant";
        if (!bRan(pfnBound))
        {
            apfnRan.push_back(pfnBound);
            Note(strRan, pszLevelName(oExpected.eLevel));
        }
        // A fatal assertion only leaves fnCheck, so the failure is looked up here. Breaking
        // instead of returning still reaches the restore below.
        if (::testing::Test::HasFailure())
            break;
    }

    for (size_t i = 0; i < poOperation->nVariants && !::testing::Test::HasFailure(); ++i)
    {
        SVariantInfo o = poOperation->pfnVariant(i);
        if (bRan(o.pfn))
            continue;
        if (!bLevelFlags(o.eLevel, oCPU.abDetected))
        {
            Note(strSkipped, pszLevelName(o.eLevel));
            continue;
        }
        SCOPED_TRACE(std::string(pszOperation) + " bound to " + pszLevelName(o.eLevel));
        poOperation->pfnBind(o.pfn);
        fnCheck();
        apfnRan.push_back(o.pfn);
        Note(strRan, std::string(pszLevelName(o.eLevel)) + " (bound directly)");
    }

    oCPU.LimitToLevel(0);
    poOperation->pfnBind(poOperation->pfnResolver);
    std::printf("[  levels  ] %s ran: %s%s%s\n", pszOperation, strRan.c_str(),
                strSkipped.empty() ? "" : "; skipped, the processor lacks: ", strSkipped.c_str());
}

} // namespace SimdTest
