// Uniformity tests and grain analysis, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/GrainAnalysisKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using V16 = TV<unsigned short, nInt16Bytes>;
using V32 = TV<uint32_t, nInt16Bytes>;
constexpr size_t nLaneCount = sizeof(V16) / 2;
// Vectors per 16-value row (1 when one vector holds one or more rows).
constexpr size_t nPhases = nLaneCount < 16 ? 16 / nLaneCount : 1;
constexpr size_t nLaneStep = nLaneCount * nPhases; // values per step

using VS16 = TV<int16_t, nInt16Bytes>;

// The sums of each pair of neighbouring lanes, the lanes taken as signed (one multiply-add
// by ones): the unsigned pair sum less 65536 for each value at or above 8000h.
template <size_t B> inline TV<uint32_t, B> vSignedPairSumsOf(TV<unsigned short, B> v)
{
    if constexpr (B == 64)
        return reinterpret_cast<TV<uint32_t, B>>(
            _mm512_madd_epi16(reinterpret_cast<__m512i>(v), _mm512_set1_epi16(1)));
    else if constexpr (B == 32)
        return reinterpret_cast<TV<uint32_t, B>>(
            _mm256_madd_epi16(reinterpret_cast<__m256i>(v), _mm256_set1_epi16(1)));
    else
    {
        static_assert(B == 16);
        return reinterpret_cast<TV<uint32_t, B>>(_mm_madd_epi16(reinterpret_cast<__m128i>(v), _mm_set1_epi16(1)));
    }
}
inline V32 vSignedPairSums(V16 v)
{
    return vSignedPairSumsOf<sizeof(V16)>(v);
}

// The lowest and highest set bit of a 16-bit mask as a range; 15 and 0 when it is empty.
inline void BitRange(uint32_t uMask, uint32_t& uMin, uint32_t& uMax)
{
    uMin = uMask ? uint32_t(__builtin_ctz(uMask)) : 15;
    uMax = uMask ? uint32_t(31 - __builtin_clz(uMask)) : 0;
}

} // namespace

uint64_t bAnyNotEqualU16x256(const unsigned short* pBlock, const unsigned short* pValue)
{
    const V16 vValue = vSplat<V16>(*pValue);
    // 128-bit registers take parts of 128 bytes, and the first part that differs answers; wider
    // ones take the block at once.
    constexpr size_t nPartValues = sizeof(V16) >= 32 ? 256 : 64;
    for (size_t i = 0; i < 256; i += nPartValues)
    {
        V16 vDiff{};
        for (size_t k = 0; k < nPartValues; k += nLaneCount)
            vDiff |= vLoadU<V16>(pBlock + i + k) ^ vValue;
        if (bAny(vDiff))
            return 256 - i;
    }
    return 0;
}

uint64_t bAnyNotEqualU16x16(const unsigned short* pBlock, const unsigned short* pValue)
{
    using VRow = TV<unsigned short, (nInt16Bytes > 32 ? 32 : nInt16Bytes)>;
    const VRow vValue = vSplat<VRow>(*pValue);
    VRow vDiff{};
    for (size_t k = 0; k < 16; k += sizeof(VRow) / 2)
        vDiff |= vLoadU<VRow>(pBlock + k) ^ vValue;
    return bAny(vDiff) ? 1 : 0;
}

// The same tests for 8-bit and 32-bit values: one or over the differences.
namespace
{
template <class T, size_t N> inline uint64_t nAnyNotEqual(const T* pBlock, const T* pValue)
{
    const T v = *pValue;
    T tDiff = 0;
    for (size_t i = 0; i < N; ++i)
        tDiff |= static_cast<T>(pBlock[i] ^ v);
    return tDiff != 0 ? 1 : 0;
}
} // namespace

uint64_t bAnyNotEqualU8x256(const uint8_t* pBlock, const uint8_t* pValue)
{
    return nAnyNotEqual<uint8_t, 256>(pBlock, pValue);
}

uint64_t bAnyNotEqualU8x16(const uint8_t* pBlock, const uint8_t* pValue)
{
    return nAnyNotEqual<uint8_t, 16>(pBlock, pValue);
}

uint64_t bAnyNotEqualU32x256(const uint32_t* pBlock, const uint32_t* pValue)
{
    return nAnyNotEqual<uint32_t, 256>(pBlock, pValue);
}

uint64_t bAnyNotEqualU32x16(const uint32_t* pBlock, const uint32_t* pValue)
{
    return nAnyNotEqual<uint32_t, 16>(pBlock, pValue);
}

