// Rebuilt copies: the field moved by a rigid transform (trilinear samples), and the field
// at half resolution (2 x 2 x 2 voxels averaged).

#include "DensityField/DensityField.h"
#include "DensityField/FieldTransforms.h"
#include "GridStorageAliases.h"

#include "SparseGrid/GridWalk.h"

#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"

#include <atomic>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{
// Maps source to copy as q = T + A1 x + A2 y + A3 z. The inverse is taken without a matrix
// inversion, so the three axes must be of unit length and perpendicular to each other; nothing
// here normalises them.
struct SRigid
{
    TY3Vector<float> avecAxes[3];
    TY3Vector<float> vecT;

    TY3Vector<float> vecForward(const TY3Vector<float>& p) const
    {
        return vecT + avecAxes[0] * p.x + avecAxes[1] * p.y + avecAxes[2] * p.z;
    }
    TY3Vector<float> vecBack(const TY3Vector<float>& q) const
    {
        // Undoes the translation first, then projects onto each axis. The dot products are the
        // transposed matrix, which equals the inverse only for orthonormal axes.
        const TY3Vector<float> d = q - vecT;
        return TY3Vector<float>(avecAxes[0].rDot(d), avecAxes[1].rDot(d), avecAxes[2].rDot(d));
    }
};

// The point of the box nearest to p, or p itself when it lies inside. Callers use the length of p
// minus this point as the distance to the box, which is 0 inside.
TY3Vector<float> vecClamped(const TY3Vector<float>& p, const TYAxisAlignedBox<float>& o)
{
    return p.vecComponentMax(o.vecMin).vecComponentMin(o.vecMax);
}

// Fills one brick of the copy by pulling: each copy voxel is mapped back into the source and
// sampled there, so no voxel is left as a gap between pushed samples. Grains far from the source
// box are rejected by one distance test, and storage is allocated only once a sample needs it. On
// failure the brick stays half filled and the caller drops the copy.
void TransformedCopyBrick(const CDensityField* poSource, const SRigid* poRigid,
                          const TYAxisAlignedBox<float>* poBox, CDensityField::CBrick* poBrick,
                          TY3IntVector<int> vecOrigin, std::atomic<bool>* pbFailed)
{
    const CVoxelSize& vs = poSource->oVoxelSize();
    const float s = vs.m_fVoxelSize, vpu = vs.m_fVoxelsPerUnit;
    // A rigid map keeps lengths, so a sphere around the grain's centre still holds the grain after
    // mapping back. The added voxel diagonal is a margin for rounding.
    const float fReach = vs.m_fGrainDiagonal * 0.5f + vs.m_fVoxelDiagonal;
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        // A relaxed load is enough, since the flag only cuts work short here; the caller decides
        // on it after the walk.
        if (pbFailed->load(std::memory_order_relaxed))
            return;
        const TY3IntVector<int> o = vecOrigin + Grid::vecGrainOffset(g);
        // The centre of voxel 8 of the grain. Voxel 0 has its centre at 0.5, so the farthest voxel
        // centre lies 8 voxels away along each axis, within half the grain's diagonal.
        const TY3Vector<float> vecBack = poRigid->vecBack(
            TY3Vector<float>((float(o.x) + 8.5f) * s, (float(o.y) + 8.5f) * s, (float(o.z) + 8.5f) * s));
        if ((vecBack - vecClamped(vecBack, *poBox)).rLengthSqr() > fReach * fReach)
            continue;
        // Asked again for each grain in reach, so the call must also succeed on a brick that
        // already has its grains.
        if (!SDensity::bTryAllocate(*poBrick))
        {
            pbFailed->store(true);
            return;
        }
        CDensityField::CGrain& oGrain = SDensity::oGrain(*poBrick, g);
        // The index packs x in bits 0 to 3, y in bits 4 to 7 and z above: v = 291 (0x123) is x =
        // 3, y = 2, z = 1.
        for (int v = 0; v < int(CDensityField::nGrainVoxels); ++v)
        {
            const TY3Vector<float> p = poRigid->vecBack(TY3Vector<float>(
                (float(o.x + (v & 15)) + 0.5f) * s, (float(o.y + ((v >> 4) & 15)) + 0.5f) * s,
                (float(o.z + (v >> 8)) + 0.5f) * s));
            // Voxels that map outside the source box are not sampled and keep the value the copy
            // was cleared to.
            if (!poBox->bContains(p))
                continue;
            // Voxel i has its centre at (i + 0.5) * s, so the half is taken off again to get a
            // grid position: with s = 0.5 and 2 voxels per unit, voxel 3 lies at 1.75 and samples
            // at 3.5 - 0.5 = 3.
            const int iSample = poSource->iTrilinearValue(
                TY3Vector<float>(p.x * vpu - 0.5f, p.y * vpu - 0.5f, p.z * vpu - 0.5f), false, false, false);
            // Zero samples write nothing, so a grain that meets no other sample never gets a
            // block.
            if (iSample == 0)
                continue;
            if (!oGrain.bHasData())
            {
                // HalfResolutionBrick passes false because it writes all 4096 voxels. Here skipped
                // voxels are never written, so the new block must already hold their value.
                if (!SDensity::bAllocate(oGrain, true))
                {
                    pbFailed->store(true);
                    return;
                }
                SDensity::MarkChanged(*poBrick);
                SDensity::InvalidateStatistics(*poBrick);
            }
            SDensity::ptBlock(oGrain)[v] = (TDensity)iSample;
            SDensity::InvalidateStatistics(oGrain);
        }
    }
}

