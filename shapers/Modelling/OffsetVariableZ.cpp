/*
 * Moves the surface of a density field by a distance that depends on the layer. bRun reads the
 * arguments into a run record, SetTransition fills the members iInterpolated works from, and one
 * or two calls of poOffsetField follow, with iGetDistanceForSlice as the override that supplies a
 * layer's distance. These values travel in members rather than arguments, so they must be set
 * before poOffsetField is called, and m_iDistance and m_iPassMode must fit the run about to start.
 * A null field from a step makes bRun return false.
 */
#include "Modelling/OffsetVariableZ.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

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
    // The two tests above leave only layers strictly between the ends, so the divisor is at least
    // 2, and equal ends do not reach the division. The product is taken in 64 bits because a
    // distance times a layer count can exceed int. From 0 to 100 over layers 10 to 20, layer 15
    // gives 100 * 5 / 10 = 50.
    return int(int64_t(m_iBottom) + (int64_t(m_iTop) - m_iBottom) * (int64_t(z) - m_iStartSlice) /
                                        (int64_t(m_iEndSlice) - m_iStartSlice));
}

int COffsetVariableZ::iGetDistanceForSlice(int z) const
{
    const int c = iInterpolated(z);
    return m_iPassMode == 1 ? std::max(c, 0) : m_iPassMode == 2 ? std::min(c, 0) : c;
}

// One run: the input, the two end distances in mm and the field's voxels per mm.
struct COffsetVariableZ::SVariableRun
{
    std::shared_ptr<CDensityInstance> poInput;
    double dBottom = 0, dTop = 0;
    double v = 0;
    // The larger of the two distances' magnitudes.
    double M = 0;
};

bool COffsetVariableZ::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    SVariableRun o;
    o.poInput = oCall[m_poInput];
    o.dBottom = oCall[m_dBottom];
    o.dTop = oCall[m_dTop];
    std::shared_ptr<CDensityField> poField = o.poInput->poField();
    if (poField->bIsEmpty())
    {
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poField, nullptr));
        return true;
    }
    // The transition layers come from the bounding box, and both runs read the same field.
    const std::shared_ptr<CDensityField> poCurrent = poWithCurrentBoxes(poField);
    if (!poCurrent)
        return bOutOfMemory("OffsetVariableZ");
    if (poCurrent != poField)
        o.poInput = std::make_shared<CDensityInstance>(poCurrent, o.poInput.get());
    SetTransition(o, oCall[m_dStart], oCall[m_dEnd]);
    // A zero at one end does not count as mixed: 0 and -2 mm go through the single run.
    const bool bMixed = (o.dBottom > 0 && o.dTop < 0) || (o.dBottom < 0 && o.dTop > 0);
    const std::shared_ptr<CDensityField> poResult =
        bMixed ? poMixedSigns(o, poProgress) : poOneSign(o, poProgress);
    if (!poResult)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poResult, o.poInput.get()));
    return true;
}

void COffsetVariableZ::SetTransition(SVariableRun& o, double dStart, double dEnd)
{
    const std::shared_ptr<CDensityField>& poField = o.poInput->poField();
    o.v = poField->oVoxelSize().m_fVoxelsPerUnit;
    m_iBottom = iChamferUnits(o.dBottom, o.v);
    m_iTop = iChamferUnits(o.dTop, o.v);
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    // vecMax is exclusive, so H counts the steps from the lowest content layer to the highest.
    // With content in layers 5 to 15, H is 10 and a start of 0.25 gives 5 + floor(2.5 + 0.5) = 8.
    // If the clamped start is not below the end, the transition takes the full height.
    const double H = double(oBox.vecMax.z) - oBox.vecMin.z - 1;
    const double s = std::max(std::min(dStart, 1.0), 0.0);
    const double t = std::max(std::min(dEnd, 1.0), 0.0);
    m_iStartSlice = oBox.vecMin.z + int(std::floor(H * (s >= t ? 0.0 : s) + 0.5));
    m_iEndSlice = oBox.vecMin.z + int(std::floor(H * (s >= t ? 1.0 : t) + 0.5));
    o.M = std::max(std::abs(o.dBottom), std::abs(o.dTop));
}

