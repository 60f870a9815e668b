/*
 * Picks the solids to remove by voxel count and leaves the rest to bAssignSolidSelection, which
 * receives abAllButLargest as its selection rule. An empty input field takes a separate path that
 * reports a message and still counts as success.
 */
#include "Modelling/KeepLargestSolid.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/SolidSelection.h"
#include "Runtime/Translation.h"

namespace Kv
{

namespace
{
// Every root but the largest; the first of equal ones (the lowest label) is kept.
std::vector<bool> abAllButLargest(const TSolidTable& aoTable, uint64_t)
{
    uint32_t nKept = ~0u;
    uint64_t nBest = 0;
    // The strict comparison lets the first of equal roots win: counts 5, 9, 9 at labels 0 to 2
    // keep label 1.
    for (uint32_t n = 0; n < aoTable.size(); ++n)
        if (aoTable[n].nParent == ~0u && aoTable[n].nVoxels > nBest)
        {
            nBest = aoTable[n].nVoxels;
            nKept = n;
        }
    std::vector<bool> ab(aoTable.size(), false);
    // Solids with a parent stay unmarked whatever their size. Roots 0 and 2 with 9 and 5 voxels
    // and a child 1 give false, false, true.
    for (uint32_t n = 0; n < aoTable.size(); ++n)
        ab[n] = aoTable[n].nParent == ~0u && n != nKept;
    return ab;
}
} // namespace

KV_REGISTER_SHAPER(CKeepLargestSolid, "KeepLargestSolid", SHAPER_TYPE_FILTER);

TShaperParameterList CKeepLargestSolid::aGetReturns()
{
    return aDensityReturnList();
}

QString CKeepLargestSolid::strDescription()
{
    return YTr("Keeps only the largest connected solid in `denInput`, removing every smaller solid.");
}

bool CKeepLargestSolid::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    if (poInput->poField()->bIsEmpty())
    {
        AssignEmptySolidResult(
            oCall.oArguments(), &oCall.oRecipe(), poInput,
            YTr("Keep Largest Solid: returning empty density because input density is also empty."));
        return true;
    }
    return bAssignSolidSelection(oCall.oArguments(), &oCall.oRecipe(), poInput, oCall.strShaper(),
                                 abAllButLargest, 0, poProgress);
}

} // namespace Kv
