// Line kernels, compiled once per level: whole registers of the level's width over whole
// 256-byte groups (the callers' lines are sized so), with scalar tails only where a count may
// end inside a group (LineSwap, bLineNoneHasBits).
#include "Simd/LevelVector.h"

#include "Simd/Kernels/LineKernels.h"

#if defined(__FMA4__)
#include <x86intrin.h>
#endif

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using VMove = TV<uint64_t, nMoveBytes>;
using VInt = TV<uint64_t, nInt32Bytes>;
using V8 = TV<uint8_t, nInt16Bytes>;
using VS8 = TV<int8_t, nInt16Bytes>;
using V16 = TV<unsigned short, nInt16Bytes>;
using V32 = TV<uint32_t, nInt32Bytes>;
constexpr size_t nGroupBytes = 256;
// A group holds sixteen registers of 16 bytes, eight of 32 or four of 64, so one step of the copy
// and swap loops covers 256 bytes at any level.
constexpr size_t nPerGroup = nGroupBytes / sizeof(VMove);
constexpr size_t nLineLanes16 = sizeof(V16) / 2;
constexpr size_t nLanes32 = sizeof(V32) / 4;
// 8-bit and 16-bit values of one 32-bit register, widened to it.
using V8To32 = TV<uint8_t, nLanes32>;
using V16To32 = TV<unsigned short, 2 * nLanes32>;
// 8-bit values of half a 16-bit register, widened to a whole one.
using V8To16 = TV<uint8_t, nLineLanes16>;
// Doubles: AVX has 256-bit arithmetic on them without AVX2.
constexpr size_t nDoubleBytes = nMaxBytes;
using VD = TV<double, nDoubleBytes>;
// The two types below hold this many values at 2 and 4 bytes each, so each converts lane for lane
// to or from one VD.
constexpr size_t nLanesD = sizeof(VD) / 8;
using V16ToD = TV<unsigned short, 2 * nLanesD>;
using VI32ToD = TV<int32_t, 4 * nLanesD>;

inline uint8_t* pb(void* p)
{
    return static_cast<uint8_t*>(p);
}
inline const uint8_t* pb(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

// dst register = f(src register) over nBytes of source.
template <class V, class F> inline void Map1(void* pDst, const void* pSrc, uint64_t nBytes, F f)
{
    // The count is effectively rounded up to whole registers, so nBytes must be a multiple of
    // sizeof(V) or the last step runs past both lines. Each register is loaded before its result
    // is stored at the same offset, so pDst may equal pSrc.
    for (uint64_t i = 0; i < nBytes; i += sizeof(V))
        Store(pb(pDst) + i, f(vLoad<V>(pb(pSrc) + i)));
}

template <class V, class F> inline void Map2(void* pDst, const void* pA, const void* pB, uint64_t nBytes, F f)
{
    // Both loads come before the store, so pDst may be the same line as pA or pB.
    for (uint64_t i = 0; i < nBytes; i += sizeof(V))
        Store(pb(pDst) + i, f(vLoad<V>(pb(pA) + i), vLoad<V>(pb(pB) + i)));
}

// x * factor - offset, fused where the level fuses it (FMA, FMA4 and AVX-512 levels).
template <class V> inline V vMulSub(V x, V f, V o)
{
#if defined(__AVX512F__)
    // The register size picks the branch, not the level alone: a level with AVX-512 whose
    // registers are 32 bytes wide falls through to the FMA forms below.
    if constexpr (sizeof(V) == 64)
        return reinterpret_cast<V>(_mm512_fmsub_pd(reinterpret_cast<__m512d>(x), reinterpret_cast<__m512d>(f),
                                                   reinterpret_cast<__m512d>(o)));
#endif
#if defined(__FMA__)
    if constexpr (sizeof(V) == 32)
        return reinterpret_cast<V>(_mm256_fmsub_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(f),
                                                   reinterpret_cast<__m256d>(o)));
    if constexpr (sizeof(V) == 16)
        return reinterpret_cast<V>(_mm_fmsub_pd(reinterpret_cast<__m128d>(x), reinterpret_cast<__m128d>(f),
                                                reinterpret_cast<__m128d>(o)));
#elif defined(__FMA4__)
    if constexpr (sizeof(V) == 32)
        return reinterpret_cast<V>(_mm256_msub_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(f),
                                                  reinterpret_cast<__m256d>(o)));
    if constexpr (sizeof(V) == 16)
        return reinterpret_cast<V>(_mm_msub_pd(reinterpret_cast<__m128d>(x), reinterpret_cast<__m128d>(f),
                                               reinterpret_cast<__m128d>(o)));
