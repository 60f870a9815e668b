/*
 * Builds the plain union of two density fields, then overwrites the voxels near both surfaces with
 * a smooth blend. bRun takes one SRun record through the steps: align the inputs, write the union
 * to m_poResult, find the overlap and, if there is one, pass over its layers upward and then
 * downward. For each layer bProcessSlice propagates distances for both operands through a history
 * of three slices; the upward pass stores them, and the downward pass reads them back in bBlend.
 * The steps share m_aoOperands, m_iDistance and m_poResult, so their order is fixed and one object
 * serves one run at a time.
 */
#include "Modelling/Merge.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FieldResampling.h"
#include "Modelling/Placement.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{

// Marks a cell without a distance. As the smallest int32_t it loses std::max against any real
// value, but it must be tested for before a weight is subtracted, which would overflow.
constexpr int32_t iAbsent = INT32_MIN;

void FillAbsent(TZSlice<int>& o)
{
    std::fill_n(o.m_ptValues, size_t(o.m_nStride) * size_t(o.m_iHeight), iAbsent);
}

// For disjoint rectangles the minimum is not below the maximum on some axis, so test both axes
// before use, as bProcessSlice does.
TYIntegerRect<int> rcIntersection(const TYIntegerRect<int>& a, const TYIntegerRect<int>& b)
{
    return TYIntegerRect<int>({std::max(a.vecMin.x, b.vecMin.x), std::max(a.vecMin.y, b.vecMin.y)},
                              {std::min(a.vecMax.x, b.vecMax.x), std::min(a.vecMax.y, b.vecMax.y)});
}

TYIntegerRect<int> rcXY(const TYIntegerBox<int>& o)
{
    return TYIntegerRect<int>({o.vecMin.x, o.vecMin.y}, {o.vecMax.x, o.vecMax.y});
}

} // namespace

TShaperParameterList CMerge::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CMerge::strDescription()
{
    return YTr(
        "Smoothly merges the two input fields `denInput1` and `denInput2` wherever they are closer to each "
        "other than `fDistance` mm.");
}

// Writes each inner cell of its rows, so nothing stale survives there from the recycled buffer. A
// partly filled voxel keeps its density; an empty one continues that scale downwards, below 0 if
// need be, by the chamfer weight to a neighbour in an earlier slice.
void CMerge::SeedRows(const CDensityField::CZSlice& oSlice, int iOperand, int iFirst, int nCount)
{
    SOperand& o = m_aoOperands[iOperand];
    const TZSlice<int>& oCurrent = *o.apoSlices[0];
    const ptrdiff_t W = oCurrent.m_nStride;
    const int g = m_iDistance;
    for (int y = iFirst; y < iFirst + nCount; ++y)
    {
        int32_t* pRow = oCurrent.m_ptValues + y * W;
        const TDensity* pDensity = oSlice.m_ptValues + ptrdiff_t(y) * oSlice.m_nStride;
        for (int x = o.rc.vecMin.x + 2; x <= o.rc.vecMax.x - 3; ++x)
        {
            const TDensity d = pDensity[x];
            // A full voxel does not tell how deep it lies, so it gives no distance and bBlend
            // leaves the union's value there.
            if (d == 65535)
                pRow[x] = iAbsent;
            else if (d != 0)
                pRow[x] = d;
            else
            {
                int64_t t = INT64_MIN;
                for (const YSimd::SChamferTerm& oTerm : YSimd::aCrossSliceMask)
                {
                    // dz picks a slice by its age, not by its z, so the same mask serves both
                    // passes.
                    const int32_t n = o.apoSlices[oTerm.dz]->m_ptValues[y * W + x + oTerm.dx + oTerm.dy * W];
                    if (n != iAbsent)
                        t = std::max(t, int64_t(n) - oTerm.iWeight);
                }
                // With n = 500 and a weight of 2000, t is -1500: kept for g = 6000, absent for g =
                // 1000. Without a usable neighbour t is still INT64_MIN and ends as absent too.
                pRow[x] = t < -int64_t(g) ? iAbsent : int32_t(t);
            }
        }
    }
}