// The 8 x 8 x 8 reduction of a 16^3 grain into an octant of a grain: rounding-up pairwise
// averages along z, then y, then x.
void DownsampleInto(TDensity* ptOctant, const TDensity* pt)
{
    auto v = [pt](int x, int y, int z) { return uint32_t(pt[x + 16 * y + 256 * z]); };
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // Each of the three halvings adds 1 first and so rounds up: a single 1 among eight
                // voxels gives 1 at every stage and ends as 1, not 0. The order of the axes
                // therefore belongs to the result. The sums are 32 bits wide, so two densities of
                // 65535 do not overflow.
                uint32_t ac[2];
                for (int dx = 0; dx < 2; ++dx)
                {
                    const uint32_t a =
                        (v(2 * x + dx, 2 * y, 2 * z) + v(2 * x + dx, 2 * y, 2 * z + 1) + 1) >> 1;
                    const uint32_t b =
                        (v(2 * x + dx, 2 * y + 1, 2 * z) + v(2 * x + dx, 2 * y + 1, 2 * z + 1) + 1) >> 1;
                    ac[dx] = (a + b + 1) >> 1;
                }
                ptOctant[x + 16 * y + 256 * z] = (TDensity)((ac[0] + ac[1] + 1) >> 1);
            }
}

// The strides 16 and 256 are those of the whole grain, because an octant is not contiguous: a
// plain fill of 512 values would run into its neighbours.
void FillOctant(TDensity* ptOctant, TDensity t)
{
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ptOctant[x + 16 * y + 256 * z] = t;
}

// The source grain holding voxel p: its data, or its value when uniform.
const TDensity* ptSourceGrain(const CDensityField& oSource, const TY3IntVector<int>& p, TDensity* ptValue)
{
    const CDensityField::CGrain& oGrain = oSource.oGrainAt(p);
    *ptValue = oGrain.tConstant();
    // Null tells the caller to use *ptValue instead. Otherwise the pointer leads into the source's
    // own block, so the source must not change while the brick is built.
    return oGrain.pData();
}