#endif
    // Reached where no branch above fits the width. A fused form rounds once, while a separate
    // product and difference round twice, so the last bit may differ between levels.
    return x * f - o;
}

// Bit 7 of each byte of the register at p, first byte in the lowest bit, stored at pOut.
inline void StoreSignBits(uint8_t* pOut, const uint8_t* p)
{
#if defined(__AVX512BW__)
    // One instruction yields all 64 bits; the other two paths collect them in pieces of 32 or 16.
    if constexpr (nInt16Bytes == 64)
    {
        const uint64_t m = _mm512_movepi8_mask(_mm512_load_si512(p));
        __builtin_memcpy(pOut, &m, 8);
        return;
    }
#endif
#if defined(__AVX2__)
    if constexpr (nInt16Bytes >= 32)
    {
        // A 64-byte register takes two rounds here: the bytes from p + 32 give the four mask bytes
        // at pOut + 4.
        for (size_t k = 0; k < nInt16Bytes; k += 32)
        {
            const uint32_t m =
                uint32_t(_mm256_movemask_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p + k))));
            // Copied bytewise because pOut is only a byte pointer, with no promise of alignment
            // for a 32-bit store.
            __builtin_memcpy(pOut + k / 8, &m, 4);
        }
        return;
    }
#endif
    for (size_t k = 0; k < nInt16Bytes; k += 16)
    {
        const uint16_t m =
            uint16_t(_mm_movemask_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + k))));
        __builtin_memcpy(pOut + k / 8, &m, 2);
    }
}

// nLanes32 bytes (any alignment) widened to 32-bit lanes. GCC scalarises the generic
// conversion of a loaded byte vector, so the widening instructions are named.
template <class V = V32> inline V vFromBytes(const void* p)
{
#if defined(__AVX512F__)
    // Each branch reads exactly as many bytes as there are lanes (16, 8 or 4), so a plane is never
    // read beyond the lanes asked for.
    if constexpr (sizeof(V) == 64)
        return reinterpret_cast<V>(
            _mm512_maskz_cvtepu8_epi32(__mmask16(0xFFFF), _mm_loadu_si128(static_cast<const __m128i*>(p))));
#endif
#if defined(__AVX2__)
    if constexpr (sizeof(V) == 32)
        return reinterpret_cast<V>(_mm256_cvtepu8_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(p))));
#endif
    if constexpr (sizeof(V) == 16)
    {
        uint32_t n;
        __builtin_memcpy(&n, p, 4);
        // Interleaving with zero twice widens without SSE4.1: bytes b0 to b3 first become 16-bit
        // values, then 32-bit ones.
        const __m128i vZero = _mm_setzero_si128();
        const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(n)), vZero);
        return reinterpret_cast<V>(_mm_unpacklo_epi16(v, vZero));
    }
    // For widths that no branch above names. The result is a V32 whatever V is, so V has to be V32
    // here.
    return __builtin_convertvector(vLoadU<V8To32>(p), V32);
}

} // namespace

void LineCopy(void* pDst, const void* pSrc, uint64_t nWords)
{
    // Steps are whole groups: 64 words copy 256 bytes, but 65 would copy 512.
    for (uint64_t i = 0; i < nWords * 4; i += nGroupBytes)
    {
        VMove a[nPerGroup];
        for (size_t k = 0; k < nPerGroup; ++k)
            a[k] = vLoad<VMove>(pb(pSrc) + i + k * sizeof(VMove));
        for (size_t k = 0; k < nPerGroup; ++k)
            Store(pb(pDst) + i + k * sizeof(VMove), a[k]);
    }
}

