// Boxes of a field in units, turned about Z, moved, or mapped through a matrix.

#include "DensityField/DensityField.h"

#include "Math/Matrix44.h"
#include "SparseGrid/GridWalk.h"

namespace Kv
{

namespace
{
// Because the maximum is exclusive, scaling it gives the far face of the last voxel: 0 to 256 at a
// voxel size of 0.5 becomes 0 to 128.
TYAxisAlignedBox<float> oScaled(const TYIntegerBox<int>& o, float s)
{
    return TYAxisAlignedBox<float>(
        TY3Vector<float>(float(o.vecMin.x) * s, float(o.vecMin.y) * s, float(o.vecMin.z) * s),
        TY3Vector<float>(float(o.vecMax.x) * s, float(o.vecMax.y) * s, float(o.vecMax.z) * s));
}

// Turns first and moves second, so the offset is measured along the axes after the turn. The box
// is taken by value, which leaves the caller's unchanged.
TYIntegerBox<int> oTurnedAndMoved(TYIntegerBox<int> o, const TY3IntVector<int>& vecOffset, int nTurns)
{
    o.Rotate90DegreesAroundZAxis(nTurns);
    o.vecMin += vecOffset;
    o.vecMax += vecOffset;
    return o;
}

// The eight corners of a cube of voxels widened by half a voxel, mapped through the matrix.
void Corners(const TY44Matrix<float>& mat, const TY3IntVector<int>& o, int n, float s,
             TY3Vector<float> avec[8])
{
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the low or high side in x, y and z. With o.x = 0, n = 16 and s
        // = 0.5, x is -0.25 or 8.25.
        const TY3Vector<float> p((float(o.x) + ((i & 1) ? float(n) + 0.5f : -0.5f)) * s,
                                 (float(o.y) + ((i & 2) ? float(n) + 0.5f : -0.5f)) * s,
                                 (float(o.z) + ((i & 4) ? float(n) + 0.5f : -0.5f)) * s);
        avec[i] = mat * p;
    }
}

bool bAllInside(const TYAxisAlignedBox<float>& o, const TY3Vector<float> avec[8])
{
    for (int i = 0; i < 8; ++i)
        if (!o.bContains(avec[i]))
            return false;
    return true;
}
} // namespace

TYAxisAlignedBox<float> CDensityField::oBoundingBoxInUnits() const
{
    return oScaled(m_oBoundingBox, m_oVoxelSize.m_fVoxelSize);
}

// Differs from oBoundingBoxInUnits only in the source box, m_oIsoBoundingBox in place of
// m_oBoundingBox.
TYAxisAlignedBox<float> CDensityField::oUnitBoundingBox() const
{
    return oScaled(m_oIsoBoundingBox, m_oVoxelSize.m_fVoxelSize);
}

TYIntegerBox<int> CDensityField::oRotatedBoundingBox(const TY3IntVector<int>& vecOffset,
                                                     int nQuarterTurns) const
{
    return oTurnedAndMoved(m_oBoundingBox, vecOffset, nQuarterTurns);
}

TYIntegerBox<int> CDensityField::oRotatedDataWindow(const TY3IntVector<int>& vecOffset,
                                                    int nQuarterTurns) const
{
    // An offset need not be a multiple of the brick size, so the moved window is widened to whole
    // bricks again: 0 to 256 moved by 10 spans 10 to 266 and needs two bricks.
    return CVoxelSize::oExpandToBricks(oTurnedAndMoved(m_oDataWindow, vecOffset, nQuarterTurns));
}

// Grows one box over everything at or above half density, going from bricks to grains to voxels
// only where the coarser cube could still enlarge it. Constant bricks and grains enter as whole
// widened cubes, so the result can reach slightly past the voxels themselves. With nothing at half
// density, the box is returned as constructed.
TYAxisAlignedBox<float> CDensityField::oTransformedBoundingBox(const TY44Matrix<float>& mat) const
{
    TYAxisAlignedBox<float> oBox;
    const float s = m_oVoxelSize.m_fVoxelSize;
    TY3Vector<float> avec[8];
    auto IncludeCorners = [&]()
    {
        for (int i = 0; i < 8; ++i)
            oBox.IncludePoint(avec[i]);
    };
    // The callback writes oBox and avec without a lock, so it must not run for two bricks at once.
    GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& oPlace)
                            {
                                const uint32_t n = oPlace.nBrick;
                                const CBrick& oBrick = m_paBricks[n];
                                const TY3IntVector<int> o = oPlace.vecOrigin;
                                if (!oBrick.bHasGrains())
                                {
                                    if (oBrick.tConstant() >= tHalfDensity)
                                    {
                                        Corners(mat, o, 256, s, avec);
                                        IncludeCorners();
                                    }
                                    return;
                                }
                                Corners(mat, o, 256, s, avec);
                                // An affine map keeps the cube convex, so if its eight corners lie
                                // inside the box, so does all its content, and the brick's grains
                                // need no visit. The box only grows, so a skip stays valid.
                                if (bAllInside(oBox, avec))
                                    return;
                                for (uint32_t g = 0; g < nBrickGrains; ++g)
                                {
                                    const CGrain& oGrain = oBrick.oGrain(g);
                                    const TY3IntVector<int> og = o + Grid::vecGrainOffset(g);
                                    if (!oGrain.bHasData())
                                    {
                                        if (oGrain.tConstant() >= tHalfDensity)
                                        {
                                            Corners(mat, og, 16, s, avec);
                                            IncludeCorners();
                                        }
                                        continue;
                                    }
                                    // The same test for one grain, which can save mapping up to
                                    // 4096 voxels. The half-voxel margin leaves room for the half
                                    // voxel added around each mapped centre below.
                                    Corners(mat, og, 16, s, avec);
                                    if (bAllInside(oBox, avec))
                                        continue;
                                    const TDensity* pt = oGrain.pData();
                                    const TY3Vector<float> vecHalf(s * 0.5f, s * 0.5f, s * 0.5f);
                                    for (int v = 0; v < int(nGrainVoxels); ++v)
                                    {
                                        if (pt[v] < tHalfDensity)
                                            continue;
                                        // The voxel number packs x in the low four bits, y in the
                                        // next four and z above: v = 291 is x 3, y 2, z 1. Adding
                                        // 0.5 takes the voxel's centre.
                                        const TY3Vector<float> p((float(og.x + (v & 15)) + 0.5f) * s,
                                                                 (float(og.y + ((v >> 4) & 15)) + 0.5f) * s,
                                                                 (float(og.z + (v >> 8)) + 0.5f) * s);
                                        const TY3Vector<float> q = mat * p;
                                        // The half voxel is added after mapping, along the target
                                        // axes, so each voxel counts as an upright cube of the
                                        // original voxel size around its mapped centre, whatever
                                        // turn or scale the matrix holds.
                                        oBox.IncludePoint(q - vecHalf);
                                        oBox.IncludePoint(q + vecHalf);
                                    }
                                }
                            });
    return oBox;
}

} // namespace Kv
