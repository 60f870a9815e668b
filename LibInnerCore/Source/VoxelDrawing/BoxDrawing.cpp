// An axis-aligned box of voxels with a ramp of four rings: the surface lies on voxel faces,
// and each ring's value is the distance profile at its voxels' distance from the face.

#include "DrawTraversal.h"

namespace Kv
{

namespace
{
using Drawing::EBlock;

// Shape for bDrawRegion: the core aoRings[0] is filled, ring voxels are blended with their old
// value by tBoolean, and voxels beyond aoRings[4] are kept, or cleared by an intersection.
struct SBoxShape
{
    TYIntegerBox<int> aoRings[5]; // the box shrunk by 2 and 1, itself, grown by 1 and 2
    EBooleanOp eOp;
    TDensity tFill;
    bool bSkipConstantFill = true;

    // Indexed by ring number less one. The steps are 18918 per voxel, and the face lies midway
    // between 42226 and 23308, at 32767.
    static constexpr TDensity s_atRing[4] = {61144, 42226, 23308, 4390};

    TYIntegerBox<int> oCube(const TY3IntVector<int>& o, int n) const
    {
        return TYIntegerBox<int>(o, o + TY3IntVector<int>(n, n, n));
    }
    EBlock eBlock(const TY3IntVector<int>& o, int n) const
    {
        const TYIntegerBox<int> oBlock = oCube(o, n);
        if (aoRings[0].bContains(oBlock))
            return eOp == BOOLEAN_INTERSECTION ? EBlock::Leave : EBlock::Fill;
        if (aoRings[4].bIntersects(oBlock))
            return EBlock::Descend;
        return eOp == BOOLEAN_INTERSECTION ? EBlock::Zero : EBlock::Leave;
    }
    EBlock eBrick(const TY3IntVector<int>& o) const { return eBlock(o, 256); }
    EBlock eGrain(const TY3IntVector<int>& o) const { return eBlock(o, 16); }

    bool bVoxel(const TY3IntVector<int>& p, TDensity tOld, TDensity* ptNew) const
    {
        if (aoRings[0].bContains(p))
        {
            if (eOp == BOOLEAN_INTERSECTION)
                return false;
            *ptNew = tFill;
            return true;
        }
        // Finds the smallest box holding the voxel: one just inside a face is in box 2 but not in
        // box 1 and gets 42226.
        int iRing = 1;
        while (iRing < 5 && !aoRings[iRing].bContains(p))
            ++iRing;
        if (iRing == 5)
        {
            if (eOp != BOOLEAN_INTERSECTION)
                return false;
            *ptNew = 0;
            return true;
        }
        *ptNew = tBoolean<TDensity>(tOld, s_atRing[iRing - 1], eOp);
        return true;
    }
};
} // namespace

bool CDensityField::AxisAlignedBox(const TYIntegerBox<int>& oBox, EBooleanOp eOp, bool bExpand)
{
    SBoxShape oShape;
    oShape.eOp = eOp;
    oShape.tFill = eOp == BOOLEAN_UNION ? 0xFFFF : 0;
    // For a box from 0 to 10, k = -2 gives 2 to 8 and k = 2 gives -2 to 12.
    for (int k = -2; k <= 2; ++k)
        oShape.aoRings[k + 2] = TYIntegerBox<int>(oBox.vecMin - TY3IntVector<int>(k, k, k),
                                                  oBox.vecMax + TY3IntVector<int>(k, k, k));
    // An intersection also has to clear what lies outside the box, so it walks the whole data
    // window; the other operations need no more than the outermost ring.
    TYIntegerBox<int> oRegion = m_oDataWindow;
    if (eOp != BOOLEAN_INTERSECTION)
    {
        if (bExpand && eOp == BOOLEAN_UNION && !Drawing::bGrowWindow(*this, oShape.aoRings[4]))
            return false;
        oRegion = Drawing::oClipped(oShape.aoRings[4], m_oDataWindow);
    }
    return Drawing::bDrawRegion(*this, oRegion, oShape);
}

} // namespace Kv
