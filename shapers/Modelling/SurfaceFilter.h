#pragma once

// The base of filters that look for the surface of a density field: a walk over the ball
// around the bounding box's centre, shell by shell outward, offers every voxel whose cube of
// eight voxels (the voxel and its neighbours at +1 on each axis) straddles half density.
// Grains that are all inside or all outside by their statistics are passed over without
// reading voxels.

#include "DensityField/DensityField.h"
#include "Framework/Shaper.h"

#include <memory>

namespace Kv
{

class CSurfaceFilter : public IFilter
{
public:
    // Reads "denInput", walks the surface, then PostProcess and Finalize. Stores no return.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    virtual bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) = 0;
    virtual void Finalize() {}
    // A voxel whose cube straddles the surface, in visiting order, on the calling thread.
    virtual void PotentialSurfacePoint(const TY3IntVector<int>& vecVoxel) = 0;
    virtual void PostProcess(const YEnvironment& oArguments, CRecipe* poRecipe,
                             IYActionProgress* poProgress) = 0;
    // Share of the progress range that PostProcess takes.
    virtual float fRelativePostProcessingComplexity() const { return 0.5f; }

protected:
    std::shared_ptr<CDensityField> m_poSource;

private:
    // Whether the cube at vecPos straddles half density.
    bool bStraddles(const TY3IntVector<int>& vecPos, CDensityField::CReadAccessor& oRead);
};

} // namespace Kv