// Spreads values within the slice by two scans in opposite order. They work in place, so a value
// found for one cell feeds the cells visited later.
void CMerge::Sweep(SOperand& o, const CDensityField::CZSlice& oSlice) const
{
    TZSlice<int>& oCurrent = *o.apoSlices[0];
    const ptrdiff_t W = oCurrent.m_nStride;
    const int g = m_iDistance;
    auto Update = [&](int x, int y, int iSign)
    {
        // Voxels with material are the sources; a propagated value must not replace theirs.
        if (oSlice.m_ptValues[ptrdiff_t(y) * oSlice.m_nStride + x] != 0)
            return;
        int32_t* p = oCurrent.m_ptValues + y * W + x;
        int32_t u = *p;
        for (const YSimd::SChamferTerm& oTerm : YSimd::aInSliceMask)
        {
            // An iSign of -1 mirrors the mask through the cell, to match the reversed order of the
            // second scan.
            const int32_t n = p[iSign * (oTerm.dx + oTerm.dy * W)];
            if (n != iAbsent)
                u = std::max(u, n - oTerm.iWeight);
        }
        if (u != iAbsent && u >= -g)
            *p = u;
    };
    for (int y = o.rc.vecMax.y - 3; y >= o.rc.vecMin.y + 2; --y)
        for (int x = o.rc.vecMax.x - 3; x >= o.rc.vecMin.x + 2; --x)
            Update(x, y, 1);
    for (int y = o.rc.vecMin.y + 2; y <= o.rc.vecMax.y - 3; ++y)
        for (int x = o.rc.vecMin.x + 2; x <= o.rc.vecMax.x - 3; ++x)
            Update(x, y, -1);
}

// Needs layer z of both operands stored by the upward pass. Extended densities fall with distance,
// so the larger of the upward and downward values belongs to the nearer surface.
bool CMerge::bBlend(int z, const TYIntegerRect<int>& rcCommon)
{
    for (SOperand& o : m_aoOperands)
        o.poReadBack = o.poStore->poGetZSlice(z, std::move(o.poReadBack), &rcCommon);
    // The whole layer of the result is read, blended and written back at once.
    m_poResultSlice = m_poResult->oGetSlice(z, std::move(m_poResultSlice), false);
    CDensityField::CZSlice& oOut = *m_poResultSlice;
    const int64_t g = m_iDistance;
    bool bChanged = false;
    // The slices have different rectangles, so x is made relative to each one's own corner.
    auto fnValue = [](const TZSlice<int>& o, int x, int y) { return o.ptRow(y)[x - o.m_rc.vecMin.x]; };
    for (int y = rcCommon.vecMin.y; y < rcCommon.vecMax.y; ++y)
        for (int x = rcCommon.vecMin.x; x < rcCommon.vecMax.x; ++x)
        {
            const int32_t B = std::max(fnValue(*m_aoOperands[0].apoSlices[0], x, y),
                                       fnValue(*m_aoOperands[0].poReadBack, x, y));
            const int32_t C = std::max(fnValue(*m_aoOperands[1].apoSlices[0], x, y),
                                       fnValue(*m_aoOperands[1].poReadBack, x, y));
            if (B == iAbsent || C == iAbsent)
                continue;
            // Signed distances, 0 at density 32767 and positive outside: B = 31767 gives D = 1000,
            // B = -1233 gives D = 34000.
            const int64_t D = 32767 - int64_t(B), E = 32767 - int64_t(C);
            if (!(D >= -g && D < g && E >= -g && E < g))
                continue;
            // h reaches 0 once the distances differ by g or more; the formula then yields the
            // smaller distance, as a plain union does. The division needs g > 0, which
            // bFindOverlap ensures.
            const int64_t h = std::max<int64_t>(g - std::abs(D - E), 0);
            const int64_t hq = (h << 24) / g;
            const int64_t h3 = (((hq * hq) >> 24) * hq) >> 24;
            const int64_t m = E < D ? E : D;
            // With g = 6000, D = 1000 and E = 4000, h is 3000, hq is 2^23 (one half) and h3 is
            // 2^21 (one eighth), so r = 1000 - 125 = 875 and the voxel becomes 31892.
            const int64_t r = (m * (int64_t(1) << 24) - (h3 * g) / 6) >> 24;
            oOut.ptRow(y)[x - oOut.m_rc.vecMin.x] = (TDensity)std::clamp<int64_t>(32767 - r, 0, 65535);
            bChanged = true;
        }
    if (!bChanged)
        return true;
    oOut.InvalidateStatistics();
    return m_poResult->bSetSlice(z, oOut);
}

