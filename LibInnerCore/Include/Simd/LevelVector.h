// Vector types and helpers for a kernel source compiled at one level (see Simd/Dispatch.h).
// Include it first in such a source, and only there: everything here lives in the level's own
// namespace with internal linkage, so no helper compiled for one level can be picked up by the
// code of another.
//
// The build defines YSIMD_LEVEL (the level's name) and may define YSIMD_MAX_BYTES to keep a
// level narrower than its instruction set (the 256-bit converged level).

#pragma once

#ifndef YSIMD_LEVEL
#error "LevelVector.h belongs in kernel sources compiled per level"
#endif

#include "Simd/Levels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#define YSIMD_LEVEL_NS YSIMD_CAT_(Lvl_, YSIMD_LEVEL)

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

#if defined(__AVX512F__)
constexpr size_t nIsaBytes = 64;
#elif defined(__AVX__)
constexpr size_t nIsaBytes = 32;
#else
constexpr size_t nIsaBytes = 16;
#endif
#ifdef YSIMD_MAX_BYTES
constexpr size_t nMaxBytes = YSIMD_MAX_BYTES < nIsaBytes ? YSIMD_MAX_BYTES : nIsaBytes;
#else
constexpr size_t nMaxBytes = nIsaBytes;
#endif

// Widest register for plain moves (AVX moves 32 bytes without AVX2).
constexpr size_t nMoveBytes = nMaxBytes;
// Widest register for arithmetic on 8- and 16-bit lanes, and on 32- and 64-bit lanes.
#if defined(__AVX512BW__)
constexpr size_t nInt16Bytes = nMaxBytes;
#elif defined(__AVX2__)
constexpr size_t nInt16Bytes = 32;
#else
constexpr size_t nInt16Bytes = 16;
#endif
#if defined(__AVX512F__)
constexpr size_t nInt32Bytes = nMaxBytes;
#elif defined(__AVX2__)
constexpr size_t nInt32Bytes = 32;
#else
constexpr size_t nInt32Bytes = 16;
#endif

template <class T, size_t B> struct SVec
{
    typedef T type __attribute__((vector_size(B), may_alias));
};
template <class T, size_t B> using TV = typename SVec<T, B>::type;

template <class V> inline V vLoad(const void* p)
{
    return *static_cast<const V*>(p);
}
template <class V> inline V vLoadU(const void* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V> inline void Store(void* p, V v)
{
    *static_cast<V*>(p) = v;
}
template <class V> inline void StoreU(void* p, V v)
{
    __builtin_memcpy(p, &v, sizeof v);
}
// Non-temporal store of an aligned vector.
template <class V> inline void StoreStream(void* p, V v)
{
    if constexpr (sizeof(V) == 64)
    {
#if defined(__AVX512F__)
        _mm512_stream_si512(static_cast<__m512i*>(p), reinterpret_cast<__m512i>(v));
#endif
    }
    else if constexpr (sizeof(V) == 32)
    {
#if defined(__AVX__)
        _mm256_stream_si256(static_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
#endif
    }
    else
    {
        static_assert(sizeof(V) == 16);
        _mm_stream_si128(static_cast<__m128i*>(p), reinterpret_cast<__m128i>(v));
    }
}
template <class V, class T> inline V vSplat(T t)
{
    return V{} + t;
}
template <class V> inline V vMax(V a, V b)
{
    return a > b ? a : b;
}
template <class V> inline V vMin(V a, V b)
{
    return a < b ? a : b;
}
// Whether any bit of v is set: one test of the register where the level has it, else its words
// gathered into a general register one by one.
template <class V> inline bool bAny(V v)
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return !_mm256_testz_si256(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(v));
#endif
#if defined(__SSE4_1__)
    if constexpr (sizeof(V) == 16)
        return !_mm_testz_si128(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v));
#endif
    using TW = TV<uint64_t, sizeof(V)>;
    TW w = reinterpret_cast<TW>(v);
    uint64_t u = 0;
    for (size_t i = 0; i < sizeof(V) / 8; ++i)
        u |= w[i];
    return u != 0;
}
// Whether every bit of v is set.
template <class V> inline bool bAll(V v)
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return _mm256_testc_si256(reinterpret_cast<__m256i>(v), _mm256_set1_epi32(-1));
#endif
#if defined(__SSE4_1__)
    if constexpr (sizeof(V) == 16)
        return _mm_testc_si128(reinterpret_cast<__m128i>(v), _mm_set1_epi32(-1));
#endif
    return !bAny(~v);
}
template <class T> inline T tMin(T a, T b)
{
    return b < a ? b : a;
}
template <class T> inline T tMax(T a, T b)
{
    return a < b ? b : a;
}

} // namespace
} // namespace YSimd::YSIMD_LEVEL_NS