// A copy grain at o covers the source from 2 * o over 32 voxels per axis, which is eight source
// grains, each reduced to one octant.
void HalfResolutionBrick(const CDensityField* poSource, CDensityField::CBrick* poBrick,
                         TY3IntVector<int> vecOrigin, std::atomic<bool>* pbFailed)
{
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const TY3IntVector<int> o = vecOrigin + Grid::vecGrainOffset(g);
        const TDensity* aptData[8];
        TDensity atValue[8];
        bool bUniform = true;
        for (int k = 0; k < 8; ++k)
        {
            // The bits of k choose the x, y and z half, and the factors scale each bit to 16
            // voxels. For o = (16, 0, 0) and k = 5, p is (48, 0, 16).
            const TY3IntVector<int> p(2 * o.x + 16 * (k & 1), 2 * o.y + 8 * (k & 2), 2 * o.z + 4 * (k & 4));
            aptData[k] = ptSourceGrain(*poSource, p, &atValue[k]);
            bUniform = bUniform && !aptData[k] && atValue[k] == atValue[0];
        }
        // The brick constant already says this value, so the grain needs no storage. Such grains
        // are not visited again: if a later grain allocates the brick, the allocation has to hand
        // them that constant.
        if (bUniform && !poBrick->bHasGrains() && poBrick->tConstant() == atValue[0])
            continue;
        if (!SDensity::bTryAllocate(*poBrick))
        {
            pbFailed->store(true);
            return;
        }
        CDensityField::CGrain& oGrain = SDensity::oGrain(*poBrick, g);
        SDensity::MarkChanged(*poBrick);
        SDensity::InvalidateStatistics(*poBrick);
        if (bUniform)
        {
            SDensity::SetToConstantValue(oGrain, atValue[0]);
            continue;
        }
        // The old contents may be left undefined, since the eight octants below overwrite the
        // whole block.
        if (!SDensity::bAllocate(oGrain, false))
        {
            pbFailed->store(true);
            return;
        }
        SDensity::InvalidateStatistics(oGrain);
        for (int k = 0; k < 8; ++k)
        {
            // Offsets of 8 in x, 8 * 16 = 128 in y and 8 * 256 = 2048 in z; octant 7 starts at
            // 2184.
            TDensity* ptOctant = SDensity::ptBlock(oGrain) + 8 * (k & 1) + 64 * (k & 2) + 512 * (k & 4);
            if (aptData[k])
                DownsampleInto(ptOctant, aptData[k]);
            else
                FillOctant(ptOctant, atValue[k]);
        }
    }
}
} // namespace

// Maps the source box forward to size the copy's window, then lets every brick near the mapped box
// pull its samples back. Returns null for a window that is refused or when memory runs out.
std::shared_ptr<CDensityField> FieldTransforms::poTransformedCopy(const CDensityField& oField,
                                                                  const TY3Vector<float>& vecA1,
                                                                  const TY3Vector<float>& vecA2,
                                                                  const TY3Vector<float>& vecA3,
                                                                  const TY3Vector<float>& vecT)
{
    const CVoxelSize& oVoxelSize = oField.oVoxelSize();
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const TYIntegerBox<int> oDataWindow = oField.oDataWindow();
    const SRigid oRigid{{vecA1, vecA2, vecA3}, vecT};
    const float vpu = oVoxelSize.m_fVoxelsPerUnit;
    const bool bEmpty =
        !(oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z);
    const TYAxisAlignedBox<float> oSourceBox = oVoxelSize.oVoxelBoxToUnits(oBox);
    // For an empty source box this stays as it is: a window of 256 voxels per axis at the source's
    // corner, holding the border value alone.
    TYIntegerBox<int> oWindow(oDataWindow.vecMin, oDataWindow.vecMin + TY3IntVector<int>(256, 256, 256));
    if (!bEmpty)
    {
        // Grown corner by corner, so it relies on a default box starting inverted, with the first
        // corner setting both ends.
        TYAxisAlignedBox<float> oTarget;
        // The map is affine, so the images of the eight corners bound the image of the whole box.
        for (int i = 0; i < 8; ++i)
        {
            const TY3Vector<float> p((i & 1) ? oSourceBox.vecMax.x : oSourceBox.vecMin.x,
                                     (i & 2) ? oSourceBox.vecMax.y : oSourceBox.vecMin.y,
                                     (i & 4) ? oSourceBox.vecMax.z : oSourceBox.vecMin.z);
            const TY3Vector<float> q = oRigid.vecForward(p);
            oTarget.vecMin = oTarget.vecMin.vecComponentMin(q);
            oTarget.vecMax = oTarget.vecMax.vecComponentMax(q);
        }
        for (int a = 0; a < 3; ++a)
        {
            // Converts units to voxel indices, rounding outward, with an exclusive upper end. At 1
            // voxel per unit a target from 2 to 5 gives floor(1.5) = 1 and ceil(4.5) + 1 = 6, so
            // voxels 1 to 5, one more on each side than the centres inside.
            oWindow.vecMin[a] = int(std::floor(oTarget.vecMin[a] * vpu - 0.5f));
            oWindow.vecMax[a] = int(std::ceil(oTarget.vecMax[a] * vpu - 0.5f)) + 1;
        }
    }
    // Tested on the window grown to whole bricks and before the copy is created, so a refused size
    // costs no memory.
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oWindow)))
        return nullptr;
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oWindow, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError("poTransformedCopy: Out of memory");
        return nullptr;
    }
    poCopy->Clear(oField.tBorderValue());
    std::atomic<bool> bFailed(false);
    if (!bEmpty)
    {
        const float s = oVoxelSize.m_fVoxelSize;
        // The grain test of TransformedCopyBrick at brick scale, around the centre of voxel 128,
        // so that distant bricks are left without visiting their 4096 grains.
        const float fReach = oVoxelSize.m_fBrickDiagonal * 0.5f + oVoxelSize.m_fVoxelDiagonal;
        // Each job writes only its own brick of the copy.
        GridWalk::bForEachBrick(
            *poCopy, GridWalk::ERun::ePool,
            [&](const GridWalk::SBrick& oPlace)
            {
                const TY3IntVector<int> o = oPlace.vecOrigin;
                const TY3Vector<float> vecBack = oRigid.vecBack(TY3Vector<float>(
                    (float(o.x) + 128.5f) * s, (float(o.y) + 128.5f) * s, (float(o.z) + 128.5f) * s));
                if ((vecBack - vecClamped(vecBack, oSourceBox)).rLengthSqr() <= fReach * fReach)
                    TransformedCopyBrick(&oField, &oRigid, &oSourceBox,
                                         &SDensity::oBrick(*poCopy, oPlace.nBrick), o, &bFailed);
            });
    }
    // Jobs report failure through this flag alone, so it is read once the walk has returned.
    if (bFailed.load())
    {
        YSetError("poTransformedCopy: Out of memory");
        return nullptr;
    }
    poCopy->Simplify(nullptr, true);
    return poCopy;
}

