// SHA-1 block kernels, compiled once per level. States are 20 bytes in digest order (five
// big-endian words); the kernels compress whole 64-byte blocks and know nothing of padding.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/Sha1Kernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

constexpr uint32_t anK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

inline uint32_t uLoadBE(const uint8_t* p)
{
    uint32_t u;
    __builtin_memcpy(&u, p, 4);
    return __builtin_bswap32(u);
}

inline void StoreBE(uint8_t* p, uint32_t u)
{
    u = __builtin_bswap32(u);
    __builtin_memcpy(p, &u, 4);
}

inline uint32_t uRol(uint32_t u, int n)
{
    return (u << n) | (u >> (32 - n));
}

#if defined(__SHA__)

// The SHA extensions. The state's first four words and each quarter of a block, reversed
// byte for byte, put word 0 in the highest lane, as the instructions expect.
inline __m128i vReverse(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0001020304050607ll, 0x08090A0B0C0D0E0Fll));
}

// Message quarter g of the schedule from the four before it.
inline __m128i vNextQuarter(__m128i m4, __m128i m3, __m128i m2, __m128i m1)
{
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m4, m3), m2), m1);
}

// Five groups of four rounds with round function F, from group g0 on.
template <int F> inline void Groups(int g0, __m128i& abcd, __m128i& abcdPrev, __m128i (&m)[4])
{
#pragma GCC unroll 5
    for (int g = g0; g < g0 + 5; ++g)
    {
        if (g >= 4)
            m[g & 3] = vNextQuarter(m[g & 3], m[(g + 1) & 3], m[(g + 2) & 3], m[(g + 3) & 3]);
        if (g == 0)
            continue; // group 0 starts from E itself, see Compress
        const __m128i e = _mm_sha1nexte_epu32(abcdPrev, m[g & 3]);
        abcdPrev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, F);
    }
}

void Compress(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, uint64_t nStride)
{
    __m128i abcd = vReverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pState)));
    // E in the lowest four bytes, reversed, lands in the highest lane; the others are unused.
    int32_t iE;
    __builtin_memcpy(&iE, pState + 16, 4);
    __m128i e0 = vReverse(_mm_cvtsi32_si128(iE));
    for (uint64_t b = 0; b < nBlocks; ++b, pData += nStride)
    {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i m[4];
        for (int q = 0; q < 4; ++q)
            m[q] = vReverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pData + 16 * q)));
        __m128i abcdPrev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m[0]), 0);
        Groups<0>(0, abcd, abcdPrev, m);
        Groups<1>(5, abcd, abcdPrev, m);
        Groups<2>(10, abcd, abcdPrev, m);
        Groups<3>(15, abcd, abcdPrev, m);
        e0 = _mm_sha1nexte_epu32(abcdPrev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pState), vReverse(abcd));
    iE = _mm_cvtsi128_si32(vReverse(e0));
    __builtin_memcpy(pState + 16, &iE, 4);
}

#else

#if defined(__SSSE3__)

// The message schedule in vector registers, four words a step, with the round constants
// added, into the work area; the rounds take their W+K from there in general registers.
inline __m128i vRol(__m128i v, int n)
{
    return _mm_or_si128(_mm_slli_epi32(v, n), _mm_srli_epi32(v, 32 - n));
}

