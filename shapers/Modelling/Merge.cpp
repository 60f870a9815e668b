#include "Modelling/Merge.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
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

constexpr int32_t iAbsent = INT32_MIN;

void FillAbsent(TZSlice<int>& o)
{
    std::fill_n(o.m_ptValues, size_t(o.m_nStride) * size_t(o.m_iHeight), iAbsent);
}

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

TShaperParameterList CMerge::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput1"), false),
            std::make_shared<CDensityParameter>(QStringLiteral("denInput2"), false),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fDistance"), YTr("Distance"),
                                                     std::make_pair(FLT_MAX, 0.0f), 0.0f, 1, QString())};
}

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
            if (d == 65535)
                pRow[x] = iAbsent;
            else if (d != 0)
                pRow[x] = d;
            else
            {
                int64_t t = INT64_MIN;
                for (const YSimd::SChamferTerm& oTerm : YSimd::aCrossSliceMask)
                {
                    const int32_t n = o.apoSlices[oTerm.dz]->m_ptValues[y * W + x + oTerm.dx + oTerm.dy * W];
                    if (n != iAbsent)
                        t = std::max(t, int64_t(n) - oTerm.iWeight);
                }
                pRow[x] = t < -int64_t(g) ? iAbsent : int32_t(t);
            }
        }
    }
}