void LineSwap(void* pA, void* pB, uint64_t nWords)
{
    auto* a = pb(pA);
    auto* b = pb(pB);
    const uint64_t nBytes = nWords * 4;
    // The whole groups go through registers and the rest word by word: 70 words are 280 bytes, of
    // which 256 are the body and 24 (six words) the tail.
    const uint64_t nBody = nBytes - nBytes % nGroupBytes;
    for (uint64_t i = 0; i < nBody; i += nGroupBytes)
    {
        // Both groups are held in registers before either line is written; storing one side
        // earlier would lose the values the other still needs.
        VMove va[nPerGroup], vb[nPerGroup];
        for (size_t k = 0; k < nPerGroup; ++k)
        {
            va[k] = vLoad<VMove>(a + i + k * sizeof(VMove));
            vb[k] = vLoad<VMove>(b + i + k * sizeof(VMove));
        }
        for (size_t k = 0; k < nPerGroup; ++k)
        {
            Store(a + i + k * sizeof(VMove), vb[k]);
            Store(b + i + k * sizeof(VMove), va[k]);
        }
    }
    auto* pnA = reinterpret_cast<uint32_t*>(a + nBody);
    auto* pnB = reinterpret_cast<uint32_t*>(b + nBody);
    for (uint64_t k = 0; k < (nBytes - nBody) / 4; ++k)
    {
        const uint32_t n = pnA[k];
        pnA[k] = pnB[k];
        pnB[k] = n;
    }
}

void LineFill32(void* pDst, uint32_t nPattern, uint64_t nWords)
{
    // The pattern fills every 32-bit lane, so it keeps its phase from one register to the next.
    const V32 v = vSplat<V32>(nPattern);
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V32))
        Store(pb(pDst) + i, v);
}

void LineNot(void* pDst, const void* pSrc, uint64_t nWords)
{
    Map1<VInt>(pDst, pSrc, nWords * 4, [](VInt v) { return ~v; });
}

void LineMinU16(void* pDst, const void* pA, const void* pB, uint64_t nWords)
{
    Map2<V16>(pDst, pA, pB, nWords * 4, [](V16 a, V16 b) { return vMin(a, b); });
}

void LineMaxU16(void* pDst, const void* pA, const void* pB, uint64_t nWords)
{
    Map2<V16>(pDst, pA, pB, nWords * 4, [](V16 a, V16 b) { return vMax(a, b); });
}

uint32_t LineMinMaxU16(const void* pSrc, uint64_t nWords)
{
    // The starting values are the identities of minimum and maximum. They survive only when nWords
    // is 0, which returns 0x0000FFFF.
    V16 vLow = vSplat<V16>(static_cast<unsigned short>(0xFFFF)),
        vHigh = vSplat<V16>(static_cast<unsigned short>(0));
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V16))
    {
        const V16 v = vLoad<V16>(pb(pSrc) + i);
        vLow = vMin(vLow, v);
        vHigh = vMax(vHigh, v);
    }
    // The lanes hold separate running results, folded here into one pair.
    unsigned short usLow = 0xFFFF, usHigh = 0;
    for (size_t k = 0; k < nLineLanes16; ++k)
    {
        usLow = tMin<unsigned short>(usLow, vLow[k]);
        usHigh = tMax<unsigned short>(usHigh, vHigh[k]);
    }
    // Minimum in the low half, maximum in the high half: a line whose values span 5 to 300 returns
    // 0x012C0005.
    return uint32_t(usLow) | uint32_t(usHigh) << 16;
}

