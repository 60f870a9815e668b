/*
 * Thickens a density field along z by giving each layer the voxelwise maximum of the input layers
 * within reach below it, above it or both. bRun checks the distance and converts it to whole
 * layers, poDilate makes room and picks one of two methods, and bRun then simplifies the result
 * and repairs its gradients. bDilateRunning makes two passes with a running maximum, while
 * bDilateDoubling combines shifted copies in parallel with ShiftMaxSlices. The fields and ranges
 * pass between these methods in members, which poDilate and bDilateDoubling set before the layers
 * are worked on.
 */
#include "Modelling/OffsetZ.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{

// a = max(a, b), voxel by voxel over the rows both slices hold (they share a rectangle).
void MaxInto(CDensityField::CZSlice& a, const CDensityField::CZSlice& b)
{
    // Runs over the whole stride, padding included, so both slices must have the same stride as
    // well as the same height.
    const size_t n = size_t(a.m_nStride) * size_t(a.m_iHeight);
    for (size_t i = 0; i < n; ++i)
        a.m_ptValues[i] = std::max(a.m_ptValues[i], b.m_ptValues[i]);
    a.InvalidateStatistics();
}

// A zeroed field with the window and voxel size of o, or null when memory runs out; the callers
// turn null into their own failure.
std::shared_ptr<CDensityField> poEmptyLike(const CDensityField& o)
{
    try
    {
        auto po = std::make_shared<CDensityField>(o.oDataWindow(), o.oVoxelSize());
        po->Clear(0);
        return po;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

} // namespace

TShaperParameterList COffsetZ::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString COffsetZ::strDescription()
{
    return YTr(
        "Offsets the surface of the input density field along the Z axis only, by the specified distance in "
        "mm. `nDirection`: 0 = Both (extrude up and down by fDistance), 1 = Z+ only (grow upward), 2 = Z- "
        "only "
        "(grow downward).");
}

// Needs iUp + iDown to be at least the content's layer count less 2. Only then does every output
// layer's reach touch the bottom or the top of the content, so that a maximum accumulated from one
// end is exact. For content 0 to 9 with 4 each way, layer 4 reaches 0 to 8 and layer 5 reaches 1
// to 9.
bool COffsetZ::bDilateRunning(int z0, int z1, int iUp, int iDown)
{
    m_poResult = poEmptyLike(*m_poInput);
    if (!m_poResult)
        return false;
    const TYIntegerBox<int> w = m_poInput->oDataWindow();
    const TYIntegerRect<int> rc({w.vecMin.x, w.vecMin.y}, {w.vecMax.x, w.vecMax.y});
    std::shared_ptr<CDensityField::CZSlice> poAccumulator, poSlice;
    try
    {
        poAccumulator = std::make_shared<CDensityField::CZSlice>(rc, m_poInput->oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The last layer whose reach still includes z0. Up to here the upward pass is right, and above
    // it the downward one.
    const int L = std::min(m_zHigh - 1, z0 + iUp);
    // Upward: layer z takes the maximum of the input layers up to z + down.
    poAccumulator->Fill(0);
    for (int i = z0; i < z1; ++i)
    {
        poSlice = m_poInput->oGetSlice(i, std::move(poSlice), false);
        MaxInto(*poAccumulator, *poSlice);
        if (i < z1 - 1)
        {
            const int z = i - iDown;
            if (z >= m_zLow && z <= L && !m_poResult->bSetSlice(z, *poAccumulator))
                return false;
        }
        else
            for (int z = std::max(m_zLow, z1 - 1 - iDown); z <= L; ++z)
                if (!m_poResult->bSetSlice(z, *poAccumulator))
                    return false;
    }
    // Downward: layer z above L takes the maximum of the input layers from z - up on.
    poAccumulator->Fill(0);
    // Starts where z - iUp is the top content layer. The accumulator has to take in every layer on
    // the way down, even when z is outside the range being written.
    for (int z = z1 + iUp - 1; z - iUp >= z0; --z)
    {
        poSlice = m_poInput->oGetSlice(z - iUp, std::move(poSlice), false);
        MaxInto(*poAccumulator, *poSlice);
        if (z > L && z < m_zHigh && !m_poResult->bSetSlice(z, *poAccumulator))
            return false;
    }
    return true;
}

// Writes max(source[z], source[z + m_iShift]) for each z, treating layers outside the valid range
// as empty. It reads only m_poSource and writes only m_poDestination, so calls for separate layers
// can run side by side.
void COffsetZ::ShiftMaxSlices(int zFirst, int nCount, int)
{
    std::shared_ptr<CDensityField::CZSlice> poSlice, poOther;
    for (int z = zFirst; z < zFirst + nCount && !m_bFailed.load(std::memory_order_relaxed); ++z)
    {
        const int zShifted = z + m_iShift;
        const bool bOwn = z >= m_zValidLow && z < m_zValidHigh;
        const bool bShifted = zShifted >= m_zValidLow && zShifted < m_zValidHigh;
        if (bOwn)
            poSlice = m_poSource->oGetSlice(z, std::move(poSlice), false);
        if (bShifted)
        {
            poOther = m_poSource->oGetSlice(zShifted, std::move(poOther), false);
            if (bOwn)
                MaxInto(*poSlice, *poOther);
            else
                std::swap(poSlice, poOther);
        }
        if (!bOwn && !bShifted)
        {
            // The destination starts all zero.
            continue;
        }
        if (!m_poDestination->bSetSlice(z, *poSlice))
            m_bFailed.exchange(true);
    }
}

// Needs an extent of at least 1, which bRun ensures; with 0 no pass would run and the result would
// be the input field itself. With both directions on, the downward passes continue from the upward
// result and its widened valid range.
bool COffsetZ::bDilateDoubling(int z0, int z1)
{
    const TYIntegerBox<int> w = m_poInput->oDataWindow();
    m_poSource = m_poInput;
    m_zValidLow = z0;
    m_zValidHigh = z1;
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (const bool bUpward : {true, false})
    {
        if ((bUpward && m_iDirection == 2) || (!bUpward && m_iDirection == 1))
            continue;
        for (int f = 1; f <= m_iExtent;)
        {
            // f is how many layers each maximum covers so far, and the goal is m_iExtent + 1. A
            // step no larger than f leaves no gap between the two combined spans. An extent of 5
            // takes steps 1, 2 and 2, so f goes 1, 2, 4, 6.
            const int iStep = std::min(f, m_iExtent - f + 1);
            const int a = bUpward ? m_zValidLow : std::max(w.vecMin.z, m_zValidLow - iStep);
            const int b = bUpward ? std::min(w.vecMax.z, m_zValidHigh + iStep) : m_zValidHigh;
            m_poDestination = poEmptyLike(*m_poInput);
            if (!m_poDestination)
                return false;
            m_iShift = bUpward ? -iStep : iStep;
            m_bFailed.store(false);
            if (unsigned(b - a) < poPool->nThreadCount())
                ShiftMaxSlices(a, b - a, 0);
            else
            {
                poPool->AddWorkBatch(a, b - a,
                                     [this](int iFirst, int nCount, int iChunk)
                                     { ShiftMaxSlices(iFirst, nCount, iChunk); });
                poPool->WaitForWork(false);
            }
            if (m_bFailed.load())
                return false;
            // This pass's output feeds the next one. The input survives the exchange because
            // m_poInput still holds it.
            m_poSource = std::move(m_poDestination);
            m_zValidLow = a;
            m_zValidHigh = b;
            f += iStep;
        }
    }
    m_poResult = std::move(m_poSource);
    return true;
}

std::shared_ptr<CDensityField> COffsetZ::poDilate(const std::shared_ptr<CDensityField>& poField, int iExtent,
                                                  int iDirection, int iForce)
{
    m_poInput = poField;
    m_iExtent = iExtent;
    m_iDirection = iDirection;
    if (!m_poInput->EnsureGutter({0, 0, m_iExtent + 1}))
        return nullptr;
    // Read after EnsureGutter, which can enlarge the window that the limits below are clipped to.
    const TYIntegerBox<int> w = m_poInput->oDataWindow(), b = m_poInput->oBoundingBox();
    m_zLow = b.vecMin.z;
    m_zHigh = b.vecMax.z;
    if (iDirection != 2)
        m_zHigh = std::min(w.vecMax.z, b.vecMax.z + m_iExtent);
    if (iDirection != 1)
        m_zLow = std::max(w.vecMin.z, b.vecMin.z - m_iExtent);
    const int iUp = iDirection != 2 ? m_iExtent : 0;
    const int iDown = iDirection != 1 ? m_iExtent : 0;
    // With iForce 0 the running method is taken exactly when its reach condition holds. Content of
    // 10 layers grown by 4 both ways gives 8 < 8, so running; grown by 3 it gives 6 < 8, so
    // doubling. An iForce of 2 selects doubling, other nonzero values the running method.
    const bool bDoubling = iForce == 0 ? iUp + iDown < (b.vecMax.z - b.vecMin.z) - 2 : iForce == 2;
    // Every layer outside [zLow, zHigh) stays zero: the result fields start so and nothing
    // writes there.
    if (!(bDoubling ? bDilateDoubling(b.vecMin.z, b.vecMax.z)
                    : bDilateRunning(b.vecMin.z, b.vecMax.z, iUp, iDown)))
        return nullptr;
    return m_poResult;
}

bool COffsetZ::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poDensityInput];
    const double dDistance = oCall[m_dDistance];
    const int iDirection = oCall[m_nDirection];
    // Comes before the sign test, so an empty field is returned even for a negative distance.
    if (poInput->poField()->bIsEmpty())
    {
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poInput->poField(), nullptr));
        return true;
    }
    if (dDistance < 0)
    {
        YSetError(YTr("OffsetZ: fDistance must be non-negative (Z-axis erosion is not supported)."));
        return false;
    }
    // Declared before the first field is stored, so that every later return drops all four.
    struct SRelease
    {
        COffsetZ& o;
        ~SRelease()
        {
            o.m_poInput.reset();
            o.m_poResult.reset();
            o.m_poSource.reset();
            o.m_poDestination.reset();
        }
    } oRelease{*this};
    if (!(m_poInput = poWithCurrentBoxes(poInput->poField())))
        return bOutOfMemory("OffsetZ");
    if (!m_poInput->bGradientsValid() && !(m_poInput = m_poInput->poFixedGradientsCopy()))
        return bOutOfMemory("OffsetZ");
    const float v = m_poInput->oVoxelSize().m_fVoxelsPerUnit;
    // Growth is in whole layers, rounded up: 0.25 mm at 10 voxels per mm gives 3.
    const float n = std::ceil(float(dDistance) * v);
    // Written as a negation so that a NaN distance also ends here and does not reach the cast to
    // int.
    if (!(n > 0))
    {
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(m_poInput, poInput.get()));
        return true;
    }
    // Growth beyond what any field could hold fails as the window growth would.
    if (n > float(1 << 24))
        return bOutOfMemory("OffsetZ");
    if (!poDilate(m_poInput, int(n), iDirection))
        return bOutOfMemory("OffsetZ");
    m_poResult->Simplify(poProgress, true);
    std::shared_ptr<CDensityField> poRepaired = m_poResult->poFixedGradientsCopy();
    if (!poRepaired)
        return bOutOfMemory("OffsetZ");
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poRepaired, poInput.get()));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COffsetZ, "OffsetZ", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
