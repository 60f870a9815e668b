#pragma once

// The voxel size of a field: ties integer voxel positions to model units. All figures are
// computed once, in double precision, by the constructor.

#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"

namespace Kv
{

class CVoxelSize
{
public:
    // |fVoxelsPerUnit| <= 1e-6 is reported and leaves every other figure 0. Explicit: a bare
    // float could as well mean a voxel edge, so callers say which they hand over.
    explicit CVoxelSize(float fVoxelsPerUnit);

    // The voxel whose cell contains the position: round(p * vpu - 0.5), halves away from 0.
    TY3IntVector<int> vecUnitsToVoxels(const TY3Vector<float>& vecUnits) const;
    // Offsets and sizes: round(v * vpu).
    TY3IntVector<int> vecUnitsToVoxelsRel(const TY3Vector<float>& vecUnits) const;
    TYAxisAlignedBox<float> oVoxelBoxToUnits(const TYIntegerBox<int>& oBox) const;

    // Minima rounded down and maxima rounded up to whole bricks (256) or grains (16).
    static TYIntegerBox<int> oExpandToBricks(const TYIntegerBox<int>& oBox);
    static TYIntegerBox<int> oExpandToGrains(const TYIntegerBox<int>& oBox);
    static TYIntegerRect<int> rcExpandToBricks(const TYIntegerRect<int>& rc);
    static TYIntegerRect<int> rcExpandToGrains(const TYIntegerRect<int>& rc);

    // False, with the reason in the error report, for windows of more than 80 whole
    // bricks on an axis or more than 65536 whole bricks in all. An axis whose maximum is
    // not above its minimum counts as extent 0.
    static bool bIsSaneDataWindow(const TYIntegerBox<int>& oBox);

    bool operator==(const CVoxelSize& o) const { return m_fVoxelsPerUnit == o.m_fVoxelsPerUnit; }
    bool operator!=(const CVoxelSize& o) const { return !(*this == o); }

    float m_fVoxelsPerUnit = 0;
    float m_fVoxelSize = 0;
    float m_fGrainSize = 0;
    float m_fBrickSize = 0;
    float m_fVoxelDiagonal = 0;
    float m_fVoxelDiagonalSqr = 0;
    float m_fInvVoxelDiagonal = 0;
    float m_fGrainDiagonal = 0;
    float m_fBrickDiagonal = 0;
    double m_dUnitsPerDensity = 0;
    double m_dDensityPerUnit = 0;
};

} // namespace Kv