void Schedule(uint32_t* pWK, const uint8_t* pBlock)
{
    const __m128i swap = _mm_set_epi64x(0x0C0D0E0F08090A0Bll, 0x0405060700010203ll);
    __m128i w[20];
    for (int k = 0; k < 4; ++k)
        w[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock + 16 * k)), swap);
    for (int k = 4; k < 8; ++k)
    {
        // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]); the last lane's W[t-3] is this
        // step's first word, added afterwards.
        __m128i x = _mm_xor_si128(_mm_xor_si128(w[k - 4], _mm_alignr_epi8(w[k - 3], w[k - 4], 8)),
                                  _mm_xor_si128(w[k - 2], _mm_srli_si128(w[k - 1], 4)));
        __m128i r = vRol(x, 1);
        w[k] = _mm_xor_si128(r, vRol(_mm_slli_si128(r, 12), 1));
    }
    for (int k = 8; k < 20; ++k)
    {
        // The same recurrence unrolled: W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]).
        __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(w[k - 1], w[k - 2], 8), w[k - 4]),
                                  _mm_xor_si128(w[k - 7], w[k - 8]));
        w[k] = vRol(x, 2);
    }
    for (int k = 0; k < 20; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pWK + 4 * k),
                         _mm_add_epi32(w[k], _mm_set1_epi32(int(anK[k / 5]))));
}

#else

// The same schedule a word at a time, for processors without SSSE3's byte shuffle.
void Schedule(uint32_t* pWK, const uint8_t* pBlock)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uLoadBE(pBlock + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = uRol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    for (int t = 0; t < 80; ++t)
        pWK[t] = w[t] + anK[t / 20];
}

#endif

inline uint32_t uChoose(uint32_t b, uint32_t c, uint32_t d)
{
    return d ^ (b & (c ^ d));
}
inline uint32_t uParity(uint32_t b, uint32_t c, uint32_t d)
{
    return b ^ c ^ d;
}
inline uint32_t uMajority(uint32_t b, uint32_t c, uint32_t d)
{
    return (b & c) | (d & (b | c));
}

#define YSIMD_SHA1_ROUND(F, a, b, c, d, e, t)                                                                \
    e += uRol(a, 5) + F(b, c, d) + pWK[t];                                                                   \
    b = uRol(b, 30);
#define YSIMD_SHA1_FIVE(F, t)                                                                                \
    YSIMD_SHA1_ROUND(F, a, b, c, d, e, t)                                                                    \
    YSIMD_SHA1_ROUND(F, e, a, b, c, d, t + 1)                                                                \
    YSIMD_SHA1_ROUND(F, d, e, a, b, c, t + 2)                                                                \
    YSIMD_SHA1_ROUND(F, c, d, e, a, b, t + 3)                                                                \
    YSIMD_SHA1_ROUND(F, b, c, d, e, a, t + 4)

