/*
 * Derives the sizes of voxels, grains (16 voxels) and bricks (256 voxels) from one resolution, and
 * converts between units and voxel indices. The constructor computes the factors once, and the
 * unit conversions multiply by them. The expand functions are pure integer arithmetic that grows a
 * box or rectangle outwards to whole grains or bricks, and the data window check counts bricks to
 * refuse oversized objects.
 */
#include "SparseGrid/VoxelSize.h"

#include "Runtime/Error.h"

#include <cmath>
#include <cstdint>

namespace Kv
{

namespace
{
// Two's complement rounding of one coordinate to a multiple of nUnit, without signed
// overflow.
int iRoundDown(int i, uint32_t nUnit)
{
    // The mask works only when nUnit is a power of two. It rounds towards minus infinity, so with
    // 16 both 17 and 16 give 16, and -1 gives -16.
    return int(uint32_t(i) & ~(nUnit - 1));
}
int iRoundUp(int i, uint32_t nUnit)
{
    // Adding nUnit - 1 first leaves exact multiples where they are: with 16, 16 stays 16, 17 gives
    // 32 and -17 gives -16.
    return int((uint32_t(i) + (nUnit - 1)) & ~(nUnit - 1));
}

TYIntegerBox<int> oExpandBox(const TYIntegerBox<int>& oBox, uint32_t nUnit)
{
    TYIntegerBox<int> oOut;
    for (int i = 0; i < 3; ++i)
    {
        oOut.vecMin[i] = iRoundDown(oBox.vecMin[i], nUnit);
        oOut.vecMax[i] = iRoundUp(oBox.vecMax[i], nUnit);
    }
    return oOut;
}

TYIntegerRect<int> rcExpand(const TYIntegerRect<int>& rc, uint32_t nUnit)
{
    TYIntegerRect<int> rcOut;
    rcOut.vecMin = {iRoundDown(rc.vecMin.x, nUnit), iRoundDown(rc.vecMin.y, nUnit)};
    rcOut.vecMax = {iRoundUp(rc.vecMax.x, nUnit), iRoundUp(rc.vecMax.y, nUnit)};
    return rcOut;
}
} // namespace

CVoxelSize::CVoxelSize(float fVoxelsPerUnit)
{
    m_fVoxelsPerUnit = fVoxelsPerUnit;
    // A resolution near zero has no usable reciprocal, so the error is set and the sizes below are
    // not assigned.
    if (std::fabs(fVoxelsPerUnit) <= 1e-6f)
    {
        YSetError("VoxelSize: Constructing a VoxelSize object with zero voxels per unit");
        return;
    }
    // Intermediate values stay in double, so each float field is rounded once. For 2 voxels per
    // unit the voxel is 0.5, the grain 8, the brick 128 and the voxel diagonal about 0.866 units.
    const double dVpu = fVoxelsPerUnit;
    const double dS = 1.0 / dVpu;
    const double dD = std::sqrt(3.0 * dS * dS);
    m_fVoxelSize = float(dS);
    m_fGrainSize = float(16.0 * dS);
    m_fBrickSize = float(256.0 * dS);
    m_fVoxelDiagonal = float(dD);
    m_fVoxelDiagonalSqr = float(3.0 * dS * dS);
    m_fInvVoxelDiagonal = float(1.0 / dD);
    m_fGrainDiagonal = float(16.0 * dD);
    m_fBrickDiagonal = float(256.0 * dD);
    m_dUnitsPerDensity = dD / 32767.5;
    m_dDensityPerUnit = 32767.5 / dD;
}

TY3IntVector<int> CVoxelSize::vecUnitsToVoxels(const TY3Vector<float>& vecUnits) const
{
    TY3IntVector<int> vec;
    for (int i = 0; i < 3; ++i)
        vec[i] = int(std::round(vecUnits[i] * m_fVoxelsPerUnit - 0.5f));
    return vec;
}

// For distances rather than positions, so there is no half-voxel shift: 1.3 at 2 voxels per unit
// gives 3.
TY3IntVector<int> CVoxelSize::vecUnitsToVoxelsRel(const TY3Vector<float>& vecUnits) const
{
    TY3IntVector<int> vec;
    for (int i = 0; i < 3; ++i)
        vec[i] = int(std::round(vecUnits[i] * m_fVoxelsPerUnit));
    return vec;
}

TYAxisAlignedBox<float> CVoxelSize::oVoxelBoxToUnits(const TYIntegerBox<int>& oBox) const
{
    TYAxisAlignedBox<float> oOut;
    for (int i = 0; i < 3; ++i)
    {
        // Voxel i is centred on i times the voxel size, so the box grows by half a voxel at both
        // ends: indices 0 to 3 at size 0.5 span -0.25 to 1.75.
        oOut.vecMin[i] = (float(oBox.vecMin[i]) - 0.5f) * m_fVoxelSize;
        oOut.vecMax[i] = (float(oBox.vecMax[i]) + 0.5f) * m_fVoxelSize;
    }
    return oOut;
}

TYIntegerBox<int> CVoxelSize::oExpandToBricks(const TYIntegerBox<int>& oBox)
{
    return oExpandBox(oBox, 256);
}

TYIntegerBox<int> CVoxelSize::oExpandToGrains(const TYIntegerBox<int>& oBox)
{
    return oExpandBox(oBox, 16);
}

TYIntegerRect<int> CVoxelSize::rcExpandToBricks(const TYIntegerRect<int>& rc)
{
    return rcExpand(rc, 256);
}

TYIntegerRect<int> CVoxelSize::rcExpandToGrains(const TYIntegerRect<int>& rc)
{
    return rcExpand(rc, 16);
}

bool CVoxelSize::bIsSaneDataWindow(const TYIntegerBox<int>& oBox)
{
    int64_t anBricks[3];
    for (int i = 0; i < 3; ++i)
    {
        // Widened to 64 bits first, because the difference of two ints can exceed an int.
        const int64_t nExtent = int64_t(oBox.vecMax[i]) - int64_t(oBox.vecMin[i]);
        anBricks[i] = nExtent > 0 ? (nExtent >> 8) : 0;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (anBricks[i] > 80)
        {
            YSetError(QString("Object exceeds maximum size of %1 voxels in one or more axes").arg(20480));
            return false;
        }
    }
    // 65536 bricks of 256 x 256 x 256 voxels are the 1099511627776 voxels of the message. 80 x 80
    // x 10 bricks (64000) pass, while 80 x 80 x 11 (70400) fail although each axis is within its
    // limit.
    if (anBricks[0] * anBricks[1] * anBricks[2] > 65536)
    {
        YSetError(QString("Object exceeds maximum volume of %1 voxels").arg(qulonglong(1099511627776ULL)));
        return false;
    }
    return true;
}

} // namespace Kv