// Distances of one sign: one offset run by the largest of them.
std::shared_ptr<CDensityField> COffsetVariableZ::poOneSign(SVariableRun& o, IYActionProgress* poProgress)
{
    m_iDistance = iChamferUnits(o.dBottom < 0 || o.dTop < 0 ? -o.M : o.M, o.v);
    m_iPassMode = 0;
    return poOffsetField(o.poInput, poProgress, false);
}

// Mixed signs: a grow run and a shrink run, each layer from the run of its distance. The
// input that both runs read is repaired once first (its window grown in place).
std::shared_ptr<CDensityField> COffsetVariableZ::poMixedSigns(SVariableRun& o, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityField> poField = o.poInput->poField();
    // Room for the larger distance in voxels plus 3: 2 mm at 10 voxels per mm gives 23. The cap is
    // applied while the value is still a double, so the cast to int stays in range.
    const int iMargin = int(std::min(std::ceil(o.v * o.M), double(1 << 20))) + 3;
    if (!poField->EnsureGutter({iMargin, iMargin, iMargin}))
        return bOutOfMemory("OffsetVariableZ"), nullptr;
    if (!poField->bGradientsValid())
    {
        std::shared_ptr<CDensityField> poRepaired = poField->poFixedGradientsCopy();
        if (!poRepaired)
            return bOutOfMemory("OffsetVariableZ"), nullptr;
        o.poInput = std::make_shared<CDensityInstance>(poRepaired, o.poInput.get());
    }
    // Puts the mode back to 0 on each way out, early returns included, so that
    // iGetDistanceForSlice does not stay clamped after this call.
    struct SPassModeReset
    {
        int& i;
        ~SPassModeReset() { i = 0; }
    } oReset{m_iPassMode};
    // With -1 mm at the bottom and 2 mm at the top, this run gets 2 mm and the later one -1 mm.
    m_iDistance = iChamferUnits(std::max(o.dTop, o.dBottom), o.v);
    m_iPassMode = 1;
    const std::shared_ptr<CDensityField> poGrown = poOffsetField(o.poInput, poProgress, true);
    if (!poGrown)
        return nullptr;
    m_iDistance = iChamferUnits(std::min(o.dTop, o.dBottom), o.v);
    m_iPassMode = 2;
    const std::shared_ptr<CDensityField> poShrunk = poOffsetField(o.poInput, poProgress, true);
    if (!poShrunk)
        return nullptr;
    return poMergedRuns(*poGrown, *poShrunk, poProgress);
}

std::shared_ptr<CDensityField> COffsetVariableZ::poMergedRuns(const CDensityField& oGrown,
                                                              const CDensityField& oShrunk,
                                                              IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityField> poResult;
    try
    {
        poResult = std::make_shared<CDensityField>(oGrown.oDataWindow(), oGrown.oVoxelSize());
        poResult->Clear(0);
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("OffsetVariableZ"), nullptr;
    }
    std::shared_ptr<CDensityField::CZSlice> poSlice;
    const TYIntegerBox<int> w = poResult->oDataWindow();
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
    {
        if (poProgress && poProgress->bAbortAction())
            return nullptr;
        // The unclamped distance picks the run, and a layer at exactly 0 comes from the grown
        // field. Both fields are read at the same z, so they must cover the same layers.
        poSlice = (iInterpolated(z) < 0 ? oShrunk : oGrown).oGetSlice(z, std::move(poSlice), false);
        if (!poResult->bSetSlice(z, *poSlice))
            return bOutOfMemory("OffsetVariableZ"), nullptr;
    }
    poResult->Simplify(poProgress, true);
    std::shared_ptr<CDensityField> poRepaired = poResult->poFixedGradientsCopy();
    if (!poRepaired)
        return bOutOfMemory("OffsetVariableZ"), nullptr;
    return poRepaired;
}

namespace
{
KV_REGISTER_SHAPER(COffsetVariableZ, "OffsetVariableZ", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