// Voxel i of the copy averages source voxels 2i and 2i + 1 along each axis. The voxel size is
// kept, so the copy is half as large in units. Returns null when memory runs out.
std::shared_ptr<CDensityField> FieldTransforms::poHalfResolutionCopy(const CDensityField& oField)
{
    TYIntegerBox<int> oWindow = oField.oDataWindow();
    for (int a = 0; a < 3; ++a)
    {
        // The shift rounds down for negative bounds too, matching the 2i mapping: -3 becomes -2,
        // where a division would give -1.
        oWindow.vecMin[a] >>= 1;
        oWindow.vecMax[a] >>= 1;
    }
    std::shared_ptr<CDensityField> poCopy;
    try
    {
        poCopy = std::make_shared<CDensityField>(oWindow, oField.oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    poCopy->Clear(oField.tBorderValue());
    std::atomic<bool> bFailed(false);
    // Each job writes only its own brick of the copy.
    GridWalk::bForEachBrick(*poCopy, GridWalk::ERun::ePool,
                            [&](const GridWalk::SBrick& oPlace) {
                                HalfResolutionBrick(&oField, &SDensity::oBrick(*poCopy, oPlace.nBrick),
                                                    oPlace.vecOrigin, &bFailed);
                            });
    if (bFailed.load())
        return nullptr;
    poCopy->Simplify(nullptr, true);
    return poCopy;
}

std::shared_ptr<CDensityField> CDensityField::poTransformedCopy(const TY3Vector<float>& vecA1,
                                                                const TY3Vector<float>& vecA2,
                                                                const TY3Vector<float>& vecA3,
                                                                const TY3Vector<float>& vecT) const
{
    return FieldTransforms::poTransformedCopy(*this, vecA1, vecA2, vecA3, vecT);
}

std::shared_ptr<CDensityField> CDensityField::poHalfResolutionCopy() const
{
    return FieldTransforms::poHalfResolutionCopy(*this);
}

} // namespace Kv