void LineScaleU16(void* pDst, const void* pSrc, const double* pdFactor, const double* pdOffset,
                  uint64_t nWords)
{
    // With factor 2 and offset 1.5, a value of 10 gives 18.5 and is stored as 18, 0 gives -1.5 and
    // becomes 0, and 40000 gives 79998.5 and becomes 65535.
    const VD vFactor = vSplat<VD>(*pdFactor), vOffset = vSplat<VD>(*pdOffset);
    const VD vTop = vSplat<VD>(65535.0), vZero = vSplat<VD>(0.0);
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V16ToD))
    {
        const VD x = __builtin_convertvector(vLoad<V16ToD>(pb(pSrc) + i), VD);
        // Capped at 65535 first, then raised to 0; truncation toward zero.
        const VD y = vMax(vMin(vMulSub(x, vFactor, vOffset), vTop), vZero);
        // The clamp above has to come first: it keeps y within 0 to 65535, so neither the
        // conversion to 32-bit integers nor the narrowing to 16 bits can overflow.
        Store(pb(pDst) + i, __builtin_convertvector(__builtin_convertvector(y, VI32ToD), V16ToD));
    }
}

void LineDoubleAddSatU16(void* pDst, const void* pSrc, uint64_t nWords)
{
    Map1<V16>(pDst, pSrc, nWords * 4,
              [](V16 x) {
                  // The sum wraps at 16 bits, and the comparison gives all ones for inputs above
                  // 0x7FFF, which forces those lanes to 0xFFFF. So 0x1234 becomes 0x2469, 0
                  // becomes 1, and 0x8000, whose sum wraps to 1, becomes 0xFFFF.
                  return (x + x + 1) |
                         reinterpret_cast<V16>(x > vSplat<V16>(static_cast<unsigned short>(0x7FFF)));
              });
}

void LineBlend8(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords)
{
    // The weights add up to 256, so nWeight runs from 0 (all pA) to 256 (all pB). The largest sum,
    // 255 * 256 = 65280, still fits a 16-bit lane.
    const V16 wB = vSplat<V16>(static_cast<unsigned short>(nWeight)),
              wA = vSplat<V16>(static_cast<unsigned short>(256 - nWeight));
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V8To16))
    {
        const V16 a = __builtin_convertvector(vLoad<V8To16>(pb(pA) + i), V16);
        const V16 b = __builtin_convertvector(vLoad<V8To16>(pb(pB) + i), V16);
        // The fraction is dropped, not rounded. For 200 and 100 at weight 64: (200 * 192 + 100 *
        // 64) >> 8 = 175.
        Store(pb(pDst) + i, __builtin_convertvector((a * wA + b * wB) >> 8, V8To16));
    }
}

void LineBlend16(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords)
{
    // The same scheme out of 65536, with nWeight from 0 to 65536. The largest sum, 65535 * 65536,
    // just fits an unsigned 32-bit lane; signed lanes would overflow. Values 1000 and 3000 at
    // weight 16384 give 1500.
    const V32 wB = vSplat<V32>(nWeight), wA = vSplat<V32>(65536u - nWeight);
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V16To32))
    {
        const V32 a = __builtin_convertvector(vLoad<V16To32>(pb(pA) + i), V32);
        const V32 b = __builtin_convertvector(vLoad<V16To32>(pb(pB) + i), V32);
        Store(pb(pDst) + i, __builtin_convertvector((a * wA + b * wB) >> 16, V16To32));
    }
}

// The twins for callers that avoid 512-bit registers: their chains start below AVX-512.
void LineBlend8Alt(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords)
{
    // The unqualified name finds the kernel of this same level namespace, so the twin shares the
    // arithmetic and differs only in the levels it is listed for.
    LineBlend8(pDst, pA, pB, nWeight, nWords);
}

void LineBlend16Alt(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords)
{
    LineBlend16(pDst, pA, pB, nWeight, nWords);
}

