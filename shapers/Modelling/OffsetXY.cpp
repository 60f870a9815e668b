/*
 * Moves the outline of each content layer within its own plane, using a two-sweep chamfer distance
 * and a density ramp around the new outline. bRun prepares the input field, its margin, the
 * rectangle to sweep and a zeroed result, then has ProcessSlices work through the layers, directly
 * or on the thread pool. The workers share the input, the result and the settings through members
 * that stay fixed while they run; the atomic failure flag is how they report back. Distance and
 * density buffers belong to each call, and each layer is written by one worker.
 */
#include "Modelling/OffsetXY.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Translation.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{
// Stands for a cell not yet reached, and leaves room in int32_t for a mask weight to be added
// without overflow.
constexpr int32_t iFarAway = (1 << 29) - 1;
} // namespace

TShaperParameterList COffsetXY::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString COffsetXY::strDescription()
{
    return YTr(
        "Offsets the surface of the input density field in or out in the XY plane, by the specified distance "
        "in mm.");
}

void COffsetXY::ProcessSlices(int zFirst, int nCount, int)
{
    const TYIntegerBox<int> w = m_poInput->oDataWindow();
    const TYIntegerRect<int> rcWindow({w.vecMin.x, w.vecMin.y}, {w.vecMax.x, w.vecMax.y});
    std::shared_ptr<TZSlice<int>> poDistances;
    try
    {
        poDistances = std::make_shared<TZSlice<int>>(rcWindow, m_poInput->oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        m_bFailed.store(true);
        return;
    }
    const bool bGrow = m_iDistance >= 1;
    // The extra half step places the moved surface between cells, since distances are counted from
    // cell to cell. All of this is in chamfer units, s being one voxel.
    const int64_t R = std::abs(int64_t(m_iDistance)) + YSimd::iOffsetStep / 2;
    const int64_t s = YSimd::iOffsetStep;
    const int W = int(poDistances->m_nStride);
    std::shared_ptr<CDensityField::CZSlice> poSlice;
    for (int z = zFirst; z < zFirst + nCount && !m_bFailed.load(std::memory_order_relaxed); ++z)
    {
        poSlice = m_poInput->oGetSlice(z, std::move(poSlice), false);
        const int nWidth = poSlice->iWidth(), nHeight = poSlice->m_iHeight;
        // Distances in the plane from the material (grow) or from the empty part (shrink).
        for (int y = 0; y < nHeight; ++y)
        {
            const TDensity* d = poSlice->m_ptValues + ptrdiff_t(y) * poSlice->m_nStride;
            int32_t* q = poDistances->m_ptValues + ptrdiff_t(y) * W;
            // A density of 32767 or more counts as material. A voxel of 40000 is thus a source
            // with distance 0 when growing, but starts far away when shrinking, where the empty
            // voxels are the sources.
            for (int x = 0; x < nWidth; ++x)
                q[x] = (d[x] < 32767) == bGrow ? iFarAway : 0;
        }
        auto Update = [&](int x, int y, int iSign)
        {
            int32_t* p = poDistances->m_ptValues + ptrdiff_t(y) * W + x;
            for (const YSimd::SChamferTerm& o : YSimd::aInSliceMask)
                *p = std::min(*p, p[iSign * (o.dx + o.dy * W)] + o.iWeight);
        };
        // Each sweep works in place and builds on cells it has already lowered, so its direction
        // must match the sign given to the mask, and rows cannot be handed out separately. The
        // second sweep continues from the first one's distances. vecMax is exclusive: with 20, the
        // last cell visited is 17, which leaves two cells on either side for the mask to reach
        // into.
        for (int y = m_rc.vecMax.y - 3; y >= m_rc.vecMin.y + 2; --y)
            for (int x = m_rc.vecMax.x - 3; x >= m_rc.vecMin.x + 2; --x)
                Update(x, y, 1);
        for (int y = m_rc.vecMin.y + 2; y <= m_rc.vecMax.y - 3; ++y)
            for (int x = m_rc.vecMin.x + 2; x <= m_rc.vecMax.x - 3; ++x)
                Update(x, y, -1);
        // Densities from the distance to the moved surface, ramped over one voxel each side.
        for (int y = 0; y < nHeight; ++y)
        {
            TDensity* d = poSlice->m_ptValues + ptrdiff_t(y) * poSlice->m_nStride;
            const int32_t* q = poDistances->m_ptValues + ptrdiff_t(y) * W;
            for (int x = 0; x < nWidth; ++x)
            {
                const int64_t t = q[x];
                if (bGrow)
                {
                    // For a distance of two voxels R is 2.5 s: cells up to 1.5 s become full, one
                    // at 2 s gets about 49150 and one at 3 s about 16384. Taking the maximum means
                    // growing does not lower a density that is already higher.
                    if (t <= R - s)
                        d[x] = 65535;
                    else if (t < R + s)
                        d[x] = std::max<TDensity>(
                            d[x], (TDensity)std::clamp<int64_t>((R - t) * 32767 / s + 32767, 0, 65535));
                }
                else
                {
                    // The mirrored ramp: near the empty part the density drops to 0, and the
                    // minimum keeps shrinking from raising a voxel.
                    if (t <= R - s)
                        d[x] = 0;
                    else if (t < R + s)
                        d[x] = std::min<TDensity>(
                            d[x], (TDensity)std::clamp<int64_t>((t - R) * 32767 / s + 32767, 0, 65535));
                }
            }
        }
        poSlice->InvalidateStatistics();
        if (!m_poResult->bSetSlice(z, *poSlice))
            m_bFailed.store(true);
    }
}

bool COffsetXY::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poDensityInput];
    const double dDistance = oCall[m_dDistance];
    // An empty input comes back unchanged, as from the other offsets.
    if (poInput->poField()->bIsEmpty())
    {
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poInput->poField(), nullptr));
        return true;
    }
    if (!(m_poInput = poWithCurrentBoxes(poInput->poField())))
        return bOutOfMemory("OffsetXY");
    if (!m_poInput->bGradientsValid() && !(m_poInput = m_poInput->poFixedGradientsCopy()))
        return bOutOfMemory("OffsetXY");
    const float v = m_poInput->oVoxelSize().m_fVoxelsPerUnit;
    m_iDistance = iChamferUnits(dDistance, v);
    // A grow needs its distance in voxels plus 3, a shrink just the 3: 1.5 mm at 5 voxels per mm
    // gives 8 + 3 = 11. Clamping before the cast keeps the int in range.
    const int m = int(std::min(std::max(std::ceil(float(double(v) * dDistance)), 0.0f), float(1 << 20))) + 3;
    // The fields are members only so that the workers can reach them; this lets go of them on
    // every return from here on.
    struct SRelease
    {
        COffsetXY& o;
        ~SRelease()
        {
            o.m_poInput.reset();
            o.m_poResult.reset();
        }
    } oRelease{*this};
    if (!m_poInput->EnsureGutter({m, m, 0}))
        return bOutOfMemory("OffsetXY");
    const TYIntegerBox<int> w = m_poInput->oDataWindow(), b = m_poInput->oBoundingBox();
    try
    {
        m_poResult = std::make_shared<CDensityField>(w, m_poInput->oVoxelSize());
        m_poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("OffsetXY");
    }
    // The content box widened by m, in window coordinates. The boxes are read after EnsureGutter,
    // because the window has to include that margin already.
    m_rc = TYIntegerRect<int>({b.vecMin.x - w.vecMin.x - m, b.vecMin.y - w.vecMin.y - m},
                              {b.vecMax.x + m - w.vecMin.x, b.vecMax.y + m - w.vecMin.y});
    // Layers outside the content stay zero: the result starts so.
    m_bFailed.store(false);
    const int nLayers = b.vecMax.z - b.vecMin.z;
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (unsigned(nLayers) < poPool->nThreadCount())
        ProcessSlices(b.vecMin.z, nLayers, 0);
    else
    {
        poPool->AddWorkBatch(b.vecMin.z, nLayers,
                             [this](int iFirst, int nCount, int iChunk)
                             { ProcessSlices(iFirst, nCount, iChunk); });
        // The workers use this object's members, so they must be done before the flag is read and
        // the fields are released.
        poPool->WaitForWork(false);
    }
    if (m_bFailed.load())
        return bOutOfMemory("OffsetXY");
    m_poResult->Simplify(poProgress, true);
    std::shared_ptr<CDensityField> poRepaired = m_poResult->poFixedGradientsCopy();
    if (!poRepaired)
        return bOutOfMemory("OffsetXY");
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poRepaired, poInput.get()));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COffsetXY, "OffsetXY", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
