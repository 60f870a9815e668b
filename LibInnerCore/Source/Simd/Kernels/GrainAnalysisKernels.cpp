// Uniformity tests and grain analysis, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/GrainAnalysisKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using V16 = TV<uint16_t, kInt16Bytes>;
using V32 = TV<uint32_t, kInt16Bytes>;
constexpr size_t kLanes = sizeof(V16) / 2;
// Vectors per 16-value row (1 when one vector holds one or more rows).
constexpr size_t kPhases = kLanes < 16 ? 16 / kLanes : 1;
constexpr size_t kStep = kLanes * kPhases; // values per step

// The accumulators of one phase: per lane, the y and z range of occupied and inside voxels,
// whether the lane's column saw any, the inside count and the sum.
struct SAccumulators
{
    V16 vOccMinY, vOccMaxY, vOccMinZ, vOccMaxZ, vOccAny;
    V16 vInMinY, vInMaxY, vInMinZ, vInMaxZ, vInAny;
    V16 vInCount;
    V32 vSum;
};

// Widens the box aMin..aMax by one lane's column x and y and z ranges when the lane saw any.
inline void Widen(uint16_t usAny, uint32_t x, uint32_t uMinY, uint32_t uMaxY, uint32_t uMinZ, uint32_t uMaxZ,
                  uint32_t* aMin, uint32_t* aMax)
{
    if (!usAny)
        return;
    aMin[0] = tMin(aMin[0], x);
    aMax[0] = tMax(aMax[0], x);
    aMin[1] = tMin(aMin[1], uMinY);
    aMax[1] = tMax(aMax[1], uMaxY);
    aMin[2] = tMin(aMin[2], uMinZ);
    aMax[2] = tMax(aMax[2], uMaxZ);
}

} // namespace

uint64_t bAnyNotEqualU16x256(const uint16_t* pBlock, const uint16_t* pValue)
{
    const V16 vValue = vSplat<V16>(*pValue);
    // 128-bit registers take parts of 128 bytes, and the first part that differs answers; wider
    // ones take the block at once.
    constexpr size_t kPartValues = sizeof(V16) >= 32 ? 256 : 64;
    for (size_t i = 0; i < 256; i += kPartValues)
    {
        V16 vDiff{};
        for (size_t k = 0; k < kPartValues; k += kLanes)
            vDiff |= vLoadU<V16>(pBlock + i + k) ^ vValue;
        if (bAny(vDiff))
            return 256 - i;
    }
    return 0;
}

uint64_t bAnyNotEqualU16x16(const uint16_t* pBlock, const uint16_t* pValue)
{
    using VRow = TV<uint16_t, (kInt16Bytes > 32 ? 32 : kInt16Bytes)>;
    const VRow vValue = vSplat<VRow>(*pValue);
    VRow vDiff{};
    for (size_t k = 0; k < 16; k += sizeof(VRow) / 2)
        vDiff |= vLoadU<VRow>(pBlock + k) ^ vValue;
    return bAny(vDiff) ? 1 : 0;
}

void AnalyzeGrainU16(SGrainStats* poResult, const uint16_t* pGrain, const void* pPrefetch)
{
    const V16 v0 = vSplat<V16>(uint16_t(0)), v15 = vSplat<V16>(uint16_t(15));
    const V16 vTop = vSplat<V16>(uint16_t(0x7FFF));
    const V16 vRef = vSplat<V16>(pGrain[0]);
    SAccumulators ao[kPhases];
    V16 avIndex[kPhases];
    for (size_t p = 0; p < kPhases; ++p)
    {
        ao[p] = SAccumulators{v15, v0, v15, v0, v0, v15, v0, v15, v0, v0, v0, V32{}};
        for (size_t l = 0; l < kLanes; ++l)
            avIndex[p][l] = uint16_t(p * kLanes + l);
    }
    V16 vDiff{};
    const uintptr_t uPrefetch = reinterpret_cast<uintptr_t>(pPrefetch);
    const V16 vStep = vSplat<V16>(uint16_t(kStep));

    for (size_t i = 0; i < 4096; i += kStep)
    {
        // A hint only: prefetches never fault, whatever the address.
        for (size_t b = 0; b < kStep * 2; b += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(uPrefetch + i * 2 + b));
        for (size_t p = 0; p < kPhases; ++p)
        {
            SAccumulators& o = ao[p];
            const V16 v = vLoad<V16>(pGrain + i + p * kLanes);
            const V16 vY = (avIndex[p] >> 4) & 15;
            const V16 vZ = avIndex[p] >> 8;
            const V16 vOcc = reinterpret_cast<V16>(v != v0);
            const V16 vIn = reinterpret_cast<V16>(v > vTop);
            o.vOccMinY = vMin(o.vOccMinY, (vY & vOcc) | (v15 & ~vOcc));
            o.vOccMinZ = vMin(o.vOccMinZ, (vZ & vOcc) | (v15 & ~vOcc));
            o.vOccMaxY = vMax(o.vOccMaxY, vY & vOcc);
            o.vOccMaxZ = vMax(o.vOccMaxZ, vZ & vOcc);
            o.vOccAny |= vOcc;
            o.vInMinY = vMin(o.vInMinY, (vY & vIn) | (v15 & ~vIn));
            o.vInMinZ = vMin(o.vInMinZ, (vZ & vIn) | (v15 & ~vIn));
            o.vInMaxY = vMax(o.vInMaxY, vY & vIn);
            o.vInMaxZ = vMax(o.vInMaxZ, vZ & vIn);
            o.vInAny |= vIn;
            o.vInCount -= vIn;
            const V32 vPairs = reinterpret_cast<V32>(v);
            o.vSum += (vPairs & 0xFFFF) + (vPairs >> 16);
            vDiff |= v ^ vRef;
            avIndex[p] += vStep;
        }
    }

    // Fold the lanes: the column of a lane is its value offset in the step, modulo 16.
    uint32_t aOccMin[3] = {15, 15, 15}, aOccMax[3] = {0, 0, 0};
    uint32_t aInMin[3] = {15, 15, 15}, aInMax[3] = {0, 0, 0};
    uint32_t uSum = 0, uInside = 0;
    for (size_t p = 0; p < kPhases; ++p)
    {
        const SAccumulators& o = ao[p];
        for (size_t l = 0; l < kLanes; ++l)
        {
            const uint32_t x = uint32_t((p * kLanes + l) & 15);
            Widen(o.vOccAny[l], x, o.vOccMinY[l], o.vOccMaxY[l], o.vOccMinZ[l], o.vOccMaxZ[l], aOccMin,
                  aOccMax);
            Widen(o.vInAny[l], x, o.vInMinY[l], o.vInMaxY[l], o.vInMinZ[l], o.vInMaxZ[l], aInMin, aInMax);
            uInside += o.vInCount[l];
        }
        for (size_t l = 0; l < kLanes / 2; ++l)
            uSum += o.vSum[l];
    }
    for (int a = 0; a < 3; ++a)
    {
        poResult->aNonZeroMin[a] = aOccMin[a];
        poResult->aNonZeroMax[a] = aOccMax[a];
        poResult->aInsideMin[a] = aInMin[a];
        poResult->aInsideMax[a] = aInMax[a];
    }
    poResult->uSum = uSum;
    poResult->usInsideCount = uint16_t(uInside);
    poResult->bNonUniform = bAny(vDiff) ? 1 : 0;
}

} // namespace YSimd::YSIMD_LEVEL_NS
