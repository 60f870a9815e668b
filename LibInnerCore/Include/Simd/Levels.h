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
