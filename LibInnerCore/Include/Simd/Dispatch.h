#pragma once

// Kernel dispatch: every vector operation is called through an operation pointer that first
// holds the operation's resolver. The first call runs the resolver, which walks the
// operation's test chain against the active flags of YCPUInfo, stores the first variant whose
// test holds (the last step, the base variant, always holds) and jumps to it; later calls go
// straight to that variant. Nothing re-resolves except the test hooks at the end of this file.
//
// Levels. A level is one set of instruction-set flags. Each kernel source is compiled once per
// level of its family, with exactly that level's flags (cmake/PlexaSimd.cmake holds the flag
// table), and its functions land in the namespace YSimd::Lvl_<level>. So the variants of an
// operation are one source and cannot drift apart.
//
// Adding an operation family:
//  1. Write the kernels once in LibInnerCore/Source/<Area>/Kernels/<Family>.cpp. Start it with
//     #include "Simd/LevelVector.h" (vector types and helpers of the level being compiled) and
//     put the kernels in namespace YSimd::YSIMD_LEVEL_NS. Code in that file must not use
//     templates or inline functions from outside the level namespace (std::min, Qt, this
//     header): the linker would keep one copy of them, compiled for whichever level it met
//     first. Helpers belong in the level namespace, in an unnamed namespace; the file may
//     include Simd/Levels.h and C headers, and test __AVX2__ and the like for intrinsics.
//  2. List the operations once, in a header beside the source (Simd/Levels.h describes the
//     list), and declare their kernels for every level from it:
//       #define MY_FAMILY_OPERATIONS(X)
//           X(Entry, MyOp, void, (unsigned short* pDst, const unsigned short* pSrc), (pDst, pSrc),
//             (avx512bw, Flags), (avx2, Flags), (sse41, Flags), (base, None))
//       YSIMD_DECLARE_KERNELS(MY_FAMILY_OPERATIONS)
//     Chains run widest test first, the base variant last.
//  3. In LibInnerCore/CMakeLists.txt: plexa_simd_family(<area> Source/.../<Family>.cpp LEVELS ...)
//     with every level a chain of the family names.
//  4. In an ordinary (base-level) source of the area, YSIMD_DEFINE_OPERATIONS(MY_FAMILY_OPERATIONS)
//     defines every operation pointer, resolver, registry entry and plain entry; write the
//     entries of kind Own by hand, and declare the entries in a public header under Include/Simd.
//  5. Tests: the registry below lists every operation with its chain; the innercore tests run
//     each operation at every level the processor has (SimdTest::RunAtEveryLevel in
//     tests/innercore/Simd), and the test SimdLevels.NoSharedCode fails when a level object
//     defines a weak symbol (the sharing that step 1 warns of).
//
// The run-time test of a level's flags comes from the level objects themselves: each level
// compiles Kernels/LevelFeatures.cpp, which lists the processor features its compiler flags let
// the compiler use (see bLevelFlags). So the flag table in cmake/PlexaSimd.cmake is the only one.

