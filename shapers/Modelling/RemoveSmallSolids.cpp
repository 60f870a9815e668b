#include "Modelling/RemoveSmallSolids.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/ShaperArguments.h"
#include "Modelling/SolidSelection.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{
// Every root with fewer voxels than the threshold.
std::vector<bool> abSmallerThan(const TSolidTable& aoTable, uint64_t nMinVoxels)
{
    std::vector<bool> ab(aoTable.size(), false);
    for (size_t n = 0; n < aoTable.size(); ++n)
        ab[n] = aoTable[n].nParent == ~0u && aoTable[n].nVoxels < nMinVoxels;
    return ab;
}
} // namespace

KV_REGISTER_SHAPER(CRemoveSmallSolids, "RemoveSmallSolids", SHAPER_TYPE_FILTER);

TShaperParameterList CRemoveSmallSolids::aGetParameters()
{
    TShaperParameterList apo = aDensityInputList();
    apo.push_back(std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fMinVolume"), YTr("Minimum volume"),
                                                           0.0f, 1, QString()));
    return apo;
}

TShaperParameterList CRemoveSmallSolids::aGetReturns()
{
    return aDensityReturnList();
}

QString CRemoveSmallSolids::strDescription()
{
    return YTr("Removes solids with a volume smaller than `fMinVolume` cubic millimeters from `denInput`.");
}

bool CRemoveSmallSolids::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                        IYActionProgress* poProgress)
{
    const QString strName = strRegisteredName(*this);
    std::shared_ptr<CDensityInstance> poInput;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, strName, QStringLiteral("denInput"), poInput))
        return false;
    double dMinVolume = 0;
    if (!bFindNumberArgument(oArguments, "Remove Small Solids", "fMinVolume", dMinVolume))
        return false;
    if (dMinVolume < 0)
    {
        YSetError(YTr("Remove Small Solids: missing or invalid value for parameter 'fMinVolume'."));
        return false;
    }
    if (poInput->poField()->bIsEmpty())
    {
        AssignEmptySolidResult(
            oArguments, poRecipe, poInput,
            YTr("Remove Small Solids: returning empty density because input density is also empty."));
        return true;
    }
    const double e = poInput->poField()->oVoxelSize().m_fVoxelSize;
    const double dVoxels = std::floor(std::max(0.0, dMinVolume / (e * e * e)) + 0.5);
    const uint64_t nMinVoxels = dVoxels >= 18446744073709551615.0 ? ~uint64_t(0) : uint64_t(dVoxels);
    return bAssignSolidSelection(oArguments, poRecipe, poInput, strName, abSmallerThan, nMinVoxels, poProgress);
}

} // namespace Kv
