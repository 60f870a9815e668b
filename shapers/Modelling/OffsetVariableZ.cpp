#include "Modelling/OffsetVariableZ.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

TShaperParameterList COffsetVariableZ::aGetParameters()
{
    auto poEdit = [](const char* pszName, const char* pszText, float fDefault)
    {
        return std::make_shared<CFloatEditBoxParameter>(QString::fromLatin1(pszName), YTr(pszText), fDefault,
                                                        1, QString());
    };
    auto poFraction = [](const char* pszName, const char* pszText, float fDefault)
    {
        return std::make_shared<CFloatEditBoxParameter>(QString::fromLatin1(pszName), YTr(pszText),
                                                        std::make_pair(1.0f, 0.0f), fDefault, 1, QString());
    };
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            poEdit("fDistanceBottom", "Distance Bottom (mm)", 0.0f),
            poEdit("fDistanceTop", "Distance Top (mm)", 0.0f),
            poFraction("fTransitionStart", "Transition Start (0..1)", 0.0f),
            poFraction("fTransitionEnd", "Transition End (0..1)", 1.0f)};
}

QString COffsetVariableZ::strDescription()
{
    return YTr(
        "Like Offset, but the offset distance varies linearly along Z. The transition is confined to a "
        "normalized sub-range `[fTransitionStart, fTransitionEnd]` of the bbox Z extent (defaults 0..1 = "
        "full "
        "span). Below the start the offset is held at `fDistanceBottom`; above the end it is held at "
        "`fDistanceTop`; between, it lerps. Mixed signs are allowed and produce a hybrid "
        "expand-at-one-end contract-at-the-other-end result via a split-and-merge of two chamfer passes (~2x "
        "slower).");
}

int COffsetVariableZ::iInterpolated(int z) const
{
    if (z <= m_iStartSlice)
        return m_iBottom;
    if (z >= m_iEndSlice)
        return m_iTop;
    return int(int64_t(m_iBottom) + (int64_t(m_iTop) - m_iBottom) * (int64_t(z) - m_iStartSlice) /
                                        (int64_t(m_iEndSlice) - m_iStartSlice));
}

int COffsetVariableZ::iGetDistanceForSlice(int z) const
{
    const int c = iInterpolated(z);
    return m_iPassMode == 1 ? std::max(c, 0) : m_iPassMode == 2 ? std::min(c, 0) : c;
}

bool COffsetVariableZ::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                      IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityInstance> poInput;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, QStringLiteral("OffsetVariableZ"),
                                                    QStringLiteral("denInput"), poInput))
        return false;
    double dBottom = 0, dTop = 0, dStart = 0, dEnd = 0;
    if (!bFindNumberArgument(oArguments, "OffsetVariableZ", "fDistanceBottom", dBottom) ||
        !bFindNumberArgument(oArguments, "OffsetVariableZ", "fDistanceTop", dTop) ||
        !bFindNumberArgument(oArguments, "OffsetVariableZ", "fTransitionStart", dStart) ||
        !bFindNumberArgument(oArguments, "OffsetVariableZ", "fTransitionEnd", dEnd))
        return false;
    double s = std::min(dStart, 1.0), t = std::min(dEnd, 1.0);
    std::shared_ptr<CDensityField> poField = poInput->poField();
    if (poField->bIsEmpty())
    {
        poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poField, nullptr), true);
        return true;
    }
    const double v = poField->oVoxelSize().m_fVoxelsPerUnit;
    m_iBottom = iChamferUnits(dBottom, v);
    m_iTop = iChamferUnits(dTop, v);
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    const double H = double(oBox.vecMax.z) - oBox.vecMin.z - 1;
    s = std::max(s, 0.0);
    t = std::max(t, 0.0);
    m_iStartSlice = oBox.vecMin.z + int(std::floor(H * (s >= t ? 0.0 : s) + 0.5));
    m_iEndSlice = oBox.vecMin.z + int(std::floor(H * (s >= t ? 1.0 : t) + 0.5));
    const double M = std::max(std::abs(dBottom), std::abs(dTop));
    std::shared_ptr<CDensityField> poResult;
    if (!((dBottom > 0 && dTop < 0) || (dBottom < 0 && dTop > 0)))
    {
        m_iDistance = iChamferUnits(dBottom < 0 || dTop < 0 ? -M : M, v);
        m_iPassMode = 0;
        poResult = poOffsetField(poInput, poProgress, false);
        if (!poResult)
            return false;
        poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poResult, poInput.get()),
                                true);
        return true;
    }

    // Mixed signs: a grow run and a shrink run, each layer from the run of its distance.
    const int iMargin = int(std::min(std::ceil(v * M), double(1 << 20))) + 3;
    if (!poField->EnsureGutter({iMargin, iMargin, iMargin}))
        return bOutOfMemory("OffsetVariableZ");
    if (!poField->bGradientsValid())
    {
        std::shared_ptr<CDensityField> poRepaired = poField->poFixedGradientsCopy();
        if (!poRepaired)
            return bOutOfMemory("OffsetVariableZ");
        poInput = std::make_shared<CDensityInstance>(poRepaired, poInput.get());
    }
    struct SPassModeReset
    {
        int& i;
        ~SPassModeReset() { i = 0; }
    } oReset{m_iPassMode};
    m_iDistance = iChamferUnits(std::max(dTop, dBottom), v);
    m_iPassMode = 1;
    const std::shared_ptr<CDensityField> poGrown = poOffsetField(poInput, poProgress, true);
    if (!poGrown)
        return false;
    m_iDistance = iChamferUnits(std::min(dTop, dBottom), v);
    m_iPassMode = 2;
    const std::shared_ptr<CDensityField> poShrunk = poOffsetField(poInput, poProgress, true);
    if (!poShrunk)
        return false;
    try
    {
        poResult = std::make_shared<CDensityField>(poGrown->oDataWindow(), poGrown->oVoxelSize());
        poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("OffsetVariableZ");
    }
    std::shared_ptr<CDensityField::CZSlice> poSlice;
    const TYIntegerBox<int> w = poResult->oDataWindow();
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
    {
        if (poProgress && poProgress->bAbortAction())
            return false;
        poSlice = (iInterpolated(z) < 0 ? poShrunk : poGrown)->oGetSlice(z, std::move(poSlice), false);
        if (!poResult->bSetSlice(z, *poSlice))
            return bOutOfMemory("OffsetVariableZ");
    }
    poResult->Simplify(poProgress, true);
    std::shared_ptr<CDensityField> poRepaired = poResult->poFixedGradientsCopy();
    if (!poRepaired)
        return bOutOfMemory("OffsetVariableZ");
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poRepaired, poInput.get()),
                            true);
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COffsetVariableZ, "OffsetVariableZ", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
