/*
 * Fills the underside of a density field by walking down its layers and writing, at each height,
 * the union of the material layers met so far. The walk reads from the input field and writes to a
 * full copy, so layers already written never feed back into the union. The two lowest layers of
 * the band are scaled down to form the face at the plane. Failures to get memory, by return value
 * or by exception, end in the same out-of-memory error.
 */
#include "Modelling/Adhesion.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FieldCopy.h"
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
// The two bottom layers of a full column, 42225 and 23307, differ by one voxel diagonal of
// the density ramp (18918), so the half-density surface lies between them, at the plane.
constexpr uint32_t nUpperFaceScale = 42226;
// Each factor is one above its target because the shift divides by 65536 while full density is
// 65535: (65535 * 23308) >> 16 is 23307.
constexpr uint32_t nLowerFaceScale = 23308;

// Scales a copy, because the caller's union must stay at full density for the layers still to
// come.
std::shared_ptr<CDensityField::CZSlice> poScaledCopy(const CDensityField::CZSlice& oSlice, uint32_t nScale)
{
    auto po = std::make_shared<CDensityField::CZSlice>(oSlice);
    for (int y = po->m_rc.vecMin.y; y < po->m_rc.vecMax.y; ++y)
    {
        TDensity* pt = po->ptRow(y);
        for (int32_t x = 0; x < po->iWidth(); ++x)
            pt[x] = static_cast<TDensity>((uint32_t(pt[x]) * nScale) >> 16);
    }
    // Counts such as m_nAboveHalf were taken from the densities before scaling.
    po->InvalidateStatistics();
    return po;
}
} // namespace

KV_REGISTER_SHAPER(CAdhesion, "Adhesion", SHAPER_TYPE_FILTER);

TShaperParameterList CAdhesion::aGetReturns()
{
    return aDensityReturnList();
}

QString CAdhesion::strDescription()
{
    return YTr("Increases the adhesion of `denInput` to the build plate by filling minute imperfections and "
               "irregularities on the bottom surface of the object.") +
           strParameterLines();
}

bool CAdhesion::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    const float fHeight = oCall[m_fHeight], fPlaneHeight = oCall[m_fPlaneHeight];
    const std::shared_ptr<CDensityField> poField = poInput->poField();
    const CVoxelSize& oVoxelSize = poField->oVoxelSize();
    const double dVoxelsPerUnit = oVoxelSize.m_fVoxelsPerUnit;
    // The band must be at least one voxel high.
    if (fHeight < fPlaneHeight + oVoxelSize.m_fVoxelSize)
    {
        YSetError(YTr("Adhesion: fHeight needs to be larger than fPlaneHeight."));
        return false;
    }
    const bool bRelative = oCall[m_bRelative];

    // Layer z covers heights [z s, (z + 1) s).
    int zTop = int(std::ceil(dVoxelsPerUnit * double(fHeight)));
    // The extra layer down puts the plane between the two face layers: a plane at 0 gives zPlane =
    // -1, so layers -1 and 0 lie on either side of it.
    int zPlane = int(std::floor(dVoxelsPerUnit * double(fPlaneHeight))) - 1;
    if (bRelative)
    {
        zTop += poField->oIsoBoundingBox().vecMin.z;
        zPlane += poField->oIsoBoundingBox().vecMin.z;
    }
    const int zFirst = std::min(zTop, poField->oBoundingBox().vecMax.z);

    std::shared_ptr<CDensityField> poOutput = poFullCopy(*poField, "Adhesion");
    if (!poOutput)
        return false;
    TYIntegerBox<int> oGrown = poOutput->oDataWindow();
    // The plane may lie below the stored data, and the layers written there need room.
    oGrown.vecMin.z = std::min(zPlane, oGrown.vecMin.z);
    if (!poOutput->ExpandToContain(oGrown))
        return bOutOfMemory("Adhesion");
    if (zFirst < zPlane)
        return false;

    // Walk down with the running union of every layer above.
    try
    {
        std::shared_ptr<CDensityField::CZSlice> poUnion, poLayer;
        for (int z = zFirst; z >= zPlane; --z)
        {
            // The previous slice is handed back for reuse, which is why the union is started below
            // as a copy of its own.
            poLayer = poField->oGetSlice(z, std::move(poLayer), false);
            poLayer->UpdateStatistics();
            const bool bMaterial = poLayer->m_nAboveHalf > 0;
            if (!poUnion)
            {
                if (bMaterial)
                    poUnion = std::make_shared<CDensityField::CZSlice>(*poLayer);
                // Nothing to write yet: the union equals this layer, which the full copy already
                // holds.
                continue;
            }
            if (bMaterial)
                poUnion = poUnion->poCombinedWith(poLayer.get(), BOOLEAN_UNION, 0, {0, 0});
            // Also reached for layers without material, so gaps below an overhang receive the
            // union.
            bool bWritten = false;
            if (z > zPlane + 1)
                bWritten = poOutput->bSetSlice(z, *poUnion);
            else
                bWritten = poOutput->bSetSlice(
                    z, *poScaledCopy(*poUnion, z == zPlane ? nLowerFaceScale : nUpperFaceScale));
            if (!bWritten)
                return bOutOfMemory("Adhesion");
        }
        if (!poUnion)
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Adhesion");
    }
    poOutput->Simplify(nullptr, true);
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poOutput, poInput.get()));
    return true;
}

} // namespace Kv