// Layers must arrive one after another in the direction of the pass, because the history takes the
// last two calls for the adjacent layers.
bool CMerge::bProcessSlice(int z, const CDensityField::CZSlice& oSlice1,
                           const CDensityField::CZSlice& oSlice2)
{
    // 1. Seeding of both operands, one wait for all.
    YThreadPool* poPool = YThreadPool::poGlobal();
    const CDensityField::CZSlice* apoSlices[2] = {&oSlice1, &oSlice2};
    for (int k = 0; k < 2; ++k)
    {
        const SOperand& o = m_aoOperands[k];
        // Two rows at either end are left out as room for the mask offsets: vecMin.y = 10 and
        // vecMax.y = 30 give 16 rows, 12 to 27.
        const int yFirst = o.rc.vecMin.y + 2, nRows = o.rc.vecMax.y - o.rc.vecMin.y - 4;
        if (nRows <= 0)
            continue;
        // The tasks hold plain pointers to the caller's slices, which must outlive the wait below;
        // they write disjoint rows.
        if (unsigned(nRows) < poPool->nThreadCount())
            SeedRows(*apoSlices[k], k, yFirst, nRows);
        else
            poPool->AddWorkBatch(yFirst, nRows,
                                 [this, k, poSlice = apoSlices[k]](int iStart, int iCount, int)
                                 { SeedRows(*poSlice, k, iStart, iCount); });
    }
    // Sweep reads across rows, so the seeding has to be finished first.
    poPool->WaitForWork(false);
    // 2. The two in-slice sweeps of each operand.
    for (int k = 0; k < 2; ++k)
        Sweep(m_aoOperands[k], *apoSlices[k]);
    // 3. Keep (upward) or blend (downward) where both operands' slices lie.
    bool bStored = true;
    const TYIntegerRect<int> rcCommon = rcIntersection(oSlice1.m_rc, oSlice2.m_rc);
    if (rcCommon.vecMin.x < rcCommon.vecMax.x && rcCommon.vecMin.y < rcCommon.vecMax.y)
    {
        if (m_bUpward)
            for (SOperand& o : m_aoOperands)
                bStored &= o.poStore->SetZSlice(z, *o.apoSlices[0], &rcCommon);
        else
            bStored = bBlend(z, rcCommon);
    }
    // The oldest slice becomes the next current one, and the present one moves to index 1.
    for (SOperand& o : m_aoOperands)
        std::rotate(o.apoSlices, o.apoSlices + 2, o.apoSlices + 3);
    return bStored;
}

// What one run reads of its inputs and derives from them before the passes.
struct CMerge::SRun
{
    // May be null, in which case the passes cannot be aborted.
    IYActionProgress* poProgress = nullptr;
    std::shared_ptr<CDensityInstance> poInput1, poInput2;
    std::shared_ptr<CDensityField> poField1, poField2;
    double dDistance = 0;
    // The margin, in voxels, that covers the merge distance and the reach of the masks.
    int f = 0;
    SPlacement oPlacement;
    // In the voxel coordinates of input 1.
    TYIntegerBox<int> oWindow1, oWindow2;
    // The content boxes (the second one placed) and where they overlap, widened by f.
    TYIntegerBox<int> oBox1, oBox2;
    // Half open: vecHi itself is not visited.
    TY3IntVector<int> vecLo, vecHi;
    std::shared_ptr<CDensityField::CZSlice> poSlice1, poSlice2;
};

