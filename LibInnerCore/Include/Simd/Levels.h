#pragma once

// The instruction-set levels of the vector kernels, without anything a kernel source compiled
// for one level must not include (see Simd/Dispatch.h).

#include <cstdint>

#define YSIMD_CAT_I_(a, b) a##b
#define YSIMD_CAT_(a, b) YSIMD_CAT_I_(a, b)

// Every level, in no particular order; X(level, extra).
// clang-format off
#define YSIMD_FOR_EACH_LEVEL(X, A)                                                                           \
    X(base, A) X(ssse3, A) X(sse41, A) X(sse42, A) X(avx, A) X(fma, A) X(xop, A) X(fma4, A) X(avx2, A)        \
    X(avx2_bmi2, A) X(avx101, A) X(avx512f, A) X(avx512bw, A) X(avx512bw_bmi2, A) X(avx512dq, A)             \
    X(avx512vl, A) X(avx512vl_bmi2, A) X(avx512vbmi, A) X(avx512ifma, A) X(avx512fp16, A) X(sha, A)
// clang-format on

#define YSIMD_DECLARE_ONE_(L, DECLS)                                                                         \
    namespace YSimd::Lvl_##L                                                                                 \
    {                                                                                                        \
        DECLS                                                                                                \
    }
// Declares the kernels DECLS (a list of prototypes) in the namespace of every level.
#define YSIMD_DECLARE_VARIANTS(DECLS) YSIMD_FOR_EACH_LEVEL(YSIMD_DECLARE_ONE_, DECLS)

// A family's operation list names each operation once, with everything the kernels, the
// dispatch and the registry need:
//   #define MY_FAMILY_OPERATIONS(X)
//       X(Entry, MyOp, void, (unsigned short* pDst, const unsigned short* pSrc), (pDst, pSrc),
//         (avx2, Flags), (sse41, Flags), (base, None))
// that is X(entry kind, name, result, parameters, arguments, chain steps...), the steps as
// Simd/Dispatch.h describes them. Entry kinds:
//   Entry   the public entry YSimd::MyOp, one jump through the operation pointer;
//   Global  the same entry outside YSimd (the fast copy front-ends);
//   Own     an entry of another shape, written by hand with YSIMD_POINTER (truth values,
//           in-place wrappers);
//   Single  one base variant called directly, without pointer or registry entry.
// YSIMD_DECLARE_KERNELS(MY_FAMILY_OPERATIONS) declares the kernels of every level.
#define YSIMD_KERNEL_PROTOTYPE_(...) YSIMD_KERNEL_PROTOTYPE_I_(__VA_ARGS__)
#define YSIMD_KERNEL_PROTOTYPE_I_(Kind, Name, Ret, Params, ...) Ret Name Params;
#define YSIMD_DECLARE_KERNELS(LIST) YSIMD_DECLARE_VARIANTS(LIST(YSIMD_KERNEL_PROTOTYPE_))

namespace YSimd
{

enum class ELevel : uint8_t
{
#define YSIMD_LEVEL_ENUM_(L, A) L,
    YSIMD_FOR_EACH_LEVEL(YSIMD_LEVEL_ENUM_, )
#undef YSIMD_LEVEL_ENUM_
        Count
};

} // namespace YSimd