// Positions from the scaler's start, limit and step (table entries 34 to 36): every lane
// advances by the lane count times the step, is capped at the limit, and interpolates its
// two source samples with weights 4095 - f and f + 1 out of 4096.
void LineResample(void* pDst, const void* pSrc, const uint32_t* pnTable, uint64_t nWords)
{
    const uint32_t nStart = pnTable[34], nLimit = pnTable[35], nStep = pnTable[36];
    V32 vPos;
    // Lane k starts k steps in, so a register holds consecutive output positions. Positions carry
    // 12 fraction bits: a step of 4096 moves one source sample.
    for (size_t k = 0; k < nLanes32; ++k)
        vPos[k] = nStart + uint32_t(k) * nStep;
    const V32 vAdvance = vSplat<V32>(uint32_t(nLanes32) * nStep);
    const V32 vLimit = vSplat<V32>(nLimit), vHalf = vSplat<V32>(2048u);
    const uint8_t* s = pb(pSrc);
    // Here i counts output bytes, one per lane, so nWords * 4 samples are written.
    for (uint64_t i = 0; i < nWords * 4; i += nLanes32)
    {
        // The cap comes first and the raise to 2048 second, so the subtraction cannot wrap below
        // zero even when the limit is under 2048. Position 8192 gives r = 6144, that is sample 1
        // with f = 2048.
        const V32 r = vMax(vMin(vPos, vLimit), vHalf) - vHalf;
        const V32 f = r & 4095u;
        // The indices leave the register through memory because each lane reads its own source
        // address. The alignment suits the widest register.
        alignas(64) uint32_t anIndex[nLanes32], anA[nLanes32], anB[nLanes32];
        Store(anIndex, r >> 12);
        for (size_t k = 0; k < nLanes32; ++k)
        {
            anA[k] = s[anIndex[k]];
            // The second sample is read for every lane, as its weight is at least 1. The source
            // must therefore hold one sample beyond the highest index the limit allows.
            anB[k] = s[anIndex[k] + 1];
        }
        const V32 a = vLoad<V32>(anA), b = vLoad<V32>(anB);
        // The weights add up to 4096, so two equal samples come out unchanged. Samples 100 and 200
        // with f = 2048 give (100 * 2047 + 200 * 2049) >> 12 = 150.
        const V32 v = (a * (4095u - f) + b * (f + 1u)) >> 12;
        Store(pb(pDst) + i, __builtin_convertvector(v, V8To32));
        // Only the copy in r is capped; vPos itself keeps growing, so positions must stay below
        // 2^32 over the whole line, or they would wrap back under the limit.
        vPos += vAdvance;
    }
}

void LineResampleAlt(void* pDst, const void* pSrc, const uint32_t* pnTable, uint64_t nWords)
{
    LineResample(pDst, pSrc, pnTable, nWords);
}

void LineU16ToU8(void* pDst, const void* pSrc, uint64_t nWords)
{
    // In place is allowed: each register is read before its half-size result lands.
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V16))
    {
        const V16 x = vLoad<V16>(pb(pSrc) + i);
        // Keeps the high byte without rounding, so 0x12FF becomes 0x12. The output takes half the
        // bytes that nWords describes.
        Store(pb(pDst) + i / 2, __builtin_convertvector(x >> 8, V8To16));
    }
}

void LineSignToMask8(void* pDst, const void* pSrc, uint64_t nWords)
{
    // The signed element type makes the comparison test bit 7: 0x80 becomes 0xFF and 0x7F becomes
    // 0.
    Map1<VS8>(pDst, pSrc, nWords * 4, [](VS8 x) { return VS8(x < 0); });
}

void LineSignToBits(void* pDst, const void* pSrc, uint64_t nWords)
{
    // One bit per source byte, so a group of 256 bytes yields 32 bytes of output.
    for (uint64_t i = 0; i < nWords * 4; i += nInt16Bytes)
        StoreSignBits(pb(pDst) + i / 8, pb(pSrc) + i);
}

void LineFromGray8(void* pDst, const void* pSrc, uint64_t nWords)
{
    const V32 vAlpha = vSplat<V32>(0xFF000000u);
    // Here nWords measures the gray source: each of its bytes becomes a 32-bit pixel, so the
    // destination is four times as long. Gray 0x40 becomes 0xFF404040.
    for (uint64_t i = 0; i < nWords * 4; i += nLanes32)
    {
        const V32 g = vFromBytes(pb(pSrc) + i);
        Store(pb(pDst) + 4 * i, g | g << 8 | g << 16 | vAlpha);
    }
}