#include "Simd/CPUInfo.h"
#include "Simd/Levels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace YSimd
{

const char* pszLevelName(ELevel eLevel);

// Whether abFlags (abDetected or abActive of YCPUInfo) hold every feature the level's objects
// may use: what the compiler defines under the level's flags (Kernels/LevelFeatures.cpp).
bool bLevelFlags(ELevel eLevel, const uint8_t* abFlags);

// The test of a chain step, beyond the level's flags. A test "x and bmi2" is the level x_bmi2
// with Flags; "x unless bPrefer128" FlagsUnlessPrefer128; "x and bFast256" FlagsIfFast256; "x if
// bFast256 unless bPrefer128" FlagsIfFast256NotPrefer128; "x and iSIMDWidth 512" FlagsWidth512.
enum class ETest : uint8_t
{
    Flags,                      // the level's flags
    FlagsUnlessPrefer128,       // ... and bPrefer128 clear
    FlagsIfFast256,             // ... and bFast256 set
    FlagsIfFast256NotPrefer128, // ... and bFast256 set and bPrefer128 clear
    FlagsWidth512,              // ... and iSIMDWidth at least 512
    None                        // no test: the base variant, last in every chain
};

// Whether a chain step's test holds for the flags and preferences of oCPU (its active flags
// when bActive, else its detected ones).
bool bStepHolds(const YCPUInfo& oCPU, ELevel eLevel, ETest eTest, bool bActive = true);

template <class TFn> struct TYVariant
{
    ELevel eLevel;
    ETest eTest;
    TFn* pfn;
};

template <class TFn, size_t N> TFn* pfnResolveChain(const TYVariant<TFn> (&aChain)[N])
{
    const YCPUInfo& oCPU = YCPUInfo::oGlobal();
    for (size_t i = 0; i + 1 < N; ++i)
        if (bStepHolds(oCPU, aChain[i].eLevel, aChain[i].eTest))
            return aChain[i].pfn;
    return aChain[N - 1].pfn;
}

// The registry of operations, for tests and diagnostics.
using PFnAny = void (*)();

struct SVariantInfo
{
    ELevel eLevel;
    ETest eTest;
    PFnAny pfn;
};

struct SOperation
{
    const char* pszName;
    size_t nVariants;
    SVariantInfo (*pfnVariant)(size_t i); // chain step i
    void (*pfnBind)(PFnAny pfn);          // stores pfn in the operation pointer
    PFnAny (*pfnBound)();                 // what the operation pointer holds
    PFnAny pfnResolver;
    const SOperation* poNext;
};

class COperationRegistration
{
public:
    explicit COperationRegistration(SOperation& oOperation);
};

const SOperation* poFirstOperation();
const SOperation* poFindOperation(const char* pszName);

// Test hook: puts every operation pointer back to its resolver, so that the next call of each
// resolves again (after YCPUInfo::LimitToLevel, say). Never called by the engine.
void ResetOperationsForTest();

} // namespace YSimd

#define YSIMD_EXPAND_(...) __VA_ARGS__
#define YSIMD_STEP_(Name, Level, Test)                                                                       \
    {                                                                                                        \
        ::YSimd::ELevel::Level, ::YSimd::ETest::Test, &::YSimd::Lvl_##Level::Name                            \
    }
#define YSIMD_STEP_X_(...) YSIMD_STEP_(__VA_ARGS__)
#define YSIMD_STEP_T_(Name, Step) YSIMD_STEP_X_(Name, YSIMD_EXPAND_ Step)
#define YSIMD_NARGS_I_(_1, _2, _3, _4, _5, _6, _7, _8, N, ...) N
#define YSIMD_NARGS_(...) YSIMD_NARGS_I_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define YSIMD_CHAIN_1_(N, a) YSIMD_STEP_T_(N, a)
#define YSIMD_CHAIN_2_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_1_(N, __VA_ARGS__)
#define YSIMD_CHAIN_3_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_2_(N, __VA_ARGS__)
#define YSIMD_CHAIN_4_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_3_(N, __VA_ARGS__)
#define YSIMD_CHAIN_5_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_4_(N, __VA_ARGS__)
#define YSIMD_CHAIN_6_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_5_(N, __VA_ARGS__)
#define YSIMD_CHAIN_7_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_6_(N, __VA_ARGS__)
#define YSIMD_CHAIN_8_(N, a, ...) YSIMD_STEP_T_(N, a), YSIMD_CHAIN_7_(N, __VA_ARGS__)
#define YSIMD_CHAIN_(Name, ...)                                                                              \
    YSIMD_CAT_(YSIMD_CHAIN_, YSIMD_CAT_(YSIMD_NARGS_(__VA_ARGS__), _))(Name, __VA_ARGS__)

// The operation pointer of Name, loaded (usable only in the file that defines the operation).
#define YSIMD_POINTER(Name) (::YSimd::s_pfn_##Name.load(std::memory_order_relaxed))