void Compress(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, uint32_t* pWK, uint64_t nStride)
{
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = uLoadBE(pState + 4 * i);
    for (uint64_t n = 0; n < nBlocks; ++n, pData += nStride)
    {
        Schedule(pWK, pData);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 20; t += 5)
        {
            YSIMD_SHA1_FIVE(uChoose, t)
        }
        for (int t = 20; t < 40; t += 5)
        {
            YSIMD_SHA1_FIVE(uParity, t)
        }
        for (int t = 40; t < 60; t += 5)
        {
            YSIMD_SHA1_FIVE(uMajority, t)
        }
        for (int t = 60; t < 80; t += 5)
        {
            YSIMD_SHA1_FIVE(uParity, t)
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        StoreBE(pState + 4 * i, h[i]);
}

#undef YSIMD_SHA1_FIVE
#undef YSIMD_SHA1_ROUND

#endif

// Multi-lane compression: one vector holds one word of every lane, all 80 rounds run on
// whole vectors. L lanes of 32-bit words in vectors of 4 x L bytes.
template <size_t L> struct SLanes
{
    using V = TV<uint32_t, 4 * L>;

    static V vRol(V v, int n) { return (v << n) | (v >> (32 - n)); }

    // The sixteen words of block b of every lane, byte-swapped and transposed four lanes
    // and four words at a time.
    static void Load(V (&w)[16], const uint8_t* const* ppData, uint64_t nOffset)
    {
#if defined(__SSSE3__)
        const __m128i swap = _mm_set_epi64x(0x0C0D0E0F08090A0Bll, 0x0405060700010203ll);
        alignas(64) uint32_t aWords[16][L];
        for (size_t g = 0; g < L; g += 4)
            for (int q = 0; q < 4; ++q)
            {
                __m128i r[4];
                for (int i = 0; i < 4; ++i)
                    r[i] = _mm_shuffle_epi8(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ppData[g + i] + nOffset + 16 * q)),
                        swap);
                const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
                const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
                const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
                const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
                _mm_store_si128(reinterpret_cast<__m128i*>(&aWords[4 * q + 0][g]),
                                _mm_unpacklo_epi64(t0, t1));
                _mm_store_si128(reinterpret_cast<__m128i*>(&aWords[4 * q + 1][g]),
                                _mm_unpackhi_epi64(t0, t1));
                _mm_store_si128(reinterpret_cast<__m128i*>(&aWords[4 * q + 2][g]),
                                _mm_unpacklo_epi64(t2, t3));
                _mm_store_si128(reinterpret_cast<__m128i*>(&aWords[4 * q + 3][g]),
                                _mm_unpackhi_epi64(t2, t3));
            }
#else
        alignas(64) uint32_t aWords[16][L];
        for (size_t i = 0; i < L; ++i)
            for (int j = 0; j < 16; ++j)
                aWords[j][i] = uLoadBE(ppData[i] + nOffset + 4 * j);
#endif
        for (int j = 0; j < 16; ++j)
            w[j] = vLoad<V>(aWords[j]);
    }

    static void Compress(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks)
    {
        V h[5];
        for (int k = 0; k < 5; ++k)
            for (size_t i = 0; i < L; ++i)
                h[k][i] = uLoadBE(pStates + 32 * i + 4 * k);
        for (uint64_t n = 0; n < nBlocks; ++n)
        {
            V w[16];
            Load(w, ppData, 64 * n);
            V a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
            // W[t] of the schedule, kept in a ring of sixteen.
            auto vW = [&w](int t)
            {
                if (t >= 16)
                    w[t & 15] = vRol(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
                return w[t & 15];
            };
            auto Round = [&](int t, V f)
            {
                const V tmp = vRol(a, 5) + f + e + vW(t) + anK[t / 20];
                e = d;
                d = c;
                c = vRol(b, 30);
                b = a;
                a = tmp;
            };
#pragma GCC unroll 20
            for (int t = 0; t < 20; ++t)
                Round(t, d ^ (b & (c ^ d)));
#pragma GCC unroll 20
            for (int t = 20; t < 40; ++t)
                Round(t, b ^ c ^ d);
#pragma GCC unroll 20
            for (int t = 40; t < 60; ++t)
                Round(t, (b & c) | (d & (b | c)));
#pragma GCC unroll 20
            for (int t = 60; t < 80; ++t)
                Round(t, b ^ c ^ d);
            h[0] += a;
            h[1] += b;
            h[2] += c;
            h[3] += d;
            h[4] += e;
        }
        for (int k = 0; k < 5; ++k)
            for (size_t i = 0; i < L; ++i)
                StoreBE(pStates + 32 * i + 4 * k, h[k][i]);
    }
};

} // namespace

#if defined(__SHA__)
void Sha1Blocks(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, void*, uint64_t nStride)
{
    Compress(pState, pData, nBlocks, nStride);
}
#else
void Sha1Blocks(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride)
{
    Compress(pState, pData, nBlocks, static_cast<uint32_t*>(pWork), nStride);
}
#endif

#if !defined(__SHA__)
void Sha1MultiBufferC(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void*)
{
    SLanes<4>::Compress(pStates, ppData, nBlocks);
}
#endif

#if defined(__AVX2__) || !defined(__SSSE3__)
void Sha1MultiBufferB(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void*)
{
    SLanes<8>::Compress(pStates, ppData, nBlocks);
}
#endif

#if defined(__AVX512BW__) || !defined(__SSSE3__)
void Sha1MultiBufferA(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void*)
{
    SLanes<16>::Compress(pStates, ppData, nBlocks);
}
#endif

} // namespace YSimd::YSIMD_LEVEL_NS