bool CMerge::bReadInputs(SRun& o)
{
    o.poField1 = o.poInput1->poField();
    o.poField2 = o.poInput2->poField();
    const float fVoxelsPerUnit = o.poField1->oVoxelSize().m_fVoxelsPerUnit;
    // With g = 0, bFindOverlap reports no overlap and the plain union is the result.
    m_iDistance = std::max(0, iChamferUnits(o.dDistance, fVoxelsPerUnit));
    // At 10 voxels per mm a distance of 2.5 mm gives c = 25 and f = 28. The cap of 2^20 below
    // keeps the conversion to int defined for huge distances.
    const float c = std::ceil(fVoxelsPerUnit * float(o.dDistance));
    if (o.poField2->oVoxelSize() != o.poField1->oVoxelSize())
    {
        o.poField2 = poFieldAtVoxelSize(o.poField2, o.poField1->oVoxelSize(), o.poProgress);
        if (!o.poField2)
        {
            YSetError(YTr("Merge: Failed to resample the second voxel field."));
            return false;
        }
    }
    // The input windows grow in place, as the offset's do.
    o.f = int(std::min(std::max(c, 0.0f), float(1 << 20))) + 3;
    if (!o.poField1->EnsureGutter({o.f, o.f, o.f}) || !o.poField2->EnsureGutter({o.f, o.f, o.f}))
        return bOutOfMemory("Merge");
    o.oPlacement =
        oPlacementOf(o.poInput2->vecPostOffset() - o.poInput1->vecPostOffset(),
                     o.poInput2->fPostZRotation() - o.poInput1->fPostZRotation(), o.poField1->oVoxelSize());
    // Read after EnsureGutter, since the stores, slices and result are sized from these windows.
    o.oWindow1 = o.poField1->oDataWindow();
    o.oWindow2 = o.poField2->oRotatedDataWindow(o.oPlacement.vecOffset, o.oPlacement.nQuarterTurns);
    return true;
}

// The stores, the result window and the plain union, which the blend replaces near both
// surfaces. The window stays, so that every blended voxel lies inside it.
bool CMerge::bStartResult(SRun& o)
{
    try
    {
        m_aoOperands[0].poStore =
            std::make_unique<TSparseField<int, long long>>(o.oWindow1, o.poField1->oVoxelSize());
        m_aoOperands[1].poStore =
            std::make_unique<TSparseField<int, long long>>(o.oWindow2, o.poField2->oVoxelSize());
        // Voxels that the upward pass does not store must read back as absent; 0 would count as a
        // valid extended density.
        for (SOperand& oOperand : m_aoOperands)
            oOperand.poStore->Clear(iAbsent);
        TYIntegerBox<int> oResultWindow = o.oWindow1;
        if (!o.oWindow2.bIsEmpty())
            oResultWindow = TYIntegerBox<int>(oResultWindow.vecMin.vecComponentMin(o.oWindow2.vecMin),
                                              oResultWindow.vecMax.vecComponentMax(o.oWindow2.vecMax));
        m_poResult = std::make_shared<CDensityField>(oResultWindow, o.poField1->oVoxelSize());
        m_poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Merge");
    }
    // The blend reads densities near a surface as distances, so both fields need valid gradients
    // before the union and the passes.
    if (!o.poField1->bGradientsValid() && !(o.poField1 = o.poField1->poFixedGradientsCopy()))
        return bOutOfMemory("Merge");
    if (!o.poField2->bGradientsValid() && !(o.poField2 = o.poField2->poFixedGradientsCopy()))
        return bOutOfMemory("Merge");
    if (!m_poResult->bBooleanOperation(o.poField1, BOOLEAN_UNION, false) ||
        !m_poResult->bBooleanOperationOffset(o.poField2, o.oPlacement.vecOffset, o.oPlacement.nQuarterTurns,
                                             BOOLEAN_UNION))
        return bOutOfMemory("Merge");
    return true;
}

// Where both content boxes, widened by the margin, overlap; the second box is placed, like
// the slices it is read in. False when nothing is to blend.
bool CMerge::bFindOverlap(SRun& o) const
{
    o.oBox1 = o.poField1->oBoundingBox();
    o.oBox2 = o.poField2->oRotatedBoundingBox(o.oPlacement.vecOffset, o.oPlacement.nQuarterTurns);
    bool bOverlap = m_iDistance > 0;
    for (int i = 0; i < 3; ++i)
    {
        // Boxes from 0 to 100 and from 110 to 200 with f = 28 give 82 to 128: an overlap, although
        // the contents lie 10 voxels apart.
        o.vecLo[i] = std::max(o.oBox1.vecMin[i], o.oBox2.vecMin[i]) - o.f;
        o.vecHi[i] = std::min(o.oBox1.vecMax[i], o.oBox2.vecMax[i]) + o.f;
        bOverlap &= o.vecLo[i] < o.vecHi[i];
    }
    return bOverlap;
}

