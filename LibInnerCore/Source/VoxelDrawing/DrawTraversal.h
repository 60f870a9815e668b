#pragma once

// The walk every drawing primitive shares: bricks of a region, then grains, then voxels,
// each level deciding as a whole where the shape allows; the field's write accessor writes.

#include "DensityField/FieldAccessors.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <new>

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
// that already hold the fill value are never rewritten. Writes go through the field's write
// accessor, which holds a brick's write lock from its first change until the walk leaves
// it. False when memory runs out.
template <class TShape>
bool bDrawRegion(CDensityField& oField, const TYIntegerBox<int>& oRegion, TShape& oShape)
{
    if (oRegion.bIsEmpty())
        return true;
    const TDensity tFill = oShape.tFill;
    CDensityField::CWriteAccessor oWrite(oField);
    return GridWalk::bForEachBrick(
        oField, oRegion, GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const CDensityField::CBrick& oBrick = oField.oBrick(oPlace.nBrick);
            if (oShape.bSkipConstantFill && !oBrick.bHasGrains() && oBrick.tConstant() == tFill)
                return true;
            const EBlock eBrick = oShape.eBrick(oPlace.vecOrigin);
            if (eBrick == EBlock::Leave)
                return true;
            if (eBrick != EBlock::Descend)
            {
                oWrite.SetBrickConstant(oPlace.nBrick, eBrick == EBlock::Fill ? tFill : 0);
                return true;
            }
            // The region's part of the brick, in brick-local voxels.
            int aiLo[3], aiHi[3];
            for (int a = 0; a < 3; ++a)
            {
                aiLo[a] = std::max(oRegion.vecMin[a] - oPlace.vecOrigin[a], 0);
                aiHi[a] = std::min(oRegion.vecMax[a] - oPlace.vecOrigin[a], 256);
            }
            for (int gz = aiLo[2] >> 4; gz < (aiHi[2] + 15) >> 4; ++gz)
                for (int gy = aiLo[1] >> 4; gy < (aiHi[1] + 15) >> 4; ++gy)
                    for (int gx = aiLo[0] >> 4; gx < (aiHi[0] + 15) >> 4; ++gx)
                    {
                        const uint32_t nGrain = uint32_t(gx) + 16 * uint32_t(gy) + 256 * uint32_t(gz);
                        const TY3IntVector<int> vecGrain(16 * gx, 16 * gy, 16 * gz);
                        const TY3IntVector<int> vecOrigin = oPlace.vecOrigin + vecGrain;
                        CDensityField::CWriteAccessor::COpenGrain oOpen =
                            oWrite.oOpenGrain(oPlace.nBrick, nGrain);
                        const CDensityField::CGrain& oGrain = oOpen.oGrain();
                        const EBlock eGrain = oShape.eGrain(vecOrigin);
                        if (eGrain == EBlock::Leave)
                            continue;
                        if (eGrain != EBlock::Descend)
                        {
                            const TDensity t = eGrain == EBlock::Fill ? tFill : 0;
                            if (!oGrain.bHasData() && oGrain.tConstant() == t && !oGrain.bFresh())
                                continue;
                            if (!oOpen.bSetConstant(t))
                                return false;
                            continue;
                        }
                        if (!oGrain.bHasData() && oGrain.tConstant() == tFill && !oGrain.bFresh())
                            continue;
                        int aiVLo[3], aiVHi[3];
                        for (int a = 0; a < 3; ++a)
                        {
                            aiVLo[a] = std::max(aiLo[a] - vecGrain[a], 0);
                            aiVHi[a] = std::min(aiHi[a] - vecGrain[a], 16);
                        }
                        // The values as they stand; the block to write into once a voxel changes.
                        const TDensity* ptRead = oGrain.pData();
                        const TDensity tConstant = oGrain.tConstant();
                        TDensity* ptData = nullptr;
                        for (int z = aiVLo[2]; z < aiVHi[2]; ++z)
                            for (int y = aiVLo[1]; y < aiVHi[1]; ++y)
                                for (int x = aiVLo[0]; x < aiVHi[0]; ++x)
                                {
                                    const int i = x + 16 * y + 256 * z;
                                    const TDensity tOld = ptData ? ptData[i] : ptRead ? ptRead[i] : tConstant;
                                    if (tOld == tFill)
                                        continue;
                                    TDensity tNew = tOld;
                                    if (!oShape.bVoxel(vecOrigin + TY3IntVector<int>(x, y, z), tOld, &tNew) ||
                                        tNew == tOld)
                                        continue;
                                    if (!ptData && !(ptData = oOpen.ptBlock()))
                                        return false;
                                    ptData[i] = tNew;
                                }
                    }
            return true;
        });
}

// round(65535 f) of f clamped to [0, 1], halves to even.
inline TDensity tRampValue(float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    return (TDensity)std::nearbyint(65535.0f * f);
}

} // namespace Kv::Drawing