void CMerge::Sweep(SOperand& o, const CDensityField::CZSlice& oSlice) const
{
    TZSlice<int>& oCurrent = *o.apoSlices[0];
    const ptrdiff_t W = oCurrent.m_nStride;
    const int g = m_iDistance;
    auto Update = [&](int x, int y, int iSign)
    {
        if (oSlice.m_ptValues[ptrdiff_t(y) * oSlice.m_nStride + x] != 0)
            return;
        int32_t* p = oCurrent.m_ptValues + y * W + x;
        int32_t u = *p;
        for (const YSimd::SChamferTerm& oTerm : YSimd::aInSliceMask)
        {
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

bool CMerge::bBlend(int z, const TYIntegerRect<int>& rcCommon)
{
    for (SOperand& o : m_aoOperands)
        o.poReadBack = o.poStore->poGetZSlice(z, std::move(o.poReadBack), &rcCommon);
    // The whole layer of the result is read, blended and written back at once.
    m_poResultSlice = m_poResult->oGetSlice(z, std::move(m_poResultSlice), false);
    CDensityField::CZSlice& oOut = *m_poResultSlice;
    const int64_t g = m_iDistance;
    bool bChanged = false;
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
            const int64_t D = 32767 - int64_t(B), E = 32767 - int64_t(C);
            if (!(D >= -g && D < g && E >= -g && E < g))
                continue;
            const int64_t h = std::max<int64_t>(g - std::abs(D - E), 0);
            const int64_t hq = (h << 24) / g;
            const int64_t h3 = (((hq * hq) >> 24) * hq) >> 24;
            const int64_t m = E < D ? E : D;
            const int64_t r = (m * (int64_t(1) << 24) - (h3 * g) / 6) >> 24;
            oOut.ptRow(y)[x - oOut.m_rc.vecMin.x] = (TDensity)std::clamp<int64_t>(32767 - r, 0, 65535);
            bChanged = true;
        }
    if (!bChanged)
        return true;
    oOut.InvalidateStatistics();
    return m_poResult->bSetSlice(z, oOut);
}

bool CMerge::bProcessSlice(int z, const CDensityField::CZSlice& oSlice1,
                           const CDensityField::CZSlice& oSlice2)
{
    // 1. Seeding of both operands, one wait for all.
    YThreadPool* poPool = YThreadPool::poGlobal();
    const CDensityField::CZSlice* apoSlices[2] = {&oSlice1, &oSlice2};
    for (int k = 0; k < 2; ++k)
    {
        const SOperand& o = m_aoOperands[k];
        const int yFirst = o.rc.vecMin.y + 2, nRows = o.rc.vecMax.y - o.rc.vecMin.y - 4;
        if (nRows <= 0)
            continue;
        if (unsigned(nRows) < poPool->nThreadCount())
            SeedRows(*apoSlices[k], k, yFirst, nRows);
        else
            poPool->AddWorkBatch(yFirst, nRows,
                                 [this, k, poSlice = apoSlices[k]](int iStart, int iCount, int)
                                 { SeedRows(*poSlice, k, iStart, iCount); });
    }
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
    for (SOperand& o : m_aoOperands)
        std::rotate(o.apoSlices, o.apoSlices + 2, o.apoSlices + 3);
    return bStored;
}

bool CMerge::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityInstance> poInput1, poInput2;
    if (!poRecipe ||
        !poRecipe->bGetDensityArgument(oArguments, QStringLiteral("Merge"), QStringLiteral("denInput1"),
                                       poInput1) ||
        !poRecipe->bGetDensityArgument(oArguments, QStringLiteral("Merge"), QStringLiteral("denInput2"),
                                       poInput2))
        return false;
    double dDistance = 0;
    if (!bFindNumberArgument(oArguments, "Merge", "fDistance", dDistance))
        return false;
    std::shared_ptr<CDensityField> poField1 = poInput1->poField(), poField2 = poInput2->poField();
    const float fVoxelsPerUnit = poField1->oVoxelSize().m_fVoxelsPerUnit;
    m_iDistance = std::max(0, iChamferUnits(dDistance, fVoxelsPerUnit));
    const float c = std::ceil(fVoxelsPerUnit * float(dDistance));
    if (poField2->oVoxelSize() != poField1->oVoxelSize())
    {
        poField2 = poFieldAtVoxelSize(poField2, poField1->oVoxelSize(), poProgress);
        if (!poField2)
        {
            YSetError(YTr("Merge: Failed to resample the second voxel field."));
            return false;
        }
    }
    // The margin covers the merge distance and the reach of the masks; the input windows
    // grow in place, as the offset's do.
    const int f = int(std::min(std::max(c, 0.0f), float(1 << 20))) + 3;
    if (!poField1->EnsureGutter({f, f, f}) || !poField2->EnsureGutter({f, f, f}))
        return bOutOfMemory("Merge");
    const SPlacement oPlacement =
        oPlacementOf(poInput2->vecPostOffset() - poInput1->vecPostOffset(),
                     poInput2->fPostZRotation() - poInput1->fPostZRotation(), poField1->oVoxelSize());
    const TYIntegerBox<int> oWindow1 = poField1->oDataWindow();
    const TYIntegerBox<int> oWindow2 =
        poField2->oRotatedDataWindow(oPlacement.vecOffset, oPlacement.nQuarterTurns);

    try
    {
        m_aoOperands[0].poStore =
            std::make_unique<TSparseField<int, long long>>(oWindow1, poField1->oVoxelSize());
        m_aoOperands[1].poStore =
            std::make_unique<TSparseField<int, long long>>(oWindow2, poField2->oVoxelSize());
        for (SOperand& o : m_aoOperands)
            o.poStore->Clear(iAbsent);
        TYIntegerBox<int> oResultWindow = oWindow1;
        if (!oWindow2.bIsEmpty())
            oResultWindow = TYIntegerBox<int>(oResultWindow.vecMin.vecComponentMin(oWindow2.vecMin),
                                              oResultWindow.vecMax.vecComponentMax(oWindow2.vecMax));
        m_poResult = std::make_shared<CDensityField>(oResultWindow, poField1->oVoxelSize());
        m_poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Merge");
    }
    if (!poField1->bGradientsValid() && !(poField1 = poField1->poFixedGradientsCopy()))
        return bOutOfMemory("Merge");
    if (!poField2->bGradientsValid() && !(poField2 = poField2->poFixedGradientsCopy()))
        return bOutOfMemory("Merge");
    // The plain union first; the blend replaces it near both surfaces. The window stays, so
    // that every blended voxel lies inside it.
    if (!m_poResult->bBooleanOperation(poField1, BOOLEAN_UNION, false) ||
        !m_poResult->bBooleanOperationOffset(poField2, oPlacement.vecOffset, oPlacement.nQuarterTurns,
                                             BOOLEAN_UNION))
        return bOutOfMemory("Merge");

    // Where both content boxes, widened by the margin, overlap; the second box is placed,
    // like the slices it is read in.
    const TYIntegerBox<int> oBox1 = poField1->oBoundingBox();
    const TYIntegerBox<int> oBox2 =
        poField2->oRotatedBoundingBox(oPlacement.vecOffset, oPlacement.nQuarterTurns);
    TY3IntVector<int> vecLo, vecHi;
    bool bOverlap = m_iDistance > 0;
    for (int i = 0; i < 3; ++i)
    {
        vecLo[i] = std::max(oBox1.vecMin[i], oBox2.vecMin[i]) - f;
        vecHi[i] = std::min(oBox1.vecMax[i], oBox2.vecMax[i]) + f;
        bOverlap &= vecLo[i] < vecHi[i];
    }
    auto fnFinish = [&]
    {
        m_poResult->Simplify(poProgress, true);
        poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(m_poResult, poInput1.get()),
                                true);
        m_poResult.reset();
        for (SOperand& o : m_aoOperands)
            o = SOperand();
        return true;
    };
    if (!bOverlap)
        return fnFinish();

    m_bUpward = true;
    try
    {
        for (int k = 0; k < 2; ++k)
        {
            SOperand& o = m_aoOperands[k];
            const TYIntegerBox<int>& w = k == 0 ? oWindow1 : oWindow2;
            for (auto& po : o.apoSlices)
            {
                po = std::make_shared<TZSlice<int>>(rcXY(w), (k == 0 ? poField1 : poField2)->oVoxelSize());
                FillAbsent(*po);
            }
            const TYIntegerBox<int>& b = k == 0 ? oBox1 : oBox2;
            o.rc = k == 0 ? TYIntegerRect<int>({vecLo.x - w.vecMin.x, vecLo.y - w.vecMin.y},
                                               {vecHi.x - w.vecMin.x, vecHi.y - w.vecMin.y})
                          : TYIntegerRect<int>({b.vecMin.x - f - w.vecMin.x, b.vecMin.y - f - w.vecMin.y},
                                               {b.vecMax.x + f - w.vecMin.x, b.vecMax.y + f - w.vecMin.y});
        }
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Merge");
    }
    std::shared_ptr<CDensityField::CZSlice> poSlice1, poSlice2;
    auto bPass = [&](int z)
    {
        if (poProgress && poProgress->bAbortAction())
            return false;
        poSlice1 = poField1->oGetSlice(z, std::move(poSlice1), false);
        poSlice2 = poField2->poGetRotatedSlice(z - oPlacement.vecOffset.z, oPlacement.vecOffset.x,
                                               oPlacement.vecOffset.y, oPlacement.nQuarterTurns,
                                               std::move(poSlice2));
        return true;
    };
    for (int z = vecLo.z; z < vecHi.z; ++z)
    {
        if (!bPass(z))
            return false;
        if (!bProcessSlice(z, *poSlice1, *poSlice2))
            return bOutOfMemory("Merge");
    }
    m_bUpward = false;
    for (SOperand& o : m_aoOperands)
        for (int i = 1; i < 3; ++i)
            FillAbsent(*o.apoSlices[i]);
    for (int z = vecHi.z - 1; z >= vecLo.z; --z)
    {
        if (!bPass(z))
            return false;
        if (!bProcessSlice(z, *poSlice1, *poSlice2))
            return bOutOfMemory("Merge");
    }
    return fnFinish();
}

namespace
{
KV_REGISTER_SHAPER(CMerge, "Merge", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