void AnalyzeGrainU16(SGrainStats* poResult, const unsigned short* pGrain, const void* pPrefetch)
{
    // Per lane: which columns saw only empty voxels and which an inside one, a bit per row y
    // that saw an occupied (inside) voxel, the inside count, the pair sums and whether a
    // value differs from the first; per z-plane whether a row of it saw one. A vector covers
    // half a row, a row or two rows; with half rows the two halves keep their own column
    // masks. Every step is a handful of operations per vector, so that the analysis keeps
    // up with the memory it reads: emptiness is kept rather than its negation (no second
    // compare), a plane's rows are told by that plane's own row bits, and the sum goes by
    // signed pair sums, which fall short of the unsigned ones by 65536 per inside value.
    const V16 vZero{}, vRef = vSplat<V16>(pGrain[0]);
    V16 vRowBit{};
    for (size_t l = 0; l < nLaneCount; ++l)
        vRowBit[l] = static_cast<unsigned short>(1u << (l / 16));
    V16 avColEmpty[nPhases], avColIn[nPhases] = {};
    for (size_t p = 0; p < nPhases; ++p)
        avColEmpty[p] = ~vZero;
    V16 vYOcc{}, vYIn{}, vCount{}, vDiff{};
    V32 vSum{};
    uint32_t uZOcc = 0, uZIn = 0;
    const uintptr_t uPrefetch = reinterpret_cast<uintptr_t>(pPrefetch);

    for (uint32_t z = 0; z < 16; ++z)
    {
        const unsigned short* pPlane = pGrain + 256 * z;
        // A hint only: prefetches never fault, whatever the address.
        for (size_t b = 0; b < 512; b += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(uPrefetch + 512 * z + b));
        V16 vPlaneYOcc{}, vPlaneYIn{};
        V16 vYBit = vRowBit;
        for (size_t i = 0; i < 256; i += nLaneStep)
        {
            for (size_t p = 0; p < nPhases; ++p)
            {
                const V16 v = vLoad<V16>(pPlane + i + p * nLaneCount);
                const V16 vEmpty = reinterpret_cast<V16>(v == vZero);
                const V16 vIn = reinterpret_cast<V16>(reinterpret_cast<VS16>(v) >> 15);
                avColEmpty[p] &= vEmpty;
                avColIn[p] |= vIn;
                vPlaneYOcc |= vYBit & ~vEmpty;
                vPlaneYIn |= vYBit & vIn;
                vCount -= vIn;
                vSum += vSignedPairSums(v);
                vDiff |= v ^ vRef;
            }
            vYBit <<= static_cast<unsigned short>(nLaneStep / 16);
        }
        vYOcc |= vPlaneYOcc;
        vYIn |= vPlaneYIn;
        uZOcc |= uint32_t(bAny(vPlaneYOcc)) << z;
        uZIn |= uint32_t(bAny(vPlaneYIn)) << z;
    }

    // Fold the lanes: the column of a lane is its value offset in the step, modulo 16.
    uint32_t uXOcc = 0, uXIn = 0, uYOcc = 0, uYIn = 0, uSum = 0, uInside = 0;
    for (size_t p = 0; p < nPhases; ++p)
        for (size_t l = 0; l < nLaneCount; ++l)
        {
            const uint32_t uColumn = 1u << ((p * nLaneCount + l) & 15);
            uXOcc |= avColEmpty[p][l] != 0xFFFF ? uColumn : 0;
            uXIn |= avColIn[p][l] ? uColumn : 0;
        }
    for (size_t l = 0; l < nLaneCount; ++l)
    {
        uYOcc |= vYOcc[l];
        uYIn |= vYIn[l];
        uInside += vCount[l];
    }
    for (size_t l = 0; l < nLaneCount / 2; ++l)
        uSum += vSum[l];
    // Exact: the true sum is below 2^28, and the arithmetic wraps modulo 2^32 alike.
    uSum += uInside << 16;
    const uint32_t aOcc[3] = {uXOcc, uYOcc, uZOcc}, aIn[3] = {uXIn, uYIn, uZIn};
    for (int a = 0; a < 3; ++a)
    {
        BitRange(aOcc[a], poResult->aNonZeroMin[a], poResult->aNonZeroMax[a]);
        BitRange(aIn[a], poResult->aInsideMin[a], poResult->aInsideMax[a]);
    }
    poResult->uSum = uSum;
    poResult->usInsideCount = static_cast<unsigned short>(uInside);
    poResult->bNonUniform = bAny(vDiff) ? 1 : 0;
}

} // namespace YSimd::YSIMD_LEVEL_NS