// Defines the operation pointer, the resolver Name_Resolve and the registry entry of Name.
// Steps are (level, test) pairs in test order; the last is the base variant with test None.
#define YSIMD_OPERATION_I_(Name, Ret, Params, Args, ...)                                                     \
    namespace YSimd                                                                                          \
    {                                                                                                        \
    Ret Name##_Resolve Params;                                                                               \
    namespace                                                                                                \
    {                                                                                                        \
    using TFn_##Name = Ret Params;                                                                           \
    constinit std::atomic<TFn_##Name*> s_pfn_##Name{&Name##_Resolve};                                        \
    constexpr TYVariant<TFn_##Name> s_aChain_##Name[] = {YSIMD_CHAIN_(Name, __VA_ARGS__)};                   \
    SOperation s_oOperation_##Name{                                                                          \
        #Name,                                                                                               \
        std::size(s_aChain_##Name),                                                                          \
        [](size_t i)                                                                                         \
        {                                                                                                    \
            const auto& o = s_aChain_##Name[i];                                                              \
            return SVariantInfo{o.eLevel, o.eTest, reinterpret_cast<PFnAny>(o.pfn)};                         \
        },                                                                                                   \
        [](PFnAny pfn)                                                                                       \
        { s_pfn_##Name.store(reinterpret_cast<TFn_##Name*>(pfn), std::memory_order_relaxed); },              \
        [] { return reinterpret_cast<PFnAny>(s_pfn_##Name.load(std::memory_order_relaxed)); },               \
        reinterpret_cast<PFnAny>(&Name##_Resolve),                                                           \
        nullptr};                                                                                            \
    const COperationRegistration s_oRegistration_##Name(s_oOperation_##Name);                                \
    }                                                                                                        \
    Ret Name##_Resolve Params                                                                                \
    {                                                                                                        \
        TFn_##Name* pfn = pfnResolveChain(s_aChain_##Name);                                                  \
        s_pfn_##Name.store(pfn, std::memory_order_relaxed);                                                  \
        return pfn Args;                                                                                     \
    }                                                                                                        \
    }

// The public entry Qualified: one jump through the operation pointer of Name.
#define YSIMD_ENTRY_AS_I_(Qualified, Name, Ret, Params, Args)                                                \
    Ret Qualified Params                                                                                     \
    {                                                                                                        \
        return YSIMD_POINTER(Name) Args;                                                                     \
    }

// Defines the operations of a family's list (see Simd/Levels.h): pointer, resolver and registry
// entry of each, and the entries of kind Entry, Global and Single.
#define YSIMD_DEFINE_OPERATIONS(LIST) LIST(YSIMD_DEFINE_LISTED_)
#define YSIMD_DEFINE_LISTED_(...) YSIMD_DEFINE_LISTED_I_(__VA_ARGS__)
#define YSIMD_DEFINE_LISTED_I_(Kind, Name, Ret, Params, Args, ...)                                           \
    YSIMD_CAT_(YSIMD_LISTED_OPERATION_, Kind)                                                                \
    (Name, Ret, Params, Args, __VA_ARGS__) YSIMD_CAT_(YSIMD_LISTED_ENTRY_, Kind)(Name, Ret, Params, Args)
#define YSIMD_LISTED_OPERATION_Entry(...) YSIMD_OPERATION_I_(__VA_ARGS__)
#define YSIMD_LISTED_OPERATION_Global(...) YSIMD_OPERATION_I_(__VA_ARGS__)
#define YSIMD_LISTED_OPERATION_Own(...) YSIMD_OPERATION_I_(__VA_ARGS__)
#define YSIMD_LISTED_OPERATION_Single(...)
#define YSIMD_LISTED_ENTRY_Entry(Name, Ret, Params, Args)                                                    \
    YSIMD_ENTRY_AS_I_(YSimd::Name, Name, Ret, Params, Args)
#define YSIMD_LISTED_ENTRY_Global(Name, Ret, Params, Args) YSIMD_ENTRY_AS_I_(Name, Name, Ret, Params, Args)
#define YSIMD_LISTED_ENTRY_Own(Name, Ret, Params, Args)
#define YSIMD_LISTED_ENTRY_Single(Name, Ret, Params, Args)                                                   \
    Ret YSimd::Name Params                                                                                   \
    {                                                                                                        \
        return ::YSimd::Lvl_base::Name Args;                                                                 \
    }
