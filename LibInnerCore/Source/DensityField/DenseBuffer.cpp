/*
 * Converts between the sparse density field and a dense array of densities with a border around
 * the bounding box. Both directions cut the z range into slabs and run them on the global pool,
 * each slab moving its layers through a slice of its own, so slabs share no slice. Export copies
 * slice rows into disjoint parts of one new buffer, and import fills a slice from the buffer's
 * interior and stores it height by height. A slab that fails only raises a shared flag; the caller
 * turns it into an error after all slabs have finished.
 */
#include "DensityField/ZSlice.h"

#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"
#include "Simd/FastCopy.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace Kv
{

namespace
{

// Slab ends for k slabs over n layers: slab i ends at floor(i n / k + 0.5).
std::vector<int> aiSlabEnds(int nLayers)
{
    const int nWorkers = int(YThreadPool::poGlobal()->nThreadCount());
    // At least one slab, at most one per worker, and about eight layers or more in each, so that
    // small fields are not split too finely. With 8 workers, 25 layers give k = 3 and the ends 0,
    // 8, 17, 25.
    const int k = std::max(1, std::min(nWorkers, nLayers >> 3));
    std::vector<int> aiEnds(size_t(k) + 1, 0);
    for (int i = 1; i <= k; ++i)
        aiEnds[size_t(i)] = int(float(i) * float(nLayers) / float(k) + 0.5f);
    return aiEnds;
}

// Runs fn(first layer, end layer) per slab on the pool and waits; false when a slab ran
// out of memory.
template <typename F> bool bRunSlabs(int nLayers, F fnSlab)
{
    const std::vector<int> aiEnds = aiSlabEnds(nLayers);
    // Atomic because several slabs may report failure at the same time. A failure does not stop
    // the other slabs.
    std::atomic<bool> bFailed{false};
    auto fnGuarded = [&](int iFirst, int iEnd)
    {
        try
        {
            if (!fnSlab(iFirst, iEnd))
                bFailed = true;
        }
        catch (const std::bad_alloc&)
        {
            bFailed = true;
        }
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (size_t i = 0; i + 1 < aiEnds.size(); ++i)
        poPool->AddWork(fnGuarded, aiEnds[i], aiEnds[i + 1]);
    // The slab functions refer to locals of this call and of the caller, so returning before they
    // finish would leave them with dangling references.
    poPool->WaitForWork(false);
    return !bFailed;
}

} // namespace

// The caller owns the returned array, which comes from new[]. Values run x first, then y, then z.
// On failure the result is null and the size outputs are left untouched.
TDensity* CDensityField::psToDenseBuffer(int iBorder, int* piDX, int* piDY, int* piDZ,
                                               TYIntegerBox<int>* poBox) const
{
    TYIntegerBox<int> oBox = m_oBoundingBox;
    for (int a = 0; a < 3; ++a)
    {
        // An empty field gives a buffer of the border alone.
        if (oBox.vecMax[a] < oBox.vecMin[a])
            oBox.vecMin[a] = oBox.vecMax[a] = 0;
        // The border is added on both sides: a range 10..30 with a border of 2 becomes 8..32,
        // which is 24 voxels.
        oBox.vecMin[a] -= iBorder;
        oBox.vecMax[a] += iBorder;
    }
    const int dx = oBox.vecMax.x - oBox.vecMin.x, dy = oBox.vecMax.y - oBox.vecMin.y,
              dz = oBox.vecMax.z - oBox.vecMin.z;
    // The product is formed in 64 bits, since three int sizes can multiply past the range of int.
    TDensity* psBuffer = new TDensity[size_t(int64_t(dx) * dy * dz)];
    const TDensity tBorder = tBorderValue();
    auto fnSlab = [&, psBuffer](int iFirst, int iEnd)
    {
        std::shared_ptr<CZSlice> poSlice;
        for (int k = iFirst; k < iEnd; ++k)
        {
            // The slice from the previous height is handed back for reuse.
            poSlice = oGetSlice(oBox.vecMin.z + k, std::move(poSlice), false);
            const TYIntegerRect<int>& rc = poSlice->m_rc;
            // x0 and x1 bound the columns the slice can supply. The second clamp starts at x0, so
            // x1 never falls below it and the three pieces of a row have no negative length.
            const int x0 = std::clamp(rc.vecMin.x, oBox.vecMin.x, oBox.vecMax.x);
            const int x1 = std::clamp(rc.vecMax.x, x0, oBox.vecMax.x);
            for (int j = 0; j < dy; ++j)
            {
                TDensity* pRow = psBuffer + int64_t(dx) * (j + int64_t(dy) * k);
                const int y = oBox.vecMin.y + j;
                if (y < rc.vecMin.y || y >= rc.vecMax.y || x1 <= x0)
                {
                    YFastFill16(pRow, tBorder, uint64_t(dx));
                    continue;
                }
                // Border, slice values, border. For a box from -2 to 22 and a slice starting at 0,
                // that is 2 filled, 22 copied and 0 filled. The fill counts voxels, the copy
                // counts bytes, hence the factor 2.
                YFastFill16(pRow, tBorder, uint64_t(x0 - oBox.vecMin.x));
                YFastCopy(pRow + (x0 - oBox.vecMin.x), poSlice->ptRow(y) + (x0 - rc.vecMin.x),
                          uint64_t(x1 - x0) * 2);
                YFastFill16(pRow + (x1 - oBox.vecMin.x), tBorder, uint64_t(oBox.vecMax.x - x1));
            }
        }
        return true;
    };
    if (!bRunSlabs(dz, fnSlab))
    {
        delete[] psBuffer;
        YSetError(QStringLiteral("ToDenseBuffer: Out of memory"));
        return nullptr;
    }
    *piDX = dx;
    *piDY = dy;
    *piDZ = dz;
    // Only the box is optional; the three sizes are written without a test.
    if (poBox)
        *poBox = oBox;
    return psBuffer;
}

// Stores the interior of a dense buffer, that is, all but iBorder voxels on each side, on the
// bounding box. A buffer with no interior changes nothing and succeeds.
bool CDensityField::FromDenseBuffer(const TDensity* psBuffer, int iBorder, int iDX, int iDY, int iDZ)
{
    const int nLayers = iDZ - 2 * iBorder, nRows = iDY - 2 * iBorder, nColumns = iDX - 2 * iBorder;
    if (nLayers <= 0 || nRows <= 0 || nColumns <= 0)
        return true;
    const TYIntegerBox<int> oBox = m_oBoundingBox;
    // The interior lands on the bounding box; any other size would write outside the slices.
    if (nColumns != oBox.vecMax.x - oBox.vecMin.x || nRows != oBox.vecMax.y - oBox.vecMin.y ||
        nLayers != oBox.vecMax.z - oBox.vecMin.z)
    {
        YSetError(QStringLiteral("FromDenseBuffer: The buffer does not match the bounding box"));
        return false;
    }
    const TY3IntVector<unsigned int> vecSize{unsigned(iDX), unsigned(iDY), unsigned(iDZ)};
    auto fnSlab = [&](int iFirst, int iEnd)
    {
        // Skips the border in x, y and z. With iBorder = 2, iDX = 24 and iDY = 14 the first slab
        // starts at 2 + 48 + 336 * 2 = 722.
        const TDensity* psSource =
            psBuffer + iBorder + int64_t(iDX) * iBorder + int64_t(iDX) * iDY * (iBorder + iFirst);
        return FromDenseBufferSlices(oBox.vecMin.z + iFirst, oBox.vecMin.z + iEnd, uint32_t(iBorder), psSource,
                                     vecSize, TY3IntVector<int>(oBox.vecMin.x, oBox.vecMin.y, oBox.vecMin.z + iFirst));
    };
    // Layers stored before or beside the failure stay in the field; nothing is rolled back.
    if (!bRunSlabs(nLayers, fnSlab))
    {
        YSetError(QStringLiteral("FromDenseBuffer: Out of memory"));
        return false;
    }
    return true;
}

bool CDensityField::FromDenseBufferSlices(int iFirst, int iEnd, uint32_t nBorder, const TDensity* psSource,
                                          TY3IntVector<unsigned int> vecSize, TY3IntVector<int> vecOffset)
{
    // One slice for the whole range, zero outside the interior's rectangle: every height
    // rewrites the same rectangle, so the rest stays 0.
    CZSlice oSlice(m_rcDataWindowXY, m_oVoxelSize);
    oSlice.Fill(0);
    // Made signed before the subtraction, so a border wider than the buffer gives a negative count
    // and no rows, where unsigned arithmetic would wrap to a huge one.
    const int64_t nRows = int64_t(vecSize.y) - 2 * int64_t(nBorder);
    const int64_t nColumns = int64_t(vecSize.x) - 2 * int64_t(nBorder);
    const int64_t nLayer = int64_t(vecSize.x) * vecSize.y;
    // The source advances by a full layer, borders included, because psSource already points at
    // the first interior voxel.
    for (int z = iFirst; z < iEnd; ++z, psSource += nLayer)
    {
        for (int64_t j = 0; j < nRows && nColumns > 0; ++j)
            YFastCopyInverted(oSlice.ptRow(vecOffset.y + int(j)) + (vecOffset.x - oSlice.m_rc.vecMin.x),
                              psSource + j * int64_t(vecSize.x), uint64_t(nColumns) * 2);
        // The rows were written through raw pointers, so statistics kept from the previous height
        // would be stale.
        oSlice.InvalidateStatistics();
        // The first failed write ends this range; the others still run.
        if (!bSetSlice(z, oSlice))
            return false;
    }
    return true;
}

} // namespace Kv
