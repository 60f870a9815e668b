// Exact moves in place: mirrors about the coordinate planes and quarter turns about the
// axes. Voxels are permuted inside their grains, grains and bricks are moved by exchanging
// pointers; no grain data travels between bricks.

#include "DensityField/FieldTransforms.h"
#include "Concurrency/BrickLock.h"
#include "FieldTransformSteps.h"
#include "GridStorageAliases.h"

#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"
#include "Simd/BlockKernels.h"
#include "SparseGrid/GridWalk.h"

#include <atomic>
#include <utility>

namespace Kv
{

namespace
{
// Boxes are half-open, so a bound pair with max equal to min on one axis already makes the whole
// box empty. Callers test this before moving a box, because an empty [0, 0) negated about 16 would
// become [16, 16), still empty but with other bounds.
template <typename T> bool bNonEmpty(const TYIntegerBox<T>& o)
{
    return o.vecMax.x > o.vecMin.x && o.vecMax.y > o.vecMin.y && o.vecMax.z > o.vecMin.z;
}

// [a, b) negated about n: [n - b, n - a). n is 0 for global boxes, the edge for local ones.
template <typename T> void Negate(TYIntegerBox<T>& o, int a, int n)
{
    // Both bounds are read before either is written, since each new bound comes from the opposite
    // old one. With n = 16, [2, 5) becomes [11, 14): voxels 2 to 4 land on 13 to 11, that is, v
    // goes to 15 - v.
    const int iMin = o.vecMin[a], iMax = o.vecMax[a];
    o.vecMin[a] = T(n - iMax);
    o.vecMax[a] = T(n - iMin);
}

template <typename T> void MirrorBox(TYIntegerBox<T>& o, const bool abMirror[3], int n)
{
    for (int a = 0; a < 3; ++a)
        if (abMirror[a])
            Negate(o, a, n);
}

// One quarter turn about the axis: X (y, z) -> (-z, y), Y (x, z) -> (z, -x), Z (x, y) -> (-y, x).
template <typename T> void TurnBoxOnce(TYIntegerBox<T>& o, int iAxis, int n)
{
    const int p = (iAxis + 1) % 3, q = (iAxis + 2) % 3;
    // The turn maps the range of q onto p negated and the range of p onto q.
    std::swap(o.vecMin[p], o.vecMin[q]);
    // Example about z with n = 256: x [10, 20), y [30, 50) becomes x [30, 50), y [10, 20) by the
    // swaps, and negating x then gives [206, 226).
    std::swap(o.vecMax[p], o.vecMax[q]);
    Negate(o, p, n);
}

template <typename T> void TurnBox(TYIntegerBox<T>& o, const TY3IntVector<int>& vecTurns, int n)
{
    // Turns about different axes don't commute, so the order x, y, z here has to match the order
    // in which the grains and bricks are turned. The mask takes the count modulo 4, so -1 counts
    // as three turns.
    for (int a = 0; a < 3; ++a)
        for (int t = 0; t < (vecTurns[a] & 3); ++t)
            TurnBoxOnce(o, a, n);
}

bool bWindowEmpty(const TYIntegerBox<int>& o)
{
    return !bNonEmpty(o);
}
} // namespace

void FieldTransforms::Mirror(CDensityField::CGrain& oGrain, bool bMirrorX, bool bMirrorY, bool bMirrorZ)
{
    // A grain without data has no voxel block to permute, so it is left before its block is
    // fetched.
    if (!oGrain.bHasData() || !(bMirrorX || bMirrorY || bMirrorZ))
        return;
    const bool abMirror[3] = {bMirrorX, bMirrorY, bMirrorZ};
    if (bNonEmpty(SDensity::oOccupiedBox(oGrain)))
    {
        MirrorBox(SDensity::oOccupiedBox(oGrain), abMirror, 16);
        if (bNonEmpty(oGrain.m_oInsideBox))
            MirrorBox(oGrain.m_oInsideBox, abMirror, 16);
    }
    // The block holds 16 z planes of 256 values. Mirrors in x and y stay within a plane and work
    // in place, with one combined flip when both are asked for.
    TDensity* pt = SDensity::ptBlock(oGrain);
    if (bMirrorX || bMirrorY)
        for (int k = 0; k < 16; ++k)
        {
            TDensity* ptPlane = pt + 256 * k;
            if (bMirrorX && bMirrorY)
                YSimd::FlipTileU16(ptPlane, ptPlane);
            else if (bMirrorX)
                YSimd::MirrorTileU16Rows(ptPlane, ptPlane);
            else
                YSimd::FlipTileU16RowOrder(ptPlane, ptPlane);
        }
    // Mirroring in z exchanges whole planes, 0 with 15 up to 7 with 8. Going on past k = 7 would
    // swap each pair back.
    if (bMirrorZ)
        for (int k = 0; k < 8; ++k)
            YSimd::Swap512(pt + 256 * k, pt + 256 * (15 - k));
}

bool FieldTransforms::Mirror(CDensityField::CBrick& oBrick, bool bMirrorX, bool bMirrorY, bool bMirrorZ)
{
    CScopedWriteLock oLock(SDensity::oLock(oBrick));
    // Asked again under the lock, as the field's walk asks before the lock is taken.
    if (!oBrick.bHasGrains())
        return true;
    // The mirror is split in two levels: voxels inside each grain here, then the grains' places in
    // the brick. For x = 5, grain 0 and local 5 become local 10, and the grain moves to place 15,
    // giving 15 * 16 + 10 = 250 = 255 - 5.
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        Mirror(SDensity::paGrains(oBrick)[g], bMirrorX, bMirrorY, bMirrorZ);
    if (!bReorderGrains(oBrick, bMirrorX, bMirrorY, bMirrorZ, 0, 0, 0))
    {
        YSetError("Mirror: Out of memory");
        return false;
    }
    const bool abMirror[3] = {bMirrorX, bMirrorY, bMirrorZ};
    if (bNonEmpty(SDensity::oOccupiedBox(oBrick)))
    {
        MirrorBox(SDensity::oOccupiedBox(oBrick), abMirror, 256);
        if (bNonEmpty(oBrick.m_oInsideBox))
            MirrorBox(oBrick.m_oInsideBox, abMirror, 256);
    }
    SDensity::MarkChanged(oBrick);
    return true;
}

bool FieldTransforms::Rotate90Degrees(CDensityField::CBrick& oBrick, const TY3IntVector<int>& vecTurns)
{
    CScopedWriteLock oLock(SDensity::oLock(oBrick));
    if (!oBrick.bHasGrains())
        return true;
    // Each grain is turned about x, then y, then z, the order in which the grains' places and the
    // boxes are turned too. Another order would leave the voxels inconsistent with them.
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        for (int a = 0; a < 3; ++a)
            RotateQuarterTurns(SDensity::paGrains(oBrick)[g], a, vecTurns[a]);
    const bool bReordered = bReorderGrains(oBrick, false, false, false, vecTurns.x, vecTurns.y, vecTurns.z);
    if (!bReordered)
        YSetError("Rotate90Degrees: Out of memory");
    if (bNonEmpty(SDensity::oOccupiedBox(oBrick)))
    {
        TurnBox(SDensity::oOccupiedBox(oBrick), vecTurns, 256);
        if (bNonEmpty(oBrick.m_oInsideBox))
            TurnBox(oBrick.m_oInsideBox, vecTurns, 256);
    }
    SDensity::MarkChanged(oBrick);
    return bReordered;
}

bool FieldTransforms::bMirror(CDensityField& oField, bool bMirrorX, bool bMirrorY, bool bMirrorZ)
{
    if (!(bMirrorX || bMirrorY || bMirrorZ) || bWindowEmpty(oField.oDataWindow()) || oField.bIsEmpty())
        return true;
    // Each job moves the grains of its own brick.
    std::atomic<bool> bFailed{false};
    GridWalk::bForEachBrick(oField, GridWalk::ERun::ePool,
                            [&](const GridWalk::SBrick& o)
                            {
                                CDensityField::CBrick& oBrick = SDensity::oBrick(oField, o.nBrick);
                                if (oBrick.bHasGrains() && !Mirror(oBrick, bMirrorX, bMirrorY, bMirrorZ))
                                    bFailed = true;
                            });
    // Bricks change places only after the walk, whose jobs look up their brick by number.
    if (!oField.bReorderBricks(bMirrorX, bMirrorY, bMirrorZ, 0, 0, 0))
    {
        YSetError("Mirror: Out of memory");
        bFailed = true;
    }
    const bool abMirror[3] = {bMirrorX, bMirrorY, bMirrorZ};
    TYIntegerBox<int> oWindow = oField.oDataWindow();
    // Global coordinates are negated about 0, so voxel v goes to -1 - v and a window [0, 256)
    // becomes [-256, 0).
    MirrorBox(oWindow, abMirror, 0);
    SDensity::SetWindow(oField, oWindow);
    // A reference, so the field's own box changes in place, whereas the window is changed as a
    // copy and handed back through SetWindow.
    TYIntegerBox<int>& oBox = SDensity::oBoundingBox(oField);
    if (bNonEmpty(oBox))
    {
        MirrorBox(oBox, abMirror, 0);
        if (bNonEmpty(oField.m_oIsoBoundingBox))
            MirrorBox(oField.m_oIsoBoundingBox, abMirror, 0);
    }
    return !bFailed;
}

bool FieldTransforms::bRotate90Degrees(CDensityField& oField, TY3IntVector<int> vecTurns)
{
    // Reduced first so that full turns count as none: (4, 0, -4) becomes (0, 0, 0) and returns
    // below without touching a brick.
    for (int a = 0; a < 3; ++a)
        vecTurns[a] &= 3;
    if (vecTurns == TY3IntVector<int>(0, 0, 0) || bWindowEmpty(oField.oDataWindow()) || oField.bIsEmpty())
        return true;
    // Each job moves the grains of its own brick.
    std::atomic<bool> bFailed{false};
    GridWalk::bForEachBrick(oField, GridWalk::ERun::ePool,
                            [&](const GridWalk::SBrick& o)
                            {
                                CDensityField::CBrick& oBrick = SDensity::oBrick(oField, o.nBrick);
                                if (oBrick.bHasGrains() && !Rotate90Degrees(oBrick, vecTurns))
                                    bFailed = true;
                            });
    if (!oField.bReorderBricks(false, false, false, vecTurns.x, vecTurns.y, vecTurns.z))
    {
        YSetError("Rotate90Degrees: Out of memory");
        return false;
    }
    TYIntegerBox<int> oWindow = oField.oDataWindow();
    // An odd number of turns also exchanges the window's extents. One turn about z takes x [0,
    // 512), y [0, 256) to x [-256, 0), y [0, 512).
    TurnBox(oWindow, vecTurns, 0);
    SDensity::SetWindow(oField, oWindow);
    TYIntegerBox<int>& oBox = SDensity::oBoundingBox(oField);
    if (bNonEmpty(oBox))
    {
        TurnBox(oBox, vecTurns, 0);
        if (bNonEmpty(oField.m_oIsoBoundingBox))
            TurnBox(oField.m_oIsoBoundingBox, vecTurns, 0);
    }
    return !bFailed;
}

bool CDensityField::Mirror(bool bMirrorX, bool bMirrorY, bool bMirrorZ)
{
    return FieldTransforms::bMirror(*this, bMirrorX, bMirrorY, bMirrorZ);
}

bool CDensityField::Rotate90Degrees(TY3IntVector<int> vecTurns)
{
    return FieldTransforms::bRotate90Degrees(*this, vecTurns);
}

} // namespace Kv
