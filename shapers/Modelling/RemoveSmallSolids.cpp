/*
 * Turns a minimum volume into a voxel count and passes it, with abSmallerThan as the test, to
 * bAssignSolidSelection, which produces the result. An empty input field takes an earlier exit
 * through AssignEmptySolidResult, so no threshold is computed for it.
 */
#include "Modelling/RemoveSmallSolids.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/SolidSelection.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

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
    // Only roots, whose nParent is ~0u, can be marked. The comparison is strict, so a threshold of
    // 0 marks nothing.
    for (size_t n = 0; n < aoTable.size(); ++n)
        ab[n] = aoTable[n].nParent == ~0u && aoTable[n].nVoxels < nMinVoxels;
    return ab;
}
} // namespace

KV_REGISTER_SHAPER(CRemoveSmallSolids, "RemoveSmallSolids", SHAPER_TYPE_FILTER);

TShaperParameterList CRemoveSmallSolids::aGetReturns()
{
    return aDensityReturnList();
}

QString CRemoveSmallSolids::strDescription()
{
    return YTr("Removes solids with a volume smaller than `fMinVolume` cubic millimeters from `denInput`.");
}

bool CRemoveSmallSolids::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    const double dMinVolume = oCall[m_dMinVolume];
    if (poInput->poField()->bIsEmpty())
    {
        AssignEmptySolidResult(
            oCall.oArguments(), &oCall.oRecipe(), poInput,
            YTr("Remove Small Solids: returning empty density because input density is also empty."));
        return true;
    }
    const double e = poInput->poField()->oVoxelSize().m_fVoxelSize;
    // Rounds to the nearest whole voxel: 1 mm^3 at voxel size 0.5 gives 1 / 0.125 = 8, so a root
    // of 7 voxels is marked and one of 8 is not.
    const double dVoxels = std::floor(std::max(0.0, dMinVolume / (e * e * e)) + 0.5);
    // Converting a double of 2^64 or more to uint64_t is undefined, hence the cap.
    const uint64_t nMinVoxels = dVoxels >= 18446744073709551615.0 ? ~uint64_t(0) : uint64_t(dVoxels);
    return bAssignSolidSelection(oCall.oArguments(), &oCall.oRecipe(), poInput, oCall.strShaper(),
                                 abSmallerThan, nMinVoxels, poProgress);
}

} // namespace Kv
