#include "FieldKernels.h"

#include "Simd/BlockKernels.h"
#include "Simd/CPUInfo.h"
#include "Simd/GrainAnalysis.h"

#include <algorithm>
#include <cstring>

namespace Kv::FieldKernels
{

namespace
{
// The lowest variants of the uniformity tests need SSE4.1, that of the grain analysis
// SSE4.2 (with POPCNT); without them the field does the same work in plain loops. The
// flags are read on every call, so a limit set later (tests) takes effect at once.
bool bUniformityKernels()
{
    return YCPUInfo::oGlobal().bActive(YCPUInfo::sse41);
}

bool bAnalysisKernel()
{
    return YCPUInfo::oGlobal().bActive(YCPUInfo::sse42);
}

void AnalyzeGrainScalar(const TDensity* pt, SGrainSummary* poSummary)
{
    uint32_t anOccMin[3] = {15, 15, 15}, anOccMax[3] = {0, 0, 0};
    uint32_t anInMin[3] = {15, 15, 15}, anInMax[3] = {0, 0, 0};
    uint32_t nSum = 0;
    uint32_t nInside = 0;
    const TDensity tFirst = pt[0];
    bool bNonUniform = false;
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
        {
            const TDensity* ptRow = pt + 256 * z + 16 * y;
            for (uint32_t x = 0; x < 16; ++x)
            {
                const TDensity t = ptRow[x];
                nSum += t;
                bNonUniform |= (t != tFirst);
                if (t == 0)
                    continue;
                const uint32_t an[3] = {x, y, z};
                for (int i = 0; i < 3; ++i)
                {
                    anOccMin[i] = std::min(anOccMin[i], an[i]);
                    anOccMax[i] = std::max(anOccMax[i], an[i]);
                }
                if (t < 0x8000)
                    continue;
                ++nInside;
                for (int i = 0; i < 3; ++i)
                {
                    anInMin[i] = std::min(anInMin[i], an[i]);
                    anInMax[i] = std::max(anInMax[i], an[i]);
                }
            }
        }
    for (int i = 0; i < 3; ++i)
    {
        poSummary->anOccupiedMin[i] = anOccMin[i];
        poSummary->anOccupiedMax[i] = anOccMax[i];
        poSummary->anInsideMin[i] = anInMin[i];
        poSummary->anInsideMax[i] = anInMax[i];
    }
    poSummary->nSum = nSum;
    poSummary->nInside = nInside;
    poSummary->bNonUniform = bNonUniform;
}
} // namespace

void AnalyzeGrain(const TDensity* pt, const void* pNext, SGrainSummary* poSummary)
{
    if (!bAnalysisKernel())
    {
        AnalyzeGrainScalar(pt, poSummary);
        return;
    }
    SGrainStats oStats;
    YSimd::AnalyzeGrainU16(&oStats, pt, pNext);
    // Coordinates sit in the low 16 bits of their slots.
    for (int i = 0; i < 3; ++i)
    {
        poSummary->anOccupiedMin[i] = oStats.aNonZeroMin[i] & 0xFFFF;
        poSummary->anOccupiedMax[i] = oStats.aNonZeroMax[i] & 0xFFFF;
        poSummary->anInsideMin[i] = oStats.aInsideMin[i] & 0xFFFF;
        poSummary->anInsideMax[i] = oStats.aInsideMax[i] & 0xFFFF;
    }
    poSummary->nSum = oStats.uSum;
    poSummary->nInside = oStats.usInsideCount;
    poSummary->bNonUniform = oStats.bNonUniform != 0;
}

bool bAnyNotEqual256(const TDensity* pt, TDensity tValue)
{
    if (bUniformityKernels())
        return YSimd::bAnyNotEqualU16x256(pt, &tValue) != 0;
    TDensity tDiff = 0;
    for (int i = 0; i < 256; ++i)
        tDiff |= static_cast<TDensity>(pt[i] ^ tValue);
    return tDiff != 0;
}

bool bAnyNotEqual16(const TDensity* pt, TDensity tValue)
{
    if (bUniformityKernels())
        return YSimd::bAnyNotEqualU16x16(pt, &tValue) != 0;
    TDensity tDiff = 0;
    for (int i = 0; i < 16; ++i)
        tDiff |= static_cast<TDensity>(pt[i] ^ tValue);
    return tDiff != 0;
}

bool bAnyAboveHalf(const TDensity* pt)
{
    // No grain-test kernel exists yet; OR-ing all values lets the compiler vectorise this.
    TDensity tAll = 0;
    for (int i = 0; i < 4096; ++i)
        tAll |= pt[i];
    return (tAll & 0x8000) != 0;
}

void RaiseToAtLeast256(TDensity* pt, TDensity tValue)
{
    YSimd::UnionU16x256Const(pt, tValue);
}

void MaxOfPlanes(TDensity* ptTile, const TDensity* ptGrain)
{
    YSimd::Copy512(ptTile, ptGrain);
    for (int z = 1; z < 16; ++z)
        YSimd::UnionU16x256(ptTile, ptGrain + 256 * z);
}

void CopyTileOut(TDensity* ptDest, const TDensity* ptTile, int64_t nStride)
{
    // The kernel wants every destination row on a 32-byte boundary.
    if ((reinterpret_cast<uintptr_t>(ptDest) & 31) == 0 && (nStride & 15) == 0)
    {
        YSimd::CopyTileOutU16Strided(ptDest, ptTile, nStride);
        return;
    }
    for (int r = 0; r < 16; ++r)
        std::memcpy(ptDest + r * nStride, ptTile + 16 * r, 32);
}

} // namespace Kv::FieldKernels
