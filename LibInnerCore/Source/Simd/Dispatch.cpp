/*
 * Keeps the registry of operations and decides whether a kernel level may be used on a processor.
 * Registrations link each operation into one list during static initialisation, and lookup and
 * reset walk that list. bStepHolds joins a level's feature list with the flags and tuning values
 * of a YCPUInfo.
 */
#include "Simd/Dispatch.h"

#include <cstring>

#define YSIMD_LEVEL_FEATURES_DECLARATION_(L, A)                                                              \
    namespace YSimd::Lvl_##L                                                                                 \
    {                                                                                                        \
        extern const int aiLevelFeatures[];                                                                  \
    }
YSIMD_FOR_EACH_LEVEL(YSIMD_LEVEL_FEATURES_DECLARATION_, )
#undef YSIMD_LEVEL_FEATURES_DECLARATION_

namespace YSimd
{

namespace
{

// Built from the same level macro as the feature table, so both share one order, which must match
// ELevel.
const char* const s_apszLevelNames[] = {
#define YSIMD_LEVEL_NAME_(L, A) #L,
    YSIMD_FOR_EACH_LEVEL(YSIMD_LEVEL_NAME_, )
#undef YSIMD_LEVEL_NAME_
};
static_assert(std::size(s_apszLevelNames) == size_t(ELevel::Count));

// Head of the registry; constant-initialised, so registrations from any file's static
// initialisation find it ready.
constinit const SOperation* s_poFirst = nullptr;

// The features each level's objects may use, ended by -1 (Kernels/LevelFeatures.cpp).
#define YSIMD_LEVEL_FEATURES_(L, A) ::YSimd::Lvl_##L::aiLevelFeatures,
const int* const s_apiLevelFeatures[] = {YSIMD_FOR_EACH_LEVEL(YSIMD_LEVEL_FEATURES_, )};
#undef YSIMD_LEVEL_FEATURES_
static_assert(std::size(s_apiLevelFeatures) == size_t(ELevel::Count));

} // namespace

const char* pszLevelName(ELevel eLevel)
{
    return size_t(eLevel) < size_t(ELevel::Count) ? s_apszLevelNames[size_t(eLevel)] : "";
}

bool bLevelFlags(ELevel eLevel, const uint8_t* abFlags)
{
    if (size_t(eLevel) >= size_t(ELevel::Count))
        return false;
    // An empty list passes on any processor, as nothing is left to fail.
    for (const int* pi = s_apiLevelFeatures[size_t(eLevel)]; *pi >= 0; ++pi)
        if (!abFlags[*pi])
            return false;
    return true;
}

// None passes before any flag is read, so such a step can end a selection as the fallback. bActive
// chooses between the limited flags and those of the hardware; the tuning values are the same for
// both.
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
    // The newest registration becomes the head, so of two operations with one name poFindOperation
    // returns the later. Only the address is kept, so the operation must outlive the list.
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

// Binds every operation back to its resolver, undoing earlier choices.
void ResetOperationsForTest()
{
    for (const SOperation* po = s_poFirst; po; po = po->poNext)
        po->pfnBind(po->pfnResolver);
}

} // namespace YSimd
