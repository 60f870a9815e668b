#pragma once

// The base of filters that work grain by grain: every grain of the input that holds density
// is handed to the subclass with the grain of the result at the same place, opened for
// writing. Empty bricks and grains (constant 0) are skipped and stay 0 in the result. The
// grains are walked on the pool (SparseGrid/GridWalk.h): a brick per job, or a grain per job
// when there are too few bricks to keep two thirds of the workers busy.

#include "DensityField/FieldAccessors.h"
#include "Framework/Shaper.h"

#include <atomic>
#include <memory>

namespace Kv
{

class CDensityInstance;

class CSolidFilter : public IFilter
{
public:
    TShaperParameterList aGetReturns() override;
    // Reads "denInput", builds the result field with the input's window and voxel size, runs
    // the grains, and stores the simplified result as return 0. False, with nothing stored,
    // when the input is missing, bInitialize or a grain fails, or memory runs out
    // ("SolidFilter: Out of memory").
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // Reads the subclass's arguments; the source and result fields are set. False (after
    // reporting) ends the shaper.
    virtual bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) = 0;
    // After all grains, before the result is simplified.
    virtual void Finalize(CRecipe* poRecipe) { (void)poRecipe; }
    using COpenGrain = CDensityField::CWriteAccessor::COpenGrain;
    // Fills the result grain at vecOrigin (voxel index of its first voxel) from the input
    // grain. Runs on pool workers, several grains at once: it writes only its own result
    // grain (bStoreGrain does that by the field's write rule). False stops the filter.
    virtual bool bProcessGrain(const CDensityField::CGrain* poInput, COpenGrain* poOutput,
                               const TY3IntVector<int>& vecOrigin, const CVoxelSize& oVoxelSize) = 0;

    // Stores 4096 values (voxel-number order) into a grain of the result: a constant grain
    // stays constant when all values equal its constant, else it gets its block. False when
    // the block cannot be had.
    static bool bStoreGrain(COpenGrain& oGrain, const TDensity* atValues)
    {
        return oGrain.bSetValues(atValues);
    }

    bool bGrainParallel() const { return m_bGrainParallel; }

protected:
    std::shared_ptr<CDensityInstance> m_poInput;
    std::shared_ptr<CDensityField> m_poSource;
    std::shared_ptr<CDensityField> m_poResult;
    // Set by a job that could not get memory for the result.
    std::atomic<bool> m_bOutOfMemory{false};
    bool m_bGrainParallel = false;
};

} // namespace Kv
