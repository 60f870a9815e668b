#pragma once

// The voxel work of the UVW warp: one triangle of the mapping mesh fills the prism above it
// with the pattern read at the (u, v, w) of each voxel. Inside the triangle's slice the
// pattern value is united into the voxel; within one voxel diagonal outside it, the value
// fades linearly with the distance, so that neighbouring prisms leave no gaps.
//
// A fill writes one field that it alone writes (one per job), a row along x at a time.

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Math/IntegerBox.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <vector>

namespace Kv
{

// (u, v, w) to pattern voxel coordinates: u * scale.x + offset.x and likewise, read
// trilinearly, wrapping x and y inside the wrap box on the repeating axes.
struct SUVWPatternMapping
{
    const CDensityField* poPattern = nullptr;
    TY3Vector<float> vecScale{1, 1, 1};
    TY3Vector<float> vecOffset{0, 0, 0};
    bool bRepeatU = false;
    bool bRepeatV = false;
    bool bUseWrapBox = false;
    TYIntegerBox<int> oWrapBox;

    TY3Vector<float> vecPatternPosition(float u, float v, float w) const
    {
        return {u * vecScale.x + vecOffset.x, v * vecScale.y + vecOffset.y, w * vecScale.z + vecOffset.z};
    }
    int iValue(float u, float v, float w) const;
};

class CUVWPrismFill
{
public:
    // oTarget: the field this fill alone writes, cleared beforehand.
    CUVWPrismFill(CDensityField& oTarget, const SUVWPatternMapping& oMapping);
    CUVWPrismFill(const CUVWPrismFill&) = delete;
    CUVWPrismFill& operator=(const CUVWPrismFill&) = delete;

    // The prism between the planes at signed distances d0 and d1 along the face normal, the
    // corners moved along their vertex normals; w is that distance. A triangle with a vertex
    // normal perpendicular to its face normal (or no face normal) fills nothing. False when
    // a grain block cannot be had.
    bool bFillAlongNormals(const TY3Vector<float> aP[3], const TY3Vector<float> aN[3], const TY2Vector<float> aUV[3],
                           float d0, float d1);
    // The volume between the triangle P and the triangle S of the secondary mesh with the
    // same UVs; w is the height t in [0, 1] found by bisection on the blended triangles.
    bool bFillBetween(const TY3Vector<float> aP[3], const TY3Vector<float> aS[3], const TY2Vector<float> aUV[3]);

private:
    // The value of a voxel centre X against the slice triangle aT at height h: the pattern
    // inside the triangle, faded within a voxel diagonal outside it, else 0.
    TDensity tSample(const TY3Vector<float> aT[3], const TY2Vector<float> aUV[3], float h,
                     const TY3Vector<float>& X) const;
    // The voxel range covering the points, clipped to the target's window; false when empty.
    bool bVoxelBox(const TY3Vector<float>* aPoints, int nPoints, TYIntegerBox<int>& oBox) const;
    // Walks the box row by row; fnValue(X) gives each voxel's value (0: nothing). Each row
    // runs only over the voxels within one voxel diagonal of the convex hull of the six
    // corners (aBottom, aTop): the prism lies inside it, everything farther gets nothing.
    template <typename F>
    bool bFillBox(const TYIntegerBox<int>& oBox, const TY3Vector<float> aBottom[3], const TY3Vector<float> aTop[3],
                  F&& fnValue);
    bool bUniteRow(const TY3IntVector<int>& vecStart, int n);

    CDensityField& m_oTarget;
    const SUVWPatternMapping& m_oMapping;
    float m_fVoxelLength;
    float m_fVoxelsPerUnit;
    float m_fDiagonalSqr;
    CDensityField::CReadAccessor m_oReader;
    CDensityField::CWriteAccessor m_oWriter;
    std::vector<TDensity> m_atNew, m_atOld;
};

} // namespace Kv
