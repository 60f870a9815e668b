// A sphere added or removed, with a ramp half as wide as the field's distance profile.

#include "DrawTraversal.h"

#include <cmath>

namespace Kv
{

namespace
{
using Drawing::EBlock;

// Answers for the region traversal in world units: a block is skipped, filled whole or descended
// into, and bVoxel settles single samples.
struct SSphereShape
{
    TY3Vector<float> vecCentre;
    float r = 0, s = 1, c = 1, fHalfBrick = 0, fHalfGrain = 0;
    bool bAdd = true;
    TDensity tFill = 0xFFFF;
    bool bSkipConstantFill = true;

    // Squared distance, so block tests and most voxels avoid a square root; o is in voxel indices
    // and s scales it.
    float fDist2(const TY3IntVector<int>& o, float fOffset) const
    {
        const TY3Vector<float> p((float(o.x) + fOffset) * s, (float(o.y) + fOffset) * s,
                                 (float(o.z) + fOffset) * s);
        return (p - vecCentre).rLengthSqr();
    }
    EBlock eBlock(const TY3IntVector<int>& o, float fOffset, float h) const
    {
        const float d2 = fDist2(o, fOffset);
        if (d2 > (r + h + c) * (r + h + c))
            return EBlock::Leave;
        // The sign check matters: squaring a negative fIn would let blocks larger than the sphere
        // count as inside.
        const float fIn = r - h - c;
        if (fIn > 0 && d2 < fIn * fIn)
            return EBlock::Fill;
        return EBlock::Descend;
    }
    EBlock eBrick(const TY3IntVector<int>& o) const { return eBlock(o, 128.5f, fHalfBrick); }
    EBlock eGrain(const TY3IntVector<int>& o) const { return eBlock(o, 8.5f, fHalfGrain); }

    bool bVoxel(const TY3IntVector<int>& p, TDensity tOld, TDensity* ptNew) const
    {
        const float d2 = fDist2(p, 0.5f);
        if (d2 >= (r + c) * (r + c))
            return false;
        // The ramp starts half of c inside the surface. With r = 10 and c = 2, q is 0 at distance
        // 9, 0.5 at 10 and 1 at 11.
        const float fCore = r - c * 0.5f;
        if (d2 <= fCore * fCore)
        {
            *ptNew = tFill;
            return true;
        }
        const float q = (std::sqrt(d2) - fCore) / c;
        *ptNew = bAdd ? std::max(tOld, Drawing::tRampValue(1 - q)) : std::min(tOld, Drawing::tRampValue(q));
        return true;
    }
};
} // namespace

bool CDensityField::Sphere(const TY3Vector<float>& vecCenter, float fRadius, bool bAdd, bool bExpand)
{
    if (fRadius < 1e-6f)
        return true;
    const float vpu = m_oVoxelSize.m_fVoxelsPerUnit;
    TYIntegerBox<int> oVoxels;
    for (int a = 0; a < 3; ++a)
    {
        // Subtracting 0.5 inverts the centre offset in bVoxel, where index i sits at i + 0.5.
        oVoxels.vecMin[a] = int(std::floor((vecCenter[a] - fRadius) * vpu - 0.5f));
        oVoxels.vecMax[a] = int(std::ceil((vecCenter[a] + fRadius) * vpu - 0.5f)) + 1;
    }
    // Must precede the clipping below, which reads m_oDataWindow; without bExpand, parts outside
    // the window are dropped.
    if (bExpand && !Drawing::bGrowWindow(*this, oVoxels))
        return false;
    SSphereShape o;
    o.vecCentre = vecCenter;
    o.r = fRadius;
    o.s = m_oVoxelSize.m_fVoxelSize;
    o.c = m_oVoxelSize.m_fVoxelDiagonal;
    o.fHalfBrick = m_oVoxelSize.m_fBrickDiagonal * 0.5f;
    o.fHalfGrain = m_oVoxelSize.m_fGrainDiagonal * 0.5f;
    o.bAdd = bAdd;
    o.tFill = bAdd ? 0xFFFF : 0;
    return Drawing::bDrawRegion(*this, Drawing::oClipped(oVoxels, m_oDataWindow), o);
}

} // namespace Kv