bool CMerge::bStartSlices(const SRun& o)
{
    const int f = o.f;
    try
    {
        for (int k = 0; k < 2; ++k)
        {
            SOperand& oOperand = m_aoOperands[k];
            const TYIntegerBox<int>& w = k == 0 ? o.oWindow1 : o.oWindow2;
            for (auto& po : oOperand.apoSlices)
            {
                po =
                    std::make_shared<TZSlice<int>>(rcXY(w), (k == 0 ? o.poField1 : o.poField2)->oVoxelSize());
                // The first layer of the upward pass thus finds no neighbours in its history.
                FillAbsent(*po);
            }
            const TYIntegerBox<int>& b = k == 0 ? o.oBox1 : o.oBox2;
            // SeedRows and Sweep index from the slice's corner: a vecLo.x of 82 in a window
            // starting at -28 becomes 110. Operand 1 is limited to the overlap, operand 2 covers
            // its whole widened box.
            oOperand.rc =
                k == 0 ? TYIntegerRect<int>({o.vecLo.x - w.vecMin.x, o.vecLo.y - w.vecMin.y},
                                            {o.vecHi.x - w.vecMin.x, o.vecHi.y - w.vecMin.y})
                       : TYIntegerRect<int>({b.vecMin.x - f - w.vecMin.x, b.vecMin.y - f - w.vecMin.y},
                                            {b.vecMax.x + f - w.vecMin.x, b.vecMax.y + f - w.vecMin.y});
        }
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Merge");
    }
    return true;
}

// One layer of a pass: both inputs' slices at z, then bProcessSlice. False on an abort or
// (after the message) when memory runs out.
bool CMerge::bPassLayer(SRun& o, int z)
{
    if (o.poProgress && o.poProgress->bAbortAction())
        return false;
    o.poSlice1 = o.poField1->oGetSlice(z, std::move(o.poSlice1), false);
    // z counts in layers of input 1: with an offset of 5, z = 12 reads layer 7 of input 2.
    o.poSlice2 = o.poField2->poGetRotatedSlice(z - o.oPlacement.vecOffset.z, o.oPlacement.vecOffset.x,
                                               o.oPlacement.vecOffset.y, o.oPlacement.nQuarterTurns,
                                               std::move(o.poSlice2));
    if (!bProcessSlice(z, *o.poSlice1, *o.poSlice2))
        return bOutOfMemory("Merge");
    return true;
}

// The upward pass keeps both operands' distances, the downward one blends.
bool CMerge::bPasses(SRun& o)
{
    m_bUpward = true;
    for (int z = o.vecLo.z; z < o.vecHi.z; ++z)
        if (!bPassLayer(o, z))
            return false;
    m_bUpward = false;
    // The history still holds the topmost layers, which the downward pass would take for layers
    // above its first one. Slice 0 can stay, because SeedRows rewrites its inner cells and its
    // border was never written.
    for (SOperand& oOperand : m_aoOperands)
        for (int i = 1; i < 3; ++i)
            FillAbsent(*oOperand.apoSlices[i]);
    for (int z = o.vecHi.z - 1; z >= o.vecLo.z; --z)
        if (!bPassLayer(o, z))
            return false;
    return true;
}

bool CMerge::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    // The members hold this run's fields only while it runs.
    struct SRelease
    {
        CMerge& oMerge;
        // Runs on each way out of bRun, failures and aborts included.
        ~SRelease()
        {
            oMerge.m_poResult.reset();
            oMerge.m_poResultSlice.reset();
            for (SOperand& o : oMerge.m_aoOperands)
                o = SOperand();
        }
    } oRelease{*this};
    SRun o;
    o.poProgress = poProgress;
    o.poInput1 = oCall[m_poInput1];
    o.poInput2 = oCall[m_poInput2];
    o.dDistance = oCall[m_dDistance];
    if (!bReadInputs(o) || !bStartResult(o))
        return false;
    // A missing overlap is no error: the union from bStartResult is then returned.
    if (bFindOverlap(o) && (!bStartSlices(o) || !bPasses(o)))
        return false;
    m_poResult->Simplify(poProgress, true);
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(m_poResult, o.poInput1.get()));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(CMerge, "Merge", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