void LineFromPlanar3(void* pDst, const void* pSrc, uint64_t nStride, uint64_t nWords)
{
    const uint8_t* p0 = pb(pSrc);
    const uint8_t* p1 = p0 + nStride;
    const uint8_t* p2 = p1 + nStride;
    // Here nWords counts output pixels, one byte from each plane. The third plane lands in the
    // lowest byte, then the first, then the second, with the top byte zero: 0x11, 0x22 and 0x33
    // give 0x00221133.
    for (uint64_t k = 0; k < nWords; k += nLanes32)
        Store(pb(pDst) + 4 * k, vFromBytes(p2 + k) | vFromBytes(p0 + k) << 8 | vFromBytes(p1 + k) << 16);
}

void LineFromPlanar4(void* pDst, const void* pSrc, uint64_t nStride, uint64_t nWords)
{
    const uint8_t* p0 = pb(pSrc);
    const uint8_t* p1 = p0 + nStride;
    const uint8_t* p2 = p1 + nStride;
    const uint8_t* p3 = p2 + nStride;
    // The first plane lands in the top byte and the fourth in the lowest: 0x11, 0x22, 0x33 and
    // 0x44 give 0x11223344.
    for (uint64_t k = 0; k < nWords; k += nLanes32)
        Store(pb(pDst) + 4 * k, vFromBytes(p3 + k) | vFromBytes(p2 + k) << 8 | vFromBytes(p1 + k) << 16 |
                                    vFromBytes(p0 + k) << 24);
}

void LinePack4444(void* pDst, const void* pSrc, uint64_t nWords)
{
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V32))
    {
        const V32 x = vLoad<V32>(pb(pSrc) + i);
        // Keeps the high four bits of each byte in their order, so 0x12345678 becomes 0x1357.
        const V32 v = (x >> 16 & 0xF000u) | (x >> 12 & 0x0F00u) | (x >> 8 & 0x00F0u) | (x >> 4 & 0x000Fu);
        Store(pb(pDst) + i / 2, __builtin_convertvector(v, V16To32));
    }
}

void LinePack5551(void* pDst, const void* pSrc, uint64_t nWords)
{
    for (uint64_t i = 0; i < nWords * 4; i += sizeof(V32))
    {
        const V32 x = vLoad<V32>(pb(pSrc) + i);
        // The second-lowest byte goes to the top five bits, the third to the middle and the lowest
        // to bits 1 to 5. Bit 0 stays clear and the source's top byte is ignored: 0x0000FF00 gives
        // 0xF800, 0x00FF0000 gives 0x07C0.
        const V32 v = (x >> 11 & 0x1Fu) << 11 | (x >> 19 & 0x1Fu) << 6 | (x >> 3 & 0x1Fu) << 1;
        Store(pb(pDst) + i / 2, __builtin_convertvector(v, V16To32));
    }
}

uint64_t bLineNoneHasBits(const void* pWords, uint32_t nMask, uint64_t nWords)
{
    const V32 vMask = vSplat<V32>(nMask);
    V32 vAny = vSplat<V32>(0u);
    // The body ends at a whole register, not a whole group: with 16 lanes, 70 words leave 6 for
    // the scalar tail.
    const uint64_t nBody = nWords - nWords % nLanes32;
    for (uint64_t k = 0; k < nBody; k += nLanes32)
        vAny |= vLoad<V32>(pb(pWords) + 4 * k) & vMask;
    uint32_t nAny = 0;
    for (size_t k = 0; k < nLanes32; ++k)
        nAny |= vAny[k];
    const auto* pn = static_cast<const uint32_t*>(pWords);
    for (uint64_t k = nBody; k < nWords; ++k)
        nAny |= pn[k] & nMask;
    // The hits of body and tail are gathered without an early exit. An empty line or a zero mask
    // returns 1.
    return nAny == 0;
}

} // namespace YSimd::YSIMD_LEVEL_NS
