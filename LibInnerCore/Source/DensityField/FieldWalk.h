#pragma once

// Small helpers of the whole-field operations that walk bricks and grains directly: where a
// brick or grain lies, and which grain holds a voxel.

#include "DensityField/DensityField.h"

namespace Kv::FieldWalk
{

inline bool bInWindow(const CDensityField& oField, const TY3IntVector<int>& p)
{
    const TYIntegerBox<int>& w = oField.oDataWindow();
    return p.x >= w.vecMin.x && p.x < w.vecMax.x && p.y >= w.vecMin.y && p.y < w.vecMax.y &&
           p.z >= w.vecMin.z && p.z < w.vecMax.z;
}

// The global position of brick n's first voxel.
inline TY3IntVector<int> vecBrickOrigin(const CDensityField& oField, uint32_t n)
{
    return TY3IntVector<int>(
        oField.oDataWindow().vecMin.x + 256 * int(n % oField.nBricksX()),
        oField.oDataWindow().vecMin.y + 256 * int((n / oField.nBricksX()) % oField.nBricksY()),
        oField.oDataWindow().vecMin.z + 256 * int(n / (oField.nBricksX() * oField.nBricksY())));
}

// Grain g's first voxel relative to its brick.
inline TY3IntVector<int> vecGrainOffset(uint32_t g)
{
    return TY3IntVector<int>(int(g & 15) * 16, int((g >> 4) & 15) * 16, int(g >> 8) * 16);
}

// The brick holding p, which lies inside the window.
inline const CDensityField::CBrick& oBrickAt(const CDensityField& oField, const TY3IntVector<int>& p)
{
    const TYIntegerBox<int>& w = oField.oDataWindow();
    const uint32_t rx = uint32_t(p.x - w.vecMin.x), ry = uint32_t(p.y - w.vecMin.y),
                   rz = uint32_t(p.z - w.vecMin.z);
    return oField.oBrick(oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8));
}

// The grain holding p (a constant brick's constant grain); nullptr outside the window.
inline const CDensityField::CGrain* poGrainAt(const CDensityField& oField, const TY3IntVector<int>& p)
{
    if (!bInWindow(oField, p))
        return nullptr;
    const TYIntegerBox<int>& w = oField.oDataWindow();
    return &oBrickAt(oField, p).oGrain(CDensityField::nGrainNumber(
        uint32_t(p.x - w.vecMin.x), uint32_t(p.y - w.vecMin.y), uint32_t(p.z - w.vecMin.z)));
}

} // namespace Kv::FieldWalk
