#pragma once

// The walk every drawing primitive shares: bricks of a region, then grains, then voxels,
// each level deciding as a whole where the shape allows. A brick's write lock is taken at
// its first change and held until its last grain is done.

#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldWalk.h"

#include <algorithm>
#include <new>
#include <optional>
#include <source_location>

namespace Kv::Drawing
{

// What a shape decides for a whole brick or grain.
enum class EBlock
{
    Descend, // look closer
    Leave,   // unchanged
    Fill,    // constant with the shape's fill value
    Zero,    // constant 0
};

inline TYIntegerBox<int> oClipped(const TYIntegerBox<int>& a, const TYIntegerBox<int>& b)
{
    return TYIntegerBox<int>(a.vecMin.vecComponentMax(b.vecMin), a.vecMax.vecComponentMin(b.vecMax));
}

// Grows the data window to contain the box; false when memory runs out.
inline bool bGrowWindow(CDensityField& oField, const TYIntegerBox<int>& oBox)
{
    try
    {
        return oField.ExpandToContain(oBox);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Runs the shape over the region (global voxel box inside the data window). The shape
// gives tFill, bSkipConstantFill (constant bricks already holding the fill are left),
// eBrick(origin), eGrain(origin) and bVoxel(position, old value, new value out). Voxels
// that already hold the fill value are never rewritten. False when memory runs out.
template <class TShape>
bool bDrawRegion(CDensityField& oField, const TYIntegerBox<int>& oRegion, TShape& oShape)
{
    if (oRegion.bIsEmpty())
        return true;
    const TY3IntVector<int> vecWin = oField.oDataWindow().vecMin;
    const TY3IntVector<int> vecLo = oRegion.vecMin - vecWin, vecHi = oRegion.vecMax - vecWin;
    const TDensity tFill = oShape.tFill;
    int aiBrickLo[3], aiBrickHi[3];
    for (int a = 0; a < 3; ++a)
    {
        aiBrickLo[a] = vecLo[a] >> 8;
        aiBrickHi[a] = (vecHi[a] + 255) >> 8;
    }
    for (int bz = aiBrickLo[2]; bz < aiBrickHi[2]; ++bz)
        for (int by = aiBrickLo[1]; by < aiBrickHi[1]; ++by)
            for (int bx = aiBrickLo[0]; bx < aiBrickHi[0]; ++bx)
            {
                CDensityField::CBrick& oBrick =
                    oField.oBrick(oField.nBrickNumber(uint32_t(bx), uint32_t(by), uint32_t(bz)));
                const TY3IntVector<int> vecBrick(256 * bx, 256 * by, 256 * bz);
                if (oShape.bSkipConstantFill && !oBrick.bHasGrains() && oBrick.tConstant() == tFill)
                    continue;
                const EBlock eBrick = oShape.eBrick(vecWin + vecBrick);
                if (eBrick == EBlock::Leave)
                    continue;
                if (eBrick != EBlock::Descend)
                {
                    oBrick.SetToConstantValue(eBrick == EBlock::Fill ? tFill : 0);
                    continue;
                }
                std::optional<CScopedWriteLock> oLock;
                auto bPrepare = [&]() -> bool
                {
                    if (!oLock)
                        oLock.emplace(oBrick.oLock(), std::source_location::current());
                    return oBrick.bTryAllocate();
                };
                int aiLo[3], aiHi[3];
                for (int a = 0; a < 3; ++a)
                {
                    aiLo[a] = std::max(vecLo[a] - vecBrick[a], 0);
                    aiHi[a] = std::min(vecHi[a] - vecBrick[a], 256);
                }
                for (int gz = aiLo[2] >> 4; gz < (aiHi[2] + 15) >> 4; ++gz)
                    for (int gy = aiLo[1] >> 4; gy < (aiHi[1] + 15) >> 4; ++gy)
                        for (int gx = aiLo[0] >> 4; gx < (aiHi[0] + 15) >> 4; ++gx)
                        {
                            const uint32_t nGrain = uint32_t(gx) + 16 * uint32_t(gy) + 256 * uint32_t(gz);
                            const TY3IntVector<int> vecGrain(16 * gx, 16 * gy, 16 * gz);
                            const TY3IntVector<int> vecOrigin = vecWin + vecBrick + vecGrain;
                            CDensityField::CGrain* poGrain = &oBrick.oGrain(nGrain);
                            const EBlock eGrain = oShape.eGrain(vecOrigin);
                            if (eGrain == EBlock::Leave)
                                continue;
                            if (eGrain != EBlock::Descend)
                            {
                                const TDensity t = eGrain == EBlock::Fill ? tFill : 0;
                                if (!poGrain->bHasData() && poGrain->tConstant() == t && !poGrain->bFresh())
                                    continue;
                                if (!bPrepare())
                                    return false;
                                oBrick.oGrain(nGrain).SetToConstantValue(t);
                                oBrick.MarkChanged();
                                oBrick.InvalidateStatistics();
                                continue;
                            }
                            if (!poGrain->bHasData() && poGrain->tConstant() == tFill && !poGrain->bFresh())
                                continue;
                            int aiVLo[3], aiVHi[3];
                            for (int a = 0; a < 3; ++a)
                            {
                                aiVLo[a] = std::max(aiLo[a] - vecGrain[a], 0);
                                aiVHi[a] = std::min(aiHi[a] - vecGrain[a], 16);
                            }
                            TDensity* ptData = poGrain->bHasData() ? poGrain->ptBlock() : nullptr;
                            const TDensity tConstant = poGrain->tConstant();
                            for (int z = aiVLo[2]; z < aiVHi[2]; ++z)
                                for (int y = aiVLo[1]; y < aiVHi[1]; ++y)
                                    for (int x = aiVLo[0]; x < aiVHi[0]; ++x)
                                    {
                                        const int i = x + 16 * y + 256 * z;
                                        const TDensity tOld = ptData ? ptData[i] : tConstant;
                                        if (tOld == tFill)
                                            continue;
                                        TDensity tNew = tOld;
                                        if (!oShape.bVoxel(vecOrigin + TY3IntVector<int>(x, y, z), tOld,
                                                           &tNew) ||
                                            tNew == tOld)
                                            continue;
                                        if (!ptData)
                                        {
                                            if (!bPrepare())
                                                return false;
                                            poGrain = &oBrick.oGrain(nGrain);
                                            if (!poGrain->bAllocate(true))
                                                return false;
                                            ptData = poGrain->ptBlock();
                                            oBrick.MarkChanged();
                                            oBrick.InvalidateStatistics();
                                        }
                                        else if (!oLock)
                                        {
                                            bPrepare();
                                            oBrick.MarkChanged();
                                            oBrick.InvalidateStatistics();
                                        }
                                        ptData[i] = tNew;
                                        poGrain->InvalidateStatistics();
                                    }
                        }
            }
    return true;
}

// round(65535 f) of f clamped to [0, 1], halves to even.
inline TDensity tRampValue(float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    return (TDensity)std::nearbyint(65535.0f * f);
}

} // namespace Kv::Drawing
