// The dilation and the halving of colour-index fields, which prepare them for volume
// textures. Both build a new field brick by brick on the pool (each task owns its bricks of
// the new field) and read this one without locks: nobody may write it meanwhile.

#include "Simd/GrainKernels.h"
#include "Simd/VolumeTextureKernels.h"
#include "SparseField/8BitColorField.h"
#include "SparseField/SparseFieldAccessors.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/GridWalk.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Kv
{

namespace
{

using CGrain = C8BitColorField::CGrain;
using CBrick = C8BitColorField::CBrick;

// A constant grain has no block to index, so its one value answers for every position. The
// coordinates are local to the grain, 0 to 15.
inline uint8_t nVoxel(const CGrain& o, uint32_t x, uint32_t y, uint32_t z)
{
    return o.bHasData() ? o.pData()[Grid::nVoxelNumber(x, y, z)] : o.tConstant();
}

// Stores a grain's 4096 values into grain g of brick n of the new field: a constant when they
// are all equal, else a block of the field's allocator. False when memory ran out.
bool bStoreGrain(C8BitColorField::CWriteAccessor& oWrite, const CBrick& oBrick, uint32_t n, uint32_t g,
                 const uint8_t* pbValues)
{
    bool bUniform = true;
    for (uint32_t i = 1; i < 4096 && bUniform; ++i)
        bUniform = pbValues[i] == pbValues[0];
    // A brick without grains already reads its constant everywhere, so an equal grain needs no
    // storage and the brick stays unallocated. Once grains exist this shortcut no longer holds,
    // since the brick's constant may then be just a mean.
    if (bUniform && !oBrick.bHasGrains() && pbValues[0] == oBrick.tConstant())
        return true;
    C8BitColorField::CWriteAccessor::COpenGrain oGrain = oWrite.oOpenGrain(n, g);
    if (bUniform)
        return oGrain.bSetConstant(pbValues[0]);
    // The old contents of the block do not matter, because the copy below fills all 4096 bytes.
    uint8_t* pb = oGrain.ptBlockToOverwrite();
    if (!pb)
        return false;
    YSimd::CopyGrainU8(pb, pbValues);
    return true;
}

} // namespace

// Builds the new field grain by grain from each grain and its six face neighbours. Returns null
// when memory runs out; this field is not changed in either case.
std::shared_ptr<C8BitColorField> C8BitColorField::poDilated() const
{
    std::shared_ptr<C8BitColorField> poNew;
    try
    {
        TYIntegerBox<int> oBox = m_oDataWindow;
        // The window grows only where the occupied box, widened by one voxel, passes its edge.
        // With a window of 0 to 256 and occupied voxels from 0 to 200, the minimum becomes -1
        // while the maximum stays 256, since 201 lies inside. An empty box leaves the window as it
        // is.
        if (!m_oBoundingBox.bIsEmpty())
            for (int a = 0; a < 3; ++a)
            {
                oBox.vecMin[a] = std::min(oBox.vecMin[a], m_oBoundingBox.vecMin[a] - 1);
                oBox.vecMax[a] = std::max(oBox.vecMax[a], m_oBoundingBox.vecMax[a] + 1);
            }
        poNew = std::make_shared<C8BitColorField>(oBox, m_oVoxelSize, &m_aucPalette[0][0]);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    // The new field starts out with this field's border value, which bStoreGrain then compares
    // with to skip grains that need no storage.
    poNew->Clear(m_oBorderBrick.tConstant());
    std::atomic<bool> bFailed{false};
    C8BitColorField& oNew = *poNew;
    // Each job writes only its own brick of the new field.
    GridWalk::bForEachBrick(oNew, GridWalk::ERun::ePool,
                            [&](const GridWalk::SBrick& oPlace)
                            {
                                // Relaxed order is enough, as the flag only saves work here: a job
                                // that misses it fills a brick that is thrown away later. The
                                // result is decided by the load after the walk.
                                if (bFailed.load(std::memory_order_relaxed))
                                    return;
                                const uint32_t n = oPlace.nBrick;
                                // The grain with its six face neighbours laid out for the dilation kernel.
                                alignas(64) uint8_t abX[16 * 768];
                                // The three buffers take 12288, 36864 and 4096 bytes, so each job
                                // needs about 52 KB of stack on its pool thread.
                                alignas(64) uint8_t abYZ[48 * 768];
                                alignas(64) uint8_t abOut[4096];
                                // Held by reference, so that bStoreGrain sees when an earlier
                                // grain of this loop has given the brick its grain array.
                                const CBrick& oBrick = oNew.oBrick(n);
                                C8BitColorField::CWriteAccessor oWrite(
                                    oNew, C8BitColorField::CWriteAccessor::ELocks::eOpenBrickOnly);
                                const TY3IntVector<int> vecOrigin = oPlace.vecOrigin;
                                for (uint32_t g = 0; g < Grid::nBrickGrains; ++g)
                                {
                                    // The grain number holds x in its low four bits, then y, then
                                    // z: g = 291 is x 3, y 2, z 1, which lies at offset (48, 32,
                                    // 16) in the brick.
                                    const TY3IntVector<int> vecGrain(vecOrigin.x + int(g & 15) * 16,
                                                                     vecOrigin.y + int((g >> 4) & 15) * 16,
                                                                     vecOrigin.z + int(g >> 8) * 16);
                                    const CGrain* apo[7];
                                    // Reads from this field, not the new one. The position may lie
                                    // outside this field's window, because the new window can be
                                    // larger and the neighbours reach 16 voxels further.
                                    apo[0] = &oGrainAt(vecGrain);
                                    for (int d = 0; d < 6; ++d)
                                    {
                                        TY3IntVector<int> vec = vecGrain;
                                        // Half of d is the axis and its low bit the direction, so
                                        // apo[1] to apo[6] are -x, +x, -y, +y, -z, +z. For d = 3
                                        // the step is +16 in y, stored in apo[4]. The slabs below
                                        // rely on this order.
                                        vec[d / 2] += (d & 1) ? 16 : -16;
                                        apo[d + 1] = &oGrainAt(vec);
                                    }
                                    bool bConstant = true;
                                    for (const CGrain* po : apo)
                                        bConstant = bConstant && !po->bHasData() &&
                                                    po->tConstant() == apo[0]->tConstant();
                                    // With seven equal constants the value is taken over directly,
                                    // which saves filling both slabs. One grain with a block is
                                    // enough to take the long way, even if its values are all
                                    // equal.
                                    if (bConstant)
                                    {
                                        std::memset(abOut, apo[0]->tConstant(), sizeof(abOut));
                                        // Goes through bStoreGrain as well, so the grain ends up
                                        // as a constant or, where the brick already reads this
                                        // value, is not stored at all.
                                        if (!bStoreGrain(oWrite, oBrick, n, g, abOut))
                                        {
                                            bFailed.store(true);
                                            return;
                                        }
                                        continue;
                                    }
                                    // x-slab: rows of 48 (the -x grain, the grain, the +x grain).
                                    for (uint32_t z = 0; z < 16; ++z)
                                        for (uint32_t y = 0; y < 16; ++y)
                                            for (uint32_t x = 0; x < 48; ++x)
                                                abX[z * 768 + y * 48 + x] = nVoxel(x < 16   ? *apo[1]
                                                                                   : x < 32 ? *apo[0]
                                                                                            : *apo[2],
                                                                                   x & 15, y, z);
                                    // yz-slab: 48 slices of 48 rows of 16; the -y and +y grains beside the
                                    // grain's rows, the -z and +z grains as the slices before and after.
                                    std::memset(abYZ, 0, sizeof(abYZ));
                                    // Slice s stands for z = s - 16 and row r for y = r - 16,
                                    // relative to the grain. For s = 20 and r = 5 the values come
                                    // from the -y grain, at its y 5 and z 4.
                                    for (uint32_t s = 0; s < 48; ++s)
                                        for (uint32_t r = 0; r < 48; ++r)
                                        {
                                            const CGrain* po = nullptr;
                                            // Only the cross of face neighbours is filled. Where
                                            // both s and r lie outside 16 to 31 the place belongs
                                            // to an edge neighbour, which is not fetched, and the
                                            // zeros stay.
                                            if (s >= 16 && s < 32)
                                                po = r < 16 ? apo[3] : r < 32 ? apo[0] : apo[4];
                                            else if (r >= 16 && r < 32)
                                                po = s < 16 ? apo[5] : apo[6];
                                            if (!po)
                                                continue;
                                            for (uint32_t x = 0; x < 16; ++x)
                                                abYZ[s * 768 + r * 16 + x] = nVoxel(*po, x, r & 15, s & 15);
                                        }
                                    // Both pointers address the grain's own voxel (0, 0, 0), with
                                    // neighbours on either side of it. In abX one step is 1 in x;
                                    // in abYZ it is 16 in y and 768 in z.
                                    YSimd::DilateMeanGrainU8(abOut, abX + 16, abYZ + 16 * 768 + 16 * 16);
                                    if (!bStoreGrain(oWrite, oBrick, n, g, abOut))
                                    {
                                        bFailed.store(true);
                                        return;
                                    }
                                }
                            });
    if (bFailed.load())
        return nullptr;
    // Works out the new field's boxes and mean values; passing false for bShrink keeps the window
    // chosen above.
    poNew->Simplify(nullptr, false);
    return poNew;
}

// Builds a field of half the extent along each axis, where each new grain gathers eight source
// grains. Returns null when memory runs out, and leaves this field unchanged.
std::shared_ptr<C8BitColorField> C8BitColorField::poHalved() const
{
    std::shared_ptr<C8BitColorField> poNew;
    try
    {
        TYIntegerBox<int> oBox = m_oDataWindow;
        for (int a = 0; a < 3; ++a)
        {
            // The shift rounds towards minus infinity, so negative corners halve consistently with
            // positive ones: -256 becomes -128 and -3 becomes -2, where a division would give -1.
            oBox.vecMin[a] >>= 1;
            oBox.vecMax[a] >>= 1;
        }
        poNew = std::make_shared<C8BitColorField>(oBox, m_oVoxelSize, &m_aucPalette[0][0]);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    poNew->Clear(m_oBorderBrick.tConstant());
    std::atomic<bool> bFailed{false};
    C8BitColorField& oNew = *poNew;
    // Start of each 8x8x8 octant in a 16x16x16 block: 8 for the upper half in x, 8 * 16 = 128 in
    // y, 8 * 256 = 2048 in z. Octant 5 has the x and z bits set, hence 2056.
    static const uint32_t s_anOctant[8] = {0, 8, 128, 136, 2048, 2056, 2176, 2184};
    // Each job writes only its own brick of the new field.
    GridWalk::bForEachBrick(
        oNew, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& oPlace)
        {
            if (bFailed.load(std::memory_order_relaxed))
                return;
            const uint32_t n = oPlace.nBrick;
            alignas(64) uint8_t abOut[4096];
            const CBrick& oBrick = oNew.oBrick(n);
            C8BitColorField::CWriteAccessor oWrite(oNew,
                                                   C8BitColorField::CWriteAccessor::ELocks::eOpenBrickOnly);
            const TY3IntVector<int> vecOrigin = oPlace.vecOrigin;
            for (uint32_t g = 0; g < Grid::nBrickGrains; ++g)
            {
                // A new grain covers 32 source voxels along each axis, two grains wide. A new
                // grain at x = 16 therefore reads source voxels 32 to 63, from the grains at 32
                // and 48.
                const TY3IntVector<int> vecSource(2 * (vecOrigin.x + int(g & 15) * 16),
                                                  2 * (vecOrigin.y + int((g >> 4) & 15) * 16),
                                                  2 * (vecOrigin.z + int(g >> 8) * 16));
                for (uint32_t k = 0; k < 8; ++k)
                {
                    // The bits of k choose the source grain in the same order as s_anOctant, so
                    // each source grain lands in its own octant. Together the eight octants make
                    // up the whole of abOut, which is why it is not cleared first.
                    const CGrain& oSource =
                        oGrainAt({vecSource.x + int(k & 1) * 16, vecSource.y + int((k >> 1) & 1) * 16,
                                  vecSource.z + int(k >> 2) * 16});
                    if (oSource.bHasData())
                        YSimd::DownsampleBlockU8(abOut + s_anOctant[k], oSource.pData());
                    else
                        YSimd::FillOctantU8(abOut + s_anOctant[k], oSource.tConstant());
                }
                if (!bStoreGrain(oWrite, oBrick, n, g, abOut))
                {
                    bFailed.store(true);
                    return;
                }
            }
        });
    // Read after the walk; on failure the partly filled field is released with poNew.
    if (bFailed.load())
        return nullptr;
    poNew->m_oSecondBox.SetEmpty();
    poNew->Simplify(nullptr, false);
    return poNew;
}

} // namespace Kv
