/*
 * Runs one blur from the input to the stored result, on an object that is both this filter and a
 * CConvolutionBase, reached by a cast across the two bases. The source is set before bInitialize
 * so that the subclass can already use it when it chooses its filter. The result is set before
 * bConvolve and read back afterwards, because the convolution may have replaced it.
 */
#include "Modelling/ConvolutionFilter.h"

#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Runtime/Error.h"
#include "VoxelConvolution/ConvolutionBase.h"

namespace Kv
{

bool CConvolutionFilter::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                        IYActionProgress* poProgress)
{
    auto* poConvolution = dynamic_cast<CConvolutionBase*>(this);
    std::shared_ptr<CDensityInstance> poInput =
        poFilterInput(oArguments, poRecipe, QStringLiteral("ConvolutionFilter"));
    if (!poInput || !poConvolution)
        return false;
    poConvolution->m_poSource = poInput->poField();
    if (!bInitialize(oArguments, poRecipe))
        return false;
    std::shared_ptr<CDensityField> poResult = poNewFieldLike(*poConvolution->m_poSource);
    if (!poResult)
    {
        YSetError(strOutOfMemory());
        return false;
    }
    poConvolution->m_poResult = poResult;
    if (!poConvolution->bConvolve(poConvolution->m_poSource, poResult, poProgress))
    {
        // Of the convolution's failures only this one gets its message here.
        if (poConvolution->bAccumulationFailed())
            YSetError(strOutOfMemory());
        return false;
    }
    // Without a filter the convolution hands back a copy of the source instead.
    poResult = poConvolution->m_poResult;
    poResult->Simplify(poProgress, false);
    return bAssignFilterResult(oArguments, poRecipe, poResult, poInput.get());
}

} // namespace Kv
