#pragma once

// The base of the filters that blur through the voxel convolution: reads the input density,
// lets the subclass choose the filter, convolves into a new field with the input's window and
// voxel size, and stores the simplified result as return 0. The subclass also derives from
// CConvolutionBase, which does the blurring.

#include "Framework/Shaper.h"

namespace Kv
{

class CConvolutionFilter : public IFilter
{
public:
    // False, with nothing stored, when the input is missing ("ConvolutionFilter: Missing or
    // invalid value for parameter 'denInput'."), bInitialize fails or the convolution fails
    // (the subclass reports why).
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // Reads the subclass's arguments and sets the filter; the convolution's source is set.
    virtual bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) = 0;
    // The message when the accumulation field runs out of memory.
    virtual QString strOutOfMemory() const = 0;
};

} // namespace Kv
