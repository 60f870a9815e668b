/*
 * Thin adapters between the density field and the YSimd kernels. The functions work on raw
 * pointers to 16-bit values and keep no state, so the caller must supply full buffers: 4096 values
 * for a grain, 256 for a tile. Plain loops stand in for the half-density test and for tile copies
 * the strided kernel cannot take.
 */
#include "FieldKernels.h"

#include "Simd/BlockKernels.h"
#include "Simd/GrainAnalysis.h"

#include <cstring>

namespace Kv::FieldKernels
{

void AnalyzeGrain(const TDensity* pt, const void* pNext, SGrainSummary* poSummary)
{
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
    return YSimd::bAnyNotEqualU16x256(pt, &tValue) != 0;
}

bool bAnyNotEqual16(const TDensity* pt, TDensity tValue)
{
    return YSimd::bAnyNotEqualU16x16(pt, &tValue) != 0;
}

bool bAnyAboveHalf(const TDensity* pt)
{
    // No grain-test kernel exists yet; OR-ing all values lets the compiler vectorise this.
    TDensity tAll = 0;
    // Half density is the top bit, so the OR has it set exactly when some value does; 0x7FFF |
    // 0x0001 stays below.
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
    // Plane 0 seeds the maximum, so the tile's earlier content does not matter.
    YSimd::Copy512(ptTile, ptGrain);
    for (int z = 1; z < 16; ++z)
        YSimd::UnionU16x256(ptTile, ptGrain + 256 * z);
}

void CopyTileOut(TDensity* ptDest, const TDensity* ptTile, int64_t nStride)
{
    // The kernel wants every destination row on a 32-byte boundary.
    if ((reinterpret_cast<uintptr_t>(ptDest) & 31) == 0 && (nStride & 15) == 0)
    {
        // A row is 32 bytes, so a stride of 24 values would put row 1 at byte 48, off the
        // boundary.
        YSimd::CopyTileOutU16Strided(ptDest, ptTile, nStride);
        return;
    }
    for (int r = 0; r < 16; ++r)
        std::memcpy(ptDest + r * nStride, ptTile + 16 * r, 32);
}

} // namespace Kv::FieldKernels
