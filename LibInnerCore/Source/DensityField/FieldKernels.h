#pragma once

// The vector kernels the density field calls, and the few whole-grain and tile steps it
// does itself where no kernel applies.

#include "DensityField/Density.h"
#include "Simd/GrainKernels.h"

#include <cstdint>

namespace Kv::FieldKernels
{

// Statistics of one grain: boxes inclusive (minimum, maximum), empty boxes signalled by a
// zero sum (occupied) and a zero inside count.
struct SGrainSummary
{
    uint32_t anOccupiedMin[3];
    uint32_t anOccupiedMax[3];
    uint32_t anInsideMin[3];
    uint32_t anInsideMax[3];
    uint32_t nSum;
    uint32_t nInside;
    bool bNonUniform;
};

// One pass over a grain; pNext (may be null) is the grain analysed next, read ahead.
void AnalyzeGrain(const TDensity* pt, const void* pNext, SGrainSummary* poSummary);
// Some of the 256 (16) values differs from tValue.
bool bAnyNotEqual256(const TDensity* pt, TDensity tValue);
bool bAnyNotEqual16(const TDensity* pt, TDensity tValue);
// Some value of a grain is >= 0x8000.
bool bAnyAboveHalf(const TDensity* pt);
// Each of 256 values raised to at least tValue.
void RaiseToAtLeast256(TDensity* pt, TDensity tValue);
// Element-wise maximum of the 16 planes (z) of a grain into a packed 16 x 16 tile.
void MaxOfPlanes(TDensity* ptTile, const TDensity* ptGrain);
// A packed 16 x 16 tile written as 16 rows at a stride (in values).
void CopyTileOut(TDensity* ptDest, const TDensity* ptTile, int64_t nStride);

} // namespace Kv::FieldKernels
