/*
 * Reads a length whose lower limit is a voxel size. The source of that size is chosen at
 * declaration but looked up during each read, because the field can differ from call to call.
 * Where the chosen field is absent, the recipe's voxel size is used.
 */
#include "Framework/VoxelSizeRange.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"

#include <cassert>

namespace Kv
{

// Taking the name from oPanel before moving it works because the base is initialised before the
// members.
CVoxelSizeLength::CVoxelSizeLength(CParameterList* poOwner, SFloatPanel oPanel, SAtLeastVoxelSize oMinimum,
                                   SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName(), std::move(oDoc)), m_oPanel(std::move(oPanel)), m_oMinimum(oMinimum)
{
    // The density is bound first only when it is declared first.
    assert(m_oMinimum.eOf != SAtLeastVoxelSize::EOf::eDensity || m_oMinimum.poDensity->nSlot() < nSlot());
}

const CVoxelSize& CVoxelSizeLength::oVoxelSize(const CCall& oCall) const
{
    switch (m_oMinimum.eOf)
    {
    case SAtLeastVoxelSize::EOf::eDensity:
        // A density that was not given is null and leads to the recipe's voxel size below.
        if (const std::shared_ptr<CDensityInstance>& poDensity = oCall[*m_oMinimum.poDensity])
            return poDensity->poField()->oVoxelSize();
        break;
    case SAtLeastVoxelSize::EOf::eCallField:
        if (oCall.poField())
            return oCall.poField()->oVoxelSize();
        break;
    case SAtLeastVoxelSize::EOf::eRecipe:
        break;
    }
    return oCall.oRecipe().m_oVoxelSize;
}

bool CVoxelSizeLength::bRead(CCall& oCall) const
{
    float f = 0;
    if (!oCall.oRecipe().bGetFloatArgument(oCall.oArguments(), oCall.strShaper(), strName(), f,
                                           oVoxelSize(oCall).m_fVoxelSize, m_oPanel.fMaxAccepted()))
        return false;
    // Written only once the getter has accepted the value.
    oCall.oSlot(nSlot()) = f;
    return true;
}

} // namespace Kv
