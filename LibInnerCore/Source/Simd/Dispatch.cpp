#include "Simd/Dispatch.h"

#include <cstring>

namespace YSimd
{

namespace
{

const char* const s_apszLevelNames[] = {
#define YSIMD_LEVEL_NAME_(L, A) #L,
    YSIMD_FOR_EACH_LEVEL(YSIMD_LEVEL_NAME_, )
#undef YSIMD_LEVEL_NAME_
};
static_assert(std::size(s_apszLevelNames) == size_t(ELevel::Count));

// Head of the registry; constant-initialised, so registrations from any file's static
// initialisation find it ready.
constinit const SOperation* s_poFirst = nullptr;

bool bAll(const uint8_t* abFlags, std::initializer_list<int> aiFeatures)
{
    for (int i : aiFeatures)
        if (!abFlags[i])
            return false;
    return true;
}

} // namespace

const char* pszLevelName(ELevel eLevel)
{
    return size_t(eLevel) < size_t(ELevel::Count) ? s_apszLevelNames[size_t(eLevel)] : "";
}

bool bLevelFlags(ELevel eLevel, const uint8_t* abFlags)
{
    // The flags of each level's objects (cmake/PlexaSimd.cmake). Where the feature table makes a
    // flag imply others (avx512vl needs avx512dq, avx512bw, avx512f, avx2, fma, f16c), the
    // strongest one stands for them.
    switch (eLevel)
    {
    case ELevel::base:
        return true;
    case ELevel::ssse3:
        return bAll(abFlags, {YCPUInfo::ssse3});
    case ELevel::sse41:
        return bAll(abFlags, {YCPUInfo::sse41});
    case ELevel::sse42:
        return bAll(abFlags, {YCPUInfo::sse42});
    case ELevel::avx:
        return bAll(abFlags, {YCPUInfo::avx});
    case ELevel::fma:
        return bAll(abFlags, {YCPUInfo::fma});
    // The compiler's XOP option brings FMA4 with it.
    case ELevel::xop:
        return bAll(abFlags, {YCPUInfo::xop, YCPUInfo::fma4});
    case ELevel::fma4:
        return bAll(abFlags, {YCPUInfo::fma4});
    case ELevel::avx2:
        return bAll(abFlags, {YCPUInfo::avx2});
    case ELevel::avx2_bmi2:
        return bAll(abFlags, {YCPUInfo::avx2, YCPUInfo::bmi2});
    case ELevel::avx101:
        return bAll(abFlags, {YCPUInfo::avx101});
    case ELevel::avx512f:
        return bAll(abFlags, {YCPUInfo::avx512f});
    case ELevel::avx512bw:
        return bAll(abFlags, {YCPUInfo::avx512bw});
    case ELevel::avx512bw_bmi2:
        return bAll(abFlags, {YCPUInfo::avx512bw, YCPUInfo::bmi2});
    case ELevel::avx512dq:
        return bAll(abFlags, {YCPUInfo::avx512dq});
    case ELevel::avx512vl:
        return bAll(abFlags, {YCPUInfo::avx512vl});
    case ELevel::avx512vl_bmi2:
        return bAll(abFlags, {YCPUInfo::avx512vl, YCPUInfo::bmi2});
    case ELevel::avx512vbmi:
        return bAll(abFlags, {YCPUInfo::avx512vbmi});
    case ELevel::avx512ifma:
        return bAll(abFlags, {YCPUInfo::avx512ifma});
    case ELevel::avx512fp16:
        return bAll(abFlags, {YCPUInfo::avx512fp16});
    case ELevel::sha:
        return bAll(abFlags, {YCPUInfo::sha, YCPUInfo::sse41});
    case ELevel::Count:
        break;
    }
    return false;
}

bool bStepHolds(const YCPUInfo& oCPU, ELevel eLevel, ETest eTest, bool bActive)
{
    if (eTest == ETest::None)
        return true;
    if (!bLevelFlags(eLevel, bActive ? oCPU.abActive : oCPU.abDetected))
        return false;
    switch (eTest)
    {
    case ETest::Flags:
        return true;
    case ETest::FlagsUnlessPrefer128:
        return !oCPU.bPrefer128;
    case ETest::FlagsIfFast256:
        return oCPU.bFast256;
    case ETest::FlagsIfFast256NotPrefer128:
        return oCPU.bFast256 && !oCPU.bPrefer128;
    case ETest::FlagsWidth512:
        return oCPU.iSIMDWidth >= 512;
    case ETest::None:
        return true;
    }
    return false;
}

COperationRegistration::COperationRegistration(SOperation& oOperation)
{
    // Static initialisation runs on one thread.
    oOperation.poNext = s_poFirst;
    s_poFirst = &oOperation;
}

const SOperation* poFirstOperation()
{
    return s_poFirst;
}

const SOperation* poFindOperation(const char* pszName)
{
    for (const SOperation* po = s_poFirst; po; po = po->poNext)
        if (std::strcmp(po->pszName, pszName) == 0)
            return po;
    return nullptr;
}

void ResetOperationsForTest()
{
    for (const SOperation* po = s_poFirst; po; po = po->poNext)
        po->pfnBind(po->pfnResolver);
}

} // namespace YSimd
