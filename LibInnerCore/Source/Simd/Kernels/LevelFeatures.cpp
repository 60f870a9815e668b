// The processor features a level's objects may use: what the compiler defines under the
// level's flags. Compiled once for every level, so the run-time test of a level
// (YSimd::bLevelFlags) always matches the flags its kernels were built with: -mavx, say, also
// lets the compiler use SSE4.2 and POPCNT. A level whose flags bring a new instruction set adds
// its macro here.
#include "Simd/CPUInfo.h"
#include "Simd/Levels.h"

#ifndef YSIMD_LEVEL
#error "LevelFeatures.cpp is compiled per level"
#endif

namespace YSimd::YSIMD_CAT_(Lvl_, YSIMD_LEVEL)
{

    // The features, ended by -1.
    extern const int aiLevelFeatures[];
    const int aiLevelFeatures[] = {
#ifdef __SSE3__
        YCPUInfo::sse3,
#endif
#ifdef __SSSE3__
        YCPUInfo::ssse3,
#endif
#ifdef __SSE4_1__
        YCPUInfo::sse41,
#endif
#ifdef __SSE4_2__
        YCPUInfo::sse42,
#endif
#ifdef __SSE4A__
        YCPUInfo::sse4a,
#endif
#ifdef __POPCNT__
        YCPUInfo::popcnt,
#endif
#ifdef __LZCNT__
        YCPUInfo::abm,
#endif
#ifdef __MOVBE__
        YCPUInfo::movbe,
#endif
#ifdef __XSAVE__
        YCPUInfo::xsave,
#endif
#ifdef __AES__
        YCPUInfo::aes,
#endif
#ifdef __PCLMUL__
        YCPUInfo::pclmulqdq,
#endif
#ifdef __SHA__
        YCPUInfo::sha,
#endif
#ifdef __RDRND__
        YCPUInfo::rdrand,
#endif
#ifdef __RDSEED__
        YCPUInfo::rdseed,
#endif
#ifdef __ADX__
        YCPUInfo::adx,
#endif
#ifdef __AVX__
        YCPUInfo::avx,
#endif
#ifdef __F16C__
        YCPUInfo::f16c,
#endif
#ifdef __FMA__
        YCPUInfo::fma,
#endif
#ifdef __FMA4__
        YCPUInfo::fma4,
#endif
#ifdef __XOP__
        YCPUInfo::xop,
#endif
#ifdef __AVX2__
        YCPUInfo::avx2,
#endif
#ifdef __BMI__
        YCPUInfo::bmi,
#endif
#ifdef __BMI2__
        YCPUInfo::bmi2,
#endif
#ifdef __GFNI__
        YCPUInfo::gfni,
#endif
#ifdef __VAES__
        YCPUInfo::vaes,
#endif
#ifdef __VPCLMULQDQ__
        YCPUInfo::vpclmulqdq,
#endif
#if defined(YSIMD_MAX_BYTES) && YSIMD_MAX_BYTES == 32
        // The converged 256-bit level: its processors report the AVX-512 instructions at 256 bits
        // through this one flag.
        YCPUInfo::avx101,
#else
#ifdef __AVX512F__
        YCPUInfo::avx512f,
#endif
#ifdef __AVX512CD__
        YCPUInfo::avx512cd,
#endif
#ifdef __AVX512BW__
        YCPUInfo::avx512bw,
#endif
#ifdef __AVX512DQ__
        YCPUInfo::avx512dq,
#endif
#ifdef __AVX512VL__
        YCPUInfo::avx512vl,
#endif
#ifdef __AVX512VBMI__
        YCPUInfo::avx512vbmi,
#endif
#ifdef __AVX512VBMI2__
        YCPUInfo::avx512vbmi2,
#endif
#ifdef __AVX512IFMA__
        YCPUInfo::avx512ifma,
#endif
#ifdef __AVX512VNNI__
        YCPUInfo::avx512vnni,
#endif
#ifdef __AVX512BITALG__
        YCPUInfo::avx512bitalg,
#endif
#ifdef __AVX512VPOPCNTDQ__
        YCPUInfo::avx512vpopcntdq,
#endif
#ifdef __AVX512BF16__
        YCPUInfo::avx512bf16,
#endif
#ifdef __AVX512FP16__
        YCPUInfo::avx512fp16,
#endif
#endif
        -1
    };

} // namespace YSimd::YSIMD_CAT_(Lvl_,YSIMD_LEVEL)
