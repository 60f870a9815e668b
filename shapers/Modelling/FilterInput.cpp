/*
 * Fetches the input of a density filter, allocates a field with the same window and voxel size for
 * its result, and wraps the finished field as return 0. A filter calls these in that order, since
 * the later steps need the instance or field that the first one delivers.
 */
#include "Modelling/FilterInput.h"

#include "DensityField/DensityField.h"
#include "Framework/CallArguments.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <new>

namespace Kv
{

std::shared_ptr<CDensityInstance> poFilterInput(const YEnvironment& oArguments, const CRecipe* poRecipe,
                                                const QString& strFilter)
{
    std::shared_ptr<CDensityInstance> poInput;
    if (poRecipe)
        poInput = poReadIndexedDensity(oArguments, *poRecipe, QStringLiteral("denInput"));
    // An instance without a field is refused as well, so callers can use poField() unchecked.
    if (!poInput || !poInput->poField())
    {
        YSetError(strFilter + YTr(": Missing or invalid value for parameter 'denInput'."));
        return {};
    }
    return poInput;
}

bool bAssignFilterResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                         const std::shared_ptr<CDensityField>& poResult, const CDensityInstance* poInput)
{
    return poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poResult, poInput),
                                   true);
}

std::shared_ptr<CDensityField> poNewFieldLike(const CDensityField& oSource)
{
    // No message is set here; the caller has to report the empty pointer itself.
    try
    {
        return std::make_shared<CDensityField>(oSource.oDataWindow(), oSource.oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

} // namespace Kv
